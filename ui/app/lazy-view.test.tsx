// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { Component, type ReactNode } from "react";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { LazyBoundary, lazyView } from "./lazy-view";

afterEach(cleanup);

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

function Greeting({ name }: { name: string }) {
  return <p>Hello {name}</p>;
}

class Outer extends Component<{ children: ReactNode }, { error: unknown }> {
  override state: { error: unknown } = { error: null };
  static getDerivedStateFromError(error: unknown) {
    return { error };
  }
  override render() {
    return this.state.error ? <p>outer caught: {String(this.state.error)}</p> : this.props.children;
  }
}

describe("lazily loaded views", () => {
  it("shows the loading state until the code is there, then the view with its props", async () => {
    const load = deferred<typeof Greeting>();
    const View = lazyView(() => load.promise);
    render(
      <LazyBoundary>
        <View name="Ada" />
      </LazyBoundary>,
    );
    expect(screen.getByTestId("view-loading")).toHaveTextContent("Loading...");
    await act(async () => load.resolve(Greeting));
    expect(screen.getByText("Hello Ada")).toBeInTheDocument();
    expect(screen.queryByTestId("view-loading")).toBeNull();
  });

  it("loads once for preload and render, and renders without a loading state once preloaded", async () => {
    const loader = vi.fn(async () => Greeting);
    const View = lazyView(loader);
    await View.preload();
    render(
      <LazyBoundary>
        <View name="Grace" />
      </LazyBoundary>,
    );
    expect(screen.getByText("Hello Grace")).toBeInTheDocument();
    View.prefetch();
    expect(loader).toHaveBeenCalledTimes(1);
  });

  it("offers a reload when the code cannot be loaded", async () => {
    const load = deferred<typeof Greeting>();
    const View = lazyView(() => load.promise);
    const reload = vi.fn();
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    render(
      <LazyBoundary onReload={reload}>
        <View name="Ada" />
      </LazyBoundary>,
    );
    await act(async () => load.reject(new TypeError("Importing a module script failed.")));
    expect(screen.getByRole("alert")).toHaveTextContent("This part of Orbisk could not be loaded");
    fireEvent.click(screen.getByRole("button", { name: "Reload" }));
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("passes any other error on to the boundary above", async () => {
    function Broken(): ReactNode {
      throw new Error("the view broke");
    }
    const View = lazyView(async () => Broken);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    render(
      <Outer>
        <LazyBoundary>
          <View />
        </LazyBoundary>
      </Outer>,
    );
    expect(await screen.findByText("outer caught: Error: the view broke")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Reload" })).toBeNull();
  });
});
