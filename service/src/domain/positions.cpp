/*
 * Picks a position for an item among a container's ascending positions. place and append find the
 * target index and hand settle a wanted value. settle keeps that value only when it lies strictly
 * inside its gap, and otherwise takes the midpoint from between. A result nearer than kMinGap to a
 * neighbour renumbers the whole container to 1024, 2048, 3072 and onward.
 */
#include "domain/positions.hpp"

#include <algorithm>
#include <cmath>

namespace orbisk::domain::positions {

double between(std::optional<double> before, std::optional<double> after) {
  if (before && after) return (*before + *after) / 2;
  if (before) return *before + kGap;
  if (after) return *after / 2;
  return kGap;
}

namespace {

Placement settle(const std::vector<double>& others, std::size_t index, double wanted) {
  const std::optional<double> before =
      index > 0 ? std::optional<double>(others[index - 1]) : std::nullopt;
  const std::optional<double> after =
      index < others.size() ? std::optional<double>(others[index]) : std::nullopt;
  const double low = before.value_or(0.0);
  const bool inside = wanted > low && (!after || wanted < *after);
  Placement out;
  out.index = index;
  out.position = inside ? wanted : between(before, after);
  // Example: with others {1024, 1024 + 1/2048}, a tie at 1024 lands 1/4096 from each side, so all
  // three items become 1024, 2048, 3072 and the placed one takes 2048.
  const bool narrow = out.position - low < kMinGap || (after && *after - out.position < kMinGap);
  if (narrow) {
    out.renumbered.reserve(others.size() + 1);
    for (std::size_t i = 0; i <= others.size(); ++i)
      out.renumbered.push_back(kGap * static_cast<double>(i + 1));
    out.position = out.renumbered[index];
  }
  return out;
}

}  // namespace

Placement place(const std::vector<double>& others, double requested) {
  // The negated test also catches NaN. -1 is never inside a gap, so the item gets between(nullopt,
  // first), e.g. 512 before 1024.
  if (!(requested > 0)) return settle(others, 0, -1.0);
  // Ties go after the equal position: the first item placed there keeps it.
  const auto it = std::upper_bound(others.begin(), others.end(), requested);
  const auto index = static_cast<std::size_t>(it - others.begin());
  const bool tie = index > 0 && others[index - 1] == requested;
  return settle(others, index, tie ? -1.0 : requested);
}

Placement append(const std::vector<double>& others) {
  return settle(others, others.size(), others.empty() ? kGap : others.back() + kGap);
}

}  // namespace orbisk::domain::positions
