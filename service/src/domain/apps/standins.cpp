#include "domain/apps/standins.hpp"

#include <boost/url/url.hpp>

namespace orbisk::domain::apps::standins {

namespace {

// Any id other than "standin-b", including an empty or unknown one, falls back to "a", so
// resources() still answers data for an account it does not know.
std::string letter(const std::string& account_id) { return account_id == "standin-b" ? "b" : "a"; }

// Gives [{id, name}, ...] for a Trello resource's record; an empty vector gives [].
json lists_json(const std::vector<ResourceList>& lists) {
  json out = json::array();
  for (const auto& l : lists) out.push_back({{"id", l.id}, {"name", l.name}});
  return out;
}

// The scope echoed back by approved() for the providers whose return carries one. github and
// trello fall to the default and get an empty string, but approved() never asks for theirs.
std::string scope_of(const Provider& provider) {
  switch (provider.key) {
    case ProviderId::google_drive:
      return "https://www.googleapis.com/auth/drive.readonly";
    case ProviderId::google_calendar:
      return "https://www.googleapis.com/auth/calendar.readonly";
    case ProviderId::vercel:
      return "read:project read-write:integration-configuration";
    case ProviderId::railway:
      return "openid project:viewer workspace:viewer";
    default:
      return "";
  }
}

}  // namespace

// A function-local static is built once and returned by reference, so the pointers account() hands
// out stay valid for the rest of the run.
const std::vector<Account>& accounts() {
  static const std::vector<Account> list = {{"standin-a", "Sample account A"},
                                            {"standin-b", "Sample account B"}};
  return list;
}

// Linear search over the two sample accounts; any other id gives nullptr, which callers must
// check.
const Account* account(const std::string& id) {
  for (const auto& a : accounts())
    if (a.id == id) return &a;
  return nullptr;
}

// Only "standin-b" reads as account B; every other id reads as A, the same way letter() decides.
std::string login(const Provider& provider, const Account& account) {
  return provider.name + " development stand-in (" +
         (account.id == "standin-b" ? "sample account B" : "sample account A") + ")";
}

std::string description(const Provider& provider) {
  return "Development stand-in for " + provider.name + ": connects a sample account, no real " +
         provider.name + " account.";
}

// Fixed per account, so reconnecting the same sample account reports the same installation id. Any
// id other than "standin-b" gets A's number.
std::string installation_number(const std::string& account_id) {
  return account_id == "standin-b" ? "41000002" : "41000001";
}

// Each provider case derives ids from the account letter. For example, github with "standin-b"
// gives ids "201", "202" and "203", named "standin-b/web", "standin-b/api" and "standin-b/docs". A
// provider missing from the switch gets an empty vector.
std::vector<Resource> resources(const Provider& provider, const std::string& account_id) {
  const auto l = letter(account_id);
  const std::string tag = l == "b" ? "B" : "A";
  std::vector<Resource> out;
  switch (provider.key) {
    case ProviderId::github: {
      // A base of 100 for A and 200 for B keeps the two accounts' repository numbers apart.
      const int base = l == "b" ? 200 : 100;
      const std::vector<std::pair<std::string, bool>> repos = {
          {"web", false}, {"api", true}, {"docs", false}};
      for (std::size_t i = 0; i < repos.size(); ++i) {
        // Numbering starts at base + 1, so account A's "web" is 101.
        const auto number = base + static_cast<int>(i) + 1;
        const auto full_name = "standin-" + l + "/" + repos[i].first;
        out.push_back({std::to_string(number),
                       std::to_string(number),
                       full_name,
                       {},
                       {{"id", number}, {"full_name", full_name}, {"private", repos[i].second}}});
      }
      break;
    }
    case ProviderId::google_drive: {
      const std::vector<std::pair<std::string, std::string>> items = {
          {"Design", "folder"},   {"Marketing", "folder"}, {"Finance", "folder"},
          {"Research", "folder"}, {"Archive", "folder"},   {"Team drive", "shared_drive"}};
      for (std::size_t i = 0; i < items.size(); ++i) {
        // Only the last item is a shared drive; its id takes the "drive-shared-" prefix, and the
        // folders take "drive-folder-".
        const bool shared = items[i].second == "shared_drive";
        // For example, account A's "Team drive", at index 5, becomes "drive-shared-a6" with key
        // "key-drive-shared-a6". A save names it by that key, not by its id.
        const auto id = (shared ? "drive-shared-" : "drive-folder-") + l + std::to_string(i + 1);
        const auto key = "key-" + id;
        const auto name =
            items[i].first + (shared ? " (stand-in shared drive)" : " (stand-in folder)");
        out.push_back(
            {id,
             key,
             name,
             {},
             {{"id", id}, {"resourceKey", key}, {"name", name}, {"kind", items[i].second}}});
      }
      break;
    }
    case ProviderId::google_calendar: {
      const std::vector<std::string> names = {"Sample account " + tag + " (stand-in)",
                                              "Team events",
                                              "Releases",
                                              "On-call",
                                              "Holidays",
                                              "Interviews"};
      for (std::size_t i = 0; i < names.size(); ++i) {
        // The first calendar is the account's primary one, "primary-standin-a" with primary=true.
        // The other five become "calendar-a1" through "calendar-a5".
        const auto id = i == 0 ? "primary-standin-" + l : "calendar-" + l + std::to_string(i);
        const auto summary = i == 0 ? names[i] : names[i] + " (stand-in)";
        out.push_back(
            {id, id, summary, {}, {{"id", id}, {"summary", summary}, {"primary", i == 0}}});
      }
      break;
    }
    case ProviderId::vercel: {
      const auto web = "prj_standin_" + l + "_web";
      const auto docs = "prj_standin_" + l + "_docs";
      // Only the web project's record carries a teamName; the docs record has just id and name.
      out.push_back({web,
                     web,
                     "standin-web",
                     {},
                     {{"id", web}, {"name", "standin-web"}, {"teamName", "Stand-in team " + tag}}});
      out.push_back({docs, docs, "standin-docs", {}, {{"id", docs}, {"name", "standin-docs"}}});
      break;
    }
    case ProviderId::railway: {
      // Two services per account, for example "rw-standin-a-api" and "rw-standin-a-worker".
      for (const std::string name : {"api", "worker"}) {
        const auto id = "rw-standin-" + l + "-" + name;
        out.push_back({id,
                       id,
                       "standin-" + name,
                       {},
                       {{"id", id},
                        {"name", "standin-" + name},
                        {"workspaceName", "Stand-in workspace " + tag}}});
      }
      break;
    }
    case ProviderId::trello: {
      // The roadmap board gets three lists and the second board none, so a board with lists and a
      // board without can both be tried.
      const std::vector<ResourceList> lists = {{"list-" + l + "-todo", "To do"},
                                               {"list-" + l + "-doing", "Doing"},
                                               {"list-" + l + "-done", "Done"}};
      const auto roadmap = "board-" + l + "-roadmap";
      const auto empty = "board-" + l + "-empty";
      out.push_back(
          {roadmap,
           roadmap,
           "Roadmap (stand-in)",
           lists,
           {{"id", roadmap}, {"name", "Roadmap (stand-in)"}, {"lists", lists_json(lists)}}});
      out.push_back(
          {empty,
           empty,
           "Empty board (stand-in)",
           {},
           {{"id", empty}, {"name", "Empty board (stand-in)"}, {"lists", json::array()}}});
      break;
    }
  }
  return out;
}

// grant goes where each provider puts its credential: installation_id for github, code for the
// Google, vercel and railway cases, and a fragment token for trello, whose state travels in the
// query as trelloState. reconnect changes only github's setup_action.
ReturnParams approved(const Provider& provider, const std::string& state, const std::string& grant,
                      bool reconnect) {
  switch (provider.key) {
    case ProviderId::github:
      return {{{"installation_id", grant},
               {"setup_action", reconnect ? "update" : "install"},
               {"state", state}},
              {}};
    case ProviderId::google_drive:
    case ProviderId::google_calendar:
      return {{{"state", state},
               {"code", grant},
               {"scope", scope_of(provider)},
               {"authuser", "0"},
               {"prompt", "consent"}},
              {}};
    case ProviderId::vercel:
    case ProviderId::railway:
      return {{{"code", grant}, {"scope", scope_of(provider)}, {"state", state}}, {}};
    case ProviderId::trello:
      return {{{"trelloState", state}}, {{"token", grant}}};
  }
  // Reached only when provider.key holds a value the switch does not name; it answers no
  // parameters.
  return {};
}

// github and railway add their own error_description, and trello reports the refusal in the
// fragment. The other providers get a bare access_denied with the state.
ReturnParams denied(const Provider& provider, const std::string& state) {
  switch (provider.key) {
    case ProviderId::github:
      return {{{"error", "access_denied"},
               {"error_description", "The user has denied your application access."},
               {"state", state}},
              {}};
    case ProviderId::railway:
      return {{{"error", "access_denied"},
               {"error_description", "The user denied the request"},
               {"state", state}},
              {}};
    case ProviderId::trello:
      return {{{"trelloState", state}}, {{"error", "Token request rejected"}}};
    default:
      return {{{"error", "access_denied"}, {"state", state}}, {}};
  }
}

std::string return_address(const std::string& return_url, const ReturnParams& params) {
  boost::urls::url url(return_url);
  // Pairs are appended after any query the return URL already has, and Boost.URL percent-encodes
  // each key and value.
  for (const auto& [key, value] : params.query) url.params().append({key, value});
  if (!params.fragment.empty()) {
    // The fragment reads like a query: "token=...".
    boost::urls::url holder;
    // A scratch URL's query produces the encoded key=value text, which is then set as the fragment
    // unchanged.
    for (const auto& [key, value] : params.fragment) holder.params().append({key, value});
    url.set_encoded_fragment(holder.encoded_query());
  }
  return std::string(url.buffer());
}

}  // namespace orbisk::domain::apps::standins
