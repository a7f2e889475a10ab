// The page key: a secret made fresh at each launch. Only the bridge script
// injected into the interface's main frame holds it (inside its closure), and
// it goes with every call; a frame of another origin, or a page the main view
// was led to, cannot read it, so its calls are refused before they are read.
#pragma once

#include <string>
#include <string_view>

namespace orbisk {

class PageKey {
 public:
  // 32 random bytes from the kernel, as 64 hex digits.
  static PageKey generate();
  explicit PageKey(std::string text) : text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  // Compares in constant time; an empty key matches nothing.
  bool matches(std::string_view candidate) const;

 private:
  std::string text_;
};

// The bridge script with the key written in where it names kPageKeySlot.
inline constexpr std::string_view kPageKeySlot = "__ORBISK_PAGE_KEY__";
std::string script_with_page_key(std::string_view script, const PageKey& key);

}  // namespace orbisk
