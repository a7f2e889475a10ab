#pragma once
// Fractional ordering of lists and cards. A place between two neighbours is
// their midpoint; the service keeps every position positive and distinct in
// its container, and hands out fresh, evenly spaced positions (a renumbering)
// once a gap gets too narrow to split further.
#include <cstddef>
#include <optional>
#include <vector>

namespace orbisk::domain::positions {

inline constexpr double kGap = 1024.0;
// Narrower gaps are renumbered: about 20 halvings of kGap, far above the
// precision a double keeps near the positions in use.
inline constexpr double kMinGap = 1.0 / 1024.0;

// The position that goes between `before` and `after` (either may be missing).
double between(std::optional<double> before, std::optional<double> after);

struct Placement {
  std::size_t index = 0;  // where the item lands among the others
  double position = kGap;
  // Non-empty when the container is renumbered: the new position of every
  // item, the placed one included at `index`, in order.
  std::vector<double> renumbered;
};

// Places an item asked for at `requested` among `others` (the positions of
// the container's other items, ascending). A request that ties with an
// existing position goes right after it; a request at or below zero goes
// first; a request strictly inside its gap is kept as asked.
Placement place(const std::vector<double>& others, double requested);

// The place at the end of the container.
Placement append(const std::vector<double>& others);

}  // namespace orbisk::domain::positions
