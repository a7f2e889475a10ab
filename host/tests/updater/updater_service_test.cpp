// The updater's operations as the page reaches them: through the host's
// router and permission list, with resource handles and a progress channel.
#include <gtest/gtest.h>

#include <future>

#include "bridge/permissions.hpp"
#include "bridge/router.hpp"
#include "platform.hpp"
#include "support/loopback_server.hpp"
#include "support/test_support.hpp"
#include "trusted_comment.hpp"
#include "updater_service.hpp"

namespace orbisk {
namespace {

using namespace updater::testing;

class UpdaterBridge : public ::testing::Test {
 protected:
  // Each test starts from an executable app file holding "old" and a one-file archive whose
  // "orbisk" holds "new", so reading app_ shows whether an install happened.
  void SetUp() override {
    app_ = dir_.path() / "orbisk";
    write_file(app_, "old", true);
    archive_ = make_tar_gz({{"orbisk", ArchiveEntry::Kind::File, "new", 0755}});
    server_.route("/downloads/orbisk.tar.gz", {200, archive_});
    // Records each frame the service sends towards the page as its callback id and payload. The
    // lock keeps frames() from copying the list while a frame is being added.
    link_.connect(
        [this](std::uint32_t callback, Json payload) {
          std::lock_guard lock(mutex_);
          frames_.push_back({{"callback", callback}, {"payload", std::move(payload)}});
        },
        nullptr);
    // The feed URL keeps its {{current_version}} placeholder for the service to fill. The running
    // version is 0.1.86, so a published 0.1.87 counts as newer.
    service_ = std::make_unique<UpdaterService>(
        UpdaterService::settings_for(server_.url("/update?current_version={{current_version}}"),
                                     keys_.public_key_setting(), "0.1.86", app_),
        resources_, link_);
    service_->register_operations(router_);
  }

  // Publishing replaces the /update route, and the server ignores the query when matching. The
  // signed trusted comment is built from the offered version and this machine's target and arch,
  // so it agrees with what the updater checks.
  void publish(const std::string& version) {
    nlohmann::json record = {
        {"version", version},
        {"notes", "Notes"},
        {"url", server_.url("/downloads/orbisk.tar.gz")},
        {"signature",
         base64(keys_.sign(archive_, false,
                           updater::trusted_comment_for(version, updater::current_target() + "-" +
                                                                     updater::current_arch())))}};
    server_.route("/update", {200, record.dump(), "application/json"});
  }

  // Invokes like the page does and waits for the answer.
  Outcome call(const std::string& operation, Json args = Json::object()) {
    // Capturing the promise by reference is sound because call() blocks on the future until the
    // Reply delivers the outcome.
    std::promise<Outcome> answer;
    auto future = answer.get_future();
    router_.invoke("main", Json{{"cmd", operation}, {"args", std::move(args)}},
                   Reply([&answer](Outcome outcome) { answer.set_value(std::move(outcome)); }));
    return future.get();
  }

  std::vector<Json> frames() {
    std::lock_guard lock(mutex_);
    return frames_;
  }

  MinisignKeyPair keys_;
  LoopbackServer server_;
  TempDir dir_;
  fs::path app_;
  std::string archive_;
  HostLink link_;
  std::shared_ptr<ResourceTable> resources_ = std::make_shared<ResourceTable>();
  // permissions_ is declared before router_, so it is already initialized when router_ is built
  // from it.
  PermissionList permissions_ = main_window_permissions();
  Router router_{permissions_};
  std::unique_ptr<UpdaterService> service_;
  std::mutex mutex_;
  std::vector<Json> frames_;
};

TEST_F(UpdaterBridge, ChecksThenDownloadsAndInstallsWithOrderedEvents) {
  publish("0.1.87");
  Outcome checked = call("updater/check");
  ASSERT_TRUE(checked.ok) << checked.error;
  EXPECT_EQ(checked.value["currentVersion"], "0.1.86");
  EXPECT_EQ(checked.value["version"], "0.1.87");
  EXPECT_EQ(checked.value["body"], "Notes");
  EXPECT_TRUE(checked.value["date"].is_null());
  EXPECT_EQ(checked.value["rawJson"]["url"], server_.url("/downloads/orbisk.tar.gz"));
  // rid is the handle under which the check stored the offered update in resources_. The later
  // download finds the update by it.
  auto rid = checked.value["rid"].get<std::uint32_t>();

  Outcome installed =
      call("updater/download-and-install", {{"onEvent", "__CHANNEL__:42"}, {"rid", rid}});
  ASSERT_TRUE(installed.ok) << installed.error;
  EXPECT_EQ(read_file(app_), "new");

  auto sent = frames();
  ASSERT_GE(sent.size(), 4u);  // Started, Progress..., Finished, end
  // The index must count up from 0 in the order the frames were sent.
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i]["callback"], 42);
    EXPECT_EQ(sent[i]["payload"]["index"], i);
  }
  EXPECT_EQ(sent[0]["payload"]["message"],
            Json::parse(R"({"event":"Started","data":{"contentLength":)" +
                        std::to_string(archive_.size()) + "}}"));
  // Finished is the last event message; the frame after it only marks the channel's end.
  EXPECT_EQ(sent[sent.size() - 2]["payload"]["message"], Json::parse(R"({"event":"Finished"})"));
  EXPECT_EQ(sent.back()["payload"]["end"], true);
}

TEST_F(UpdaterBridge, DownloadsThenInstallsBytesByHandle) {
  publish("0.1.87");
  auto rid = call("updater/check").value["rid"];
  Outcome downloaded = call("updater/download", {{"onEvent", "__CHANNEL__:1"}, {"rid", rid}});
  ASSERT_TRUE(downloaded.ok) << downloaded.error;
  EXPECT_EQ(read_file(app_), "old");
  // The download answers a handle to the downloaded bytes, and install needs both the update's rid
  // and that handle.
  Outcome installed = call("updater/install", {{"rid", rid}, {"bytesRid", downloaded.value}});
  ASSERT_TRUE(installed.ok) << installed.error;
  EXPECT_EQ(read_file(app_), "new");
}

TEST_F(UpdaterBridge, AnswersNullWithoutANewerVersion) {
  publish("0.1.86");
  Outcome checked = call("updater/check");
  ASSERT_TRUE(checked.ok) << checked.error;
  EXPECT_TRUE(checked.value.is_null());
  // With no newer version nothing is stored in the resource table.
  EXPECT_EQ(resources_->size(), 0u);
}

TEST_F(UpdaterBridge, StoppingEndsAQueuedDownloadWithoutTouchingTheInstallation) {
  publish("0.1.87");
  auto rid = call("updater/check").value["rid"];
  // Stopping after the check leaves the rid valid but makes the later download fail with the
  // closing message.
  service_->stop();
  EXPECT_EQ(
      call("updater/download-and-install", {{"onEvent", "__CHANNEL__:7"}, {"rid", rid}}).error,
      "the update request was cancelled because the application is closing");
  EXPECT_EQ(read_file(app_), "old");
  EXPECT_EQ(server_.requests().size(), 1u) << "only the check reached the server";
}

TEST(UpdaterBridgeSettings, ABuildWithoutAKeyAnswersThatUpdatesAreNotConfigured) {
  HostLink link;
  auto resources = std::make_shared<ResourceTable>();
  PermissionList permissions = main_window_permissions();
  Router router{permissions};
  // An empty key setting makes every updater operation answer kUpdatesNotConfigured.
  UpdaterService service(
      UpdaterService::settings_for("http://127.0.0.1:9/update", "", "0.1.86", "/nonexistent"),
      resources, link);
  service.register_operations(router);
  std::promise<Outcome> answer;
  router.invoke("main", Json{{"cmd", "updater/check"}, {"args", Json::object()}},
                Reply([&answer](Outcome outcome) { answer.set_value(std::move(outcome)); }));
  const Outcome outcome = answer.get_future().get();
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.error, updater::kUpdatesNotConfigured);
}

TEST_F(UpdaterBridge, RejectsWithTheUpdatersTexts) {
  // publish() below replaces this failing route, which is why the later check succeeds.
  server_.route("/update", {500, "boom", "text/plain"});
  EXPECT_EQ(call("updater/check").error,
            "update endpoint did not respond with a successful status code");
  // rid 99 was never issued, so the lookup fails before any download.
  EXPECT_EQ(call("updater/download-and-install", {{"onEvent", "__CHANNEL__:1"}, {"rid", 99}}).error,
            "updater/download-and-install: no such resource 99");
  publish("0.1.87");
  auto rid = call("updater/check").value["rid"];
  // Without onEvent the argument check fails even though the rid is valid.
  EXPECT_EQ(call("updater/download-and-install", {{"rid", rid}}).error,
            "updater/download-and-install: the argument \"onEvent\" must be a channel");
  EXPECT_EQ(read_file(app_), "old");
}

}  // namespace
}  // namespace orbisk
