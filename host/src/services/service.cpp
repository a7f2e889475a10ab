#include "services/service.hpp"

namespace orbisk {

const std::string& text_argument(const Json& args, const char* key, std::string_view operation) {
  const auto found = args.find(key);
  if (found == args.end() || !found->is_string()) {
    throw ServiceError(std::string(operation) + ": the argument \"" + key + "\" must be a text");
  }
  return found->get_ref<const std::string&>();
}

}  // namespace orbisk
