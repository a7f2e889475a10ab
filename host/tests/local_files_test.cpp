#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scheme/local_files.hpp"
#include "temp_dir.hpp"

namespace orbisk {
namespace {

namespace fs = std::filesystem;

// recordings/ holds one recording, a nested file, a link that points out of the
// folder and a link that stays inside; secret.txt and a sibling folder whose
// name starts like the recordings folder live outside.
class LocalFiles : public testing::Test {
 protected:
  LocalFiles() : root_(dir_.path() / "recordings"), scope_(root_) {
    fs::create_directories(root_ / "sub");
    fs::create_directories(dir_.path() / "recordings-other");
    write(root_ / "20260101120000.wav", "RIFF....WAVE");
    write(root_ / "sub" / "take 2.wav", "RIFF....WAVE");
    write(dir_.path() / "secret.txt", "secret");
    write(dir_.path() / "recordings-other" / "x.wav", "other");
    fs::create_symlink(dir_.path() / "secret.txt", root_ / "escape.wav");
    fs::create_symlink(root_ / "20260101120000.wav", root_ / "alias.wav");
    fs::create_directory_symlink(dir_.path(), root_ / "up");
  }
  static void write(const fs::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }
  // The URL path the page would request for `text` (already encoded by the test).
  std::string encoded(const std::string& text) const {
    const std::string url = local_file_url(text);
    return url.substr(std::string("orbisk-file://localhost").size());
  }

  TempDir dir_;
  fs::path root_;
  LocalFileScope scope_;
};

TEST_F(LocalFiles, ServesARecordingInsideTheFolder) {
  const auto served = scope_.serve(encoded((root_ / "20260101120000.wav").string()));
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->bytes, "RIFF....WAVE");
  EXPECT_EQ(served->mime, "audio/wav");
  EXPECT_TRUE(scope_.serve(encoded((root_ / "sub" / "take 2.wav").string())).has_value());
  EXPECT_TRUE(scope_.resolve(encoded((root_ / "alias.wav").string())).has_value());
}

TEST_F(LocalFiles, EscapeAttemptsAreNotFound) {
  const std::string root = root_.string();
  const std::string outside = (dir_.path() / "secret.txt").string();
  const std::vector<std::string> attempts{
      encoded(outside),                                                // plainly outside
      encoded(root + "/../secret.txt"),                                // dot-dot
      encoded(root + "/sub/../../secret.txt"),                         // dot-dot after a folder
      "/" + root + "/%2e%2e/secret.txt",                               // encoded dots
      "/" + root + "%2F..%2Fsecret.txt",                               // encoded slash
      "/" + root + "/%252e%252e/secret.txt",                           // double encoding
      encoded(root + "/escape.wav"),                                   // link to a file outside
      encoded(root + "/up/secret.txt"),                                // link to a folder outside
      encoded((dir_.path() / "recordings-other" / "x.wav").string()),  // prefix look-alike
      encoded(root),                                                   // the folder itself
      encoded(root + "/sub"),                                          // a folder inside
      encoded(root + "/missing.wav"),                                  // not there
      encoded("recordings/20260101120000.wav"),                        // relative
      "/" + root + "/20260101120000.wav%00.txt",                       // embedded NUL
      "/",                                                             // nothing
  };
  for (const auto& attempt : attempts) {
    EXPECT_FALSE(scope_.serve(attempt).has_value()) << attempt;
  }
}

TEST_F(LocalFiles, AMissingFolderServesNothing) {
  const LocalFileScope scope(dir_.path() / "never-created");
  EXPECT_FALSE(scope.serve(encoded((dir_.path() / "secret.txt").string())).has_value());
}

}  // namespace
}  // namespace orbisk
