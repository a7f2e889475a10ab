/*
 * Wraps libsodium for Argon2id password hashes, random ids, tokens and digit codes, SHA-256 hex,
 * URL-safe Base64 without padding, the on-disk signing secret and HS256 tokens, plus clock and
 * time-format helpers. init_crypto must run before the rest, because it initialises libsodium and
 * precomputes the dummy hash that dummy_password_check verifies against. A process-wide atomic
 * flag chooses the Argon2id cost at each hash. sign_token builds header.payload.signature from
 * Base64url parts with an HMAC over the first two. verify_token checks that HMAC before any JSON
 * is parsed.
 */
#include "auth/crypto.hpp"

#include <sodium.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

namespace orbisk::auth {
namespace {
// Read at every hash_password call; atomic so tests can flip it while other threads are hashing.
std::atomic<bool> g_fast{false};
// Hash of a fixed password, filled once by init_crypto; verifying against it costs about as much
// as checking a real account.
std::string g_dummy_hash;
}  // namespace

void init_crypto() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
  // Only the first call fills it, and it is hashed at the cost in force at that moment, so calling
  // set_fast_hashing before init_crypto also makes the dummy check cheap.
  if (g_dummy_hash.empty()) g_dummy_hash = hash_password("orbisk-dummy-password");
}

std::string hash_password(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  // Read once so the operation and memory limits always come from the same setting, even if the
  // flag changes during the call.
  const bool fast = g_fast;
  const auto ops = fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  const auto mem = fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), ops, mem,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("password hashing ran out of memory");
  }
  // The output string carries the algorithm, cost and salt itself, which is why verification needs
  // no settings and accepts hashes made at either cost.
  return out;
}

void set_fast_hashing(bool fast) { g_fast = fast; }

bool verify_password(std::string_view hash, std::string_view password) {
  // A string_view need not end in NUL, but the libsodium call reads a C string, so it is copied
  // first.
  std::string h(hash);  // must be NUL-terminated
  return crypto_pwhash_str_verify(h.c_str(), password.data(), password.size()) == 0;
}

void dummy_password_check(std::string_view password) {
  (void)verify_password(g_dummy_hash, password);
}

std::string random_uuid() {
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  // Forces the version nibble to 4 and the top two bits of byte 8 to 10, as a version-4 UUID
  // requires; the other 122 bits stay random.
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
  // 32 hex digits, 4 hyphens and the terminating NUL make 37.
  char out[37];
  std::snprintf(out, sizeof out,
                "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                b[15]);
  return out;
}

std::string random_token(int bytes) {
  // Example: random_token(16) draws 16 bytes and encodes them as 22 characters, since 128 bits
  // need ceil(128/6) Base64 digits.
  std::string raw(static_cast<std::size_t>(bytes), '\0');
  randombytes_buf(raw.data(), raw.size());
  return base64url_encode(raw);
}

std::string random_digits(int count) {
  std::string out;
  // randombytes_uniform(10) gives each digit an unbiased 0 to 9; leading zeros stay, as in
  // "004217".
  for (int i = 0; i < count; ++i) out.push_back(static_cast<char>('0' + randombytes_uniform(10)));
  return out;
}

std::string sha256_hex(std::string_view text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // The 32 digest bytes become 64 hex characters plus the NUL.
  char hex[crypto_hash_sha256_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string base64url_encode(std::string_view bytes) {
  const auto variant = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
  // The computed length includes a terminating NUL, so the string is resized afterwards to the
  // written text; 32 bytes give 43 characters.
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), variant);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::optional<std::string> base64url_decode(std::string_view text) {
  // Decoded bytes never outnumber the input characters, so this buffer always suffices before the
  // final resize.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // The end check rejects text where decoding stopped early on a character outside the alphabet,
  // so only fully valid input decodes.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &len, &end,
                        sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(len);
  return out;
}

Secret load_or_create_secret(const std::filesystem::path& data_dir) {
  const auto path = data_dir / "token-secret";
  Secret secret{};
  if (std::filesystem::exists(path)) {
    std::ifstream in(path, std::ios::binary);
    std::string hex((std::istreambuf_iterator<char>(in)), {});
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r')) hex.pop_back();
    std::size_t len = 0;
    // Exactly 64 hex digits (32 bytes) are accepted; anything else stops start-up rather than
    // signing with a wrong key.
    if (sodium_hex2bin(secret.data(), secret.size(), hex.data(), hex.size(), nullptr, &len,
                       nullptr) != 0 ||
        len != secret.size()) {
      throw std::runtime_error("token secret file is damaged: " + path.string());
    }
    return secret;
  }
  randombytes_buf(secret.data(), secret.size());
  char hex[65];
  sodium_bin2hex(hex, sizeof hex, secret.data(), secret.size());
  const auto tmp = data_dir / "token-secret.tmp";
  // Umask 077 makes the file be created without group or other access; the old mask is restored on
  // both the failure and success paths.
  const mode_t old = umask(077);
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << hex << '\n';
    if (!out) {
      umask(old);
      throw std::runtime_error("cannot write " + tmp.string());
    }
  }
  umask(old);
  ::chmod(tmp.c_str(), 0600);
  // The secret is written to a temporary name and then renamed, so an interrupted start never
  // leaves a partial token-secret that the next start would refuse as damaged.
  std::filesystem::rename(tmp, path);
  return secret;
}

namespace {
std::string hmac(std::string_view data, const Secret& secret) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256(mac, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         secret.data());
  return base64url_encode(std::string_view(reinterpret_cast<const char*>(mac), sizeof mac));
}
const std::string& encoded_header() {
  // Encoded once on first use; every token shares this first segment.
  static const std::string header = base64url_encode(R"({"alg":"HS256","typ":"JWT"})");
  return header;
}
}  // namespace

std::string sign_token(const Claims& c, const Secret& secret) {
  // The user id goes out under both sub and userId; iat and exp are in seconds.
  nlohmann::json payload = {{"sub", c.sub}, {"userId", c.sub}, {"iat", c.iat},
                            {"exp", c.exp}, {"jti", c.jti},    {"gen", c.gen}};
  // Left out when empty, and verify_token then leaves org_id empty.
  if (!c.org_id.empty()) payload["orgId"] = c.org_id;
  std::string signing_input = encoded_header() + "." + base64url_encode(payload.dump());
  const std::string signature = hmac(signing_input, secret);
  return signing_input + "." + signature;
}

std::optional<Claims> verify_token(std::string_view token, const Secret& secret) {
  // Bounds the work done on oversized input before any decoding.
  if (token.size() > 4096) return std::nullopt;
  const auto dot1 = token.find('.');
  if (dot1 == std::string_view::npos) return std::nullopt;
  const auto dot2 = token.find('.', dot1 + 1);
  // Exactly two dots are required: a third segment or a missing one is refused.
  if (dot2 == std::string_view::npos || token.find('.', dot2 + 1) != std::string_view::npos)
    return std::nullopt;
  const auto signing_input = token.substr(0, dot2);
  const auto signature = base64url_decode(token.substr(dot2 + 1));
  // The verify call reads exactly 32 signature bytes, so any other decoded length is refused
  // first.
  if (!signature || signature->size() != crypto_auth_hmacsha256_BYTES) return std::nullopt;
  // The MAC covers the raw header.payload text, so unsigned data never reaches the JSON parser;
  // libsodium's verify compares in constant time.
  if (crypto_auth_hmacsha256_verify(reinterpret_cast<const unsigned char*>(signature->data()),
                                    reinterpret_cast<const unsigned char*>(signing_input.data()),
                                    signing_input.size(), secret.data()) != 0) {
    return std::nullopt;
  }
  try {
    const auto header_text = base64url_decode(token.substr(0, dot1));
    const auto payload_text = base64url_decode(token.substr(dot1 + 1, dot2 - dot1 - 1));
    if (!header_text || !payload_text) return std::nullopt;
    const auto header = nlohmann::json::parse(*header_text);
    // Only HS256 headers are accepted, even when the MAC matches.
    if (!header.is_object() || header.value("alg", "") != "HS256") return std::nullopt;
    const auto p = nlohmann::json::parse(*payload_text);
    if (!p.is_object() || !p.contains("sub") || !p["sub"].is_string() || !p.contains("exp") ||
        !p["exp"].is_number_integer() || !p.contains("jti") || !p["jti"].is_string()) {
      return std::nullopt;
    }
    Claims c;
    c.sub = p["sub"].get<std::string>();
    c.exp = p["exp"].get<std::int64_t>();
    // iat is optional and defaults to 0; gen and orgId keep their defaults when absent or of the
    // wrong type.
    c.iat = p.value("iat", std::int64_t{0});
    c.jti = p["jti"].get<std::string>();
    if (p.contains("gen") && p["gen"].is_number_integer()) c.gen = p["gen"].get<std::int64_t>();
    if (p.contains("orgId") && p["orgId"].is_string()) c.org_id = p["orgId"].get<std::string>();
    // Empty sub or jti is refused even in a correctly signed token.
    if (c.sub.empty() || c.jti.empty()) return std::nullopt;
    return c;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::int64_t now_seconds() {
  using namespace std::chrono;
  return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string iso_time(std::int64_t ms) {
  // Example: 1500 ms gives second 1 and millisecond 500, printed as 1970-01-01T00:00:01.500Z.
  const std::time_t t = static_cast<std::time_t>(ms / 1000);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[80];
  std::snprintf(out, sizeof out, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<int>(ms % 1000));
  return out;
}

}  // namespace orbisk::auth
