// The application icon at the sizes the window offers the desktop (PNG
// bytes, compiled in from host/data/icons so the window has its icon also
// when it runs from the build folder).
#pragma once

#include <string_view>
#include <vector>

namespace orbisk {

std::vector<std::string_view> window_icon_pngs();

}  // namespace orbisk
