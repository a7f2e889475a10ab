// The window's place across restarts: size, position and whether it was
// maximized, kept as a small JSON file in the user's config folder. A file
// that is missing, unreadable or out of range counts as no saved state, and a
// saved place that no monitor shows any more keeps its size but lets the
// desktop place the window.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orbisk {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
};

struct WindowState {
  int width = 0;  // the window's size when not maximized, logical pixels
  int height = 0;
  std::optional<int> x;  // its position, when one is known
  std::optional<int> y;
  bool maximized = false;
  bool operator==(const WindowState&) const = default;
};

inline constexpr int kMinWindowSide = 200;
inline constexpr int kMaxWindowSide = 16384;
inline constexpr int kMaxWindowCoordinate = 65536;
// How much of the window (its top part, where the title bar is) must lie on a
// monitor for the saved position to be kept.
inline constexpr int kVisibleWidth = 100;
inline constexpr int kVisibleHeight = 40;

// The saved state, or nullopt when there is none or it cannot be trusted.
std::optional<WindowState> read_window_state(const std::filesystem::path& file);

// Writes the state (a temporary file renamed over the old one); throws
// std::runtime_error with the reason when it cannot.
void write_window_state(const std::filesystem::path& file, const WindowState& state);

// The state to open with: the saved one fitted to today's monitors (work
// areas), or the default size when nothing usable was saved.
WindowState placed_window_state(const std::optional<WindowState>& saved,
                                const std::vector<Rect>& work_areas, int default_width,
                                int default_height);

}  // namespace orbisk
