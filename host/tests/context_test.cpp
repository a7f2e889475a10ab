/*
 * Checks the host's startup context and its logger. A Brotli-compressed start page is built once
 * and handed, as a one-entry file table, to build_context_on_helper_thread, whose result must
 * carry fixed identity, window and path values. A parameterised suite feeds it broken inputs and
 * expects a std::runtime_error in the calling thread whose text names the cause. The logging tests
 * install the process-wide host logger with a file or with an event hub, and a guard object puts
 * back a logger with neither when each test ends.
 */
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "app/context.hpp"
#include "services/logging.hpp"
#include "temp_dir.hpp"

namespace orbisk {
namespace {

// Runs once at static initialisation and is shared by every context test as the /index.html entry.
// size goes in as the buffer capacity and comes back as the compressed length, so the resize trims
// the unused tail of the 256 bytes.
const std::string kIndexBlob = [] {
  const std::string page = "<!doctype html>";
  std::size_t size = 256;
  std::string out(size, '\0');
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, page.size(),
                        reinterpret_cast<const uint8_t*>(page.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}();

TEST(Context, HoldsTheIdentityWindowAndUpdaterSettings) {
  const EmbeddedFile files[] = {{"/index.html", kIndexBlob}};
  // An empty second setting is accepted here, while the failure suite below rejects "short" with a
  // message mentioning 152 characters.
  const auto context = build_context_on_helper_thread(files, {"http://127.0.0.1:8787/", ""});
  EXPECT_EQ(context->identity.product_name, "Orbisk");
  EXPECT_EQ(context->identity.version, "0.1.86");
  EXPECT_EQ(context->identity.identifier, "com.orbisk.desktop");
  EXPECT_EQ(context->window.label, "main");
  EXPECT_EQ(context->window.url, "index.html");
  EXPECT_EQ(context->window.title, "Orbisk");
  EXPECT_EQ(context->window.width, 1100);
  EXPECT_EQ(context->window.height, 900);
  // The placeholders stay literal in the URL, and the base's trailing slash is not doubled before
  // api/.
  EXPECT_EQ(update_endpoint_for("http://127.0.0.1:8787/"),
            "http://127.0.0.1:8787/api/desktop/update?current_version="
            "{{current_version}}&target={{target}}");
  // Only the last component is pinned: the data folder carries the identifier as its name, and
  // logs sit directly inside it.
  EXPECT_TRUE(context->paths.data_dir.string().ends_with("com.orbisk.desktop"));
  EXPECT_EQ(context->paths.log_dir, context->paths.data_dir / "logs");
}

TEST(Context, TheWindowOpensOnThePrivateOrigin) {
  // Every spelling of the start page, including a leading slash or nothing at all, maps to the
  // origin root; any other route is appended after the root's slash.
  const std::pair<const char*, const char*> cases[] = {
      {"index.html", "orbisk://localhost/"},
      {"/index.html", "orbisk://localhost/"},
      {"", "orbisk://localhost/"},
      {"select-workspace", "orbisk://localhost/select-workspace"},
  };
  for (const auto& [url, expected] : cases) {
    WindowSettings window;
    window.url = url;
    EXPECT_EQ(start_url_for(window), expected) << url;
  }
}

// One failing input: whether the table holds /index.html, the settings to build with, and a
// fragment that must appear in the exception text.
struct BadContext {
  bool with_index;
  BuildSettings settings;
  const char* reason;
};

class ContextFailure : public testing::TestWithParam<BadContext> {};

TEST_P(ContextFailure, ThrowsWithTheReasonAcrossTheHelperThread) {
  const EmbeddedFile with_index[] = {{"/index.html", kIndexBlob}};
  const EmbeddedFile without_index[] = {{"/logo.png", kIndexBlob}};
  // A table holding only a logo path has no start page, which is the first failure case.
  const auto files = GetParam().with_index ? std::span<const EmbeddedFile>(with_index)
                                           : std::span<const EmbeddedFile>(without_index);
  try {
    build_context_on_helper_thread(files, GetParam().settings);
    // Reaching FAIL means no exception came back from the helper thread; only std::runtime_error
    // is caught, so any other type escapes and fails the test.
    FAIL() << "the context was built";
  } catch (const std::runtime_error& error) {
    // A substring match, so the message may carry more around the reason, such as the offending
    // value.
    EXPECT_NE(std::string(error.what()).find(GetParam().reason), std::string::npos) << error.what();
  }
}

// The causes: no start page, a base that does not parse, a scheme other than http or https, and a
// second setting that is too short.
INSTANTIATE_TEST_SUITE_P(
    Reasons, ContextFailure,
    testing::Values(BadContext{false, {"http://127.0.0.1:8787", ""}, "no /index.html"},
                    BadContext{true, {"not a url", ""}, "is not a URL"},
                    BadContext{true, {"ftp://example.com", ""}, "must use http or https"},
                    BadContext{true, {"http://127.0.0.1:8787", "short"}, "152 characters"}));

// The host logger is process-wide: each test puts back one with no file and no
// page listeners, so later tests never log into its removed folder or, through
// a listener, into its dead locals (that corrupted the heap of the next test
// that logged while the whole binary ran in one process).
struct RestoreHostLogger {
  RestoreHostLogger() = default;
  RestoreHostLogger(const RestoreHostLogger&) = delete;
  RestoreHostLogger& operator=(const RestoreHostLogger&) = delete;
  // Empty path, the usual rotation limit and no event hub: the logger left behind writes to no
  // file and notifies no page.
  ~RestoreHostLogger() { install_host_logger({{}, kLogRotateBytes, nullptr}); }
};

TEST(Logging, TheFileStartsOverAtTheLimitKeepingOnlyTheNewest) {
  const RestoreHostLogger restore;
  TempDir dir;
  const auto file = dir.path() / "logs" / "Orbisk.log";
  auto logger = install_host_logger({file, kLogRotateBytes, nullptr});
  for (int i = 0; i < 1200; ++i) logger->debug("line {:04} {}", i, std::string(40, 'x'));
  // Flushed before the folder is read, so the size check sees everything written.
  logger->flush();
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "logs")) {
    files.push_back(entry.path());
  }
  // Exactly one file must remain: rotation starts the same file over instead of leaving backups
  // beside it.
  ASSERT_EQ(files, std::vector<std::filesystem::path>{file});
  EXPECT_LE(std::filesystem::file_size(file), kLogRotateBytes);
  std::ifstream in(file);
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(content.find("line 1199"), std::string::npos);  // the newest lines are kept
  EXPECT_EQ(content.find("line 0000"), std::string::npos);
  // The logger name and level sit in brackets directly before the message text.
  EXPECT_TRUE(std::regex_search(content, std::regex(R"(\[orbisk\]\[debug\] line 1199)")));
}

TEST(Logging, PageListenersReceiveLogEvents) {
  std::vector<Json> sent;
  const RestoreHostLogger restore;  // after `sent`, so it runs before `sent` goes
  auto events = std::make_shared<EventHub>([&](std::uint32_t, Json p) { sent.push_back(p); });
  auto logger = install_host_logger({{}, kLogRotateBytes, events});
  // Logged before anyone listens; it must not be queued, which is why only one event arrives
  // later.
  logger->info("before anyone listens");
  events->listen(kLogEvent, 9);
  logger->warn("recorder: no sound server");
  ASSERT_EQ(sent.size(), 1u);
  // warn reaches the page as level 4, and the message is passed without the file line's bracketed
  // prefix.
  EXPECT_EQ(sent[0].at("payload"), (Json{{"level", 4}, {"message", "recorder: no sound server"}}));
}

}  // namespace
}  // namespace orbisk
