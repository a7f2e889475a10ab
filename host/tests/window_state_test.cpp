// The window's saved place: a round trip through the file, files that cannot
// be trusted, and places no monitor shows any more.
#include "app/window_state.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "temp_dir.hpp"

namespace orbisk {
namespace {

// A single 1280 by 1024 monitor at the origin, shared by most placement cases.
const std::vector<Rect> kOneMonitor{{0, 0, 1280, 1024}};

// Binary mode writes the text byte for byte, so the case with embedded NUL bytes reaches the file
// intact.
void write_text(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

TEST(WindowState, RoundTripsThroughTheFile) {
  TempDir dir;
  // The "nested" folder does not exist yet, so the round trip also requires the writer to create
  // the parent directory.
  const auto file = dir.path() / "nested" / "window-state.json";
  // The cases cover a negative x, a maximized window and a saved state with no position at all.
  const WindowState cases[] = {
      {900, 700, 40, 60, false},
      {1100, 900, -300, 20, true},
      {640, 480, std::nullopt, std::nullopt, false},
  };
  for (const auto& state : cases) {
    write_window_state(file, state);
    EXPECT_EQ(read_window_state(file), state);
  }
  // After every write, no file with a ".tmp" suffix may remain next to the saved file.
  EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
}

TEST(WindowState, AnUntrustworthyFileCountsAsNone) {
  TempDir dir;
  const auto file = dir.path() / "window-state.json";
  // Before anything is written, a missing file must read as no saved state.
  EXPECT_EQ(read_window_state(file), std::nullopt);  // missing
  // Each text must be rejected: empty, malformed or binary content, a non-object, a missing
  // height, wrong types, a fraction, sizes too small or too large, x without y, a non-numeric or
  // huge y, a non-boolean maximized and a file padded to over 5000 bytes.
  const std::string cases[] = {
      "",
      "{not json",
      std::string("\x00\x01\x02garbage", 10),
      "[900, 700]",
      R"({"width": 900})",
      R"({"width": "900", "height": 700})",
      R"({"width": 900.5, "height": 700})",
      R"({"width": 10, "height": 700})",
      R"({"width": 900, "height": 99999999})",
      R"({"width": 900, "height": 700, "x": 5})",
      R"({"width": 900, "height": 700, "x": 5, "y": "6"})",
      R"({"width": 900, "height": 700, "x": 5, "y": 1e12})",
      R"({"width": 900, "height": 700, "maximized": "yes"})",
      R"({"width": 900, "height": 700, "pad": ")" + std::string(5000, 'p') + R"("})",
  };
  for (const auto& text : cases) {
    write_text(file, text);
    EXPECT_EQ(read_window_state(file), std::nullopt) << text;
  }
}

TEST(WindowState, PlacesTheSavedStateOnTodaysMonitors) {
  struct Case {
    const char* what;
    std::optional<WindowState> saved;
    std::vector<Rect> monitors;
    WindowState expected;
  };
  // The last two arguments in the call below, 1100 and 900, are the default size that the first
  // case expects when nothing is saved.
  const Case cases[] = {
      {"nothing saved: the default size, placed by the desktop",
       std::nullopt,
       kOneMonitor,
       {1100, 900, std::nullopt, std::nullopt, false}},
      {"a place on the monitor is kept",
       WindowState{800, 600, 100, 50, false},
       kOneMonitor,
       {800, 600, 100, 50, false}},
      {"maximized is kept with the size to restore",
       WindowState{800, 600, 100, 50, true},
       kOneMonitor,
       {800, 600, 100, 50, true}},
      {"hanging off the left edge but with its title bar reachable",
       WindowState{800, 600, -650, 10, false},
       kOneMonitor,
       {800, 600, -650, 10, false}},
      {"on a monitor that is gone: the size stays, the place goes",
       WindowState{800, 600, 1500, 100, false},
       kOneMonitor,
       {800, 600, std::nullopt, std::nullopt, false}},
      {"title bar above the screen",
       WindowState{800, 600, 100, -30, false},
       kOneMonitor,
       {800, 600, std::nullopt, std::nullopt, false}},
      {"title bar below the screen",
       WindowState{800, 600, 100, 1000, false},
       kOneMonitor,
       {800, 600, std::nullopt, std::nullopt, false}},
      {"on the second monitor",
       WindowState{800, 600, 1400, 100, false},
       std::vector<Rect>{{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}},
       {800, 600, 1400, 100, false}},
      {"larger than the largest monitor shrinks to it",
       WindowState{4000, 3000, 0, 0, false},
       kOneMonitor,
       {1280, 1024, 0, 0, false}},
  };
  // In the left-edge case 150 of 800 pixels stay on the monitor, so the place is kept. A y of -30
  // or 1000 puts the title bar off screen, and an x of 1500 lies past the 1280-pixel monitor, so
  // those places are dropped.
  for (const auto& c : cases) {
    // The case's description is printed with any failure to identify it.
    EXPECT_EQ(placed_window_state(c.saved, c.monitors, 1100, 900), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace orbisk
