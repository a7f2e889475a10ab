/** A web link that opens outside the window: the system browser in the desktop host, a new tab in a browser. */
import type { MouseEvent, ReactNode } from "react";
import { isDesktopHost } from "../../platform/host";
import { openExternal } from "../../platform/open-external";
import { isWebUrl } from "./blocks";

export interface ExternalLinkProps {
  href: string;
  className?: string;
  children: ReactNode;
  title?: string;
}

export function ExternalLink({ href, className, children, title }: ExternalLinkProps) {
  if (!isWebUrl(href)) return <span className={className}>{children}</span>;
  const open = (event: MouseEvent<HTMLAnchorElement>) => {
    if (!isDesktopHost()) return;
    event.preventDefault();
    void openExternal(href);
  };
  return (
    <a href={href} target="_blank" rel="noopener noreferrer nofollow" className={className} title={title} onClick={open} onAuxClick={open}>
      {children}
    </a>
  );
}
