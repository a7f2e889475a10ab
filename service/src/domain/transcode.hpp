#pragma once
// Background transcoding of uploaded audio to MP3, the one format every
// engine the interface runs in plays (Chromium and WebKitGTK both decode it
// with what Debian ships; AAC needs a decoder WebKitGTK lacks here). One
// worker thread takes attachment ids in order and runs ffmpeg as a child
// process (an argument vector, never a shell) on paths the service makes,
// under a time limit and a file-size cap. Each step is stored on the
// attachment and pushed to the channel's members as
// "attachment-transcode-updated"; a failure keeps the original served.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "app/shared_state.hpp"

namespace orbisk::domain::transcode {

// The type of every transcoded copy.
inline constexpr const char* kOutputType = "audio/mpeg";

// Whether an upload of this type gets a transcoded copy: audio that is not MP3 already.
bool wanted(const std::string& content_type);

struct Job {
  std::string ffmpeg;  // a path, or a name looked up in PATH
  std::filesystem::path input, output;
  std::chrono::milliseconds time_limit{120'000};
  std::uint64_t output_limit = 0;  // bytes
};

struct Outcome {
  bool ok = false;
  std::string error;  // why it failed, in words a member can read (no server paths)
};

// The arguments ffmpeg is started with (the program name first).
std::vector<std::string> arguments(const std::string& program, const Job& job);
// Runs ffmpeg once and waits for it; `cancel` set from another thread kills it.
Outcome run(const Job& job, const std::atomic<bool>& cancel);

class Transcoder {
 public:
  explicit Transcoder(SharedState& s);
  // Kills a running ffmpeg and joins the worker; queued jobs stay "pending"
  // in the database and are taken up again at the next start.
  ~Transcoder();
  Transcoder(const Transcoder&) = delete;
  Transcoder& operator=(const Transcoder&) = delete;

  void enqueue(const std::string& attachment_id);
  // Queues every attachment an earlier run left pending or processing.
  void resume_unfinished();

 private:
  void work();
  void process(const std::string& attachment_id);

  SharedState& s_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace orbisk::domain::transcode
