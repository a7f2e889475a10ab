// The web port's precompressed copies and caching rules, against the real
// service on a small web build written by each test.
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <zlib.h>
#include <boost/asio.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_kit.hpp"

namespace orbisk::test {
namespace {

namespace fs = std::filesystem;

// Binary mode with truncation, so compressed bytes are written unchanged and replace any earlier
// content.
void write(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// extra_headers is spliced in before Connection: close, so each header in it must end with CRLF.
Reply fetch(TestService& svc, const std::string& method, const std::string& path,
            const std::string& extra_headers = "") {
  return svc.raw(method + " " + path + " HTTP/1.1\r\nHost: " + svc.host(svc.ui_port()) + "\r\n" +
                     extra_headers + "Connection: close\r\n\r\n",
                 svc.ui_port());
}

// A HEAD answer carries a Content-Length but no body, so it is read up to the
// blank line by hand; any body bytes after it would show as a fault.
Reply head(TestService& svc, const std::string& path, const std::string& extra_headers) {
  namespace asio = boost::asio;
  asio::io_context ioc;
  asio::ip::tcp::socket socket(ioc);
  socket.connect({asio::ip::make_address("127.0.0.1"), svc.ui_port()});
  asio::write(socket,
              asio::buffer("HEAD " + path + " HTTP/1.1\r\nHost: " + svc.host(svc.ui_port()) +
                           "\r\n" + extra_headers + "Connection: close\r\n\r\n"));
  std::string text;
  boost::system::error_code ec;
  // Reads to end of stream; the error code, normally end-of-file after Connection: close, is
  // ignored.
  asio::read(socket, asio::dynamic_buffer(text), ec);  // until the service closes
  Reply r;
  const auto end = text.find("\r\n\r\n");
  // Without a blank line the answer is incomplete and an untouched Reply comes back.
  if (end == std::string::npos) return r;
  r.body = text.substr(end + 4);
  std::istringstream lines(text.substr(0, end));
  std::string line;
  std::getline(lines, line);
  // The status sits after the 9-character prefix "HTTP/1.1 ", so "HTTP/1.1 200 OK" yields 200.
  r.status = std::stoi(line.substr(9, 3));
  while (std::getline(lines, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string name = line.substr(0, colon);
    // Names are lowercased so lookups such as header("content-type") match however the service
    // spells them.
    for (auto& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    auto value = line.substr(colon + 1);
    // getline leaves the trailing CR and the value keeps spaces after the colon; both are
    // stripped.
    value.erase(0, value.find_first_not_of(' '));
    if (!value.empty() && value.back() == '\r') value.pop_back();
    r.headers[name] = value;
  }
  return r;
}

TestService web_service() {
  TestService::Options o;
  o.with_ui = true;
  return TestService(o);
}

// with_br and with_gz write .br and .gz copies beside the original; stale_br makes the .br copy
// older than the original.
struct NegotiationCase {
  const char* label;
  const char* accept;  // nullptr: no Accept-Encoding header
  bool with_br, with_gz, stale_br;
  const char* range;     // nullptr: no Range header
  const char* expected;  // the Content-Encoding served, "" for the original
};

class Negotiation : public ::testing::TestWithParam<NegotiationCase> {};

TEST_P(Negotiation, ServesTheAcceptedCopyWithTheOriginalsHeaders) {
  const auto& c = GetParam();
  auto svc = web_service();
  const auto original = svc.ui_dir() / "assets" / "chat-Q1w2E3r4.js";
  write(original, "original bytes");
  // Distinct contents show which file went out.
  if (c.with_br) write(original.string() + ".br", "brotli copy");
  if (c.with_gz) write(original.string() + ".gz", "gzip copy!!");
  if (c.stale_br) {
    // The .br copy is set one hour before the original's time, so it counts as stale and must be
    // passed over.
    fs::last_write_time(original.string() + ".br",
                        fs::last_write_time(original) - std::chrono::hours(1));
  }
  std::string headers;
  if (c.accept) headers += std::string("Accept-Encoding: ") + c.accept + "\r\n";
  if (c.range) headers += std::string("Range: ") + c.range + "\r\n";

  const auto body = std::string(c.expected) == "br"     ? "brotli copy"
                    : std::string(c.expected) == "gzip" ? "gzip copy!!"
                                                        : "original bytes";
  auto got = fetch(svc, "GET", "/assets/chat-Q1w2E3r4.js", headers);
  ASSERT_EQ(got.status, 200);
  EXPECT_EQ(got.body, body);
  EXPECT_EQ(got.header("content-encoding"), c.expected);
  EXPECT_EQ(got.header("content-type"), "text/javascript; charset=utf-8");
  // Content-Length is the size of the copy actually sent, not of the original.
  EXPECT_EQ(got.header("content-length"), std::to_string(std::string(body).size()));
  // Vary depends on a usable copy existing, not on one being chosen: IdentityOnly serves the
  // original yet still expects Vary, while StaleCopyOnlyIgnored, whose only copy is stale, expects
  // none.
  const bool fresh_copy = (c.with_br && !c.stale_br) || c.with_gz;
  EXPECT_EQ(got.header("vary"), fresh_copy ? "Accept-Encoding" : "");
  // The hash-like name under assets/ earns a one-year immutable lifetime (31536000 seconds)
  // whichever copy is sent.
  EXPECT_EQ(got.header("cache-control"), "public, max-age=31536000, immutable");

  // HEAD must report the same encoding and length as GET while sending no body bytes.
  auto only = head(svc, "/assets/chat-Q1w2E3r4.js", headers);
  EXPECT_EQ(only.status, 200);
  EXPECT_EQ(only.body, "");
  EXPECT_EQ(only.header("content-encoding"), c.expected);
  EXPECT_EQ(only.header("content-length"), std::to_string(std::string(body).size()));
}

INSTANTIATE_TEST_SUITE_P(
    StaticFiles, Negotiation,
    ::testing::Values(
        NegotiationCase{"BrotliPreferred", "gzip, deflate, br", true, true, false, nullptr, "br"},
        NegotiationCase{"GzipOnlyAccepted", "gzip, deflate", true, true, false, nullptr, "gzip"},
        NegotiationCase{"BrotliMissingFallsToGzip", "br, gzip", false, true, false, nullptr,
                        "gzip"},
        NegotiationCase{"NoHeaderNoCopy", nullptr, true, true, false, nullptr, ""},
        NegotiationCase{"IdentityOnly", "identity", true, true, false, nullptr, ""},
        NegotiationCase{"BrotliRefusedByWeight", "br;q=0, gzip", true, true, false, nullptr,
                        "gzip"},
        NegotiationCase{"HigherWeightWins", "br;q=0.2, gzip;q=0.8", true, true, false, nullptr,
                        "gzip"},
        NegotiationCase{"StarAcceptsBoth", "*", true, true, false, nullptr, "br"},
        NegotiationCase{"CaseAndSpaces", " GZIP ;Q=1 ", false, true, false, nullptr, "gzip"},
        NegotiationCase{"MalformedWeightRefuses", "br;q=x", true, false, false, nullptr, ""},
        NegotiationCase{"StaleCopyIgnored", "br, gzip", true, true, true, nullptr, "gzip"},
        NegotiationCase{"StaleCopyOnlyIgnored", "br", true, false, true, nullptr, ""},
        NegotiationCase{"NoCopiesPresent", "br, gzip", false, false, false, nullptr, ""},
        NegotiationCase{"RangeGetsOriginal", "br, gzip", true, true, false, "bytes=0-3", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// windowBits 15 + 16 asks zlib for a gzip wrapper; the buffer is deflateBound plus 32 bytes so one
// Z_FINISH call completes the stream.
std::string gzip(const std::string& data) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, data.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Inflates through a 16 KiB stack chunk until inflate stops returning Z_OK; anything other than
// Z_STREAM_END fails the expectation.
std::string gunzip(const std::string& data) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, sizeof chunk - z.avail_out);
  }
  EXPECT_EQ(rc, Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

// BrotliEncoderMaxCompressedSize sizes the buffer for one call; the call rewrites size to the
// bytes actually produced.
std::string brotli(const std::string& data) {
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  std::string out(size, '\0');
  EXPECT_EQ(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                                  data.size(), reinterpret_cast<const std::uint8_t*>(data.data()),
                                  &size, reinterpret_cast<std::uint8_t*>(out.data())),
            BROTLI_TRUE);
  out.resize(size);
  return out;
}

// The output buffer is fixed at 1 << 20 = 1048576 bytes, so only answers that decode within 1 MiB
// pass.
std::string unbrotli(const std::string& data) {
  std::string out(1 << 20, '\0');
  std::size_t size = out.size();
  EXPECT_EQ(BrotliDecoderDecompress(data.size(), reinterpret_cast<const std::uint8_t*>(data.data()),
                                    &size, reinterpret_cast<std::uint8_t*>(out.data())),
            BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(size);
  return out;
}

// The 300 generated rules make the stylesheet very repetitive; a body under a quarter of its size
// proves a compressed copy was sent, not the original.
TEST(StaticFiles, DecompressedAnswerEqualsTheOriginal) {
  auto svc = web_service();
  std::string css;
  for (int i = 0; i < 300; ++i)
    css += ".row-" + std::to_string(i) + " { margin: " + std::to_string(i % 7) + "px; }\n";
  const auto original = svc.ui_dir() / "assets" / "index-Zx9_Yw8-.css";
  write(original, css);
  write(original.string() + ".gz", gzip(css));
  write(original.string() + ".br", brotli(css));

  auto br = fetch(svc, "GET", "/assets/index-Zx9_Yw8-.css", "Accept-Encoding: br\r\n");
  ASSERT_EQ(br.header("content-encoding"), "br");
  EXPECT_LT(br.body.size(), css.size() / 4);
  EXPECT_EQ(unbrotli(br.body), css);
  EXPECT_EQ(br.header("content-type"), "text/css; charset=utf-8");

  auto gz = fetch(svc, "GET", "/assets/index-Zx9_Yw8-.css", "Accept-Encoding: gzip\r\n");
  ASSERT_EQ(gz.header("content-encoding"), "gzip");
  EXPECT_EQ(gunzip(gz.body), css);
}

// Only hash-like names under assets/ are immutable; other files get one hour and pages get
// no-cache. /Mark-Variable.js has the same name shape outside assets/ and still gets one hour.
TEST(StaticFiles, CachingFollowsTheFileName) {
  auto svc = web_service();
  write(svc.ui_dir() / "assets" / "index-BTlTA8Lh.js", "hashed");
  write(svc.ui_dir() / "favicon.svg", "<svg/>");
  write(svc.ui_dir() / "Mark-Variable.js", "hash-like name outside assets/");
  struct {
    const char* path;
    const char* cache;
  } const cases[] = {
      {"/assets/index-BTlTA8Lh.js", "public, max-age=31536000, immutable"},
      {"/assets/app.js", "public, max-age=3600"},
      {"/Mark-Variable.js", "public, max-age=3600"},
      {"/favicon.svg", "public, max-age=3600"},
      {"/", "no-cache"},
      {"/index.html", "no-cache"},
      {"/select-workspace", "no-cache"},
  };
  for (const auto& c : cases) {
    // Accept-Encoding is sent so the caching rule is checked on compressed answers too.
    auto r = fetch(svc, "GET", c.path, "Accept-Encoding: br, gzip\r\n");
    EXPECT_EQ(r.status, 200) << c.path;
    EXPECT_EQ(r.header("cache-control"), c.cache) << c.path;
  }
}

TEST(StaticFiles, CopiesNeverLeadOutsideTheBuild) {
  auto svc = web_service();
  // A copy that is a link to a file beside the build is not served.
  const auto secret = svc.ui_dir().parent_path() / "outside.txt";
  ASSERT_TRUE(fs::is_regular_file(secret));
  // The target is dated one hour ahead, so the link cannot be skipped for being older than app.js;
  // it is passed over because it leads outside the build.
  fs::last_write_time(secret, fs::file_time_type::clock::now() + std::chrono::hours(1));
  fs::create_symlink(secret, svc.ui_dir() / "assets" / "app.js.br");
  auto r = fetch(svc, "GET", "/assets/app.js", "Accept-Encoding: br\r\n");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("content-encoding"), "");
  // The body is the original app.js, sent with no Content-Encoding.
  EXPECT_EQ(r.body, "console.log('orbisk');");
  // A copy without its original stays a 404.
  write(svc.ui_dir() / "assets" / "gone.js.gz", "orphan");
  // A .gz copy without its original is never served, even to a client that accepts gzip.
  EXPECT_EQ(fetch(svc, "GET", "/assets/gone.js", "Accept-Encoding: gzip\r\n").status, 404);
}

}  // namespace
}  // namespace orbisk::test
