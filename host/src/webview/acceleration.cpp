/*
 * Turns the acceleration setting and what is known about the GPU into an Acceleration policy, and
 * names policies for display. An explicit setting always wins. Otherwise a missing or software GL
 * renderer, or a machine without a render node, gives Off, and a real renderer leaves the choice
 * to WebKit.
 */
#include "webview/acceleration.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace orbisk {
namespace {

// Casting through unsigned char keeps tolower defined for bytes above 127.
std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Whitespace-only text gives an empty view.
std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::optional<Acceleration> parse_acceleration_setting(std::string_view value) {
  // Case and surrounding whitespace are ignored, so " Never\n" gives Off. "auto" matches nothing
  // and falls through to nullopt.
  const std::string text = lower(trim(value));
  if (text == "never" || text == "off" || text == "0") return Acceleration::Off;
  if (text == "always" || text == "on" || text == "1") return Acceleration::On;
  return std::nullopt;
}

bool is_software_renderer(std::string_view gl_renderer) {
  // Matched as substrings of the lowercased renderer string, so a name anywhere in it counts.
  static constexpr std::array kSoftware = {
      "llvmpipe", "softpipe", "swrast", "software rasterizer", "lavapipe", "swiftshader",
  };
  const std::string text = lower(gl_renderer);
  // An empty or blank renderer string is treated as software.
  if (trim(text).empty()) return true;
  return std::ranges::any_of(
      kSoftware, [&](const char* name) { return text.find(name) != std::string::npos; });
}

Acceleration choose_acceleration(std::optional<Acceleration> setting,
                                 std::optional<std::string_view> gl_renderer) {
  if (setting) return *setting;
  // Only a renderer seen as real gives Default, which leaves the choice to WebKit rather than
  // forcing On.
  if (!gl_renderer || is_software_renderer(*gl_renderer)) return Acceleration::Off;
  return Acceleration::Default;
}

std::optional<Acceleration> choose_acceleration_without_probe(std::optional<Acceleration> setting,
                                                              bool has_render_node) {
  // The setting is returned as is, keeping it optional.
  if (setting) return setting;
  if (!has_render_node) return Acceleration::Off;
  return std::nullopt;
}

bool paints_on_cpu(Acceleration choice, bool has_render_node) {
  // Example: Off on a machine with a render node still paints through GL, so this is false.
  return choice == Acceleration::Off && !has_render_node;
}

std::string_view acceleration_name(Acceleration acceleration) {
  // The names for Off and On are inputs that parse_acceleration_setting accepts; "default" is not,
  // and parses to nullopt.
  switch (acceleration) {
    case Acceleration::Off:
      return "never";
    case Acceleration::On:
      return "always";
    case Acceleration::Default:
      break;
  }
  return "default";
}

}  // namespace orbisk
