/**
 * The place of the application update banner, above the router. It renders
 * nothing until the update flow mounts its banner here.
 */
export function UpdateBannerSlot() {
  return null;
}
