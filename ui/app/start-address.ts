/**
 * Where a signed-out start at the root address goes: straight to the sign-in
 * page, as the root's guard would send it, so the first screen renders once
 * instead of rendering the root and redirecting. Anything else (a session, an
 * invitation or other search values, another route) is left to the guards.
 */
export function signedOutStartAddress(
  address: { pathname: string; search: string; hash: string },
  signedIn: boolean,
): string | null {
  if (signedIn || address.pathname !== "/" || address.search !== "") return null;
  return `/login${address.hash}`;
}
