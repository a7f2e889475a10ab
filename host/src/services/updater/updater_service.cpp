/*
 * Exposes the updater to the page as four router operations and keeps their intermediate results
 * in the shared resource table. A check stores the offered update as a PendingUpdate and answers
 * its handle. A download stores the fetched bytes as a DownloadedBytes handle. Install takes both
 * handles, while download-and-install takes only the update's. Each handler validates its
 * arguments on the calling thread, throwing before any work is queued, then posts the blocking
 * updater call to the single worker thread, so these operations run one at a time in the order
 * received.
 */
#include "updater_service.hpp"

#include <spdlog/spdlog.h>

#include "platform.hpp"
#include "updater_error.hpp"

namespace orbisk {
namespace {

// A checked update held for the page (its resource handle goes to the page).
struct PendingUpdate final : Resource {
  // Holds the update by value so it outlives the check that produced it; later tasks keep it alive
  // through their shared_ptr copies.
  explicit PendingUpdate(updater::Update u) : update(std::move(u)) {}
  updater::Update update;
};

// Downloaded, not yet verified bytes of an update.
struct DownloadedBytes final : Resource {
  explicit DownloadedBytes(std::vector<std::uint8_t> b) : bytes(std::move(b)) {}
  std::vector<std::uint8_t> bytes;
};

// Looks up args[key] as a handle in the table and downcasts it to T. A missing, non-integer or
// negative value, an unknown handle, and a handle of another resource type all throw ServiceError
// naming the operation. For example, a DownloadedBytes handle passed as "rid" fails the dynamic
// cast and is reported as no such resource.
template <class T>
std::shared_ptr<T> resource_argument(const ResourceTable& table, const Json& args, const char* key,
                                     std::string_view operation) {
  const auto found = args.find(key);
  // The sign is checked on the signed value, so a negative number is never converted to a handle.
  if (found == args.end() || !found->is_number_integer() || found->get<std::int64_t>() < 0) {
    throw ServiceError(std::string(operation) + ": the argument \"" + key +
                       "\" must be a resource handle");
  }
  auto resource = std::dynamic_pointer_cast<T>(table.get(found->get<ResourceTable::Rid>()));
  if (!resource) {
    throw ServiceError(std::string(operation) + ": no such resource " +
                       std::to_string(found->get<ResourceTable::Rid>()));
  }
  return resource;
}

// A missing publication date or missing notes become JSON null rather than an absent key, and the
// release's raw JSON is passed through untouched.
Json check_result(ResourceTable::Rid rid, const updater::Update& update) {
  const updater::Release& release = update.release;
  return {{"rid", rid},
          {"currentVersion", update.current_version},
          {"version", release.version_text},
          {"date", release.pub_date ? Json(*release.pub_date) : Json(nullptr)},
          {"body", release.notes ? Json(*release.notes) : Json(nullptr)},
          {"rawJson", release.raw}};
}

// Runs `work` and answers its result, or the failure's text.
Outcome attempt(const std::function<Json()>& work) {
  try {
    return Outcome::success(work());
  } catch (const updater::UpdaterError& error) {
    spdlog::warn("updater: {}", error.what());
    return Outcome::failure(error.what());
  } catch (const std::exception& error) {
    spdlog::error("updater: {}", error.what());
    return Outcome::failure(error.what());
  }
}

}  // namespace

// Aggregate initialisation in declaration order: endpoint, key, loopback flag, version, target,
// arch, then the install target built from the executable with its second member empty. The limits
// keep their defaults, and the loopback flag comes from the build-time macro.
updater::UpdaterSettings UpdaterService::settings_for(std::string endpoint, std::string public_key,
                                                      std::string version,
                                                      std::filesystem::path executable) {
  return {std::move(endpoint),
          std::move(public_key),
          ORBISK_UPDATER_ALLOW_LOOPBACK_HTTP != 0,
          std::move(version),
          updater::current_target(),
          updater::current_arch(),
          {std::move(executable), std::nullopt}};
}

UpdaterService::UpdaterService(updater::UpdaterSettings settings,
                               std::shared_ptr<ResourceTable> resources, HostLink& host)
    : updater_(std::move(settings)), resources_(std::move(resources)), host_(host) {}

void UpdaterService::register_operations(Router& router) {
  // Frames for the page go through the host link as it is when they are sent.
  CallbackSender to_page = [this](std::uint32_t callback, Json payload) {
    host_.send_to_page(callback, std::move(payload));
  };
  // A missing "onEvent" and a value that Channel::from_argument rejects both end up as the same
  // ServiceError.
  auto channel_argument = [to_page](const Json& args, std::string_view operation) {
    const auto found = args.find("onEvent");
    auto channel = found == args.end() ? std::nullopt : Channel::from_argument(*found, to_page);
    if (!channel) {
      throw ServiceError(std::string(operation) + ": the argument \"onEvent\" must be a channel");
    }
    return *channel;
  };

  router.add("updater/check", [this](const Json&, Reply reply) {
    // The reply is held through a shared_ptr so the posted lambda stays copyable, as std::function
    // requires, whatever Reply's own copy rules are.
    auto shared = std::make_shared<Reply>(std::move(reply));
    worker_.post([this, shared] {
      shared->settle(attempt([this]() -> Json {
        auto update = updater_.check();
        // No newer release answers JSON null, and nothing is added to the resource table.
        if (!update) return nullptr;
        spdlog::info("updater: version {} is available", update->release.version_text);
        // Each check that finds an update adds a new table entry holding its own copy of the
        // update.
        auto rid = resources_->add(std::make_shared<PendingUpdate>(*update));
        return check_result(rid, *update);
      }));
    });
  });

  router.add("updater/download-and-install", [this, channel_argument](const Json& args,
                                                                      Reply reply) {
    auto pending =
        resource_argument<PendingUpdate>(*resources_, args, "rid", "updater/download-and-install");
    Channel channel = channel_argument(args, "updater/download-and-install");
    auto shared = std::make_shared<Reply>(std::move(reply));
    worker_.post([this, shared, pending, channel]() mutable {
      // Because attempt catches every std exception, the channel below is ended on success and on
      // failure alike.
      Outcome outcome = attempt([&]() -> Json {
        updater_.download_and_install(
            pending->update, [&](const updater::DownloadEvent& e) { channel.send(to_json(e)); });
        spdlog::info("updater: version {} installed", pending->update.release.version_text);
        return nullptr;
      });
      channel.end();  // every event reaches the page before the answer
      shared->settle(std::move(outcome));
    });
  });

  router.add("updater/download", [this, channel_argument](const Json& args, Reply reply) {
    auto pending = resource_argument<PendingUpdate>(*resources_, args, "rid", "updater/download");
    Channel channel = channel_argument(args, "updater/download");
    auto shared = std::make_shared<Reply>(std::move(reply));
    worker_.post([this, shared, pending, channel]() mutable {
      Outcome outcome = attempt([&]() -> Json {
        auto bytes = updater_.download(
            pending->update, [&](const updater::DownloadEvent& e) { channel.send(to_json(e)); });
        // The handle of the stored bytes is the operation's result. Signature verification happens
        // only later, in updater/install.
        return resources_->add(std::make_shared<DownloadedBytes>(std::move(bytes)));
      });
      channel.end();
      shared->settle(std::move(outcome));
    });
  });

  router.add("updater/install", [this](const Json& args, Reply reply) {
    auto pending = resource_argument<PendingUpdate>(*resources_, args, "rid", "updater/install");
    auto bytes =
        resource_argument<DownloadedBytes>(*resources_, args, "bytesRid", "updater/install");
    auto shared = std::make_shared<Reply>(std::move(reply));
    worker_.post([this, shared, pending, bytes] {
      shared->settle(attempt([&]() -> Json {
        // The vector converts to a span without copying. Its storage stays alive because the task
        // holds the DownloadedBytes through its shared_ptr.
        updater_.install(pending->update, bytes->bytes);
        spdlog::info("updater: version {} installed", pending->update.release.version_text);
        return nullptr;
      }));
    });
  });
}

}  // namespace orbisk
