/*
 * open-url sends an address to the launcher only when no other handler is asked for and
 * link_address_problem finds nothing. reveal-item-in-dir shows an item only when its resolved path
 * lies strictly inside one of the configured folders.
 */
#include "services/opener.hpp"

#include <algorithm>

#include "services/link_address.hpp"

namespace orbisk {

std::optional<std::filesystem::path> OpenerService::revealable(const std::string& path) const {
  namespace fs = std::filesystem;
  if (!fs::path(path).is_absolute()) return std::nullopt;
  std::error_code error;
  // Links and ".." are resolved first, so a link inside a folder is judged by its target.
  // canonical fails for a path that does not exist, which answers nullopt.
  const fs::path item = fs::canonical(path, error);  // links resolved: where it really is
  if (error) return std::nullopt;
  for (const auto& folder : revealable_folders_) {
    const fs::path root = fs::canonical(folder, error);
    if (error) continue;
    const auto [inside, rest] = std::mismatch(root.begin(), root.end(), item.begin(), item.end());
    // Every component of the folder must prefix the item, and the item must have more. With root
    // /a/rec, /a/rec/x.wav passes, while /a/recordings/x.wav and /a/rec itself fail.
    if (inside == root.end() && rest != item.end()) return item;
  }
  return std::nullopt;
}

void OpenerService::register_operations(Router& router) {
  // The URL's scheme was already checked against the permission list.
  router.add("opener/open-url", [this](const Json& args, Reply reply) {
    const auto& url = text_argument(args, "url", "opener/open-url");
    if (const auto with = args.find("with"); with != args.end() && !with->is_null()) {
      throw OpenerError("opener/open-url: only the default handler can open links");
    }
    if (const auto problem = link_address_problem(url)) {
      throw OpenerError("opener/open-url: the address was not opened because " + *problem);
    }
    launcher_->open(url);
    reply.resolve();
  });
  router.add("opener/reveal-item-in-dir", [this](const Json& args, Reply reply) {
    const auto& path = text_argument(args, "path", "opener/reveal-item-in-dir");
    const auto item = revealable(path);
    if (!item) {
      throw OpenerError(
          "opener/reveal-item-in-dir: only existing items in the app's recordings, downloads "
          "and logs folders can be shown");
    }
    launcher_->reveal(item->string());
    reply.resolve();
  });
}

}  // namespace orbisk
