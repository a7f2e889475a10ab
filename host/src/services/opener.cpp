#include "services/opener.hpp"

#include <filesystem>

namespace orbisk {

void OpenerService::register_operations(Router& router) {
  // The URL's scheme was already checked against the permission list.
  router.add("opener/open-url", [this](const Json& args, Reply reply) {
    const auto& url = text_argument(args, "url", "opener/open-url");
    if (const auto with = args.find("with"); with != args.end() && !with->is_null()) {
      throw OpenerError("opener/open-url: only the default handler can open links");
    }
    launcher_->open(url);
    reply.resolve();
  });
  router.add("opener/reveal-item-in-dir", [this](const Json& args, Reply reply) {
    const auto& path = text_argument(args, "path", "opener/reveal-item-in-dir");
    if (!std::filesystem::path(path).is_absolute()) {
      throw OpenerError("opener/reveal-item-in-dir: the path must be absolute");
    }
    launcher_->reveal(path);
    reply.resolve();
  });
}

}  // namespace orbisk
