import { UpdateBanner } from "../platform/update/update-banner";

/** The application update banner's place, above the router. */
export function UpdateBannerSlot() {
  return <UpdateBanner />;
}
