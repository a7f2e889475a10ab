/*
 * Runs one microphone recording at a time. start gets a capture from the factory and opens it,
 * then makes the folder and names a WAV file from the clock's local time. It next starts the
 * capture writing straight into the writer, and only then stores the session. stop takes the
 * session out under the mutex, then stops the capture and finishes the file outside it. The
 * service runs both calls on a worker queue and answers the page from there.
 */
#include "services/recorder.hpp"

#include <spdlog/spdlog.h>

#include <system_error>

#include "util/private_files.hpp"

namespace orbisk {

struct Recorder::Session {
  std::filesystem::path path;
  std::unique_ptr<AudioCapture> capture;
  std::unique_ptr<WavWriter> writer;
};

Recorder::Recorder(std::filesystem::path folder, CaptureFactory factory, Clock clock)
    : folder_(std::move(folder)), factory_(std::move(factory)), clock_(std::move(clock)) {}

Recorder::~Recorder() {
  try {
    stop();
  } catch (const std::exception& error) {
    spdlog::warn("recorder: could not complete the last recording: {}", error.what());
  }
}

std::filesystem::path Recorder::start() {
  std::lock_guard lock(mutex_);
  // The lock is held for the whole of start, so two concurrent starts cannot both pass this check.
  if (session_) throw RecorderError(kAlreadyRecording);

  auto session = std::make_unique<Session>();
  session->capture = factory_();
  // The device is opened before the folder is made, so a missing input device fails without
  // creating the folder.
  const AudioFormat format = session->capture->open();

  try {
    make_private_folder(folder_);
  } catch (const std::filesystem::filesystem_error& error) {
    throw RecorderError("cannot create the recordings folder " + folder_.string() + ": " +
                        error.code().message());
  }
  const std::time_t now = std::chrono::system_clock::to_time_t(clock_());
  std::tm local{};
  localtime_r(&now, &local);
  session->path = folder_ / recording_file_name(local);
  try {
    session->writer = std::make_unique<WavWriter>(session->path, format);
  } catch (const std::exception& failure) {
    throw RecorderError(failure.what());
  }
  WavWriter* writer = session->writer.get();
  // The sink keeps a raw pointer to the writer. The session owning the writer lives until stop has
  // stopped the capture, so the pointer stays valid while samples arrive.
  session->capture->start([writer](std::span<const std::byte> samples) { writer->write(samples); });
  spdlog::info("recorder: recording {} Hz, {} channel(s), {} bit into {}", format.rate,
               format.channels, bits_per_sample(format.sample), session->path.string());
  session_ = std::move(session);
  return session_->path;
}

std::optional<std::filesystem::path> Recorder::stop() {
  std::unique_ptr<Session> session;
  {
    std::lock_guard lock(mutex_);
    // Taking the session out under the lock lets the slow teardown run unlocked; a concurrent
    // second stop then finds nothing and answers nullopt.
    session = std::move(session_);
  }
  if (!session) return std::nullopt;
  // The capture stops before finish, so no sample is written after the file is completed.
  session->capture->stop();
  try {
    session->writer->finish();
  } catch (const std::exception& failure) {
    throw RecorderError(failure.what());
  }
  spdlog::info("recorder: {} bytes of samples in {}", session->writer->data_bytes(),
               session->path.string());
  return session->path;
}

void RecorderService::stop() {
  try {
    recorder_->stop();
  } catch (const std::exception& error) {
    spdlog::warn("recorder: could not complete the last recording: {}", error.what());
  }
}

void RecorderService::register_operations(Router& router) {
  router.add("recorder/start", [this](const Json&, Reply reply) {
    auto shared = std::make_shared<Reply>(std::move(reply));
    worker_.post([this, shared] {
      try {
        recorder_->start();
        shared->resolve();
      } catch (const std::exception& error) {
        shared->reject(error.what());
      }
    });
  });
  router.add("recorder/stop", [this](const Json&, Reply reply) {
    auto shared = std::make_shared<Reply>(std::move(reply));
    worker_.post([this, shared] {
      try {
        const auto path = recorder_->stop();
        shared->resolve(path ? Json(path->string()) : Json(nullptr));
      } catch (const std::exception& error) {
        shared->reject(error.what());
      }
    });
  });
}

}  // namespace orbisk
