// The web view's hardware-acceleration policy from the setting and the GL renderer.
#include "webview/acceleration.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <tuple>

namespace orbisk {
namespace {

TEST(Acceleration, ReadsTheSetting) {
  const std::pair<const char*, std::optional<Acceleration>> cases[] = {
      {"never", Acceleration::Off}, {" NEVER\n", Acceleration::Off}, {"off", Acceleration::Off},
      {"0", Acceleration::Off},     {"always", Acceleration::On},    {"On", Acceleration::On},
      {"1", Acceleration::On},      {"auto", std::nullopt},          {"", std::nullopt},
      {"sometimes", std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(parse_acceleration_setting(value), expected) << "setting \"" << value << '"';
  }
}

TEST(Acceleration, TellsSoftwareRenderersFromGpus) {
  const std::pair<const char*, bool> cases[] = {
      {"llvmpipe (LLVM 19.1.7, 256 bits)", true},
      {"Mesa softpipe", true},
      {"Software Rasterizer", true},
      {"Mesa X11 swrast", true},
      {"Google SwiftShader", true},
      {"", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 19.1.7, DRM 3.57)", false},
      {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
      {"virgl (Apple M1)", false},
  };
  for (const auto& [renderer, software] : cases) {
    EXPECT_EQ(is_software_renderer(renderer), software) << renderer;
  }
}

TEST(Acceleration, ChoosesThePolicyFromTheSettingAndTheRenderer) {
  using Renderer = std::optional<std::string_view>;
  const std::tuple<std::optional<Acceleration>, Renderer, Acceleration> cases[] = {
      // automatic: only a real GPU keeps WebKit's compositing
      {std::nullopt, Renderer{"llvmpipe (LLVM 19.1.7, 256 bits)"}, Acceleration::Off},
      {std::nullopt, std::nullopt, Acceleration::Off},
      {std::nullopt, Renderer{"Mesa Intel(R) UHD Graphics 620"}, Acceleration::Default},
      // the setting wins either way
      {Acceleration::On, Renderer{"llvmpipe"}, Acceleration::On},
      {Acceleration::On, std::nullopt, Acceleration::On},
      {Acceleration::Off, Renderer{"Mesa Intel(R) UHD Graphics 620"}, Acceleration::Off},
  };
  for (const auto& [setting, renderer, expected] : cases) {
    EXPECT_EQ(choose_acceleration(setting, renderer), expected)
        << "renderer " << renderer.value_or("(none)");
  }
}

TEST(Acceleration, DecidesBeforeTheToolkitWhenNoRendererCheckIsNeeded) {
  const std::tuple<std::optional<Acceleration>, bool, std::optional<Acceleration>> cases[] = {
      // no GPU render node: Mesa could only draw on the CPU
      {std::nullopt, false, Acceleration::Off},
      // a render node: only its GL renderer can tell
      {std::nullopt, true, std::nullopt},
      // the setting wins either way
      {Acceleration::On, false, Acceleration::On},
      {Acceleration::Off, true, Acceleration::Off},
      {Acceleration::On, true, Acceleration::On},
  };
  for (const auto& [setting, render_node, expected] : cases) {
    EXPECT_EQ(choose_acceleration_without_probe(setting, render_node), expected)
        << "render node " << render_node;
  }
}

TEST(Acceleration, PaintsOnTheCpuOnlyWithoutCompositingAndWithoutAGpu) {
  const std::tuple<Acceleration, bool, bool> cases[] = {
      {Acceleration::Off, false, true},
      // a real GPU may paint faster than the CPU even without compositing
      {Acceleration::Off, true, false},
      // composited layers are drawn through GL anyway
      {Acceleration::On, false, false},
      {Acceleration::On, true, false},
      {Acceleration::Default, true, false},
  };
  for (const auto& [choice, render_node, expected] : cases) {
    EXPECT_EQ(paints_on_cpu(choice, render_node), expected)
        << acceleration_name(choice) << ", render node " << render_node;
  }
}

}  // namespace
}  // namespace orbisk
