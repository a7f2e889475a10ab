// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import type { ReactNode } from "react";
import { Tooltip, TooltipProvider } from "./tooltip";

afterEach(cleanup);

const bare = (children: ReactNode) => <>{children}</>;
const provided = (children: ReactNode) => <TooltipProvider delayDuration={0}>{children}</TooltipProvider>;

describe("Tooltip", () => {
  it.each([
    ["without a provider above it", bare],
    ["below a shared provider", provided],
  ])("shows its label when its trigger gets the focus, %s", async (_case, wrap) => {
    render(
      wrap(
        <Tooltip content="Refresh" delayDuration={0}>
          <button type="button">Reload list</button>
        </Tooltip>,
      ),
    );
    fireEvent.focus(screen.getByRole("button", { name: "Reload list" }));
    expect(await screen.findByRole("tooltip")).toHaveTextContent("Refresh");
  });
});
