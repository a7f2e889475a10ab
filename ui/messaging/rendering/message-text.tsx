/** The text body of a message: safe HTML with mention chips, inline code and coloured code blocks. */
import { memo, useCallback, type MouseEvent } from "react";
import { isDesktopHost } from "../../platform/host";
import { openExternal } from "../../platform/open-external";
import { cn } from "../../components/cn";
import { isOpenableLink } from "./sanitize";
import { renderTextBody } from "./text-body";
import "./rich-text.css";

export interface MessageTextProps {
  text: string;
  className?: string;
  /** Opens a person's profile when their mention chip is clicked. */
  onOpenProfile?: (userId: string) => void;
}

function MessageTextView({ text, className, onOpenProfile }: MessageTextProps) {
  const html = renderTextBody(text);

  const onClick = useCallback(
    (event: MouseEvent<HTMLDivElement>) => {
      const target = event.target instanceof Element ? event.target : null;
      const link = target?.closest("a");
      if (link) {
        const href = link.getAttribute("href");
        if (!isOpenableLink(href)) {
          event.preventDefault();
          return;
        }
        // Inside the desktop window a link must never navigate the window: the
        // system browser opens it. A browser opens it in a new tab by itself.
        if (isDesktopHost()) {
          event.preventDefault();
          void openExternal(href);
        }
        return;
      }
      const mention = target?.closest(".mention");
      const id = mention?.getAttribute("data-id");
      if (id && !id.startsWith("broadcast:") && onOpenProfile) onOpenProfile(id);
    },
    [onOpenProfile],
  );

  const onAuxClick = useCallback((event: MouseEvent<HTMLDivElement>) => {
    const link = event.target instanceof Element ? event.target.closest("a") : null;
    if (!link) return;
    const href = link.getAttribute("href");
    if (!isOpenableLink(href) || isDesktopHost()) {
      event.preventDefault();
      if (isOpenableLink(href)) void openExternal(href);
    }
  }, []);

  return (
    <div
      className={cn("rich-text message-text text-[0.9375rem] text-foreground", className)}
      onClick={onClick}
      onAuxClick={onAuxClick}
      // The HTML went through the message sanitiser (an allow-list of the composer's markup).
      dangerouslySetInnerHTML={{ __html: html }}
    />
  );
}

export const MessageText = memo(MessageTextView);
