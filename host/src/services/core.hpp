// The shell's own operations: identity queries, page events and resource handles.
#pragma once

#include <memory>

#include "app/identity.hpp"
#include "bridge/events.hpp"
#include "bridge/resources.hpp"
#include "services/service.hpp"

namespace orbisk {

class CoreService final : public Service {
 public:
  // The identity is held by value, while the hub and the table are shared pointers. Events emitted
  // and handles closed here are therefore the same ones seen by every other holder of those
  // pointers.
  CoreService(Identity identity, std::shared_ptr<EventHub> events,
              std::shared_ptr<ResourceTable> resources)
      : identity_(std::move(identity)),
        events_(std::move(events)),
        resources_(std::move(resources)) {}
  std::string_view name() const override { return "core"; }
  void register_operations(Router& router) override;

 private:
  Identity identity_;
  std::shared_ptr<EventHub> events_;
  std::shared_ptr<ResourceTable> resources_;
};

}  // namespace orbisk
