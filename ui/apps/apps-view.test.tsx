// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { SidebarDataProvider, type SidebarData } from "../app/sidebar-data";
import { OrbiskApiError } from "../service/errors";
import type { Channel } from "../shared/wire";
import type { AppsApi } from "./apps-api";
import { AppsView } from "./apps-view";

afterEach(cleanup);

const channel = (id: string, name: string): Channel => ({ id, name, is_dm: false, is_public: true, org_id: "o", created_at: "" });

function fakeApi(overrides: Partial<AppsApi> = {}): AppsApi {
  const unused = () => Promise.reject(new Error("not called in this test"));
  return {
    listCatalog: async () => [
      { provider: "github", configured: false },
      { provider: "vercel", configured: true, description: "Development stand-in for Vercel" },
    ],
    listInstallations: async () => [
      {
        id: "v1",
        provider: "vercel",
        externalAccountLogin: "sam's team",
        canManage: false,
        subscriptions: [
          { id: "s1", routeId: "r1", channelId: "1", externalResourceId: "p1", externalResourceName: "web", events: ["deployment.ready"], canManage: false },
        ],
      },
    ],
    removeInstallation: unused,
    createInstallUrl: unused,
    completeInstall: unused,
    listResources: unused,
    saveSubscriptions: unused,
    deleteSubscription: unused,
    deleteRoute: unused,
    ...overrides,
  };
}

function renderView(api: AppsApi) {
  const sessionInvalid = vi.fn();
  // The view reads only the token, the channels and the session-invalid handling of the shell's data.
  const data = { token: "t", channels: [channel("1", "general")], sessionInvalid } as unknown as SidebarData;
  render(
    <SidebarDataProvider value={data}>
      <AppsView api={api} />
    </SidebarDataProvider>,
  );
  return { sessionInvalid };
}

describe("AppsView", () => {
  it("shows an unconfigured provider as not available and never connectable; counts others' connections", async () => {
    renderView(fakeApi());
    const github = await screen.findByText("GitHub is not available on this server.");
    const card = github.closest("li") as HTMLElement;
    expect(within(card).getByText("Unavailable")).toBeInTheDocument();
    expect(within(card).getByRole("button", { name: "Connect GitHub" })).toBeDisabled();
    // Providers the catalogue does not list as configured are unavailable too.
    expect(within(screen.getByText("Railway").closest("li") as HTMLElement).getByRole("button", { name: "Connect Railway" })).toBeDisabled();

    const vercel = screen.getByText("Development stand-in for Vercel").closest("li") as HTMLElement;
    expect(within(vercel).getByText("1 Vercel connection")).toBeInTheDocument();
    // Someone else's connection already counts: the button offers a further connection.
    expect(within(vercel).getByRole("button", { name: "Add Vercel connection" })).toBeEnabled();
  });

  it("lists another member's routes read-only under Apps with visible routes", async () => {
    renderView(fakeApi());
    const tab = await screen.findByRole("tab", { name: /Connections/ });
    await waitFor(() => expect(tab).toHaveTextContent("Connections 1"));
    fireEvent.mouseDown(tab);
    fireEvent.click(tab);
    await screen.findByText("Apps with visible routes");
    expect(screen.getByRole("heading", { name: /Vercel routes/ })).toBeInTheDocument();
    expect(screen.getByText("#general - deployment.ready")).toBeInTheDocument();
    expect(screen.getByText("Channel access")).toBeInTheDocument();
    expect(screen.getByText("Create a Vercel connection to configure your own routes.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Save route" })).toBeNull();
  });

  it.each([
    [new OrbiskApiError("Unauthorized", 401), null, true],
    [new OrbiskApiError("The app service is down", 503), "The app service is down", false],
    [new TypeError(""), "Failed to load apps", false],
  ])("a failed load (%s) shows %s", async (failure, shown, endsSession) => {
    const { sessionInvalid } = renderView(fakeApi({ listInstallations: () => Promise.reject(failure) }));
    if (shown) expect(await screen.findByRole("alert")).toHaveTextContent(shown);
    else await waitFor(() => expect(sessionInvalid).toHaveBeenCalled());
    expect(sessionInvalid).toHaveBeenCalledTimes(endsSession ? 1 : 0);
    if (!shown) expect(screen.queryByRole("alert")).toBeNull();
  });
});
