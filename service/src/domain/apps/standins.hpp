#pragma once
// Development stand-ins of the six providers (only with --dev): two sample
// accounts per provider, their fixed resource lists, and the parameters each
// provider's consent page sends back on Approve and on Deny. Pure data and
// address building; the consent page itself lives in api/apps_dev_pages.cpp.
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "domain/apps/providers.hpp"

namespace orbisk::domain::apps::standins {

using nlohmann::json;

struct Account {
  std::string id;     // "standin-a": the provider account id stored with a connection
  std::string label;  // "Sample account A"
};
const std::vector<Account>& accounts();
const Account* account(const std::string& id);
// "GitHub development stand-in (sample account A)"
std::string login(const Provider& provider, const Account& account);
// The catalogue description of a stand-in.
std::string description(const Provider& provider);

struct ResourceList {
  std::string id, name;
};
struct Resource {
  std::string id;    // the provider's id (externalResourceId)
  std::string key;   // what a save names it by: the id, or Google Drive's resourceKey
  std::string name;  // externalResourceName
  std::vector<ResourceList> lists;  // Trello's open lists of the board
  json record;                      // as the resource list endpoint answers it
};
std::vector<Resource> resources(const Provider& provider, const std::string& account_id);

// GitHub's installation id of a sample account (stable, like the real one).
std::string installation_number(const std::string& account_id);

struct ReturnParams {
  std::vector<std::pair<std::string, std::string>> query;
  std::vector<std::pair<std::string, std::string>> fragment;  // Trello only
};
// `grant`: the installation id (GitHub), code, or token (Trello) issued for the state.
ReturnParams approved(const Provider& provider, const std::string& state, const std::string& grant,
                      bool reconnect);
ReturnParams denied(const Provider& provider, const std::string& state);
// The return address with the parameters appended (percent-encoded).
std::string return_address(const std::string& return_url, const ReturnParams& params);

}  // namespace orbisk::domain::apps::standins
