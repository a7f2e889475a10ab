import { defineConfig } from "vitest/config";

// End-to-end suites: real browsers and the real desktop host against the real
// service. Files run one at a time because they share fixed loopback ports.
export default defineConfig({
  test: {
    root: ".",
    include: ["tests/e2e/**/*.test.ts"],
    environment: "node",
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // A real browser and service answer in their own time: under a loaded CI
    // machine a view can take seconds to follow an event, which the default
    // poll (one second) reads as a failure.
    expect: { poll: { timeout: 10_000 } },
  },
});
