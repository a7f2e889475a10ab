// The machine's GL renderer, as the window's toolkit sees it.
#pragma once

#include <optional>
#include <string>

namespace orbisk {

// Whether the machine has a GPU render node (/dev/dri/renderD*). Needs no toolkit.
bool has_gpu_render_node();

// The GL_RENDERER string of a GL context on the default display; nullopt when
// the machine has no GPU render node (then Mesa could only draw on the CPU,
// and no context is made) or no GL context can be made. Call on the GTK thread.
std::optional<std::string> probe_gl_renderer();

}  // namespace orbisk
