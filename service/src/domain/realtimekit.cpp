/*
 * Implements the meeting provider over RealtimeKit's REST API with libcurl. Each public call
 * builds a path and passes it to send, which performs one bounded request and parses the answer.
 * data_of then turns a bad status or an unsuccessful answer into a MeetingError. Ids checked with
 * plain_id are the only ones that enter a path, including meeting ids the service itself returns.
 */
#include "domain/realtimekit.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

namespace orbisk::domain::meetings {

using nlohmann::json;

namespace {

constexpr std::size_t kMaxAnswer = 256 * 1024;

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// Shared between send and receive through CURLOPT_WRITEDATA; too_large tells send why the transfer
// stopped.
struct Received {
  std::string body;
  bool too_large = false;
};

// libcurl's write callback, possibly called several times per answer. Returning 0 instead of n
// aborts the transfer, and send reports that as the size failure because it checks too_large
// first.
std::size_t receive(char* data, std::size_t size, std::size_t count, void* user) {
  auto* into = static_cast<Received*>(user);
  const auto n = size * count;
  if (into->body.size() + n > kMaxAnswer) {
    into->too_large = true;
    return 0;  // ends the transfer
  }
  into->body.append(data, n);
  return n;
}

// Ids that go into a request path: the account's, the app's and the meeting's
// own. Anything else is refused rather than escaped, so no id can reach
// another path of the API.
bool plain_id(const std::string& id) {
  return !id.empty() && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '_';
  });
}

// The service's own words for a failure, short and on one line.
std::string reason_of(const json& answer) {
  // Takes the first error with a string message, turns control bytes such as newlines into spaces,
  // and cuts the text to 200 bytes.
  std::string text;
  if (answer.is_object() && answer.contains("errors") && answer["errors"].is_array()) {
    for (const auto& e : answer["errors"]) {
      if (e.is_object() && e.contains("message") && e["message"].is_string()) {
        text = e["message"].get<std::string>();
        break;
      }
    }
  }
  for (auto& c : text) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  if (text.size() > 200) text.resize(200);
  return text;
}

}  // namespace

RealtimeKitClient::RealtimeKitClient(RealtimeKitSettings settings)
    : settings_(std::move(settings)) {
  // curl_global_init is process-wide, so it runs once however many clients are built.
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

RealtimeKitClient::Reply RealtimeKitClient::send(const char* method, const std::string& what,
                                                 const std::string& path, const json& body) {
  // Checked on every call, since these settings are pasted straight into the URL.
  if (!plain_id(settings_.account_id) || !plain_id(settings_.app_id))
    throw MeetingError(what + ": the account id and app id may hold only letters, digits, - and _");
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) throw MeetingError(what + ": no curl handle");
  const auto url = settings_.api_base + "/accounts/" + settings_.account_id + "/realtime/kit/" +
                   settings_.app_id + path;
  const auto payload = body.dump();
  const auto authorization = "Authorization: Bearer " + settings_.api_token;
  curl_slist* list = curl_slist_append(nullptr, authorization.c_str());
  list = curl_slist_append(list, "Content-Type: application/json");
  list = curl_slist_append(list, "Accept: application/json");
  std::unique_ptr<curl_slist, ListDeleter> headers(list);
  Received received;
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // Allows only the scheme the base URL names, so an https base cannot drop to plain http.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR,
                   settings_.api_base.rfind("https://", 0) == 0 ? "https" : "http");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // A custom method with POSTFIELDS lets PATCH carry its JSON body the same way POST does.
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, payload.c_str());
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, receive);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &received);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.timeout_ms));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(settings_.timeout_ms));
  // Keeps libcurl's timeouts from using signals, which matters when requests run on several
  // threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  const auto result = curl_easy_perform(c);
  if (received.too_large) throw MeetingError(what + ": the answer was larger than 256 KB");
  if (result == CURLE_OPERATION_TIMEDOUT)
    throw MeetingError(what + ": no answer within " + std::to_string(settings_.timeout_ms) + " ms");
  if (result != CURLE_OK) throw MeetingError(what + ": " + curl_easy_strerror(result));
  Reply reply;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  // Parsing without exceptions leaves a discarded value for a non-JSON body, which data_of rejects
  // because it is not an object.
  reply.answer = json::parse(received.body, nullptr, false);
  return reply;
}

json RealtimeKitClient::data_of(const std::string& what, const Reply& reply, bool object_data) {
  const auto& answer = reply.answer;
  // Example: a 200 with {"success": true, "data": []} passes for end_meeting but fails for post,
  // which needs data to be an object.
  const bool success = answer.is_object() && answer.value("success", false) &&
                       (!object_data || (answer.contains("data") && answer["data"].is_object()));
  if (reply.status < 200 || reply.status >= 300 || !success) {
    const auto reason = reason_of(answer);
    throw MeetingError(what + ": HTTP " + std::to_string(reply.status) +
                       (reason.empty() ? std::string() : " (" + reason + ")"));
  }
  return answer.value("data", json::object());
}

json RealtimeKitClient::post(const std::string& what, const std::string& path, const json& body) {
  return data_of(what, send("POST", what, path, body), true);
}

std::string RealtimeKitClient::create_meeting(const std::string& call_id,
                                              const std::string& title) {
  (void)call_id;
  const auto data = post("creating the meeting", "/meetings", {{"title", title}});
  // The id is checked here because later participant and closing paths embed it.
  if (!data.contains("id") || !data["id"].is_string() || !plain_id(data["id"].get<std::string>()))
    throw MeetingError("creating the meeting: the answer named no usable meeting id");
  return data["id"].get<std::string>();
}

std::string RealtimeKitClient::add_participant(const ParticipantRequest& who) {
  if (!plain_id(who.meeting_id)) throw MeetingError("adding a participant: bad meeting id");
  const auto data = post("adding a participant", "/meetings/" + who.meeting_id + "/participants",
                         {{"name", who.name},
                          {"preset_name", settings_.preset},
                          {"custom_participant_id", who.user_id}});
  if (!data.contains("token") || !data["token"].is_string() ||
      data["token"].get<std::string>().empty())
    throw MeetingError("adding a participant: the answer held no token");
  return data["token"].get<std::string>();
}

void RealtimeKitClient::end_meeting(const std::string& meeting_id) {
  if (!plain_id(meeting_id)) throw MeetingError("closing the meeting: bad meeting id");
  const auto meeting = "/meetings/" + meeting_id;
  // Closing comes first; a failed PATCH throws before any kick is sent.
  data_of("closing the meeting",
          send("PATCH", "closing the meeting", meeting, {{"status", "INACTIVE"}}), false);
  // Calls send directly so a 404 can be checked before data_of would throw on it.
  const auto kicked = send("POST", "ending the meeting's session",
                           meeting + "/active-session/kick-all", json::object());
  if (kicked.status == 404) return;  // no session runs: everyone had left already
  data_of("ending the meeting's session", kicked, false);
}

}  // namespace orbisk::domain::meetings
