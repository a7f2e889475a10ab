/*
 * Checks an invoke call step by step: size, page key, JSON syntax, the shape of cmd and args, the
 * permission list, then the handler lookup. It rejects at the first failure, so a handler runs
 * only for a permitted, well-formed call. Exceptions escaping a handler turn into a rejection of
 * that same call.
 */
#include "bridge/router.hpp"

namespace orbisk {

void Router::add(std::string operation, Handler handler) {
  if (handlers_.contains(operation)) {
    throw std::logic_error("operation `" + operation + "` is registered twice");
  }
  handlers_.emplace(std::move(operation), std::move(handler));
}

bool Router::has(std::string_view operation) const {
  return handlers_.contains(std::string(operation));
}

void Router::invoke_json(std::string_view window, std::string_view payload, Reply reply) const {
  if (payload.size() > kMaxPayloadBytes) {
    reply.reject("invalid invoke payload: " + std::to_string(payload.size()) +
                 " bytes exceed the limit of " + std::to_string(kMaxPayloadBytes) + " bytes");
    return;
  }
  // Bad JSON yields a discarded value instead of throwing. It is tested only after the key, so
  // when a key is required a malformed payload is refused as not allowed.
  Json parsed = Json::parse(payload, nullptr, /*allow_exceptions=*/false);
  if (key_) {
    const auto key = parsed.is_object() ? parsed.find("key") : parsed.end();
    if (key == parsed.end() || !key->is_string() ||
        !key_->matches(key->get_ref<const std::string&>())) {
      reply.reject(std::string(kCallerNotAllowed));
      return;
    }
    parsed.erase("key");
  }
  if (parsed.is_discarded()) {
    reply.reject("invalid invoke payload: not valid JSON");
    return;
  }
  invoke(window, parsed, std::move(reply));
}

void Router::invoke(std::string_view window, const Json& payload, Reply reply) const {
  if (!payload.is_object()) {
    reply.reject("invalid invoke payload: expected an object with \"cmd\" and \"args\"");
    return;
  }
  const auto cmd = payload.find("cmd");
  if (cmd == payload.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    reply.reject("invalid invoke payload: \"cmd\" must be a non-empty text");
    return;
  }
  const std::string& operation = cmd->get_ref<const std::string&>();
  static const Json kNoArgs = Json::object();
  const Json* args = &kNoArgs;
  // A missing or null args stands for an empty object, so both the scope check and the handler
  // always receive an object.
  if (const auto found = payload.find("args"); found != payload.end() && !found->is_null()) {
    if (!found->is_object()) {
      reply.reject("invalid invoke payload: \"args\" of " + operation + " must be an object");
      return;
    }
    args = &*found;
  }

  // An operation absent from the permission list is refused here even when no handler exists for
  // it.
  if (auto refusal = permissions_.check(window, operation, *args)) {
    reply.reject(std::move(*refusal));
    return;
  }
  const auto handler = handlers_.find(operation);
  if (handler == handlers_.end()) {
    reply.reject("unknown operation: " + operation);
    return;
  }
  // A handler may throw before it moves the reply away; the reply still settles.
  auto shared = std::make_shared<Reply>(std::move(reply));
  // The handler's Reply forwards to shared. Returning without answering or moving it rejects
  // through its destructor. Throwing leaves the answer to the catches below, and a reject after an
  // answer does nothing.
  try {
    handler->second(*args,
                    Reply([shared](Outcome outcome) { shared->settle(std::move(outcome)); }));
  } catch (const ServiceError& error) {
    shared->reject(error.what());
  } catch (const Json::exception& error) {
    shared->reject(operation + ": invalid arguments (" + error.what() + ")");
  } catch (const std::exception& error) {
    shared->reject(operation + " failed: " + error.what());
  }
}

}  // namespace orbisk
