#pragma once
// The six app providers: their ids, names, path pieces, event catalogues and
// resource rules. Pure data; every other apps module looks providers up here.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbisk::domain::apps {

enum class ProviderId { github, google_drive, google_calendar, vercel, railway, trello };

// How a provider's consent page hands its result back to the app.
enum class Grant { installation_id, code, token };

struct Event {
  std::string id, label;
};

struct Provider {
  ProviderId key;
  std::string id;     // as the wire names it: "google_drive"
  std::string name;   // "Google Drive"
  std::string piece;  // path piece: "google-drive"
  std::string list;   // resource list path and answer key: "resources"
  std::string fallback_description;
  Grant grant;
  std::string resources_field;  // save body field with the chosen resources ("boardId" for Trello)
  std::string resource_word;    // "repository", for error texts
  std::size_t max_resources;    // 0: no limit
  std::vector<Event> events;
};

// All six, in the order the app shows them.
const std::vector<Provider>& providers();
const Provider* by_piece(std::string_view piece);
const Provider* by_id(std::string_view id);
const Provider& get(ProviderId key);
// The label of an event id in the provider's catalogue, or nothing.
std::optional<std::string> event_label(const Provider& provider, std::string_view event);

}  // namespace orbisk::domain::apps
