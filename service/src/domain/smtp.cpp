/*
 * Builds a plain-text UTF-8 message and hands it to an SMTP server through libcurl on a detached
 * thread. deliver initialises libcurl once, then the thread runs send_now. send_now composes the
 * message with the current time, sets the sender, the single recipient and the TLS policy, and
 * streams the text through read_upload. Header values pass through one_line and header_text so
 * that line breaks cannot start a new header. Success or failure is only logged, never returned to
 * the caller.
 */
#include "domain/smtp.hpp"

#include <curl/curl.h>
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <thread>

#include "app/log.hpp"

namespace orbisk::domain::smtp {
namespace {

std::string one_line(const std::string& value) {
  std::string out;
  // Each CR or LF becomes a space, so a value such as a subject with an embedded newline stays on
  // one header line.
  for (const char c : value) out += (c == '\r' || c == '\n') ? ' ' : c;
  return out;
}

bool is_ascii(const std::string& value) {
  return std::all_of(value.begin(), value.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// RFC 2047 encoded word for a header text that is not plain ASCII.
std::string header_text(const std::string& value) {
  const auto text = one_line(value);
  if (is_ascii(text)) return text;
  // The encoded length includes the terminating NUL, which the resize below trims off with strlen.
  std::string encoded(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(),
                    reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(std::strlen(encoded.c_str()));
  // Non-ASCII text is sent as one Base64 encoded word over its UTF-8 bytes.
  return "=?UTF-8?B?" + encoded + "?=";
}

// The bare address of "Name <address>" (or the text itself).
std::string address_of(const std::string& mailbox) {
  // rfind takes the last pair of angle brackets, so "Name <x@host>" yields x@host; text without a
  // closed pair is returned whole.
  const auto open = mailbox.rfind('<');
  const auto close = mailbox.rfind('>');
  if (open != std::string::npos && close != std::string::npos && close > open)
    return mailbox.substr(open + 1, close - open - 1);
  return mailbox;
}

std::string crlf(const std::string& text) {
  std::string out;
  // Both "a\nb" and "a\r\nb" become "a\r\nb\r\n"; a lone CR is dropped.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] == '\n') out += '\r';
    out += text[i];
  }
  // Makes the message text finish on a complete CRLF line even when the body lacks a final
  // newline.
  if (!out.ends_with("\r\n")) out += "\r\n";
  return out;
}

std::string server_url(const SmtpSettings& settings) {
  const bool v6 = settings.host.find(':') != std::string::npos;
  return "smtp://" + (v6 ? "[" + settings.host + "]" : settings.host) + ":" +
         std::to_string(settings.port);
}

struct Upload {
  std::string data;
  std::size_t sent = 0;
};

// libcurl calls this repeatedly for the next chunk. sent carries the progress across calls, and
// returning 0 once everything is copied ends the upload.
std::size_t read_upload(char* buffer, std::size_t size, std::size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  const auto room = size * count;
  const auto left = upload->data.size() - upload->sent;
  const auto n = std::min(room, left);
  std::memcpy(buffer, upload->data.data() + upload->sent, n);
  upload->sent += n;
  return n;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

void send_now(const SmtpSettings& settings, const Mail& mail, const std::string& kind) {
  // The deleters release the handle and the recipient list on every return path.
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    log::line("mail", "SMTP delivery of " + kind + " mail failed: no curl handle");
    return;
  }
  Upload upload{compose(settings, mail, static_cast<long long>(std::time(nullptr)))};
  const auto url = server_url(settings);
  const auto from = "<" + address_of(settings.from) + ">";
  const auto to = "<" + one_line(mail.to) + ">";
  // The recipient is one_line'd and bracketed like the envelope sender, and it is the only entry
  // in the list.
  std::unique_ptr<curl_slist, ListDeleter> recipients(curl_slist_append(nullptr, to.c_str()));
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  // A loopback server may run without STARTTLS; any other server fails unless TLS is negotiated.
  curl_easy_setopt(c, CURLOPT_USE_SSL,
                   is_loopback_server(settings.host) ? CURLUSESSL_TRY : CURLUSESSL_ALL);
  if (!settings.user.empty()) {
    curl_easy_setopt(c, CURLOPT_USERNAME, settings.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, settings.password.c_str());
  }
  curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
  curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(c, CURLOPT_READFUNCTION, read_upload);
  curl_easy_setopt(c, CURLOPT_READDATA, &upload);
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 60L);
  // The transfer runs on a worker thread, where libcurl must not use signals for its timeouts.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  const auto result = curl_easy_perform(c);
  if (result == CURLE_OK) {
    log::line("mail", "sent " + kind + " mail through " + url);
  } else {
    log::line("mail", "SMTP delivery of " + kind + " mail through " + url +
                          " failed: " + curl_easy_strerror(result));
  }
}

}  // namespace

bool is_loopback_server(const std::string& host) {
  return host == "localhost" || host == "::1" || host == "[::1]" || host.starts_with("127.");
}

std::string compose(const SmtpSettings& settings, const Mail& mail, long long now_seconds) {
  char date[64] = {};
  const std::time_t t = static_cast<std::time_t>(now_seconds);
  std::tm utc{};
  gmtime_r(&t, &utc);
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
  unsigned char id[12];
  randombytes_buf(id, sizeof id);
  char hex[sizeof id * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, id, sizeof id);
  const auto from = address_of(settings.from);
  const auto domain =
      from.find('@') == std::string::npos ? "orbisk.local" : from.substr(from.find('@') + 1);
  std::string out;
  out += "From: " + one_line(settings.from) + "\r\n";
  out += "To: " + one_line(mail.to) + "\r\n";
  out += "Subject: " + header_text(mail.subject) + "\r\n";
  out += std::string("Date: ") + date + "\r\n";
  out += std::string("Message-ID: <") + hex + "@" + one_line(domain) + ">\r\n";
  out += "MIME-Version: 1.0\r\n";
  out += "Content-Type: text/plain; charset=utf-8\r\n";
  out += "Content-Transfer-Encoding: 8bit\r\n\r\n";
  out += crlf(mail.body);
  return out;
}

void deliver(const SmtpSettings& settings, Mail mail, const std::string& kind) {
  static std::once_flag init;
  // call_once limits curl_global_init to a single call even when deliveries start on several
  // threads at once.
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // A slow or unreachable server never holds up the request that wrote the mail.
  std::thread([settings, mail = std::move(mail), kind] {
    send_now(settings, mail, kind);
  }).detach();
}

}  // namespace orbisk::domain::smtp
