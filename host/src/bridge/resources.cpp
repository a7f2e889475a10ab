/*
 * Hands out numbers from 1 upward under one mutex and maps them to shared resources. get returns a
 * shared pointer, so a caller keeps the resource alive even if it is closed meanwhile.
 */
#include "bridge/resources.hpp"

namespace orbisk {

ResourceTable::Rid ResourceTable::add(std::shared_ptr<Resource> resource) {
  std::lock_guard lock(mutex_);
  const Rid rid = next_++;
  resources_.emplace(rid, std::move(resource));
  return rid;
}

std::shared_ptr<Resource> ResourceTable::get(Rid rid) const {
  std::lock_guard lock(mutex_);
  const auto found = resources_.find(rid);
  return found == resources_.end() ? nullptr : found->second;
}

bool ResourceTable::close(Rid rid) {
  // A resource destructor that calls back into the table cannot deadlock on mutex_, since it runs
  // only after the lock is released.
  std::shared_ptr<Resource> released;  // destroyed after the lock is let go
  std::lock_guard lock(mutex_);
  const auto found = resources_.find(rid);
  if (found == resources_.end()) return false;
  released = std::move(found->second);
  resources_.erase(found);
  return true;
}

std::size_t ResourceTable::size() const {
  std::lock_guard lock(mutex_);
  return resources_.size();
}

}  // namespace orbisk
