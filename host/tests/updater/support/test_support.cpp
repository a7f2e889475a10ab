/*
 * Implements the shared test helpers: temporary folders removed on destruction, whole-file reads
 * and writes, a padded base64 encoder, sorted folder listings, minisign key pairs and signatures
 * made by running the minisign executable, and gzip tar archives built in memory with libarchive.
 * Every use of the external tool goes through run(). run() discards the tool's output and turns
 * any failure into an exception, so a missing or failing minisign stops a test inside the helper.
 */
#include "support/test_support.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace orbisk::updater::testing {
namespace {

// Spawns args[0] as a path, with no PATH search, under the current environment, and waits for it.
// It throws on a spawn failure, a wait error, death by signal or a non-zero exit, and the message
// names the first two arguments.
void run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    throw std::runtime_error("command failed: " + args.front() + " " + args.at(1));
  }
}

}  // namespace

TempDir::TempDir() {
  // mkdtemp replaces the trailing XXXXXX in place, which is why the string's own writable buffer
  // is passed.
  std::string pattern = (fs::temp_directory_path() / "orbisk-updater-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error code absorbs failures, so the destructor never throws.
  fs::remove_all(path_, ignored);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_file(const fs::path& path, const std::string& content, bool executable) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  // The mode is set outright, so files end up 0755 or 0644 whatever the process umask is.
  fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
}

std::vector<std::uint8_t> bytes_of(const std::string& text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string base64(const std::string& text) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Each full three-byte group becomes four characters.
  for (; i + 2 < text.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                 (static_cast<unsigned char>(text[i + 1]) << 8) |
                 static_cast<unsigned char>(text[i + 2]);
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 63]);
  }
  // A 5-byte input gives 4 characters for its first three bytes, then 3 characters and one '=' for
  // the last two. A 4-byte input ends in 2 characters and "==".
  if (i < text.size()) {
    unsigned v = static_cast<unsigned char>(text[i]) << 16;
    if (i + 1 < text.size()) v |= static_cast<unsigned char>(text[i + 1]) << 8;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(i + 1 < text.size() ? kAlphabet[(v >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::vector<std::string> list_folder(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorted because directory_iterator visits entries in no specified order, and tests compare
  // whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

MinisignKeyPair::MinisignKeyPair() {
  // -W makes a key without a password, so later signing needs no prompt. Both key files go into
  // this pair's own folder.
  run({ORBISK_TEST_MINISIGN, "-G", "-W", "-p", (dir_.path() / "key.pub").string(), "-s",
       (dir_.path() / "key.sec").string()});
}

std::string MinisignKeyPair::public_key_file_text() const {
  return read_file(dir_.path() / "key.pub");
}

std::string MinisignKeyPair::public_key_setting() const { return base64(public_key_file_text()); }

std::string MinisignKeyPair::sign(const std::string& data, bool legacy,
                                  const std::string& trusted_comment) const {
  // Every call reuses these two paths, overwriting the previous payload and signature.
  fs::path file = dir_.path() / "payload";
  fs::path signature = dir_.path() / "payload.minisig";
  write_file(file, data);
  std::vector<std::string> args{ORBISK_TEST_MINISIGN,
                                "-S",
                                "-s",
                                (dir_.path() / "key.sec").string(),
                                "-m",
                                file.string(),
                                "-x",
                                signature.string(),
                                "-t",
                                trusted_comment};
  // -l selects the legacy signature of the data itself instead of the prehashed one.
  if (legacy) args.push_back("-l");
  run(args);
  return read_file(signature);
}

std::string make_tar_gz(const std::vector<ArchiveEntry>& entries) {
  // The deleters free the writer and each entry even when a header write throws.
  struct WriterDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
  };
  struct EntryDeleter {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
  };
  std::unique_ptr<archive, WriterDeleter> writer(archive_write_new());
  archive_write_add_filter_gzip(writer.get());
  archive_write_set_format_pax_restricted(writer.get());
  // The archive is written into this fixed 1 MiB buffer, and used receives the number of bytes
  // written.
  std::vector<char> buffer(1 << 20);
  std::size_t used = 0;
  archive_write_open_memory(writer.get(), buffer.data(), buffer.size(), &used);
  for (const auto& e : entries) {
    std::unique_ptr<archive_entry, EntryDeleter> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), e.path.c_str());
    archive_entry_set_perm(entry.get(), static_cast<mode_t>(e.mode));
    switch (e.kind) {
      // Only regular files carry a size, and their bytes are written after the header.
      case ArchiveEntry::Kind::File:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(e.content.size()));
        break;
      case ArchiveEntry::Kind::Folder:
        archive_entry_set_filetype(entry.get(), AE_IFDIR);
        break;
      case ArchiveEntry::Kind::Symlink:
        archive_entry_set_filetype(entry.get(), AE_IFLNK);
        archive_entry_set_symlink(entry.get(), e.content.c_str());
        break;
      // A hardlink entry stores its target from content and gets no data, since data is written
      // only for Kind::File.
      case ArchiveEntry::Kind::Hardlink:
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_hardlink(entry.get(), e.content.c_str());
        break;
      case ArchiveEntry::Kind::Fifo:
        archive_entry_set_filetype(entry.get(), AE_IFIFO);
        break;
    }
    if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) {
      throw std::runtime_error(archive_error_string(writer.get()));
    }
    if (e.kind == ArchiveEntry::Kind::File && !e.content.empty()) {
      archive_write_data(writer.get(), e.content.data(), e.content.size());
    }
  }
  // Closing flushes the gzip stream, so used counts every byte only after this call.
  archive_write_close(writer.get());
  return std::string(buffer.data(), used);
}

}  // namespace orbisk::updater::testing
