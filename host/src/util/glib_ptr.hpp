// Owning wrappers for GLib/GObject values so the rest of the host never frees by hand.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>

namespace orbisk {

struct GObjectUnref {
  void operator()(gpointer object) const noexcept {
    if (object != nullptr) g_object_unref(object);
  }
};
// One deleter serves every GObject type because it takes a gpointer.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeDeleter {
  void operator()(gpointer memory) const noexcept { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GErrorDeleter {
  void operator()(GError* error) const noexcept {
    if (error != nullptr) g_error_free(error);
  }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GBytesUnref {
  void operator()(GBytes* bytes) const noexcept {
    if (bytes != nullptr) g_bytes_unref(bytes);
  }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GVariantUnref {
  void operator()(GVariant* value) const noexcept {
    if (value != nullptr) g_variant_unref(value);
  }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

// Collects a GError written through an out-parameter: `call(..., err.out())`.
class ErrorSlot {
 public:
  // GLib requires a GError** argument to point to NULL on entry, so a slot suits a single failing
  // call.
  GError** out() noexcept { return &raw_; }
  // The deleter's null check lets a slot that was never written be destroyed safely.
  ~ErrorSlot() { GErrorDeleter{}(raw_); }
  explicit operator bool() const noexcept { return raw_ != nullptr; }
  // The message is copied out, so it stays valid after the slot frees the error; it is empty when
  // no error was set.
  std::string message() const { return raw_ != nullptr ? raw_->message : std::string{}; }
  ErrorSlot() = default;
  // Copying is deleted so the same GError is never freed twice.
  ErrorSlot(const ErrorSlot&) = delete;
  ErrorSlot& operator=(const ErrorSlot&) = delete;

 private:
  GError* raw_ = nullptr;
};

}  // namespace orbisk
