/** The two colour themes and how they reach the page. */
export type Theme = "light" | "dark";

export const THEME_KEY = "theme";

/** The stored theme for the app root: "light" unless "dark" is stored. */
export function storedTheme(storage: Pick<Storage, "getItem"> = localStorage): Theme {
  return storage.getItem(THEME_KEY) === "dark" ? "dark" : "light";
}

/** The root layout's start-up rule: dark when "dark" is stored or nothing is. */
export function startupPrefersDark(storage: Pick<Storage, "getItem"> = localStorage): boolean {
  const value = storage.getItem(THEME_KEY);
  return value === null || value === "dark";
}

/** Sets or removes the dark colour scheme on the document. */
export function applyDarkScheme(dark: boolean, root: HTMLElement = document.documentElement): void {
  root.classList.toggle("dark", dark);
  root.style.colorScheme = dark ? "dark" : "light";
}

export function toggledTheme(theme: Theme): Theme {
  return theme === "dark" ? "light" : "dark";
}
