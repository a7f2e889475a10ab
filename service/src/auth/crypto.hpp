#pragma once
// Passwords (Argon2id), HS256 JSON Web Tokens (HMAC-SHA256), random ids and
// codes; all through libsodium.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orbisk::auth {

// Must be called once before anything else here (sodium_init).
void init_crypto();

std::string hash_password(std::string_view password);
// Tests only: the smallest Argon2id cost (hashes still verify under any setting).
void set_fast_hashing(bool fast);
bool verify_password(std::string_view hash, std::string_view password);
// Burns the same time as a verification, for unknown accounts.
void dummy_password_check(std::string_view password);

std::string random_uuid();            // version-4 UUID text
std::string random_token(int bytes);  // URL-safe Base64 without padding
std::string random_digits(int count);
std::string sha256_hex(std::string_view text);

std::string base64url_encode(std::string_view bytes);
std::optional<std::string> base64url_decode(std::string_view text);

struct Claims {
  std::string sub;
  std::string org_id;  // empty: no workspace chosen
  std::int64_t iat = 0;
  std::int64_t exp = 0;
  std::string jti;
  std::int64_t gen = 0;  // the user's session generation when signed
};

using Secret = std::array<unsigned char, 32>;

// Reads the signing secret from DIR/token-secret, creating it (0600) on first start.
Secret load_or_create_secret(const std::filesystem::path& data_dir);

std::string sign_token(const Claims& claims, const Secret& secret);
// Checks the header (HS256 only), the signature and the shape of the claims;
// expiry is checked by the caller against its clock.
std::optional<Claims> verify_token(std::string_view token, const Secret& secret);

std::int64_t now_seconds();
std::int64_t now_ms();
std::string iso_time(std::int64_t ms);  // 2024-01-02T03:04:05.678Z

}  // namespace orbisk::auth
