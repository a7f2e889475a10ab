/*
 * Checks the WAV header builder, the naming of recordings and the Recorder's lifecycle against a
 * scripted capture device. wav_header must describe the device format exactly, with the longer
 * float layout when the samples are floats. The Recorder opens the device first, then creates the
 * folder and the file, appends samples to the file as the sink delivers them, and on stop stops
 * the device and writes the final sizes. Failures, such as a second start or a missing device,
 * throw RecorderError, and stop without a running recording returns no path.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "services/recorder.hpp"
#include "services/wav.hpp"
#include "temp_dir.hpp"
#include "wav_reader.hpp"

namespace orbisk {
namespace {

using testing_wav::read_all;
using testing_wav::u16;
using testing_wav::u32;

// tag and bits are the values the header must show for the given sample format.
struct HeaderCase {
  SampleFormat sample;
  std::uint16_t channels;
  std::uint32_t rate;
  std::uint16_t tag;
  std::uint16_t bits;
};

class WavHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(WavHeader, DescribesTheDeviceFormat) {
  const auto& c = GetParam();
  const std::uint32_t data = 4800;
  const auto header = wav_header({c.sample, c.rate, c.channels}, data);
  const bool is_float = c.tag == 3;
  // A float header is 58 bytes: the 44-byte layout plus a 2-byte extension size in fmt and a
  // 12-byte fact chunk.
  ASSERT_EQ(header.size(), is_float ? 58u : 44u);
  EXPECT_EQ(header.substr(0, 4), "RIFF");
  // The RIFF size counts everything after its first 8 bytes: for PCM, 44 - 8 + 4800 = 4836.
  EXPECT_EQ(u32(header, 4), header.size() - 8 + data);
  EXPECT_EQ(header.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32(header, 16), is_float ? 18u : 16u);
  EXPECT_EQ(u16(header, 20), c.tag);
  EXPECT_EQ(u16(header, 22), c.channels);
  EXPECT_EQ(u32(header, 24), c.rate);
  // For example, 44100 * 2 * 16 / 8 = 176400 bytes per second for 16-bit stereo.
  EXPECT_EQ(u32(header, 28), c.rate * c.channels * c.bits / 8);  // bytes per second
  EXPECT_EQ(u16(header, 32), c.channels * c.bits / 8);           // block align
  EXPECT_EQ(u16(header, 34), c.bits);
  if (is_float) {
    EXPECT_EQ(u16(header, 36), 0);
    EXPECT_EQ(header.substr(38, 4), "fact");
    // The fact chunk counts frames: 4800 / (1 * 32 / 8) = 1200 for mono float.
    EXPECT_EQ(u32(header, 46), data / (c.channels * c.bits / 8u));
  }
  // The data tag and its size are always the last 8 bytes of the header, whichever layout is used.
  EXPECT_EQ(header.substr(header.size() - 8, 4), "data");
  EXPECT_EQ(u32(header, header.size() - 4), data);
}

INSTANTIATE_TEST_SUITE_P(Formats, WavHeader,
                         testing::Values(HeaderCase{SampleFormat::kInt8, 1, 8000, 1, 8},
                                         HeaderCase{SampleFormat::kInt16, 2, 44100, 1, 16},
                                         HeaderCase{SampleFormat::kInt32, 2, 96000, 1, 32},
                                         HeaderCase{SampleFormat::kFloat32, 1, 48000, 3, 32}));

TEST(RecordingName, IsTheLocalStartTimeWithoutSeparators) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 3;
  t.tm_sec = 9;
  // tm_year counts from 1900 and tm_mon from zero, so month 0 is written as 01, and every field is
  // padded to two digits.
  EXPECT_EQ(recording_file_name(t), "20260105070309.wav");
}

// A capture device that delivers what the test pushes, with a chosen format.
class ScriptedCapture final : public AudioCapture {
 public:
  // Owned by the fixture and shared by every capture that the factory makes, so the test can push
  // samples through sink, hide the device and count stops. The default format is 16-bit stereo,
  // which gives 4-byte frames.
  struct Shared {
    AudioFormat format{SampleFormat::kInt16, 16000, 2};
    bool present = true;
    Sink sink;
    int stops = 0;
  };
  explicit ScriptedCapture(Shared& shared) : shared_(shared) {}
  AudioFormat open() override {
    // An absent device fails at open(), before start() is ever called.
    if (!shared_.present) throw RecorderError(kNoInputDevice);
    return shared_.format;
  }
  // The Recorder's sink is kept here; tests call device_.sink directly to deliver samples.
  void start(Sink sink) override { shared_.sink = std::move(sink); }
  void stop() override {
    // The sink is cleared so that pushing after stop would fail loudly, and stops lets tests check
    // that stop reached the device once.
    shared_.sink = nullptr;
    ++shared_.stops;
  }

 private:
  Shared& shared_;
};

class RecorderTest : public testing::Test {
 protected:
  // The target folder is two levels below the temporary folder and does not exist yet, and the
  // clock is fixed, so the file's folder and name can be predicted.
  Recorder make_recorder() {
    return Recorder(
        dir_.path() / "nested" / "recordings",
        [this] { return std::make_unique<ScriptedCapture>(device_); },
        [] { return std::chrono::system_clock::from_time_t(1767600000); });
  }
  TempDir dir_;
  ScriptedCapture::Shared device_;
};

TEST_F(RecorderTest, WritesSamplesAsTheyArriveAndCompletesTheHeaderOnStop) {
  auto recorder = make_recorder();
  const auto path = recorder.start();
  EXPECT_EQ(path.parent_path(), dir_.path() / "nested" / "recordings");
  // The expected name is derived from the same instant through localtime_r, so the test holds in
  // any time zone.
  std::time_t start = 1767600000;
  std::tm local{};
  localtime_r(&start, &local);
  EXPECT_EQ(path.filename().string(), recording_file_name(local));

  const std::byte frame[4] = {std::byte{1}, std::byte{2}, std::byte{3}, std::byte{4}};
  // Ten 4-byte frames make 40 bytes of data.
  for (int i = 0; i < 10; ++i) device_.sink(frame);
  // fflush(nullptr) flushes every open C stream, so file_size sees what was written so far.
  std::fflush(nullptr);
  // Samples are on disk while the recording runs.
  EXPECT_EQ(std::filesystem::file_size(path), 44u + 40u);

  const auto stopped = recorder.stop();
  ASSERT_TRUE(stopped.has_value());
  EXPECT_EQ(*stopped, path);
  EXPECT_EQ(device_.stops, 1);
  const auto bytes = read_all(path);
  ASSERT_EQ(bytes.size(), 44u + 40u);
  // Offset 40 is the data size in the 44-byte PCM header; offsets 22 and 24 hold channels and
  // rate.
  EXPECT_EQ(u32(bytes, 40), 40u);
  EXPECT_EQ(u16(bytes, 22), 2);
  EXPECT_EQ(u32(bytes, 24), 16000u);
  // The first frame sits directly after the header.
  EXPECT_EQ(bytes.substr(44, 4), "\x01\x02\x03\x04");
}

TEST_F(RecorderTest, ASecondStartFailsWhileRecording) {
  auto recorder = make_recorder();
  recorder.start();
  try {
    recorder.start();
    FAIL() << "the second start succeeded";
  } catch (const RecorderError& error) {
    EXPECT_STREQ(error.what(), "Recording is already in progress.");
  }
  EXPECT_TRUE(recorder.stop().has_value());
  EXPECT_NO_THROW(recorder.start());  // free again after stop
}

TEST_F(RecorderTest, WithoutADefaultDeviceStartFailsAndNothingIsCreated) {
  device_.present = false;
  auto recorder = make_recorder();
  try {
    recorder.start();
    FAIL() << "start succeeded without a device";
  } catch (const RecorderError& error) {
    EXPECT_STREQ(error.what(), "No default input device available");
  }
  // Nothing is created: the device is opened before the recordings folder and file are made.
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "nested"));
  EXPECT_FALSE(recorder.stop().has_value());
}

TEST_F(RecorderTest, StopWithoutARecordingAnswersNoFile) {
  auto recorder = make_recorder();
  EXPECT_FALSE(recorder.stop().has_value());
}

TEST_F(RecorderTest, ATornFrameIsLeftOutOfTheHeaderSizes) {
  auto recorder = make_recorder();
  const auto path = recorder.start();
  const std::byte bytes[6] = {};
  // Six bytes with 4-byte frames: only the one whole frame is counted, so the header records 4
  // data bytes.
  device_.sink(bytes);  // one and a half 4-byte frames
  recorder.stop();
  EXPECT_EQ(u32(read_all(path), 40), 4u);
}

}  // namespace
}  // namespace orbisk
