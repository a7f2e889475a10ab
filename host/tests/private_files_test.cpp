// The app's folders and files are readable by the user alone: the modes of
// what the host creates (folders, recordings, the log file) and of what an
// older version left wider.
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <sys/stat.h>

#include <fstream>

#include "services/logging.hpp"
#include "services/recorder.hpp"
#include "temp_dir.hpp"
#include "util/private_files.hpp"

namespace orbisk {
namespace {

namespace fs = std::filesystem;

// lstat reads the entry itself, so a symlink reports its own mode rather than its target's. The
// mask keeps the permission bits together with setuid, setgid and sticky, and drops the file type.
// A missing path gives a value that no masked mode can equal, so the comparison fails.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0xFFFF;
  return info.st_mode & 07777;
}

// A capture device that has a format and delivers nothing.
class SilentCapture final : public AudioCapture {
 public:
  // A format is returned so that the Recorder can write a header; start ignores the sink, so no
  // samples ever arrive.
  AudioFormat open() override { return {SampleFormat::kInt16, 16000, 1}; }
  void start(Sink) override {}
  void stop() override {}
};

// name labels the case through PrintTo and the name generator below.
struct ModeCase {
  const char* name;
  // Makes something inside `root` and answers the paths whose modes count.
  std::function<std::vector<std::pair<fs::path, unsigned>>(const fs::path& root)> make;
};

// Only the name is printed, since the std::function member has nothing gtest could show.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class PrivateModes : public testing::TestWithParam<ModeCase> {};

TEST_P(PrivateModes, AreOwnerOnly) {
  TempDir dir;
  ::umask(022);  // the usual umask: left alone, folders would be 0755 and files 0644
  // Each pair is a path and the exact mode it must have; a missing path fails through mode_of.
  for (const auto& [path, mode] : GetParam().make(dir.path())) {
    EXPECT_EQ(mode_of(path), mode) << path;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Created, PrivateModes,
    testing::Values(
        ModeCase{"new_folder_and_its_missing_parents",
                 [](const fs::path& root) {
                   // Three folders are missing here and all are created; the expected list shows
                   // that each new one, not only the last, ends up 0700 under the 022 umask.
                   make_private_folder(root / "data" / "com.orbisk.desktop" / "logs");
                   return std::vector<std::pair<fs::path, unsigned>>{
                       {root / "data", 0700},
                       {root / "data" / "com.orbisk.desktop", 0700},
                       {root / "data" / "com.orbisk.desktop" / "logs", 0700},
                       {root, 0700}};  // an existing parent keeps its mode (mkdtemp made it 0700)
                 }},
        ModeCase{"app_folder_left_wide_by_an_older_version",
                 [](const fs::path& root) {
                   // This folder already exists at 0755 before make_private_folder sees it; the
                   // call must narrow it, not just leave an existing folder alone.
                   fs::create_directory(root / "recordings");
                   fs::permissions(root / "recordings", fs::perms(0755));
                   make_private_folder(root / "recordings");
                   return std::vector<std::pair<fs::path, unsigned>>{{root / "recordings", 0700}};
                 }},
        ModeCase{"new_file_and_a_file_left_wide",
                 [](const fs::path& root) {
                   // old.wav exists at 0644 first, so the loop checks both a freshly created file
                   // and an existing file that has to be narrowed.
                   std::ofstream(root / "old.wav") << "x";
                   fs::permissions(root / "old.wav", fs::perms(0644));
                   for (const char* name : {"new.wav", "old.wav"}) {
                     std::FILE* file = open_private_file(root / name);
                     // The file is closed only when it was opened, so a failed open adds a failure
                     // instead of passing a null pointer to fclose.
                     EXPECT_NE(file, nullptr) << name;
                     if (file != nullptr) std::fclose(file);
                   }
                   return std::vector<std::pair<fs::path, unsigned>>{{root / "new.wav", 0600},
                                                                     {root / "old.wav", 0600}};
                 }},
        ModeCase{"recording_and_its_folder",
                 [](const fs::path& root) {
                   // Neither data nor recordings exists yet, so start() must create both folders
                   // as well as the file it returns.
                   Recorder recorder(root / "data" / "recordings",
                                     [] { return std::make_unique<SilentCapture>(); });
                   const auto file = recorder.start();
                   recorder.stop();
                   return std::vector<std::pair<fs::path, unsigned>>{
                       {root / "data", 0700}, {root / "data" / "recordings", 0700}, {file, 0600}};
                 }},
        ModeCase{"log_file_and_its_folder",
                 [](const fs::path& root) {
                   // install_host_logger replaces spdlog's default logger; the previous one is put
                   // back so that later tests do not write into this temporary folder.
                   const auto previous = spdlog::default_logger();
                   install_host_logger(LogSettings{root / "logs" / "Orbisk.log", 200, nullptr});
                   // Ten lines are logged so that the log file is created and written before its
                   // mode is read.
                   for (int i = 0; i < 10; ++i) spdlog::info("a line that fills the file");
                   spdlog::set_default_logger(previous);
                   return std::vector<std::pair<fs::path, unsigned>>{
                       {root / "logs", 0700}, {root / "logs" / "Orbisk.log", 0600}};
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// open_private_file must refuse a path that is a symlink: it returns nullptr, and the target it
// points at keeps its content.
TEST(PrivateFiles, AreNeverWrittenThroughASymbolicLink) {
  TempDir dir;
  std::ofstream(dir.path() / "target") << "keep";
  fs::create_symlink(dir.path() / "target", dir.path() / "link.wav");
  EXPECT_EQ(open_private_file(dir.path() / "link.wav"), nullptr);
  // The target is read back to show it was neither truncated nor rewritten through the link.
  std::ifstream in(dir.path() / "target");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "keep");
}

}  // namespace
}  // namespace orbisk
