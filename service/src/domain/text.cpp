/*
 * Small string helpers that work byte by byte with C character classification: trimming, ASCII
 * lowercasing, a loose email shape check, slugs and HTML escaping.
 */
#include "domain/text.hpp"

#include <algorithm>
#include <cctype>

namespace orbisk::domain {

std::string trim(std::string text) {
  // Casting to unsigned char keeps bytes above 127 valid arguments for isspace and tolower.
  auto not_space = [](unsigned char c) { return !std::isspace(c); };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), not_space));
  text.erase(std::find_if(text.rbegin(), text.rend(), not_space).base(), text.end());
  return text;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return text;
}

bool valid_email(const std::string& email) {
  if (email.size() > 254) return false;
  const auto at = email.find('@');
  if (at == 0 || at == std::string::npos || email.find('@', at + 1) != std::string::npos)
    return false;
  const auto domain = email.substr(at + 1);
  const auto dot = domain.find('.');
  if (dot == 0 || dot == std::string::npos || domain.back() == '.') return false;
  return std::none_of(email.begin(), email.end(),
                      [](unsigned char c) { return std::isspace(c) || c < 32; });
}

// "  Acme Inc. " gives "acme-inc". Any run of other characters, non-ASCII bytes included, becomes
// one dash, but only between two kept characters, so no dash leads or trails.
std::string slugify(const std::string& name) {
  std::string out;
  bool dash = false;
  for (unsigned char c : lower(trim(name))) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      if (dash && !out.empty()) out.push_back('-');
      out.push_back(static_cast<char>(c));
      dash = false;
    } else {
      dash = true;
    }
  }
  // A name with no ASCII letters or digits falls back to "workspace".
  return out.empty() ? "workspace" : out;
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace orbisk::domain
