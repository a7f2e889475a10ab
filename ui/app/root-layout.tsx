import { useEffect, useLayoutEffect } from "react";
import { Outlet } from "@tanstack/react-router";
import { applyDarkScheme, startupPrefersDark } from "../components/theme";
import { markFirstScreenPainted, removeStartSplash } from "./start-splash";

/**
 * The layout around every route: applies the stored colour scheme once and
 * hosts the route's screen. Its first commit holds the first screen, which
 * takes the start splash's place in the same frame.
 */
export function RootLayout() {
  useLayoutEffect(() => {
    removeStartSplash();
    markFirstScreenPainted();
  }, []);
  useEffect(() => {
    applyDarkScheme(startupPrefersDark());
  }, []);
  return <Outlet />;
}
