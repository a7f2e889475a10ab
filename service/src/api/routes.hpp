/*
 * Declares one registration function per resource family, and register_all wires every one of them
 * into a single router with the shared state. Each family adds its own paths and captures the
 * state by reference, so that state must outlive the router. Calling register_all once installs
 * the whole API.
 */
#pragma once
// Every resource family registers its routes here (one file per family in api/).
#include "app/shared_state.hpp"
#include "http/router.hpp"

namespace orbisk::api {

void register_auth(http::Router& r, SharedState& s);
void register_orgs(http::Router& r, SharedState& s);
void register_invitations(http::Router& r, SharedState& s);
void register_billing(http::Router& r, SharedState& s);
void register_users(http::Router& r, SharedState& s);
void register_channels(http::Router& r, SharedState& s);
void register_messages(http::Router& r, SharedState& s);
void register_threads(http::Router& r, SharedState& s);
void register_presence(http::Router& r, SharedState& s);
void register_dev(http::Router& r, SharedState& s);
void register_desktop_update(http::Router& r, SharedState& s);
void register_uploads(http::Router& r, SharedState& s);
void register_onboarding(http::Router& r, SharedState& s);
void register_polls(http::Router& r, SharedState& s);
void register_reactions_pins(http::Router& r, SharedState& s);
void register_boards(http::Router& r, SharedState& s);
void register_posts(http::Router& r, SharedState& s);
void register_apps(http::Router& r, SharedState& s);
void register_apps_dev(http::Router& r, SharedState& s);
void register_files(http::Router& r, SharedState& s);
void register_calls(http::Router& r, SharedState& s);
void register_activity(http::Router& r, SharedState& s);

// Each family is registered once, in the order of the declarations above. Some families do setup
// work while registering: register_uploads calls uploads::prepare, so that setup happens during
// this call.
inline void register_all(http::Router& r, SharedState& s) {
  register_auth(r, s);
  register_orgs(r, s);
  register_invitations(r, s);
  register_billing(r, s);
  register_users(r, s);
  register_channels(r, s);
  register_messages(r, s);
  register_threads(r, s);
  register_presence(r, s);
  register_dev(r, s);
  register_desktop_update(r, s);
  register_uploads(r, s);
  // Onboarding adds "/invitations/validate/{token}/current" next to the invitations family's
  // "/invitations/validate/{token}".
  register_onboarding(r, s);
  register_polls(r, s);
  register_reactions_pins(r, s);
  register_boards(r, s);
  register_posts(r, s);
  register_apps(r, s);
  register_apps_dev(r, s);
  register_files(r, s);
  register_calls(r, s);
  register_activity(r, s);
}

}  // namespace orbisk::api
