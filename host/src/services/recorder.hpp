// The microphone recorder: one recording at a time from the default input
// device, written into a WAV file as the samples arrive.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "services/service.hpp"
#include "services/wav.hpp"
#include "util/work_queue.hpp"

namespace orbisk {

class RecorderError : public ServiceError {
 public:
  using ServiceError::ServiceError;
};

inline constexpr const char* kAlreadyRecording = "Recording is already in progress.";
inline constexpr const char* kNoInputDevice = "No default input device available";

// The platform seam: one capture session from the default input device.
class AudioCapture {
 public:
  using Sink = std::function<void(std::span<const std::byte>)>;
  virtual ~AudioCapture() = default;
  // Finds the default input device and answers its format; throws RecorderError.
  virtual AudioFormat open() = 0;
  // Starts delivering samples (on a capture thread) to `sink`; throws RecorderError.
  virtual void start(Sink sink) = 0;
  // Stops delivery; no call of the sink follows.
  virtual void stop() = 0;
};

// The sound server's default source (PulseAudio).
std::unique_ptr<AudioCapture> make_pulse_capture(const std::string& app_name);

class Recorder {
 public:
  using CaptureFactory = std::function<std::unique_ptr<AudioCapture>()>;
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  Recorder(
      std::filesystem::path folder, CaptureFactory factory,
      Clock clock = [] { return std::chrono::system_clock::now(); });
  ~Recorder();

  // Starts a recording and answers the file it writes; throws RecorderError.
  std::filesystem::path start();
  // Ends the recording and answers its file; nullopt when none runs.
  std::optional<std::filesystem::path> stop();

 private:
  struct Session;
  std::filesystem::path folder_;
  CaptureFactory factory_;
  Clock clock_;
  std::mutex mutex_;
  std::unique_ptr<Session> session_;
};

class RecorderService final : public Service {
 public:
  explicit RecorderService(std::unique_ptr<Recorder> recorder) : recorder_(std::move(recorder)) {}
  std::string_view name() const override { return "recorder"; }
  void register_operations(Router& router) override;
  // Completes a recording in progress.
  void stop() override;

 private:
  std::unique_ptr<Recorder> recorder_;
  WorkQueue worker_;  // connecting to the sound server blocks
};

}  // namespace orbisk
