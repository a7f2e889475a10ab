/*
 * Makes the key from kernel random bytes and compares candidates without stopping at the first
 * mismatch. It also splices the key text into the bridge script at its placeholder.
 */
#include "bridge/page_key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace orbisk {

PageKey PageKey::generate() {
  std::array<unsigned char, 32> bytes{};
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked or be interrupted. The loop retries on EINTR and
  // keeps filling until all 32 bytes are set.
  while (filled < bytes.size()) {
    const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("cannot make the page key: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const unsigned char byte : bytes) {
    // The high nibble comes first, then the low one: byte 0xA7 becomes "a7".
    text.push_back(kHex[byte >> 4]);
    text.push_back(kHex[byte & 0x0F]);
  }
  return PageKey(std::move(text));
}

bool PageKey::matches(std::string_view candidate) const {
  if (text_.empty() || candidate.size() != text_.size()) return false;
  unsigned char difference = 0;
  // Every differing bit is ORed in across the whole length, so the time taken does not depend on
  // where the first mismatch is.
  for (std::size_t i = 0; i < text_.size(); ++i) {
    difference |= static_cast<unsigned char>(text_[i] ^ candidate[i]);
  }
  return difference == 0;
}

std::string script_with_page_key(std::string_view script, const PageKey& key) {
  const auto slot = script.find(kPageKeySlot);
  if (slot == std::string_view::npos) {
    throw std::logic_error("the bridge script has no place for the page key");
  }
  // Only the first occurrence of the slot is replaced.
  std::string out(script.substr(0, slot));
  out += key.text();
  out += script.substr(slot + kPageKeySlot.size());
  return out;
}

}  // namespace orbisk
