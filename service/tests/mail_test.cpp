// Outgoing mail through a real SMTP server on loopback (Debian's aiosmtpd,
// writing what it receives into a maildir), and the rules of the message.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <boost/asio.hpp>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "domain/smtp.hpp"
#include "support/test_kit.hpp"

// The process environment from POSIX, handed to posix_spawn so the server child inherits the
// test's variables.
extern char** environ;

using namespace orbisk;
using namespace orbisk::test;

namespace {

namespace asio = boost::asio;
// Debian's interpreter, which python3-aiosmtpd installs into (not another one on PATH).
constexpr const char* kPython = "/usr/bin/python3";

// Binds port 0 on loopback so the system picks an unused port, then reads it back; the acceptor
// closes when the function returns, leaving the number free for the server to bind.
std::uint16_t free_port() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

// True once something listens on the loopback port; a refused or failed connect sets ec and yields
// false.
bool accepts(std::uint16_t port) {
  asio::io_context io;
  asio::ip::tcp::socket socket(io);
  boost::system::error_code ec;
  socket.connect({asio::ip::make_address("127.0.0.1"), port}, ec);
  return !ec;
}

// aiosmtpd on a free loopback port, stopped when the test ends.
class SmtpServer {
 public:
  // Starts the SMTP server through the system interpreter, with the Mailbox handler writing into
  // the given maildir, then polls every 50 ms for up to 20 s until the port accepts. A failed
  // spawn leaves pid_ at 0, and a timeout does not throw: running() reports either case to the
  // test.
  explicit SmtpServer(const std::filesystem::path& maildir) : port_(free_port()) {
    const auto listen = "127.0.0.1:" + std::to_string(port_);
    const auto dir = maildir.string();
    std::vector<std::string> args = {
        kPython, "-m", "aiosmtpd", "-n", "-l", listen, "-c", "aiosmtpd.handlers.Mailbox", dir};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // argv points into the strings in args, so args must outlive this call; the trailing nullptr
    // ends the list as posix_spawn requires.
    if (posix_spawn(&pid_, kPython, nullptr, nullptr, argv.data(), environ) != 0) pid_ = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pid_ != 0 && !accepts(port_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // SIGTERM stops the server and waitpid reaps it, so no child outlives the test; there is nothing
  // to stop when the spawn failed.
  ~SmtpServer() {
    if (pid_ == 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  // Copies are deleted so only one object ever signals and reaps this pid.
  SmtpServer(const SmtpServer&) = delete;
  SmtpServer& operator=(const SmtpServer&) = delete;
  std::uint16_t port() const { return port_; }
  // Needs both a spawned process and a port that accepts, so a server that died after starting
  // reads as not running.
  bool running() const { return pid_ != 0 && accepts(port_); }

 private:
  std::uint16_t port_;
  pid_t pid_ = 0;
};

// The mails the maildir holds, waiting up to `wait` for at least `count`.
std::vector<std::string> received(const std::filesystem::path& maildir, std::size_t count,
                                  std::chrono::seconds wait = std::chrono::seconds(15)) {
  // Re-reads the new/ subdirectory on every pass, which may not exist before the first delivery.
  // It returns as soon as count mails are there, or whatever is there once the deadline passes, so
  // callers must check the size themselves.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    std::vector<std::string> mails;
    if (std::filesystem::is_directory(maildir / "new")) {
      for (const auto& entry : std::filesystem::directory_iterator(maildir / "new")) {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        mails.push_back(text.str());
      }
    }
    if (mails.size() >= count || std::chrono::steady_clock::now() > deadline) return mails;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

// The free port only makes the maildir name differ between runs; the server gets its own port from
// another call.
TEST(Mail, InvitationsReachTheConfiguredSmtpServerAndStayInTheOutbox) {
  const auto maildir =
      std::filesystem::temp_directory_path() / ("orbisk-maildir-" + std::to_string(free_port()));
  SmtpServer smtp(maildir);
  ASSERT_TRUE(smtp.running()) << "python3-aiosmtpd must be installed (scripts/setup)";
  TestService::Options options;
  // Points the service's mail settings at the spawned server.
  options.configure = [&](Config& c) {
    c.smtp.host = "127.0.0.1";
    c.smtp.port = smtp.port();
    c.smtp.from = "Orbisk <invites@orbisk.test>";
  };
  TestService svc(options);
  auto owner = svc.signup("owner@example.test", "Acme");
  auto sent = svc.post("/invitations/send",
                       {{"orgId", owner.org_id}, {"emails", {"mate@example.test"}}}, owner.token);
  ASSERT_EQ(sent.status, 200) << sent.body;
  const auto outbox = svc.outbox();
  ASSERT_EQ(outbox.size(), 1U);
  // The token the service recorded for the invitation; finding it in the delivered text ties the
  // mail to that invitation.
  const std::string token = outbox[0]["data"]["token"];

  const auto mails = received(maildir, 1);
  ASSERT_EQ(mails.size(), 1U);
  const auto& mail = mails[0];
  EXPECT_NE(mail.find("From: Orbisk <invites@orbisk.test>"), std::string::npos) << mail;
  EXPECT_NE(mail.find("To: mate@example.test"), std::string::npos) << mail;
  EXPECT_NE(mail.find("Subject: "), std::string::npos) << mail;
  EXPECT_NE(mail.find(token), std::string::npos) << "the body carries the invitation link";
  // Skipped when an ASSERT above ends the test early.
  std::filesystem::remove_all(maildir);
}

TEST(Mail, OnlyALoopbackServerMaySkipTls) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"127.0.0.1", true},
      {"127.0.0.53", true},
      {"localhost", true},
      {"::1", true},
      {"smtp.example.com", false},
      {"10.0.0.5", false},
      {"localhost.evil.test", false},
      {"128.0.0.1", false},
  };
  for (const auto& [host, loopback] : cases)
    EXPECT_EQ(domain::smtp::is_loopback_server(host), loopback) << host;
}

// The recipient and subject carry CR/LF followed by a header, so any line starting with Bcc would
// mean a header got in. A time of 0 pins the Date header to the epoch. A body's bare LF must
// become CRLF. A non-ASCII subject must appear as a UTF-8 base64 encoded word.
TEST(Mail, HeaderValuesCannotAddHeaders) {
  SmtpSettings settings;
  settings.from = "Orbisk <no-reply@orbisk.test>";
  const auto text = domain::smtp::compose(
      settings, {"mate@example.test\r\nBcc: spy@evil.test", "Hi\nBcc: spy@evil.test", "line\nnext"},
      0);
  EXPECT_EQ(text.find("\nBcc:"), std::string::npos) << text;
  EXPECT_NE(text.find("Date: Thu, 01 Jan 1970 00:00:00 +0000\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n\r\nline\r\nnext\r\n"), std::string::npos) << text;
  const auto utf8 = domain::smtp::compose(settings, {"a@b.test", "Grüße", "x"}, 0);
  EXPECT_NE(utf8.find("Subject: =?UTF-8?B?R3LDvMOfZQ==?=\r\n"), std::string::npos) << utf8;
}
