import { useEffect } from "react";
import { Outlet } from "@tanstack/react-router";
import { applyDarkScheme, startupPrefersDark } from "../components/theme";

/** The layout around every route: applies the stored colour scheme once and hosts the route's screen. */
export function RootLayout() {
  useEffect(() => {
    applyDarkScheme(startupPrefersDark());
  }, []);
  return <Outlet />;
}
