// Real recordings from a private PulseAudio server started by with-pulseaudio:
// its default source is a 440 Hz sine wave; null sinks whose monitors carry
// other sample formats stand in for other devices.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "services/recorder.hpp"
#include "temp_dir.hpp"
#include "wav_reader.hpp"

namespace orbisk {
namespace {

using namespace std::chrono_literals;
using testing_wav::parse_wav;
using testing_wav::read_all;

// An ASSERT in a void helper only returns from the helper, so a failed pactl call is reported but
// the calling test goes on.
void use_default_source(const std::string& name) {
  const std::string command = "pactl set-default-source " + name;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Records from the PulseAudio default source for the given time. When stop() yields no file, an
// empty WavInfo is returned, so the caller's expectations fail instead of reading a missing file.
testing_wav::WavInfo record_for(std::chrono::milliseconds duration,
                                const std::filesystem::path& dir) {
  Recorder recorder(dir, [] { return make_pulse_capture("Orbisk tests"); });
  recorder.start();
  std::this_thread::sleep_for(duration);
  const auto path = recorder.stop();
  EXPECT_TRUE(path.has_value());
  return path ? parse_wav(read_all(*path)) : testing_wav::WavInfo{};
}

TEST(PulseRecording, RecordsTheSineSourceInItsOwnFormatAndItIsNotSilence) {
  // Every other test here also needs this variable, but only this one checks for it and says how
  // to run the suite.
  ASSERT_NE(std::getenv("PULSE_SERVER"), nullptr) << "run through host/tests/with-pulseaudio";
  use_default_source("sine");
  TempDir dir;
  const auto wav = record_for(1500ms, dir.path());
  EXPECT_EQ(wav.tag, 3);  // IEEE float, as the source delivers
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.rate, 48000u);
  EXPECT_EQ(wav.bits, 32);

  // Mono 32-bit float, so each sample takes four bytes of the data chunk.
  const std::size_t count = wav.samples.size() / sizeof(float);
  // At 48000 samples a second, half a second is 24000 samples.
  ASSERT_GT(count, 48000u / 2) << "less than half a second was recorded";
  double energy = 0;
  std::size_t crossings = 0;
  float previous = 0;
  for (std::size_t i = 0; i < count; ++i) {
    float sample;
    // memcpy reads each float from the byte buffer without relying on its alignment.
    std::memcpy(&sample, wav.samples.data() + i * sizeof(float), sizeof sample);
    energy += double(sample) * sample;
    // A crossing is counted on each change of sign between neighbouring samples; a run of exact
    // zeros counts as positive.
    if (i > 0 && (previous < 0) != (sample < 0)) ++crossings;
    previous = sample;
  }
  // Root mean square over all samples: a silent or near-silent recording stays at or below 0.01
  // and fails.
  const double rms = std::sqrt(energy / double(count));
  EXPECT_GT(rms, 0.01) << "the recording is silent";
  // A 440 Hz sine crosses zero 880 times a second.
  const double seconds = double(count) / 48000.0;
  // A 1.5 s recording gives 72000 samples and about 1320 crossings, which is 880 a second; the
  // allowed band of 40 either way absorbs start and stop edges.
  EXPECT_NEAR(double(crossings) / seconds, 880.0, 40.0);
}

struct DeviceCase {
  const char* source;
  std::uint16_t channels;
  std::uint32_t rate;
  std::uint16_t bits;
};

class PulseRecordingFormats : public testing::TestWithParam<DeviceCase> {};

// Integer sources must give format tag 1 (PCM) with the device's own channels, rate and width;
// nothing is converted.
TEST_P(PulseRecordingFormats, TheFileHasTheDeviceChannelsRateAndSampleFormat) {
  use_default_source(GetParam().source);
  TempDir dir;
  const auto wav = record_for(400ms, dir.path());
  EXPECT_EQ(wav.tag, 1);
  EXPECT_EQ(wav.channels, GetParam().channels);
  EXPECT_EQ(wav.rate, GetParam().rate);
  EXPECT_EQ(wav.bits, GetParam().bits);
  EXPECT_GT(wav.samples.size(), 0u);
  // The data holds whole frames only: for 16-bit stereo a frame is 2 * 16 / 8 = 4 bytes, so its
  // size must be a multiple of 4.
  EXPECT_EQ(wav.samples.size() % (GetParam().channels * GetParam().bits / 8u), 0u);
}

INSTANTIATE_TEST_SUITE_P(PulseRecording, PulseRecordingFormats,
                         testing::Values(DeviceCase{"u8sink.monitor", 1, 8000, 8},
                                         DeviceCase{"s16sink.monitor", 2, 44100, 16},
                                         DeviceCase{"s32sink.monitor", 2, 96000, 32}));

TEST(PulseRecording, AnUnsupportedSampleFormatFails) {
  use_default_source("s24sink.monitor");
  TempDir dir;
  Recorder recorder(dir.path(), [] { return make_pulse_capture("Orbisk tests"); });
  // FAIL returns from the test at once, so reaching it means start() raised nothing.
  try {
    recorder.start();
    FAIL() << "recording started";
  } catch (const RecorderError& error) {
    EXPECT_STREQ(error.what(), "the default input device's sample format s24le is not supported");
  }
}

TEST(PulseRecording, WithoutASoundServerThereIsNoDefaultInputDevice) {
  // The server address is saved so that it can be put back for the tests that follow in this
  // process.
  const std::string saved = std::getenv("PULSE_SERVER");
  setenv("PULSE_SERVER", "unix:/nonexistent/orbisk/native", 1);
  TempDir dir;
  Recorder recorder(dir.path(), [] { return make_pulse_capture("Orbisk tests"); });
  try {
    recorder.start();
    // ADD_FAILURE rather than FAIL, so the test carries on and still restores PULSE_SERVER when
    // start succeeds.
    ADD_FAILURE() << "recording started";
  } catch (const RecorderError& error) {
    EXPECT_STREQ(error.what(), "No default input device available");
  }
  setenv("PULSE_SERVER", saved.c_str(), 1);
}

}  // namespace
}  // namespace orbisk
