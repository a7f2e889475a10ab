// Resource handles: native objects held for the page and named by a number
// (a pending update, downloaded bytes); `resources/close` releases one.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace orbisk {

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  using Rid = std::uint32_t;

  Rid add(std::shared_ptr<Resource> resource);
  std::shared_ptr<Resource> get(Rid rid) const;
  // False when no resource has that number.
  bool close(Rid rid);
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  Rid next_ = 1;
  std::map<Rid, std::shared_ptr<Resource>> resources_;
};

}  // namespace orbisk
