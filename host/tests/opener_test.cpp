// The link opener refuses what it must not hand to the desktop: addresses
// that do not parse cleanly, and items outside the app's own folders.
#include <gtest/gtest.h>

#include <fstream>

#include "bridge/permissions.hpp"
#include "bridge/router.hpp"
#include "services/link_address.hpp"
#include "services/opener.hpp"
#include "temp_dir.hpp"

namespace orbisk {
namespace {

namespace fs = std::filesystem;

struct AddressCase {
  const char* url;
  const char* problem;  // nullptr: opened
};

class LinkAddress : public testing::TestWithParam<AddressCase> {};

// The expected text is matched as a prefix with starts_with, so a message may carry more detail
// after it; the last row only pins "it is not a URL (" and leaves the rest of that message open.
TEST_P(LinkAddress, IsOpenedOnlyWhenItParsesCleanly) {
  const auto problem = link_address_problem(GetParam().url);
  if (GetParam().problem == nullptr) {
    // The streamed message, and so *problem, is evaluated only when the expectation fails, which
    // happens only when a problem is present, so it never reads an empty optional.
    EXPECT_FALSE(problem.has_value()) << *problem;
  } else {
    // ASSERT rather than EXPECT: on an empty optional the test stops here, before problem-> below
    // reads it.
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->starts_with(GetParam().problem)) << *problem;
  }
}

// Accepted rows cover percent escapes, a loopback host with a port, mailto and tel. Rejected rows
// cover raw characters a URL cannot carry (space, quote, backslash), escapes that decode to
// control bytes (lowercase hex such as %7f included), escapes that are not two hex digits, a web
// scheme with an empty host, any other scheme, and text with no scheme at all.
INSTANTIATE_TEST_SUITE_P(
    Addresses, LinkAddress,
    testing::Values(
        AddressCase{"https://orbisk.dev/download", nullptr},
        AddressCase{"https://orbisk.dev/a%20b?q=1&r=%C3%A4#top", nullptr},
        AddressCase{"http://127.0.0.1:8787/", nullptr},
        AddressCase{"mailto:demo@orbisk.dev", nullptr}, AddressCase{"tel:+4930123456", nullptr},
        AddressCase{"https://orbisk.dev/a b",
                    "it holds a character that a URL cannot hold as written"},
        AddressCase{"https://orbisk .dev/",
                    "it holds a character that a URL cannot hold as written"},
        AddressCase{"https://orbisk.dev/\"onmouseover",
                    "it holds a character that a URL cannot hold as written"},
        AddressCase{"https://orbisk.dev/a\\b",
                    "it holds a character that a URL cannot hold as written"},
        AddressCase{"https://orbisk.dev/%0Aheader", "it holds an escaped control character"},
        AddressCase{"https://orbisk.dev/%00", "it holds an escaped control character"},
        AddressCase{"https://orbisk.dev/%7f", "it holds an escaped control character"},
        AddressCase{"https://orbisk.dev/%zz", "it holds a broken percent escape"},
        AddressCase{"https://orbisk.dev/%4", "it holds a broken percent escape"},
        AddressCase{"https:///nohost", "a web address needs a host"},
        AddressCase{"file:///etc/passwd", "only http, https, mailto and tel addresses are opened"},
        AddressCase{"javascript:alert(1)", "only http, https, mailto and tel addresses are opened"},
        AddressCase{"orbisk-file://localhost/x",
                    "only http, https, mailto and tel addresses are opened"},
        AddressCase{"orbisk.dev/download", "it is not a URL ("}));

// Stands in for the desktop: each call is appended to a caller-owned log as "open <url>" or
// "reveal <path>", so a test can check exactly what would have reached it.
class RecordingLauncher final : public UrlLauncher {
 public:
  explicit RecordingLauncher(std::vector<std::string>& log) : log_(log) {}
  void open(const std::string& url) override { log_.push_back("open " + url); }
  void reveal(const std::string& path) override { log_.push_back("reveal " + path); }

 private:
  // A reference only; the vector must outlive this launcher.
  std::vector<std::string>& log_;
};

// Builds a home folder holding the recordings folder with one real recording, a file under
// Documents outside it, and a symlink inside recordings that points at that outside file. The
// service is then registered on a router built from the main window's permissions.
class Reveal : public testing::Test {
 protected:
  // The members below are initialised in declaration order before this body runs: home_ needs
  // dir_, and recordings_ needs home_, so reordering those fields would build paths from unset
  // values.
  Reveal() {
    fs::create_directories(recordings_);
    fs::create_directories(home_ / "Documents");
    std::ofstream(recordings_ / "20260105070309.wav") << "RIFF";
    std::ofstream(home_ / "Documents" / "secret.txt") << "secret";
    // The link's own path lies inside the allowed folder; only resolving it shows that it leaves.
    fs::create_symlink(home_ / "Documents" / "secret.txt", recordings_ / "escape.wav");
    // The service owns the launcher and is given only recordings_ as an allowed folder, although
    // the refusal text also names downloads and logs.
    service_ = std::make_unique<OpenerService>(std::make_unique<RecordingLauncher>(launched_),
                                               std::vector<fs::path>{recordings_});
    // reveal() goes through the router, so the operations must be registered before any test calls
    // it.
    service_->register_operations(router_);
  }

  // Sends the command as the "main" window and turns the outcome into "ok" or the error text. The
  // test relies on the reply running before invoke returns; if it does not, "pending" comes back
  // and every expectation fails.
  std::string reveal(const std::string& path) {
    std::string answer = "pending";
    router_.invoke(
        "main", Json{{"cmd", "opener/reveal-item-in-dir"}, {"args", {{"path", path}}}},
        Reply([&answer](Outcome outcome) { answer = outcome.ok ? "ok" : outcome.error; }));
    return answer;
  }

  TempDir dir_;
  fs::path home_ = dir_.path() / "home";
  fs::path recordings_ = home_ / "data" / "recordings";
  std::vector<std::string> launched_;
  // Declared before router_, which is built from it.
  PermissionList permissions_ = main_window_permissions();
  Router router_{permissions_};
  // Declared last, so it is destroyed first, while launched_, which its launcher refers to, still
  // exists.
  std::unique_ptr<OpenerService> service_;
};

TEST_F(Reveal, ShowsOnlyItemsInsideTheAppsFolders) {
  // Every refusal gives the same text, so these cases cannot tell the reasons apart; the launcher
  // log checked below shows that none of them reached the desktop.
  constexpr const char* kRefused =
      "opener/reveal-item-in-dir: only existing items in the app's recordings, downloads and logs "
      "folders can be shown";
  const std::pair<std::string, std::string> cases[] = {
      {(recordings_ / "20260105070309.wav").string(), "ok"},
      {(home_ / "Documents" / "secret.txt").string(), kRefused},  // outside, exists
      {"/etc/passwd", kRefused},                                  // outside, exists
      {(recordings_ / ".." / ".." / "Documents" / "secret.txt").string(), kRefused},  // dot-dot
      {(recordings_ / "escape.wav").string(), kRefused},  // a link inside pointing outside
      {recordings_.string(), kRefused},                   // the folder itself
      {(recordings_ / "missing.wav").string(), kRefused},
      {"recordings/20260105070309.wav", kRefused},  // relative
  };
  // The path is streamed on failure so that the failing case is named.
  for (const auto& [path, expected] : cases) EXPECT_EQ(reveal(path), expected) << path;
  // Exactly one entry: only the accepted recording reached the launcher, and its path was passed
  // through unchanged.
  EXPECT_EQ(launched_,
            std::vector<std::string>{"reveal " + (recordings_ / "20260105070309.wav").string()});
}

}  // namespace
}  // namespace orbisk
