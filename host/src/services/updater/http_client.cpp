#include "http_client.hpp"

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>

#include "endpoint.hpp"
#include "updater_error.hpp"

namespace orbisk::updater {
namespace {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct CurlSlistDeleter {
  void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;

void ensure_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  CURL* handle = nullptr;
  const HttpRequest* request = nullptr;
  const HttpHandlers* handlers = nullptr;
  bool head_reported = false;
  bool stopped_by_head = false;
  std::exception_ptr failure;

  // Reports the head once; false when the body must not be read.
  bool report_head() {
    if (head_reported) return !stopped_by_head;
    head_reported = true;
    char* effective = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective != nullptr && !is_allowed_url(effective, request->allow_loopback_http)) {
      throw UpdaterError("update request was redirected to a URL that is not allowed: " +
                         std::string(effective));
    }
    ResponseHead head;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &head.status);
    curl_off_t length = -1;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
        length >= 0) {
      head.content_length = static_cast<std::uint64_t>(length);
    }
    stopped_by_head = !handlers->on_head(head);
    return !stopped_by_head;
  }
};

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  try {
    if (!transfer->report_head()) return 0;
    transfer->handlers->on_chunk(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), bytes));
    return bytes;
  } catch (...) {
    transfer->failure = std::current_exception();
    return 0;  // aborts the transfer with CURLE_WRITE_ERROR
  }
}

}  // namespace

long http_get(const HttpRequest& request, const HttpHandlers& handlers) {
  ensure_curl();
  CurlEasy easy(curl_easy_init());
  if (!easy) throw UpdaterError("update request failed: could not create a transfer");

  CurlSlist headers;
  if (!request.accept.empty()) {
    std::string accept = "Accept: " + request.accept;
    headers.reset(curl_slist_append(nullptr, accept.c_str()));
  }

  Transfer transfer{easy.get(), &request, &handlers};
  CURL* h = easy.get();
  const char* redirect_protocols = request.allow_loopback_http ? "http,https" : "https";
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
  if (!request.user_agent.empty())
    curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  CURLcode result = curl_easy_perform(h);
  if (transfer.failure) std::rethrow_exception(transfer.failure);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (result == CURLE_WRITE_ERROR && transfer.stopped_by_head) return status;
  if (result != CURLE_OK) {
    throw UpdaterError("update request failed: " + std::string(curl_easy_strerror(result)));
  }
  transfer.report_head();  // an empty body never reached write_body
  return status;
}

}  // namespace orbisk::updater
