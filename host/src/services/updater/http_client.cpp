/*
 * Downloads one HTTP response with libcurl for the updater, streaming the body to the caller's
 * handlers. http_get sets up an easy handle and a Transfer record; libcurl then calls write_body
 * for each chunk and on_progress during the transfer. The first chunk reports the head once,
 * checking the final URL after redirects and the announced length, and every chunk is counted
 * against the limits. Exceptions raised in callbacks are stored in the Transfer and rethrown after
 * curl_easy_perform returns, before curl's own result code is examined.
 */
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

// call_once makes curl_global_init run a single time per process, even when the first requests
// start on several threads.
void ensure_curl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State shared by http_get and both libcurl callbacks; it lives on http_get's stack for the whole
// perform call.
struct Transfer {
  CURL* handle = nullptr;
  const HttpRequest* request = nullptr;
  const HttpHandlers* handlers = nullptr;
  bool head_reported = false;
  bool stopped_by_head = false;
  std::uint64_t limit = 0;  // the smaller of the request's limit and a Content-Length
  std::uint64_t received = 0;
  std::exception_ptr failure;

  // Reports the head once; false when the body must not be read.
  bool report_head() {
    // Later calls return the first decision, so a refused head stays refused for every later chunk
    // and for the call after perform.
    if (head_reported) return !stopped_by_head;
    head_reported = true;
    char* effective = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
    // Checked here because curl follows redirects itself; the redirect protocol list limits the
    // scheme, and this adds the loopback-host rule for http.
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
    limit = request->max_body_bytes;
    // An announced body above the maximum is refused before any byte reaches on_chunk: with a
    // maximum of 1000, a Content-Length of 1500 throws, while 800 lowers the limit to 800.
    if (head.content_length && *head.content_length > limit) too_large();
    if (head.content_length) limit = *head.content_length;
    // on_head returning false is a decision, not an error: the body is skipped and http_get
    // returns the status.
    stopped_by_head = !handlers->on_head(head);
    return !stopped_by_head;
  }

  [[noreturn]] void too_large() const {
    throw UpdaterError("the " + request->what + " is larger than " +
                       std::to_string(request->max_body_bytes) + " bytes and was refused");
  }

  // With no announced length the limit equals the maximum, so only the size refusal can fire; with
  // one, a body longer than announced is refused.
  void count(std::size_t bytes) {
    received += bytes;
    if (received > request->max_body_bytes) too_large();
    if (received > limit) {
      throw UpdaterError("the " + request->what +
                         " is longer than the length its server announced and was refused");
    }
  }
};

// Ends the transfer as soon as the request is cancelled.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<const Transfer*>(user);
  const auto* cancelled = transfer->request->cancelled;
  // A non-zero return makes curl stop with CURLE_ABORTED_BY_CALLBACK; a request without a cancel
  // flag is never cancelled here.
  return cancelled != nullptr && cancelled->load() ? 1 : 0;
}

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  try {
    // Returning 0 after a refused head ends curl with a write error, which http_get tells apart
    // through stopped_by_head.
    if (!transfer->report_head()) return 0;
    transfer->count(bytes);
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
    // curl_slist_append copies the text, so the local `accept` may be destroyed at the end of this
    // block.
    headers.reset(curl_slist_append(nullptr, accept.c_str()));
  }

  // Holds pointers to the arguments, which outlive the perform call below.
  Transfer transfer{easy.get(), &request, &handlers};
  CURL* h = easy.get();
  // The first URL may be http or https; redirects may use http only when loopback http is allowed.
  const char* redirect_protocols = request.allow_loopback_http ? "http,https" : "https";
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
  // A transfer slower than 1 byte per second for 60 seconds is aborted, and libcurl reports that
  // as a timeout as well.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_time.count()));
  // A larger announced length is refused before the body is read.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
  // Progress callbacks are off by default; turning them on lets on_progress check the cancel flag
  // while the transfer runs.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  if (!request.user_agent.empty())
    curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &write_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  CURLcode result = curl_easy_perform(h);
  // A stored callback exception outranks curl's code, which would only be a generic write error.
  if (transfer.failure) std::rethrow_exception(transfer.failure);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // A head refused by on_head ends the call with the status instead of an error.
  if (result == CURLE_WRITE_ERROR && transfer.stopped_by_head) return status;
  if (result == CURLE_FILESIZE_EXCEEDED) transfer.too_large();
  if (result == CURLE_ABORTED_BY_CALLBACK) {
    throw UpdaterError("the update request was cancelled because the application is closing");
  }
  if (result == CURLE_OPERATION_TIMEDOUT) {
    // Whole seconds: a total_time of 90500 ms reads as 90 seconds.
    throw UpdaterError("the " + request.what + " did not arrive within " +
                       std::to_string(request.total_time.count() / 1000) +
                       " seconds; the update server is too slow or unreachable, try again later");
  }
  if (result != CURLE_OK) {
    throw UpdaterError("update request failed: " + std::string(curl_easy_strerror(result)));
  }
  transfer.report_head();  // an empty body never reached write_body
  return status;
}

}  // namespace orbisk::updater
