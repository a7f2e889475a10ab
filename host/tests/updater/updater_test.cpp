// The updater against a loopback update feed: real minisign keys and
// signatures, real archives, the real installer.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include "support/loopback_server.hpp"
#include "support/test_support.hpp"
#include "trusted_comment.hpp"
#include "updater.hpp"
#include "updater_error.hpp"

namespace orbisk::updater {
namespace {

using namespace testing;

// Shell scripts that print their version; the app file's content shows which one is installed.
constexpr const char* kOldApp = "#!/bin/sh\necho 0.1.86\n";
constexpr const char* kNewApp = "#!/bin/sh\necho 0.1.87\n";

// One feed scenario. The defaults describe a valid, correctly signed 0.1.87 update for
// linux-x86_64, and each case changes only the fields it names.
struct Scenario {
  const char* name;
  const char* version = "0.1.87";
  const char* platform = "linux-x86_64";
  int feed_status = 200;
  // Signs with the unrelated key pair instead of the trusted one, over otherwise genuine bytes.
  bool stranger_signs = false;
  bool legacy = false;
  // Flips one bit of the archive after it was signed.
  bool tamper = false;
  // Edits the version inside the signature file's trusted comment after signing, so the global
  // signature no longer covers it.
  bool change_comment = false;
  // False serves the archive without Content-Length, ending at connection close.
  bool send_length = true;
  // HTTP status of the archive download, separate from the feed's status.
  int download_status = 200;
  // The archive's signed trusted comment; nullptr: version 0.1.87 for linux-x86_64.
  const char* comment = nullptr;
  // Limits of the updater under test; 0 keeps the default.
  std::uint64_t archive_limit = 0;
  std::uint64_t notes_bytes = 0;  // release notes this long make the check answer large
  int trickle_ms = 0;             // the archive arrives one byte per this many milliseconds
  // "installed", "no update", or the start of the expected error message.
  const char* outcome = "installed";
};

void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

class UpdaterFlow : public ::testing::TestWithParam<Scenario> {
 protected:
  // Key generation runs the minisign tool, so the pairs are made once for the whole suite.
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
    // Every scenario starts with the old app installed; the test ends by checking it is either the
    // new script or still the old one.
    write_file(app_, kOldApp, true);
  }

  UpdaterSettings settings(const Scenario& s) const {
    // The updater fills {{current_version}} and {{target}}; the first request must read
    // current_version=0.1.86&target=linux. allow_loopback_http lets this plain-http loopback feed
    // through.
    UpdaterSettings settings{
        server_.url("/api/desktop/update?current_version={{current_version}}&target={{target}}"),
        signer_->public_key_setting(),
        /*allow_loopback_http=*/true,
        "0.1.86",
        "linux",
        "x86_64",
        {app_, std::nullopt}};
    // Zero keeps the updater's default limit.
    if (s.archive_limit != 0) settings.limits.max_archive_bytes = s.archive_limit;
    // Trickling scenarios get a 2-second download budget. At 100 ms per byte, any archive over 20
    // bytes runs past it.
    if (s.trickle_ms != 0) settings.limits.download_time = std::chrono::seconds(2);
    return settings;
  }

  // Serves the feed and the archive as the scenario says.
  void publish(const Scenario& s) {
    std::string archive = make_tar_gz({{"orbisk", ArchiveEntry::Kind::File, kNewApp, 0755}});
    // The stranger's signature is otherwise genuine, so only the key differs from a valid update.
    const MinisignKeyPair& key = s.stranger_signs ? *stranger_ : *signer_;
    std::string signature =
        key.sign(archive, s.legacy,
                 s.comment != nullptr ? s.comment : trusted_comment_for("0.1.87", "linux-x86_64"));
    // Same-length swap inside the signature file's text, made after signing.
    if (s.change_comment) signature.replace(signature.find("0.1.87"), 6, "0.1.99");
    // Flipped after signing, so the signature no longer matches the bytes. The size is unchanged,
    // so archive_size_ still gives the expected length.
    if (s.tamper) archive[archive.size() / 2] ^= 0x01;
    archive_size_ = archive.size();

    // Notes are padded with notes_bytes spaces; 64 KiB of padding pushes the check answer past its
    // 65536-byte limit.
    nlohmann::json record = {{"version", s.version},
                             {"notes", "Faster start" + std::string(s.notes_bytes, ' ')},
                             {"pub_date", "2026-12-01T10:00:00Z"},
                             {"platforms",
                              {{s.platform,
                                {{"url", server_.url("/downloads/orbisk-0.1.87.tar.gz")},
                                 {"signature", base64(signature)}}}}}};
    // feed_status applies to the JSON answer, and for 204 the server sends no body.
    server_.route("/api/desktop/update", {s.feed_status, record.dump(), "application/json"});
    // The archive route carries the scenario's status, length mode and per-byte delay.
    server_.route("/downloads/orbisk-0.1.87.tar.gz",
                  {s.download_status, archive, "application/octet-stream", s.send_length,
                   std::chrono::milliseconds(s.trickle_ms)});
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
  // Each scenario gets a fresh Updater over its own loopback feed and temporary folder.
  Updater updater(settings(s));
  // Stays "installed" unless check finds nothing or a step throws. An error's text becomes the
  // outcome, which is compared by prefix below.
  std::string outcome = "installed";
  std::vector<DownloadEvent> events;
  try {
    std::optional<Update> update = updater.check();
    if (!update) {
      outcome = "no update";
    } else {
      EXPECT_EQ(update->current_version, "0.1.86");
      EXPECT_EQ(update->release.version_text, s.version);
      EXPECT_EQ(update->release.notes, "Faster start" + std::string(s.notes_bytes, ' '));
      // Events are collected so their order and sizes can be checked below.
      updater.download_and_install(*update, [&](const DownloadEvent& e) { events.push_back(e); });
    }
  } catch (const UpdaterError& error) {
    outcome = error.what();
  }

  EXPECT_TRUE(outcome.starts_with(s.outcome)) << outcome;
  // The app file may hold the new script only after a full install; every other outcome must leave
  // the old one untouched.
  EXPECT_EQ(read_file(app_), std::string(outcome == "installed" ? kNewApp : kOldApp));
  // Only the app may remain in the folder, so neither success nor any failure leaves temporary or
  // backup files beside it.
  EXPECT_EQ(list_folder(dir_.path()), std::vector<std::string>{"orbisk"}) << "no leftovers";

  auto requests = server_.requests();
  ASSERT_FALSE(requests.empty());
  // Shows the template filled: {{target}} expands to the OS name alone, without the arch.
  EXPECT_EQ(requests[0].target, "/api/desktop/update?current_version=0.1.86&target=linux");
  if (requests.size() > 1) {
    // A second request, when made, must be the archive download, asked for as octet-stream.
    EXPECT_EQ(requests[1].target, "/downloads/orbisk-0.1.87.tar.gz");
    EXPECT_EQ(requests[1].headers["accept"], "application/octet-stream");
  }

  // Every download that was answered reports its events: Started, then the
  // chunks, then Finished once all bytes arrived.
  const bool downloaded = requests.size() > 1 && s.download_status == 200;
  // Size limits and the trickle deadline cut the download short, so those cases never complete
  // even with status 200.
  const bool completed = downloaded && s.archive_limit == 0 && s.trickle_ms == 0;
  if (completed) {
    // Started first, Finished last, Progress chunks adding up to the archive.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, DownloadEvent::Kind::Started);
    // Started reports the length only when the server sent Content-Length; with send_length false
    // it is nullopt.
    EXPECT_EQ(events.front().content_length,
              s.send_length ? std::optional<std::uint64_t>(archive_size_) : std::nullopt);
    EXPECT_EQ(events.back().kind, DownloadEvent::Kind::Finished);
    std::uint64_t received = 0;
    // Every event between the first and the last is Progress, and their chunk lengths add up to
    // exactly the archive's size.
    for (std::size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i].kind, DownloadEvent::Kind::Progress);
      received += events[i].chunk_length;
    }
    EXPECT_EQ(received, archive_size_);
  } else if (!downloaded) {
    EXPECT_TRUE(events.empty()) << "no events for a refused download";
  } else {
    // A download cut short may have reported Started and some Progress, but never Finished.
    EXPECT_TRUE(events.empty() || events.back().kind != DownloadEvent::Kind::Finished)
        << "a download cut short never reports Finished";
  }
}

// The generator turns each scenario's name into its test name. comment_beside_minisign_fields
// expects an install, so other key:value fields in the trusted comment are accepted. A prerelease
// of the running version counts as no update, and so does a 204 answer from the feed.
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
        // An old, genuinely signed archive offered as a newer version.
        Scenario{.name = "comment_names_an_older_version",
                 .comment = "version:0.1.85 target:linux-x86_64",
                 .outcome = "the update's signed trusted comment names version 0.1.85, not the "
                            "offered 0.1.87"},
        Scenario{.name = "comment_names_another_machine",
                 .comment = "version:0.1.87 target:darwin-x86_64",
                 .outcome = "the update's signed trusted comment names the target "
                            "darwin-x86_64, not linux-x86_64"},
        Scenario{.name = "comment_without_version",
                 .comment = "file:orbisk-0.1.87.tar.gz",
                 .outcome = "the update's signed trusted comment does not name its version"},
        Scenario{.name = "comment_naming_two_versions",
                 .comment = "version:0.1.87 version:0.1.85 target:linux-x86_64",
                 .outcome = "the update's signed trusted comment names more than one version"},
        Scenario{.name = "comment_beside_minisign_fields",
                 .comment = "timestamp:1765000000 version:0.1.87 target:linux-x86_64"},
        Scenario{.name = "oversized_check_answer",
                 .notes_bytes = 64 * 1024,
                 .outcome = "the update check answer is larger than 65536 bytes and was refused"},
        Scenario{.name = "oversized_archive",
                 .archive_limit = 64,
                 .outcome = "the update archive is larger than 64 bytes and was refused"},
        Scenario{.name = "oversized_archive_without_length",
                 .send_length = false,
                 .archive_limit = 64,
                 .outcome = "the update archive is larger than 64 bytes and was refused"},
        Scenario{.name = "trickling_archive",
                 .trickle_ms = 100,
                 .outcome = "the update archive did not arrive within 2 seconds"},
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

// The feed itself is plain http on loopback, which the development flag allows. The offered
// download URL is plain http to another host and is refused during check.
TEST(UpdaterRules, RequiresHttpsOutsideLoopbackDevelopment) {
  LoopbackServer server;
  MinisignKeyPair key;
  nlohmann::json record = {{"version", "0.1.87"},
                           {"url", "http://updates.example.com/orbisk.tar.gz"},
                           {"signature", "c2ln"}};
  server.route("/update", {200, record.dump(), "application/json"});
  UpdaterSettings settings{
      server.url("/update"), key.public_key_setting(), true, "0.1.86", "linux", "x86_64", {}};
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
  // That single request is the first check, made while the flag was on.
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(UpdaterRules, ABuildWithoutAKeyRefusesEveryStepBeforeAnyRequest) {
  LoopbackServer server;
  nlohmann::json record = {
      {"version", "0.1.87"}, {"url", server.url("/orbisk.tar.gz")}, {"signature", "c2ln"}};
  server.route("/update", {200, record.dump(), "application/json"});
  // An empty key setting marks the build as not configured.
  const Updater updater({server.url("/update"), "", true, "0.1.86", "linux", "x86_64", {}});
  EXPECT_FALSE(updater.configured());
  // The update is built locally from the record, so download and install can be tried without a
  // successful check.
  const Update offered{"0.1.86", parse_release(record.dump(), "linux-x86_64")};
  const auto failure = [](const std::function<void()>& step) -> std::string {
    try {
      step();
    } catch (const UpdaterError& error) {
      return error.what();
    }
    return "no failure";
  };
  EXPECT_EQ(failure([&] { updater.check(); }), kUpdatesNotConfigured);
  EXPECT_EQ(failure([&] { updater.download(offered, [](const DownloadEvent&) {}); }),
            kUpdatesNotConfigured);
  EXPECT_EQ(failure([&] { updater.install(offered, {}); }), kUpdatesNotConfigured);
  // No step reached the server, not even the check.
  EXPECT_TRUE(server.requests().empty());
}

TEST(UpdaterRules, CancellingEndsADownloadInProgressAtOnce) {
  LoopbackServer server;
  MinisignKeyPair key;
  // 4096 bytes at 50 ms each take about 205 seconds to send in full.
  server.route("/orbisk.tar.gz", {200, std::string(4096, 'x'), "application/octet-stream", true,
                                  std::chrono::milliseconds(50)});
  nlohmann::json record = {
      {"version", "0.1.87"}, {"url", server.url("/orbisk.tar.gz")}, {"signature", "c2ln"}};
  // No /update route is needed, because download is called directly with a locally parsed update.
  Updater updater(
      {server.url("/update"), key.public_key_setting(), true, "0.1.86", "linux", "x86_64", {}});
  const Update offered{"0.1.86", parse_release(record.dump(), "linux-x86_64")};
  std::promise<void> started;
  std::string outcome = "finished";
  std::thread download([&] {
    try {
      // std::exchange turns once false on the first Progress event, so the promise is set only
      // once; a second set_value would throw.
      updater.download(offered, [&, once = true](const DownloadEvent& event) mutable {
        if (event.kind == DownloadEvent::Kind::Progress && std::exchange(once, false)) {
          started.set_value();
        }
      });
    } catch (const UpdaterError& error) {
      outcome = error.what();
    }
  });
  started.get_future().wait();  // the first bytes arrived; the rest takes over 200 s
  const auto cancelled_at = std::chrono::steady_clock::now();
  // Cancel runs on this thread while the other thread is blocked on the trickling body.
  updater.cancel();
  download.join();
  EXPECT_EQ(outcome, "the update request was cancelled because the application is closing");
  // Five seconds is far below the remaining send time, so the download must have ended because of
  // the cancel.
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled_at, std::chrono::seconds(5));
}

TEST(UpdaterRules, DownloadEventsHaveTheWireShape) {
  // Started carries contentLength only when the length is known; without it, data is an empty
  // object.
  EXPECT_EQ(to_json({DownloadEvent::Kind::Started, 1234, 0}),
            nlohmann::json::parse(R"({"event":"Started","data":{"contentLength":1234}})"));
  EXPECT_EQ(to_json({DownloadEvent::Kind::Started, std::nullopt, 0}),
            nlohmann::json::parse(R"({"event":"Started","data":{}})"));
  // Progress reports each chunk's size as chunkLength.
  EXPECT_EQ(to_json({DownloadEvent::Kind::Progress, std::nullopt, 512}),
            nlohmann::json::parse(R"({"event":"Progress","data":{"chunkLength":512}})"));
  // Finished has no data key at all.
  EXPECT_EQ(to_json({DownloadEvent::Kind::Finished, std::nullopt, 0}),
            nlohmann::json::parse(R"({"event":"Finished"})"));
}

}  // namespace
}  // namespace orbisk::updater
