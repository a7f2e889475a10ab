/*
 * Checks install_archive, which unpacks a tar.gz update either over a single executable file or
 * over an application folder whose executable lies at a relative path inside it. A good archive
 * replaces the file, or the whole folder so that files missing from the update are gone, and
 * leaves nothing else beside them. A bad, hostile or malformed archive throws UpdaterError with a
 * known message prefix and leaves every existing file and the folder listing as SetUp made them.
 */
#include <gtest/gtest.h>

#include "installer.hpp"
#include "support/test_support.hpp"
#include "updater_error.hpp"

namespace orbisk::updater {
namespace {

using namespace testing;
using Kind = ArchiveEntry::Kind;

class Installer : public ::testing::Test {
 protected:
  // Each test starts from an installed file and an installed folder; share/old-only.txt exists
  // only in the old folder.
  void SetUp() override {
    app_file_ = dir_.path() / "orbisk";
    write_file(app_file_, "#!/bin/sh\necho 0.1.86\n", true);
    bundle_ = dir_.path() / "Orbisk";
    write_file(bundle_ / "bin" / "orbisk", "old binary", true);
    write_file(bundle_ / "share" / "old-only.txt", "old");
  }

  // Everything in the installation folder is as SetUp left it.
  void expect_untouched() const {
    // The folder listing must be exactly these three names, so any leftover temporary or backup
    // entry beside them fails too.
    EXPECT_EQ(read_file(app_file_), "#!/bin/sh\necho 0.1.86\n");
    EXPECT_EQ(read_file(bundle_ / "bin" / "orbisk"), "old binary");
    EXPECT_EQ(read_file(bundle_ / "share" / "old-only.txt"), "old");
    EXPECT_EQ(list_folder(dir_.path()), (std::vector<std::string>{"Orbisk", "orbisk", "outside"}));
    EXPECT_FALSE(fs::exists(dir_.path() / "outside" / "evil"));
  }

  // No inner path means the target is the executable file itself; the folder target names its
  // executable relative to the folder.
  InstallTarget file_target() const { return {app_file_, std::nullopt}; }
  InstallTarget bundle_target() const { return {bundle_, fs::path("bin/orbisk")}; }

  TempDir dir_;
  fs::path app_file_;
  fs::path bundle_;
};

TEST_F(Installer, ReplacesTheExecutableFile) {
  fs::create_directory(dir_.path() / "outside");
  std::string archive = make_tar_gz({{"orbisk", Kind::File, "new binary", 0755}});
  install_archive(bytes_of(archive), file_target());
  EXPECT_EQ(read_file(app_file_), "new binary");
  // The new file must keep the owner execute bit from the archive's 0755 entry.
  EXPECT_NE(fs::status(app_file_).permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(list_folder(dir_.path()), (std::vector<std::string>{"Orbisk", "orbisk", "outside"}));
}

TEST_F(Installer, ReplacesTheWholeBundleAndDropsOldFiles) {
  fs::create_directory(dir_.path() / "outside");
  // The leading "./" entries must be accepted. bin/data reaches the file through two relative
  // links, ../lib/libdata.so and then libdata.so.1, both staying inside the folder.
  std::string archive = make_tar_gz({
      {"./", Kind::Folder, "", 0755},
      {"./Orbisk/", Kind::Folder, "", 0755},
      {"./Orbisk/bin/orbisk", Kind::File, "new binary", 0755},
      {"./Orbisk/lib/libdata.so.1", Kind::File, "data", 0644},
      {"./Orbisk/lib/libdata.so", Kind::Symlink, "libdata.so.1", 0777},
      {"./Orbisk/bin/data", Kind::Symlink, "../lib/libdata.so", 0777},
  });
  install_archive(bytes_of(archive), bundle_target());
  EXPECT_EQ(read_file(bundle_ / "bin" / "orbisk"), "new binary");
  EXPECT_EQ(read_file(bundle_ / "bin" / "data"), "data");
  // share existed only in the old folder, so its absence shows that the folder was replaced as a
  // whole rather than merged.
  EXPECT_FALSE(fs::exists(bundle_ / "share"));
  EXPECT_EQ(list_folder(dir_.path()), (std::vector<std::string>{"Orbisk", "orbisk", "outside"}));
}

// bundle chooses the folder target over the file target; error_start is the prefix the thrown
// message must begin with.
struct BadArchive {
  const char* name;
  std::vector<ArchiveEntry> entries;
  bool bundle;
  const char* error_start;
};

void PrintTo(const BadArchive& c, std::ostream* os) { *os << c.name; }

// Inherits the Installer fixture, so every case starts from the same installation that
// expect_untouched checks afterwards.
class InstallerRejects : public Installer, public ::testing::WithParamInterface<BadArchive> {};

TEST_P(InstallerRejects, LeavesTheInstallationIntact) {
  // outside exists so that the escapes below have a real place to land, and expect_untouched
  // expects it in the listing.
  fs::create_directory(dir_.path() / "outside");
  const BadArchive& c = GetParam();
  std::string archive = make_tar_gz(c.entries);
  try {
    install_archive(bytes_of(archive), c.bundle ? bundle_target() : file_target());
    FAIL() << "expected a failure";
  } catch (const UpdaterError& error) {
    EXPECT_TRUE(std::string(error.what()).starts_with(c.error_start)) << error.what();
  }
  expect_untouched();
}

// Escape cases cover dot-dot paths, absolute paths, links pointing out of the folder, a file
// written through a link inside it, and a hard link; then come an unsupported entry type and shape
// errors: the wrong number of top-level items, a missing execute bit, a folder where a file is
// expected or the reverse, and a folder without bin/orbisk. write_through_symlink expects only the
// common prefix.
INSTANTIATE_TEST_SUITE_P(
    Archives, InstallerRejects,
    ::testing::Values(
        BadArchive{"dot_dot",
                   {{"orbisk/../../outside/evil", Kind::File, "x", 0755}},
                   false,
                   "the update archive could not be unpacked: path leaves its folder"},
        BadArchive{"absolute",
                   {{"/tmp/evil", Kind::File, "x", 0755}},
                   false,
                   "the update archive could not be unpacked: absolute path"},
        BadArchive{"symlink_out",
                   {{"Orbisk/", Kind::Folder, "", 0755},
                    {"Orbisk/bin/orbisk", Kind::File, "x", 0755},
                    {"Orbisk/escape", Kind::Symlink, "../outside", 0777}},
                   true,
                   "the update archive could not be unpacked: link points outside"},
        BadArchive{"symlink_absolute",
                   {{"Orbisk/bin/orbisk", Kind::File, "x", 0755},
                    {"Orbisk/etc", Kind::Symlink, "/etc", 0777}},
                   true,
                   "the update archive could not be unpacked: link points outside"},
        BadArchive{"write_through_symlink",
                   {{"Orbisk/bin/orbisk", Kind::File, "x", 0755},
                    {"Orbisk/out", Kind::Symlink, "bin", 0777},
                    {"Orbisk/out/../../outside/evil", Kind::File, "x", 0644}},
                   true,
                   "the update archive could not be unpacked"},
        BadArchive{"hardlink_out",
                   {{"orbisk", Kind::Hardlink, "../outside/evil", 0755}},
                   false,
                   "the update archive could not be unpacked: path leaves its folder"},
        BadArchive{"device",
                   {{"orbisk", Kind::Fifo, "", 0644}},
                   false,
                   "the update archive could not be unpacked: unsupported entry type"},
        BadArchive{"two_apps",
                   {{"orbisk", Kind::File, "x", 0755}, {"other", Kind::File, "y", 0755}},
                   false,
                   "the update archive must hold exactly one application, found 2"},
        BadArchive{
            "empty", {}, false, "the update archive must hold exactly one application, found 0"},
        BadArchive{"not_executable",
                   {{"orbisk", Kind::File, "x", 0644}},
                   false,
                   "the update archive does not hold an executable application file"},
        BadArchive{"folder_for_file",
                   {{"orbisk/bin/orbisk", Kind::File, "x", 0755}},
                   false,
                   "the update archive does not hold an executable application file"},
        BadArchive{"file_for_folder",
                   {{"Orbisk", Kind::File, "x", 0755}},
                   true,
                   "the update archive does not hold an application folder"},
        BadArchive{"bundle_without_executable",
                   {{"Orbisk/bin/other", Kind::File, "x", 0755}},
                   true,
                   "the update archive's application has no executable bin/orbisk"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Installer, RejectsBytesThatAreNoArchive) {
  fs::create_directory(dir_.path() / "outside");
  // Both plain text and the first half of a valid archive must be refused before anything in the
  // installation changes.
  EXPECT_THROW(install_archive(bytes_of("definitely not a tar archive"), file_target()),
               UpdaterError);
  std::string archive = make_tar_gz({{"orbisk", Kind::File, std::string(4096, 'x'), 0755}});
  EXPECT_THROW(install_archive(bytes_of(archive.substr(0, archive.size() / 2)), file_target()),
               UpdaterError);
  expect_untouched();
}

}  // namespace
}  // namespace orbisk::updater
