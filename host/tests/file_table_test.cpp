/*
 * Tests the embedded file table that serves the interface from Brotli-compressed entries, and
 * checks the percent decoder and the MIME guesser directly. A fixture fills its path and blob
 * vectors first and builds the EmbeddedFile list from them afterwards. The serve cases check which
 * entry a request resolves to and the exact debug lines logged for each fallback tried, in order;
 * other tests cover decompression, a table without a start page and corrupt entries.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scheme/file_table.hpp"
#include "scheme/mime.hpp"
#include "scheme/percent.hpp"

namespace orbisk {
namespace {

std::string compress(const std::string& data) {
  // Sized to Brotli's worst case for the input plus slack, so compression cannot run out of room;
  // size then comes back as the real length.
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size()) + 64;
  std::string out(size, '\0');
  // EXPECT_TRUE records a failure without stopping, so a failed compression still returns a
  // resized string.
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                    reinterpret_cast<const uint8_t*>(data.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A small interface build: the start page, a script, a page with its own
// ".html" file, a folder with an index page and a name that needs encoding.
class TableFixture {
 public:
  TableFixture() {
    add("/index.html", "<!doctype html><title>Orbisk</title>");
    add("/assets/index-abc123.js", "console.log('orbisk')");
    add("/about.html", "<!doctype html>about");
    add("/docs/index.html", "<!doctype html>docs");
    add("/caf\xc3\xa9 menu.txt", "coffee");
    add("/_redirects", "/* /index.html 200\n");
    // Built only after every add, once both source vectors are complete.
    for (std::size_t i = 0; i < paths_.size(); ++i) files_.push_back({paths_[i], blobs_[i]});
  }
  FileTable table() const { return FileTable(files_); }

 private:
  void add(std::string path, const std::string& content) {
    paths_.push_back(std::move(path));
    blobs_.push_back(compress(content));
  }
  std::vector<std::string> paths_;
  std::vector<std::string> blobs_;
  std::vector<EmbeddedFile> files_;
};

struct ServeCase {
  const char* request;
  const char* served;
  std::vector<std::string> fallbacks;  // the debug lines, in order
};

class ServePath : public testing::TestWithParam<ServeCase> {};

// The callback collects each fallback debug line so their order can be compared.
TEST_P(ServePath, AnswersTheTableEntryAfterTheFallbacks) {
  const TableFixture fixture;
  const auto table = fixture.table();
  std::vector<std::string> logged;
  const auto served =
      table.serve(GetParam().request, [&](const std::string& line) { logged.push_back(line); });
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->path, GetParam().served);
  EXPECT_EQ(logged, GetParam().fallbacks);
}

// Empty or / serves the start page, a trailing slash on an asset is dropped, and percent-encoding
// is decoded once before lookup. A missing name tries name.html, then name/index.html, then
// index.html, logging one line per attempt; for /docs the second try hits. For /assets// one slash
// goes, leaving assets/, so the tries are assets/.html and assets//index.html before the start
// page.
INSTANTIATE_TEST_SUITE_P(
    Paths, ServePath,
    testing::Values(
        ServeCase{"/", "/index.html", {}}, ServeCase{"", "/index.html", {}},
        ServeCase{"/index.html", "/index.html", {}},
        ServeCase{"/assets/index-abc123.js", "/assets/index-abc123.js", {}},
        ServeCase{"/assets/index-abc123.js/", "/assets/index-abc123.js", {}},
        ServeCase{"/caf%C3%A9%20menu.txt", "/caf\xc3\xa9 menu.txt", {}},
        ServeCase{"/%61bout.html", "/about.html", {}},
        ServeCase{"/about", "/about.html", {"asset `about` not found; fallback to about.html"}},
        ServeCase{"/docs",
                  "/docs/index.html",
                  {"asset `docs` not found; fallback to docs.html",
                   "asset `docs` not found; fallback to docs/index.html"}},
        ServeCase{"/docs/",
                  "/docs/index.html",
                  {"asset `docs` not found; fallback to docs.html",
                   "asset `docs` not found; fallback to docs/index.html"}},
        ServeCase{"/select-workspace",
                  "/index.html",
                  {"asset `select-workspace` not found; fallback to select-workspace.html",
                   "asset `select-workspace` not found; fallback to select-workspace/index.html",
                   "asset `select-workspace` not found; fallback to index.html"}},
        // Only one trailing "/" is dropped; the rest stays part of the path.
        ServeCase{"/assets//",
                  "/index.html",
                  {"asset `assets/` not found; fallback to assets/.html",
                   "asset `assets/` not found; fallback to assets//index.html",
                   "asset `assets/` not found; fallback to index.html"}}));

// The bytes are the decompressed content, and the .js entry is named text/javascript.
TEST(FileTable, DecompressesTheEntryAndNamesItsType) {
  const TableFixture fixture;
  const auto served = fixture.table().serve("/assets/index-abc123.js", nullptr);
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->bytes, "console.log('orbisk')");
  EXPECT_EQ(served->mime, "text/javascript");
}

// With no /index.html there is no final fallback, so an unknown route and even the root are not
// found.
TEST(FileTable, WithoutIndexAMissingPathIsNotFound) {
  const std::string blob = compress("x");
  const EmbeddedFile files[] = {{"/logo.png", blob}};
  const FileTable table(files);
  EXPECT_FALSE(table.serve("/select-workspace", nullptr).has_value());
  EXPECT_FALSE(table.serve("/", nullptr).has_value());
}

// Two corruptions: a valid stream cut after five bytes, and four bytes that are not Brotli at all;
// both must throw rather than return partial bytes.
TEST(FileTable, ACorruptEntryThrowsInsteadOfServingGarbage) {
  const std::string blob = compress(std::string(4096, 'a')).substr(0, 5);
  const EmbeddedFile files[] = {{"/index.html", blob}, {"/bad.js", "\xff\xff\xff\xff"}};
  const FileTable table(files);
  EXPECT_THROW(table.serve("/index.html", nullptr), std::runtime_error);
  EXPECT_THROW(table.serve("/bad.js", nullptr), std::runtime_error);
}

// Only % followed by two hex digits is decoded; bad or cut-off sequences are copied as they stand,
// and the output is not decoded again, so %252e becomes %2e.
TEST(PercentDecode, DecodesValidSequencesAndKeepsMalformedOnes) {
  EXPECT_EQ(percent_decode("a%20b%2Fc"), "a b/c");
  EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(percent_decode("100%"), "100%");
  EXPECT_EQ(percent_decode("%252e"), "%2e");  // decoded once only
}

struct MimeCase {
  const char* path;
  std::string content;
  const char* expected;
};

class Mime : public testing::TestWithParam<MimeCase> {};

// The extension decides first, in any case as with INDEX.CSS; the content is consulted only when
// the extension is missing or unknown.
TEST_P(Mime, FromExtensionThenContent) {
  EXPECT_EQ(mime_type_for(GetParam().path, GetParam().content), GetParam().expected);
}

// Content sniffing covers the PNG and JPEG signatures, HTML after leading spaces and in upper
// case, an XML prolog as SVG, the WOFF signature, text such as _redirects as text/plain, and the
// binary rest as application/octet-stream.
INSTANTIATE_TEST_SUITE_P(
    Types, Mime,
    testing::Values(MimeCase{"/index.html", "<!doctype html>", "text/html"},
                    MimeCase{"/assets/index-abc.js", "export {}", "text/javascript"},
                    MimeCase{"/assets/INDEX.CSS", "body{}", "text/css"},
                    MimeCase{"/assets/Geist-Variable.woff2", "wOF2....", "font/woff2"},
                    MimeCase{"/orbisk.svg", "<svg/>", "image/svg+xml"},
                    MimeCase{"/favicon.ico", std::string("\0\0\1\0", 4),
                             "image/vnd.microsoft.icon"},
                    MimeCase{"/logo.png", "\x89PNG\r\n\x1a\n", "image/png"},
                    MimeCase{"/recordings/20260101120000.wav", "RIFF....WAVE", "audio/wav"},
                    // No or unknown extension: the content decides.
                    MimeCase{"/_redirects", "/* /index.html 200\n", "text/plain"},
                    MimeCase{"/picture", "\x89PNG\r\n\x1a\nrest", "image/png"},
                    MimeCase{"/photo.blob", "\xff\xd8\xff\xe0", "image/jpeg"},
                    MimeCase{"/page", "  <!DOCTYPE html><html>", "text/html"},
                    MimeCase{"/vector", "<?xml version=\"1.0\"?><svg>", "image/svg+xml"},
                    MimeCase{"/font", "wOFF", "font/woff"},
                    MimeCase{"/data.bin", std::string("\0\1\2\3", 4), "application/octet-stream"}));

}  // namespace
}  // namespace orbisk
