// One running instance per user, named by the bundle identifier on the
// session bus. The first launch becomes the primary; a later launch finds it,
// hands it its links (and so asks it to show its window), and ends.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orbisk {

// What a later launch hands to the primary.
struct Launch {
  // The desktop's startup notification id of the later launch (empty when it
  // was started without one): it lets the primary's window take the focus.
  std::string startup_id;
  std::vector<std::string> links;
};

class Instance {
 public:
  using LaunchHandler = std::function<void(Launch launch)>;
  virtual ~Instance() = default;

  // True when another process of this user already runs the application.
  bool is_remote() const { return is_remote_impl(); }
  // Remote side: asks the primary to raise its window and gives it `links`;
  // returns once the request has left this process.
  void hand_over(const std::vector<std::string>& links) { hand_over_impl(links); }
  // Primary side: `handler` runs on the main loop for every later launch.
  void on_launch(LaunchHandler handler) { on_launch_impl(std::move(handler)); }
  // Primary side: gives up the name at once (before the process replaces
  // itself with a fresh start, which claims it again).
  void release() { release_impl(); }

 protected:
  virtual bool is_remote_impl() const = 0;
  virtual void hand_over_impl(const std::vector<std::string>& links) = 0;
  virtual void on_launch_impl(LaunchHandler handler) = 0;
  virtual void release_impl() = 0;
};

// Registers `identifier` on the session bus; without a session bus the
// process runs alone. Needs no display, so a launch from a terminal can hand
// over its links before any toolkit starts.
std::unique_ptr<Instance> claim_instance(const std::string& identifier);

}  // namespace orbisk
