// The updater against a loopback update feed: real minisign keys and
// signatures, real archives, the real installer.
#include <gtest/gtest.h>

#include <memory>

#include "support/loopback_server.hpp"
#include "support/test_support.hpp"
#include "updater.hpp"
#include "updater_error.hpp"

namespace orbisk::updater {
namespace {

using namespace testing;

constexpr const char* kOldApp = "#!/bin/sh\necho 0.1.86\n";
constexpr const char* kNewApp = "#!/bin/sh\necho 0.1.87\n";

struct Scenario {
  const char* name;
  const char* version = "0.1.87";
  const char* platform = "linux-x86_64";
  int feed_status = 200;
  bool stranger_signs = false;
  bool legacy = false;
  bool tamper = false;
  bool change_comment = false;
  bool send_length = true;
  int download_status = 200;
  // "installed", "no update", or the start of the expected error message.
  const char* outcome = "installed";
};

void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

class UpdaterFlow : public ::testing::TestWithParam<Scenario> {
 protected:
  static void SetUpTestSuite() {
    signer_ = std::make_unique<MinisignKeyPair>();
    stranger_ = std::make_unique<MinisignKeyPair>();
  }
  static void TearDownTestSuite() {
    signer_.reset();
    stranger_.reset();
  }

  void SetUp() override {
    app_ = dir_.path() / "orbisk";
    write_file(app_, kOldApp, true);
  }

  UpdaterSettings settings() const {
    return {
        server_.url("/api/desktop/update?current_version={{current_version}}&target={{target}}"),
        signer_->public_key_setting(),
        /*allow_loopback_http=*/true,
        "0.1.86",
        "linux",
        "x86_64",
        {app_, std::nullopt}};
  }

  // Serves the feed and the archive as the scenario says.
  void publish(const Scenario& s) {
    std::string archive = make_tar_gz({{"orbisk", ArchiveEntry::Kind::File, kNewApp, 0755}});
    const MinisignKeyPair& key = s.stranger_signs ? *stranger_ : *signer_;
    std::string signature = key.sign(archive, s.legacy, "file:orbisk-0.1.87.tar.gz");
    if (s.change_comment) signature.replace(signature.find("0.1.87"), 6, "0.1.99");
    if (s.tamper) archive[archive.size() / 2] ^= 0x01;
    archive_size_ = archive.size();

    nlohmann::json record = {{"version", s.version},
                             {"notes", "Faster start"},
                             {"pub_date", "2026-12-01T10:00:00Z"},
                             {"platforms",
                              {{s.platform,
                                {{"url", server_.url("/downloads/orbisk-0.1.87.tar.gz")},
                                 {"signature", base64(signature)}}}}}};
    server_.route("/api/desktop/update", {s.feed_status, record.dump(), "application/json"});
    server_.route("/downloads/orbisk-0.1.87.tar.gz",
                  {s.download_status, archive, "application/octet-stream", s.send_length});
  }

  static inline std::unique_ptr<MinisignKeyPair> signer_;
  static inline std::unique_ptr<MinisignKeyPair> stranger_;
  LoopbackServer server_;
  TempDir dir_;
  fs::path app_;
  std::size_t archive_size_ = 0;
};

TEST_P(UpdaterFlow, EndsWithTheRightOutcomeAndNeverHarmsTheInstallation) {
  const Scenario& s = GetParam();
  publish(s);
  Updater updater(settings());
  std::string outcome = "installed";
  std::vector<DownloadEvent> events;
  try {
    std::optional<Update> update = updater.check();
    if (!update) {
      outcome = "no update";
    } else {
      EXPECT_EQ(update->current_version, "0.1.86");
      EXPECT_EQ(update->release.version_text, s.version);
      EXPECT_EQ(update->release.notes, "Faster start");
      updater.download_and_install(*update, [&](const DownloadEvent& e) { events.push_back(e); });
    }
  } catch (const UpdaterError& error) {
    outcome = error.what();
  }

  EXPECT_TRUE(outcome.starts_with(s.outcome)) << outcome;
  EXPECT_EQ(read_file(app_), std::string(outcome == "installed" ? kNewApp : kOldApp));
  EXPECT_EQ(list_folder(dir_.path()), std::vector<std::string>{"orbisk"}) << "no leftovers";

  auto requests = server_.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].target, "/api/desktop/update?current_version=0.1.86&target=linux");
  if (requests.size() > 1) {
    EXPECT_EQ(requests[1].target, "/downloads/orbisk-0.1.87.tar.gz");
    EXPECT_EQ(requests[1].headers["accept"], "application/octet-stream");
  }

  if (s.download_status == 200 && !events.empty()) {
    // Started first, Finished last, Progress chunks adding up to the archive.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
    EXPECT_EQ(events.front().content_length,
              s.send_length ? std::optional<std::uint64_t>(archive_size_) : std::nullopt);
    EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished);
    std::uint64_t received = 0;
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, DownloadEvent::Kind::Progress);
      received += events[i].chunk_length;
    }
    EXPECT_EQ(received, archive_size_);
  } else {
    EXPECT_TRUE(events.empty()) << "no events for a refused download";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Feeds, UpdaterFlow,
    ::testing::Values(
        Scenario{.name = "prehashed_signature"},
        Scenario{.name = "legacy_signature", .legacy = true},
        Scenario{.name = "no_content_length", .send_length = false},
        Scenario{.name = "tampered_archive",
                 .tamper = true,
                 .outcome = "the update's signature does not match its content"},
        Scenario{.name = "other_key",
                 .stranger_signs = true,
                 .outcome = "the update was signed with a different key"},
        Scenario{.name = "changed_trusted_comment",
                 .change_comment = true,
                 .outcome = "the update's trusted comment does not match its signature"},
        Scenario{.name = "older_version", .version = "0.1.85", .outcome = "no update"},
        Scenario{.name = "equal_version", .version = "0.1.86", .outcome = "no update"},
        Scenario{.name = "prerelease_of_running_version",
                 .version = "0.1.86-rc.1",
                 .outcome = "no update"},
        Scenario{.name = "missing_platform",
                 .platform = "darwin-x86_64",
                 .outcome = "update response has no `platforms` entry for linux-x86_64"},
        Scenario{.name = "server_error",
                 .feed_status = 500,
                 .outcome = "update endpoint did not respond with a successful status code"},
        Scenario{.name = "not_found",
                 .feed_status = 404,
                 .outcome = "update endpoint did not respond with a successful status code"},
        Scenario{.name = "no_content", .feed_status = 204, .outcome = "no update"},
        Scenario{.name = "download_missing",
                 .download_status = 404,
                 .outcome = "Download request failed with status: 404"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdaterRules, RequiresHttpsOutsideLoopbackDevelopment) {
  LoopbackServer server;
  nlohmann::json record = {{"version", "0.1.87"},
                           {"url", "http://updates.example.com/orbisk.tar.gz"},
                           {"signature", "c2ln"}};
  server.route("/update", {200, record.dump(), "application/json"});
  UpdaterSettings settings{server.url("/update"), "", true, "0.1.86", "linux", "x86_64", {}};
  try {
    Updater(settings).check();
    FAIL() << "expected a failure";
  } catch (const UpdaterError& error) {
    EXPECT_STREQ(
        error.what(),
        "the update's download URL must use https: http://updates.example.com/orbisk.tar.gz");
  }
  // Without the development allowance even the loopback endpoint is refused,
  // before any request is made.
  settings.allow_loopback_http = false;
  EXPECT_THROW(Updater(settings).check(), UpdaterError);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(UpdaterRules, DownloadEventsHaveTheWireShape) {
  EXPECT_EQ(to_json({DownloadEvent::Kind::Started, 1234, 0}),
            nlohmann::json::parse(R"({"event":"Started","data":{"contentLength":1234}})"));
  EXPECT_EQ(to_json({DownloadEvent::Kind::Started, std::nullopt, 0}),
            nlohmann::json::parse(R"({"event":"Started","data":{}})"));
  EXPECT_EQ(to_json({DownloadEvent::Kind::Progress, std::nullopt, 512}),
            nlohmann::json::parse(R"({"event":"Progress","data":{"chunkLength":512}})"));
  EXPECT_EQ(to_json({DownloadEvent::Kind::Finished, std::nullopt, 0}),
            nlohmann::json::parse(R"({"event":"Finished"})"));
}

}  // namespace
}  // namespace orbisk::updater
