// The answer to one invoke call. Every call is answered exactly once: a Reply
// dropped without an answer rejects the page's promise instead of leaving it
// pending. One dropped while an exception propagates leaves the answer to the
// code that catches it (the router rejects with the exception's text).
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace orbisk {

using Json = nlohmann::json;

struct Outcome {
  bool ok = false;
  Json value;         // the answer when ok
  std::string error;  // the rejection text otherwise

  static Outcome success(Json value) { return {true, std::move(value), {}}; }
  static Outcome failure(std::string text) { return {false, nullptr, std::move(text)}; }
};

class Reply {
 public:
  using Sink = std::function<void(Outcome)>;

  Reply() = default;
  explicit Reply(Sink sink)
      : sink_(std::make_unique<Sink>(std::move(sink))), unwinding_(std::uncaught_exceptions()) {}
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&& other) noexcept {
    if (this != &other) {
      abandon();
      sink_ = std::move(other.sink_);
      unwinding_ = other.unwinding_;
    }
    return *this;
  }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() { abandon(); }

  void resolve(Json value = nullptr) { settle(Outcome::success(std::move(value))); }
  void reject(std::string text) { settle(Outcome::failure(std::move(text))); }
  void settle(Outcome outcome) {
    if (!sink_) return;
    auto sink = std::move(sink_);
    (*sink)(std::move(outcome));
  }
  bool settled() const { return !sink_; }

 private:
  void abandon() {
    if (sink_ && std::uncaught_exceptions() <= unwinding_) {
      reject("the operation ended without an answer");
    }
  }

  std::unique_ptr<Sink> sink_;
  int unwinding_ = 0;
};

}  // namespace orbisk
