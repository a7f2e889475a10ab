/*
 * Reads and writes the saved window record as JSON and fits it to the current monitors. Reading
 * refuses the whole record if any field is bad. Writing goes through a temporary file that is
 * renamed into place. Placing drops a position that no work area shows enough of, and clamps the
 * size to the largest work area.
 */
#include "app/window_state.hpp"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace orbisk {
namespace {

// Larger files are refused without being parsed.
constexpr std::size_t kMaxFileBytes = 4096;

// Gives the value at `key` when it is an integer within [low, high], both ends included. A
// missing, non-integer or out-of-range value gives nullopt. Reading it as long long lets values
// beyond int be compared before narrowing.
std::optional<int> integer_in(const nlohmann::json& record, const char* key, int low, int high) {
  const auto found = record.find(key);
  if (found == record.end() || !found->is_number_integer()) return std::nullopt;
  const auto value = found->get<long long>();
  if (value < low || value > high) return std::nullopt;
  return static_cast<int>(value);
}

// Gives the length two one-dimensional spans share, computed in long long so that start plus
// length cannot overflow int. For example, spans 50..150 and 100..300 give 50, and disjoint spans
// give 0.
int overlap(int a_start, int a_length, int b_start, int b_length) {
  const long long start = std::max<long long>(a_start, b_start);
  const long long end = std::min<long long>(static_cast<long long>(a_start) + a_length,
                                            static_cast<long long>(b_start) + b_length);
  return end > start ? static_cast<int>(end - start) : 0;
}

}  // namespace

std::optional<WindowState> read_window_state(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // Reads one byte past the limit so that an oversized file shows itself: 4097 bytes read means
  // too large.
  std::string text(kMaxFileBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > kMaxFileBytes) return std::nullopt;

  // Malformed text yields a discarded value, which is not an object and so is refused.
  const auto record = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!record.is_object()) return std::nullopt;
  const auto width = integer_in(record, "width", kMinWindowSide, kMaxWindowSide);
  const auto height = integer_in(record, "height", kMinWindowSide, kMaxWindowSide);
  if (!width || !height) return std::nullopt;
  WindowState state{*width, *height, {}, {}, false};
  const auto maximized = record.find("maximized");
  if (maximized != record.end()) {
    if (!maximized->is_boolean()) return std::nullopt;
    state.maximized = maximized->get<bool>();
  }
  // x and y go together: one without the other, or either out of range, refuses the whole record.
  const bool has_x = record.contains("x"), has_y = record.contains("y");
  if (has_x || has_y) {
    state.x = integer_in(record, "x", -kMaxWindowCoordinate, kMaxWindowCoordinate);
    state.y = integer_in(record, "y", -kMaxWindowCoordinate, kMaxWindowCoordinate);
    if (!state.x || !state.y) return std::nullopt;
  }
  return state;
}

void write_window_state(const std::filesystem::path& file, const WindowState& state) {
  nlohmann::json record{
      {"width", state.width}, {"height", state.height}, {"maximized", state.maximized}};
  // The position is written only when both coordinates are known.
  if (state.x && state.y) {
    record["x"] = *state.x;
    record["y"] = *state.y;
  }
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  if (error) {
    throw std::runtime_error("cannot create " + file.parent_path().string() + ": " +
                             error.message());
  }
  // Writing a sibling file and renaming it over the old one means readers find either the old file
  // or the whole new one.
  auto temporary = file;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << record.dump() << '\n';
    out.close();
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  // On failure the temporary is removed, ignoring any error from that, before throwing.
  std::filesystem::rename(temporary, file, error);
  if (error) {
    std::filesystem::remove(temporary, error);
    throw std::runtime_error("cannot replace " + file.string());
  }
}

WindowState placed_window_state(const std::optional<WindowState>& saved,
                                const std::vector<Rect>& work_areas, int default_width,
                                int default_height) {
  if (!saved) return WindowState{default_width, default_height, {}, {}, false};
  WindowState state = *saved;
  if (state.x && state.y) {
    const bool shown = std::any_of(work_areas.begin(), work_areas.end(), [&](const Rect& area) {
      // The position stays only if some work area overlaps at least min(width, 100) pixels across
      // and a 40-pixel strip from the window's top. For example, x=1900 with width 800 on a
      // 1920-wide area overlaps only 20, so the position is dropped.
      return overlap(*state.x, state.width, area.x, area.width) >=
                 std::min(state.width, kVisibleWidth) &&
             overlap(*state.y, kVisibleHeight, area.y, area.height) >= kVisibleHeight;
    });
    if (!shown) {
      state.x.reset();
      state.y.reset();
    }
  }
  // Never larger than the largest monitor: a window bigger than the screen
  // cannot be moved or resized by its edges.
  if (!work_areas.empty()) {
    int widest = 0, tallest = 0;
    for (const auto& area : work_areas) {
      widest = std::max(widest, area.width);
      tallest = std::max(tallest, area.height);
    }
    // The lower bound min(200, widest) keeps low ≤ high when a monitor is narrower than 200. For
    // example, a 150-wide area clamps any width to 150.
    state.width = std::clamp(state.width, std::min(kMinWindowSide, widest), widest);
    state.height = std::clamp(state.height, std::min(kMinWindowSide, tallest), tallest);
  }
  return state;
}

}  // namespace orbisk
