// Whether the web view composites its pages on the GPU. Compositing pays off
// on a real GPU; with only a software GL renderer (llvmpipe and friends) every
// layer is drawn on the CPU twice and its buffers cost the web process tens of
// MiB, so the host draws without it there. ORBISK_HARDWARE_ACCELERATION
// ("never", "always" or "auto") overrides the choice.
#pragma once

#include <optional>
#include <string_view>

namespace orbisk {

enum class Acceleration {
  Default,  // WebKit's own policy
  Off,      // no compositing: pages are painted on the CPU
  On,       // compositing on, whatever the page asks
};

// The setting's value; "auto", empty and unknown values are nullopt (decide).
std::optional<Acceleration> parse_acceleration_setting(std::string_view value);

// True for the GL_RENDERER strings of Mesa's and others' CPU rasterisers.
bool is_software_renderer(std::string_view gl_renderer);

// The policy for `setting` (nullopt: automatic) on a machine whose GL renderer
// is `gl_renderer` (nullopt: no GPU device or no GL at all).
Acceleration choose_acceleration(std::optional<Acceleration> setting,
                                 std::optional<std::string_view> gl_renderer);

// The policy when it can be told before the toolkit starts: the setting's, or
// Off on a machine without a GPU render node (Mesa could only draw on the CPU
// there). nullopt: only the GL renderer can tell (probe_gl_renderer).
std::optional<Acceleration> choose_acceleration_without_probe(std::optional<Acceleration> setting,
                                                              bool has_render_node);

// Whether the web engine should paint with Skia on the CPU: on a machine
// without a GPU when the pages are not composited. Its GL painting would go
// through a CPU rasteriser there, which makes scrolling choppier for no
// saving. WebKitGTK reads this from its processes' environment
// (WEBKIT_SKIA_ENABLE_CPU_RENDERING), so it must be set before any thread starts.
bool paints_on_cpu(Acceleration choice, bool has_render_node);

std::string_view acceleration_name(Acceleration acceleration);

}  // namespace orbisk
