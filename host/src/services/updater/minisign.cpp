/*
 * Parses minisign public keys and signature files and checks signatures with libsodium. Both kinds
 * of input pass through file_text, which accepts the file's text or base64 of it; lines_of and
 * base64_decode then pull out the fixed-size binary fields. MinisignKey::verify first requires the
 * signature's key id to equal the key's. It then checks the signature over the data, or over its
 * BLAKE2b hash, and finally the global signature over signature and trusted comment. ensure_sodium
 * runs before any verification.
 */
#include "minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "updater_error.hpp"

namespace orbisk::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment:";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kKeyIdBytes = 8;
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;  // 64

void ensure_sodium() {
  // sodium_init answers 0, or 1 when already initialised, and -1 on failure; the function-local
  // static runs it once, even with several threads, and later calls only read the result.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw UpdaterError("the signature library could not be initialised");
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::strchr(" \t\r\n", s.front()) != nullptr) s.remove_prefix(1);
  while (!s.empty() && std::strchr(" \t\r\n", s.back()) != nullptr) s.remove_suffix(1);
  return s;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  text = trim(text);
  // Each 4 base64 characters give at most 3 bytes, and the extra 3 leave room for a final group: a
  // 100-character signature line gets 78 bytes of room for its 74.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // No characters are ignored and `end` must reach the end of the text, so an embedded space or
  // trailing junk makes the decode fail.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  // A trailing newline adds no empty last line: "a\nb\n" gives {"a", "b"}, while "a\n\nb" keeps
  // the empty middle line.
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

// The text of a minisign file given either as the text itself or base64 of it.
std::optional<std::string> file_text(std::string_view input) {
  input = trim(input);
  // Text that already starts with the untrusted-comment line is used as is; anything else must be
  // base64 whose decoding starts with that line, which tells the two forms apart.
  if (input.starts_with(kUntrustedPrefix)) return std::string(input);
  auto decoded = base64_decode(input);
  if (!decoded) return std::nullopt;
  std::string text(decoded->begin(), decoded->end());
  if (!std::string_view(text).starts_with(kUntrustedPrefix)) return std::nullopt;
  return text;
}

std::string hex_key_id(const std::array<std::uint8_t, kKeyIdBytes>& id) {
  // minisign prints the key id as a little-endian 64-bit number.
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes are printed from last to first, so stored bytes 01 02 ... 08 read as 0807060504030201.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    out.push_back(kHex[*it >> 4]);
    out.push_back(kHex[*it & 0x0F]);
  }
  return out;
}

struct ParsedSignature {
  std::array<char, 2> algorithm{};
  std::array<std::uint8_t, kKeyIdBytes> key_id{};
  std::array<std::uint8_t, kSignatureBytes> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, kSignatureBytes> global_signature{};
};

[[noreturn]] void bad_signature() {
  throw UpdaterError("the update's signature is not a valid minisign signature");
}

ParsedSignature parse_signature(std::string_view input) {
  auto text = file_text(input);
  if (!text) bad_signature();
  auto lines = lines_of(*text);
  if (lines.size() < 4 || !lines[2].starts_with(kTrustedPrefix)) bad_signature();

  ParsedSignature parsed;
  auto line = base64_decode(lines[1]);
  // 74 bytes: 2 of algorithm, 8 of key id and 64 of signature, in that order.
  if (!line || line->size() != 2 + kKeyIdBytes + kSignatureBytes) bad_signature();
  std::copy_n(line->begin(), 2, parsed.algorithm.begin());
  std::copy_n(line->begin() + 2, kKeyIdBytes, parsed.key_id.begin());
  std::copy_n(line->begin() + 2 + kKeyIdBytes, kSignatureBytes, parsed.signature.begin());

  // Everything after "trusted comment: " is kept byte for byte, since the global signature covers
  // exactly these bytes.
  parsed.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != kSignatureBytes) bad_signature();
  std::copy(global->begin(), global->end(), parsed.global_signature.begin());
  return parsed;
}

}  // namespace

MinisignKey MinisignKey::parse(std::string_view text) {
  std::string holder;
  std::string_view key_line = trim(text);
  // Input that is neither a key file nor base64 of one is taken as the bare key line itself.
  if (auto file = file_text(text)) {
    holder = std::move(*file);
    auto lines = lines_of(holder);
    if (lines.size() < 2) throw UpdaterError("the update public key is not a valid minisign key");
    key_line = lines[1];
  }
  auto decoded = base64_decode(key_line);
  // 42 bytes starting with "Ed"; a key with any other algorithm bytes is refused.
  if (!decoded || decoded->size() != 2 + kKeyIdBytes + crypto_sign_PUBLICKEYBYTES ||
      (*decoded)[0] != 'E' || (*decoded)[1] != 'd') {
    throw UpdaterError("the update public key is not a valid minisign key");
  }
  MinisignKey key;
  std::copy_n(decoded->begin() + 2, kKeyIdBytes, key.key_id_.begin());
  std::copy_n(decoded->begin() + 2 + kKeyIdBytes, crypto_sign_PUBLICKEYBYTES,
              key.public_key_.begin());
  return key;
}

std::string MinisignKey::key_id_hex() const { return hex_key_id(key_id_); }

std::string MinisignKey::verify(std::span<const std::uint8_t> data,
                                std::string_view signature) const {
  ensure_sodium();
  ParsedSignature sig = parse_signature(signature);
  // Compared before any signature check, so a signature by another key gets a message naming both
  // ids.
  if (sig.key_id != key_id_) {
    throw UpdaterError("the update was signed with a different key (key id " +
                       hex_key_id(sig.key_id) + ", expected " + key_id_hex() + ")");
  }

  int verified = -1;
  if (sig.algorithm == std::array<char, 2>{'E', 'd'}) {
    verified = crypto_sign_verify_detached(sig.signature.data(), data.data(), data.size(),
                                           public_key_.data());
  } else if (sig.algorithm == std::array<char, 2>{'E', 'D'}) {
    // For "ED" the 64-byte unkeyed BLAKE2b hash of the data is what was signed.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(),
                                           public_key_.data());
  } else {
    throw UpdaterError("the update's signature uses an unsupported algorithm");
  }
  if (verified != 0) throw UpdaterError("the update's signature does not match its content");

  // The global signature covers the 64 signature bytes followed by the trusted comment text, so
  // changing either makes this check fail.
  std::vector<std::uint8_t> signed_comment(sig.signature.begin(), sig.signature.end());
  signed_comment.insert(signed_comment.end(), sig.trusted_comment.begin(),
                        sig.trusted_comment.end());
  if (crypto_sign_verify_detached(sig.global_signature.data(), signed_comment.data(),
                                  signed_comment.size(), public_key_.data()) != 0) {
    throw UpdaterError("the update's trusted comment does not match its signature");
  }
  return sig.trusted_comment;
}

}  // namespace orbisk::updater
