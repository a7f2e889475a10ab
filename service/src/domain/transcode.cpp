/*
 * Converts uploaded audio attachments other than MP3 into MP3 by running ffmpeg in a child
 * process, under an input-format whitelist, a file-size limit and a deadline. A Transcoder owns
 * one worker thread that takes attachment ids from a mutex-guarded queue. process claims a pending
 * row by setting it to processing, runs the job, moves the finished file into place and records
 * ready or failed, pushing the attachment's state to its channel before and after. stopping_ is
 * both the worker's exit signal and the cancel flag that run polls, so destruction kills a running
 * ffmpeg. resume_unfinished re-queues pending work.
 */
#include "domain/transcode.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "app/log.hpp"
#include "auth/crypto.hpp"
#include "domain/channels.hpp"
#include "domain/uploads.hpp"

namespace orbisk::domain::transcode {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Containers ffmpeg may open; anything else (playlists, concat lists, image
// sequences, network protocols) is refused before it is read.
constexpr const char* kInputFormats =
    "wav,w64,mp3,ogg,matroska,webm,mov,mp4,m4a,3gp,flac,aac,aiff,caf,amr";
// Only the last 4096 bytes of ffmpeg's error output are kept, and a failure reports the final line
// of them.
constexpr std::size_t kStderrTail = 4096;

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The program to execute: a path as given, or a name found in PATH.
std::optional<std::string> resolve(const std::string& program) {
  auto runnable = [](const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
  };
  if (program.empty()) return std::nullopt;
  // A name containing a slash is checked as given; a bare name is searched for in each PATH
  // directory.
  if (program.find('/') != std::string::npos)
    return runnable(program) ? std::optional(program) : std::nullopt;
  const char* path = std::getenv("PATH");
  // An unset or empty PATH falls back to the usual system directories. For "/a::/b" the loop tries
  // /a, skips the empty segment, then tries /b; start <= size also covers a trailing colon.
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const auto end = std::min(dirs.find(':', start), dirs.size());
    const auto dir = dirs.substr(start, end - start);
    if (!dir.empty() && runnable(fs::path(dir) / program))
      return (fs::path(dir) / program).string();
    start = end + 1;
  }
  return std::nullopt;
}

// ffmpeg names the files it could not handle; members see "input" instead of server paths.
std::string reason_from(std::string text, const Job& job) {
  // The order of steps matters: arguments prefix paths with file:, so "file:/x/in" first becomes
  // "file:input" and then "input".
  for (const auto& [path, word] :
       {std::pair{job.input.string(), "input"}, std::pair{job.output.string(), "output"}}) {
    for (auto at = text.find(path); at != std::string::npos; at = text.find(path, at))
      text.replace(at, path.size(), word);
  }
  for (auto at = text.find("file:"); at != std::string::npos; at = text.find("file:", at))
    text.erase(at, 5);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  // Only the last non-blank line survives, capped at 300 characters.
  const auto last_line = text.rfind('\n');
  if (last_line != std::string::npos) text = text.substr(last_line + 1);
  if (text.size() > 300) text = text.substr(0, 300);
  return text;
}

std::string size_text(std::uint64_t bytes) {
  // Integer division truncates: 5 MiB gives "5 MB" and 512000 bytes gives "500 KB".
  return bytes >= 1024 * 1024 ? std::to_string(bytes / (1024 * 1024)) + " MB"
                              : std::to_string(bytes / 1024) + " KB";
}

// A file descriptor closed when it goes out of scope.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  // Copying is deleted so that each descriptor is closed exactly once.
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

}  // namespace

bool wanted(const std::string& content_type) {
  // "Audio/OGG; codecs=opus" becomes "audio/ogg" and is wanted. audio/mpeg and audio/mp3 are
  // already MP3 and are skipped.
  auto type = lower(content_type.substr(0, content_type.find(';')));
  type.erase(0, type.find_first_not_of(" \t"));
  type.erase(type.find_last_not_of(" \t") + 1);
  return type.rfind("audio/", 0) == 0 && type != "audio/mpeg" && type != "audio/mp3";
}

std::vector<std::string> arguments(const std::string& program, const Job& job) {
  // Stdin is off, and only the file protocol and the listed formats are accepted. Only the first
  // audio stream is mapped, with video and metadata dropped, and it is encoded as VBR MP3 at
  // quality 4, overwriting the output path.
  return {program,
          "-nostdin",
          "-hide_banner",
          "-loglevel",
          "error",
          "-protocol_whitelist",
          "file",
          "-format_whitelist",
          kInputFormats,
          "-i",
          "file:" + job.input.string(),
          "-map",
          "0:a:0",
          "-vn",
          "-map_metadata",
          "-1",
          "-codec:a",
          "libmp3lame",
          "-q:a",
          "4",
          "-f",
          "mp3",
          "-y",
          "file:" + job.output.string()};
}

Outcome run(const Job& job, const std::atomic<bool>& cancel) {
  const auto program = resolve(job.ffmpeg);
  if (!program)
    return {false, "ffmpeg was not found (" + job.ffmpeg +
                       "); install ffmpeg or point --ffmpeg at it, then upload the file again"};
  const auto args = arguments(*program, job);
  std::vector<char*> argv;
  // execve takes non-const pointers; the strings in args outlive the exec call.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  char path_env[] = "PATH=/usr/local/bin:/usr/bin:/bin";
  char locale_env[] = "LC_ALL=C";
  // The child gets only this fixed environment; LC_ALL=C keeps ffmpeg's messages in one form.
  char* envp[] = {path_env, locale_env, nullptr};

  int pipe_fds[2];
  // O_CLOEXEC keeps both pipe ends out of the executed program. dup2 onto descriptors 0 to 2
  // clears the flag for those copies.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return {false, "could not start ffmpeg (no pipe)"};
  Fd err_read(pipe_fds[0]), err_write(pipe_fds[1]);
  Fd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
  // RLIMIT_FSIZE caps any file the child writes at the output limit; writing past it kills ffmpeg
  // with SIGXFSZ.
  const rlimit size_cap{job.output_limit, job.output_limit};
  const rlimit no_core{0, 0};

  // Between fork and exec the child calls only async-signal-safe functions.
  const pid_t pid = ::fork();
  if (pid < 0) return {false, "could not start ffmpeg (fork failed)"};
  if (pid == 0) {
    // The child may inherit a blocked signal mask or ignored signals from this process. Resetting
    // them lets SIGXFSZ terminate ffmpeg so that the parent can recognise that case.
    sigset_t all;
    ::sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    ::signal(SIGXFSZ, SIG_DFL);
    ::signal(SIGPIPE, SIG_DFL);
    ::dup2(null.fd, 0);
    ::dup2(null.fd, 1);
    ::dup2(err_write.fd, 2);
    ::setrlimit(RLIMIT_FSIZE, &size_cap);
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::execve(argv[0], argv.data(), envp);
    ::_exit(127);
  }
  // Closing the parent's write end lets read return 0 once every holder of the child's stderr has
  // closed it.
  err_write.reset();

  std::string tail;
  bool timed_out = false, cancelled = false;
  const auto deadline = std::chrono::steady_clock::now() + job.time_limit;
  for (;;) {
    if (cancel.load()) {
      cancelled = true;
      break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{err_read.fd, POLLIN, 0};
    // Waits at most 200 ms per round, so cancellation and the deadline are noticed within that
    // time.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 200)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char buffer[1024];
    const auto n = ::read(err_read.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // ffmpeg closed its error output: it is ending
    tail.append(buffer, static_cast<std::size_t>(n));
    // Keeps only the newest kStderrTail bytes.
    if (tail.size() > kStderrTail) tail.erase(0, tail.size() - kStderrTail);
  }
  // Only a cancelled or overdue child is killed. waitpid then reaps the child in every case, so no
  // zombie remains.
  if (timed_out || cancelled) ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }

  if (cancelled) return {false, "the service stopped during transcoding"};
  // The seconds are rounded up: a limit of 1500 ms is reported as 2 s.
  if (timed_out)
    return {false, "transcoding took longer than " +
                       std::to_string((job.time_limit.count() + 999) / 1000) +
                       " s and was stopped"};
  if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ)
    return {false, "the transcoded file would exceed " + size_text(job.output_limit)};
  if (WIFSIGNALED(status))
    return {false, "ffmpeg ended with signal " + std::to_string(WTERMSIG(status))};
  if (WEXITSTATUS(status) == 127) return {false, "ffmpeg could not be started"};
  if (WEXITSTATUS(status) != 0) {
    const auto why = reason_from(tail, job);
    return {false, why.empty()
                       ? "ffmpeg failed with exit code " + std::to_string(WEXITSTATUS(status))
                       : "ffmpeg could not convert the file: " + why};
  }
  std::error_code ec;
  const auto size = fs::file_size(job.output, ec);
  // A zero exit is not enough: a missing or empty output counts as a failure, and the size is
  // checked against the limit once more.
  if (ec || size == 0) return {false, "ffmpeg produced no audio"};
  if (size > job.output_limit)
    return {false, "the transcoded file would exceed " + size_text(job.output_limit)};
  return {true, {}};
}

// The worker thread starts here and waits on the queue.
Transcoder::Transcoder(SharedState& s) : s_(s), thread_([this] { work(); }) {}

Transcoder::~Transcoder() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so the waiting worker cannot miss it. run also reads this flag and kills
    // ffmpeg, so the join returns soon.
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Transcoder::enqueue(const std::string& attachment_id) {
  {
    std::lock_guard lock(mutex_);
    // Duplicates are allowed: process only claims a row that is still pending, so a second copy of
    // an id does nothing.
    queue_.push_back(attachment_id);
  }
  wake_.notify_one();
}

void Transcoder::resume_unfinished() {
  std::vector<std::string> ids;
  {
    auto guard = s_.db.lock();
    // A row still marked processing belongs to a run that stopped midway; resetting it to pending
    // lets it be claimed again.
    s_.db.exec(
        "UPDATE attachments SET transcode_status = 'pending' WHERE transcode_status = "
        "'processing'");
    auto row = s_.db.query(
        "SELECT id FROM attachments WHERE transcode_status = 'pending' ORDER BY created_at, "
        "rowid");
    while (row.next()) ids.push_back(row.text(0));
  }
  // Enqueued after the db lock is released, oldest upload first.
  for (const auto& id : ids) enqueue(id);
}

void Transcoder::work() {
  for (;;) {
    std::string id;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Ids still queued at stop are dropped; their rows remain pending for resume_unfinished.
      if (stopping_) return;
      id = std::move(queue_.front());
      queue_.pop_front();
    }
    // An exception from one attachment is logged, and the worker goes on with the next.
    try {
      process(id);
    } catch (const std::exception& e) {
      log::line("transcode", "attachment " + id + " failed: " + e.what());
    }
  }
}

namespace {

// The attachment's transcode fields as the clients read them, pushed to the channel.
void push_update(SharedState& s, const std::string& id) {
  json event;
  channels::Channel channel;
  {
    auto guard = s.db.lock();
    auto row = s.db.query(
        "SELECT a.channel_id, c.org_id, a.message_id, a.transcoded_key, "
        "a.transcoded_content_type, a.transcode_status, a.transcode_error, m.parent_id "
        "FROM attachments a JOIN channels c ON c.id = a.channel_id "
        "LEFT JOIN messages m ON m.id = a.message_id WHERE a.id = ?",
        id);
    if (!row.next()) return;
    channel.id = row.text(0);
    channel.org_id = row.text(1);
    // A thread reply is named with its parent; a timeline message by itself.
    auto message_ids = json::array(), reply_ids = json::array(), parent_ids = json::array();
    // A NULL message_id means the attachment is not on a message yet. With a parent, the message
    // is a reply and is listed with its parent id.
    if (!row.is_null(2) && !row.is_null(7)) {
      reply_ids.push_back(row.integer(2));
      parent_ids.push_back(row.integer(7));
    } else if (!row.is_null(2)) {
      message_ids.push_back(row.integer(2));
    }
    const auto transcoded_key = row.opt_text(3);
    event = {{"type", "attachment-transcode-updated"},
             {"channelId", channel.id},
             {"attachment",
              {{"id", id},
               {"transcodedUrl",
                transcoded_key ? json(uploads::file_url(s, *transcoded_key)) : json(nullptr)},
               {"transcodedContentType", row.is_null(4) ? json(nullptr) : json(row.text(4))},
               {"transcodeStatus", row.is_null(5) ? json(nullptr) : json(row.text(5))},
               {"transcodeError", row.is_null(6) ? json(nullptr) : json(row.text(6))}}},
             {"messageIds", message_ids},
             {"threadReplyIds", reply_ids},
             {"parentMessageIds", parent_ids}};
    channels::push(s, channel, event);
  }
}

}  // namespace

void Transcoder::process(const std::string& id) {
  std::string source_key;
  {
    auto guard = s_.db.lock();
    // The conditional update is the claim: zero changed rows means the attachment is gone or no
    // longer pending, and nothing is done.
    if (s_.db.exec("UPDATE attachments SET transcode_status = 'processing', transcode_error = NULL "
                   "WHERE id = ? AND transcode_status = 'pending'",
                   id) == 0)
      return;
    auto row = s_.db.query("SELECT key FROM attachments WHERE id = ?", id);
    if (!row.next()) return;
    source_key = row.text(0);
  }
  push_update(s_, id);

  const auto folder = uploads::files_folder(s_);
  // The output first gets a .part name under a fresh random key, so only a completed conversion
  // ever appears under the key itself.
  const auto key = auth::random_token(24);
  Job job;
  job.ffmpeg = s_.config.ffmpeg;
  job.input = folder / source_key;
  job.output = folder / (key + ".part");
  job.time_limit = std::chrono::milliseconds(s_.config.transcode_timeout_ms);
  job.output_limit = s_.config.upload_limit;
  const auto started = std::chrono::steady_clock::now();
  const auto outcome = run(job, stopping_);
  std::error_code ec;
  // Checked again after run, because a stop cancels the run and its outcome is then not a real
  // failure.
  if (stopping_) {
    fs::remove(job.output, ec);
    return;  // still "processing": the next start takes it up again
  }
  bool stored = false;
  if (outcome.ok) {
    std::error_code rename_error;
    // Permissions are set to owner read/write before the rename. rename_error is overwritten by
    // the rename, so only the rename's result decides stored.
    fs::permissions(job.output, fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace, rename_error);
    fs::rename(job.output, folder / key, rename_error);
    stored = !rename_error;
  }
  // After a successful rename the .part name no longer exists, so this only cleans up after
  // failures.
  fs::remove(job.output, ec);  // whatever a failed run left
  {
    auto guard = s_.db.lock();
    const int changed =
        stored ? s_.db.exec(
                     "UPDATE attachments SET transcoded_key = ?, transcoded_content_type = ?, "
                     "transcode_status = 'ready', transcode_error = NULL WHERE id = ?",
                     key, kOutputType, id)
               : s_.db.exec(
                     "UPDATE attachments SET transcode_status = 'failed', transcode_error = ? "
                     "WHERE id = ?",
                     outcome.ok ? std::string("the transcoded file could not be stored")
                                : outcome.error,
                     id);
    if (changed == 0) fs::remove(folder / key, ec);  // the attachment went meanwhile
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - started)
                      .count();
  log::line("transcode", "attachment " + id +
                             (outcome.ok ? " ready" : " failed: " + outcome.error) + " after " +
                             std::to_string(ms) + " ms");
  // The second push reports the final state: ready with its URL, or failed with the error.
  push_update(s_, id);
}

}  // namespace orbisk::domain::transcode
