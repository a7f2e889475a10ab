// minisign signatures, verified with libsodium.
//
// Public key: base64("Ed" || key id (8) || Ed25519 public key (32)), usually
// stored in a file after an "untrusted comment:" line. Signature file:
//   untrusted comment: <text>
//   base64(algorithm (2) || key id (8) || signature (64))
//   trusted comment: <text>
//   base64(global signature (64))
// Algorithm "Ed" signs the file itself, "ED" signs its BLAKE2b-512 hash. The
// global signature signs signature || trusted comment, so the trusted comment
// cannot be changed without the secret key.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orbisk::updater {

class MinisignKey {
 public:
  // Accepts the key as base64 of the whole public key file (the updater
  // setting), as the file's text, or as its bare base64 key line.
  // Throws UpdaterError when none of these holds a valid key.
  static MinisignKey parse(std::string_view text);

  // Throws UpdaterError unless `signature` (base64 of a signature file, or the
  // file's text) is a valid signature of `data` by this key, trusted comment
  // included. Answers the trusted comment, which is now known to be the
  // signer's own.
  std::string verify(std::span<const std::uint8_t> data, std::string_view signature) const;

  // The key id as minisign prints it (16 upper-case hex digits).
  std::string key_id_hex() const;

 private:
  std::array<std::uint8_t, 8> key_id_{};
  std::array<std::uint8_t, 32> public_key_{};
};

}  // namespace orbisk::updater
