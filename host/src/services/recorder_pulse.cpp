// Capture from PulseAudio's default source with its own sample format.
#include <pulse/pulseaudio.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <string>

#include "services/recorder.hpp"

namespace orbisk {
namespace {

// The loop thread is stopped before the loop is freed, so no callback runs on a freed loop.
struct MainloopDeleter {
  void operator()(pa_threaded_mainloop* loop) const noexcept {
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
  }
};
struct ContextDeleter {
  void operator()(pa_context* context) const noexcept {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};
struct StreamDeleter {
  void operator()(pa_stream* stream) const noexcept {
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
  }
};
struct OperationDeleter {
  void operator()(pa_operation* operation) const noexcept { pa_operation_unref(operation); }
};
using OperationPtr = std::unique_ptr<pa_operation, OperationDeleter>;

// Holds the threaded main loop's lock for one scope.
class LoopLock {
 public:
  // Calls from other threads into a running loop's objects need this lock.
  // pa_threaded_mainloop_wait releases it while waiting and takes it back before returning.
  explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
  ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
  LoopLock(const LoopLock&) = delete;
  LoopLock& operator=(const LoopLock&) = delete;

 private:
  pa_threaded_mainloop* loop_;
};

// Only these four little-endian formats are accepted. S16BE or S24LE, for example, gives nullopt,
// and open then refuses the device.
std::optional<SampleFormat> sample_format_of(pa_sample_format_t format) {
  switch (format) {
    case PA_SAMPLE_U8:
      return SampleFormat::kInt8;
    case PA_SAMPLE_S16LE:
      return SampleFormat::kInt16;
    case PA_SAMPLE_S32LE:
      return SampleFormat::kInt32;
    case PA_SAMPLE_FLOAT32LE:
      return SampleFormat::kFloat32;
    default:
      return std::nullopt;
  }
}

// Captures from the default source in the source's own sample spec, so samples arrive unconverted.
// open connects to the server and reads the source's spec and map. start records with that spec,
// and stop tears everything down. Static callbacks on the loop thread store answers in fields and
// signal the loop to wake the waiting caller.
class PulseCapture final : public AudioCapture {
 public:
  explicit PulseCapture(std::string app_name) : app_name_(std::move(app_name)) {}
  // A capture dropped after a failed open or start still stops its loop thread.
  ~PulseCapture() override { stop(); }

  AudioFormat open() override {
    loop_.reset(pa_threaded_mainloop_new());
    if (!loop_) throw RecorderError(kNoInputDevice);
    context_.reset(pa_context_new(pa_threaded_mainloop_get_api(loop_.get()), app_name_.c_str()));
    pa_context_set_state_callback(context_.get(), &PulseCapture::on_context_state, this);
    // With NOAUTOSPAWN, no sound server is started on demand, so a missing one ends as
    // kNoInputDevice.
    if (pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(loop_.get()) < 0) {
      spdlog::warn("recorder: no sound server: {}", pa_strerror(pa_context_errno(context_.get())));
      throw RecorderError(kNoInputDevice);
    }
    LoopLock lock(loop_.get());
    // The state is read again after each wake; on_context_state signals on every change.
    for (;;) {
      const auto state = pa_context_get_state(context_.get());
      if (state == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(state)) {
        spdlog::warn("recorder: no sound server: {}",
                     pa_strerror(pa_context_errno(context_.get())));
        throw RecorderError(kNoInputDevice);
      }
      pa_threaded_mainloop_wait(loop_.get());
    }

    wait_for(pa_context_get_server_info(context_.get(), &PulseCapture::on_server_info, this));
    // Empty when the server reported no default source.
    if (source_name_.empty()) throw RecorderError(kNoInputDevice);
    found_source_ = false;
    wait_for(pa_context_get_source_info_by_name(context_.get(), source_name_.c_str(),
                                                &PulseCapture::on_source_info, this));
    // on_source_info also runs once with eol set at the end of the list; only a real entry sets
    // found_source_.
    if (!found_source_) throw RecorderError(kNoInputDevice);

    const auto sample = sample_format_of(spec_.format);
    if (!sample) {
      throw RecorderError(std::string("the default input device's sample format ") +
                          pa_sample_format_to_string(spec_.format) + " is not supported");
    }
    return AudioFormat{*sample, spec_.rate, spec_.channels};
  }

  void start(Sink sink) override {
    LoopLock lock(loop_.get());
    sink_ = std::move(sink);
    pa_channel_map map;
    const pa_channel_map* channel_map =
        found_map_ ? &map_ : pa_channel_map_init_auto(&map, spec_.channels, PA_CHANNEL_MAP_DEFAULT);
    stream_.reset(pa_stream_new(context_.get(), "Recording", &spec_, channel_map));
    if (!stream_) throw RecorderError("cannot create a recording stream");
    pa_stream_set_state_callback(stream_.get(), &PulseCapture::on_stream_state, this);
    pa_stream_set_read_callback(stream_.get(), &PulseCapture::on_read, this);
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    // Asks for about 50 ms of audio per delivery. For example, 48000 Hz with 2 channels of 16 bit
    // gives 9600 bytes.
    attributes.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(50 * 1000, &spec_));
    if (pa_stream_connect_record(stream_.get(), source_name_.c_str(), &attributes,
                                 PA_STREAM_ADJUST_LATENCY) < 0) {
      throw RecorderError(std::string("cannot record from the default input device: ") +
                          pa_strerror(pa_context_errno(context_.get())));
    }
    for (;;) {
      const auto state = pa_stream_get_state(stream_.get());
      if (state == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(state)) {
        throw RecorderError(std::string("cannot record from the default input device: ") +
                            pa_strerror(pa_context_errno(context_.get())));
      }
      pa_threaded_mainloop_wait(loop_.get());
    }
  }

  // Under the loop lock, the stream goes first, then the sink, then the context. The loop is freed
  // after the lock is released, since its deleter stops the thread. With loop_ null, as before
  // open or after a first stop, only the null reset runs.
  void stop() override {
    if (loop_) {
      LoopLock lock(loop_.get());
      stream_.reset();
      sink_ = nullptr;
      context_.reset();
    }
    loop_.reset();  // stops the loop thread
  }

 private:
  // Must be called with the loop lock held. A null operation means the request was not sent.
  // Otherwise it waits until the operation leaves the running state, which the callbacks signal.
  void wait_for(pa_operation* raw) {
    OperationPtr operation(raw);
    if (!operation) throw RecorderError(kNoInputDevice);
    while (pa_operation_get_state(operation.get()) == PA_OPERATION_RUNNING) {
      pa_threaded_mainloop_wait(loop_.get());
    }
  }

  static void on_context_state(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseCapture*>(self)->loop_.get(), 0);
  }
  static void on_stream_state(pa_stream*, void* self) {
    pa_threaded_mainloop_signal(static_cast<PulseCapture*>(self)->loop_.get(), 0);
  }
  static void on_server_info(pa_context*, const pa_server_info* info, void* data) {
    auto* self = static_cast<PulseCapture*>(data);
    if (info != nullptr && info->default_source_name != nullptr) {
      self->source_name_ = info->default_source_name;
    }
    pa_threaded_mainloop_signal(self->loop_.get(), 0);
  }
  static void on_source_info(pa_context*, const pa_source_info* info, int eol, void* data) {
    auto* self = static_cast<PulseCapture*>(data);
    // eol is 0 for an entry, positive at the end of the list and negative on error. The loop is
    // signalled on each call so wait_for checks again.
    if (eol == 0 && info != nullptr) {
      self->found_source_ = true;
      self->spec_ = info->sample_spec;
      self->map_ = info->channel_map;
      self->found_map_ = pa_channel_map_valid(&info->channel_map) != 0;
    }
    pa_threaded_mainloop_signal(self->loop_.get(), 0);
  }
  static void on_read(pa_stream* stream, size_t, void* data) {
    auto* self = static_cast<PulseCapture*>(data);
    for (;;) {
      const void* samples = nullptr;
      size_t length = 0;
      // Each fragment is peeked and then dropped until peek fails or finds the buffer empty. An
      // empty buffer needs no drop.
      if (pa_stream_peek(stream, &samples, &length) < 0 || length == 0) return;
      if (samples != nullptr && self->sink_) {
        self->sink_(std::span(static_cast<const std::byte*>(samples), length));
      }
      // A hole (samples == nullptr) has no data to write; drop it as well.
      pa_stream_drop(stream);
    }
  }

  std::string app_name_;
  std::unique_ptr<pa_threaded_mainloop, MainloopDeleter> loop_;
  std::unique_ptr<pa_context, ContextDeleter> context_;
  std::unique_ptr<pa_stream, StreamDeleter> stream_;
  std::string source_name_;
  bool found_source_ = false;
  pa_sample_spec spec_{};
  pa_channel_map map_{};
  bool found_map_ = false;
  // Set in start and cleared in stop under the loop lock, so on_read, running on the loop thread,
  // never sees it change in the middle of a call.
  Sink sink_;
};

}  // namespace

std::unique_ptr<AudioCapture> make_pulse_capture(const std::string& app_name) {
  return std::make_unique<PulseCapture>(app_name);
}

}  // namespace orbisk
