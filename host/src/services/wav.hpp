// WAV files written while recording: the header is written first with empty
// sizes and completed when the recording ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace orbisk {

enum class SampleFormat { kInt8, kInt16, kInt32, kFloat32 };

struct AudioFormat {
  SampleFormat sample = SampleFormat::kInt16;
  std::uint32_t rate = 44100;
  std::uint16_t channels = 1;
};

std::uint16_t bits_per_sample(SampleFormat format);

// The full header for `data_bytes` bytes of samples: RIFF, "fmt " (PCM, or
// IEEE float with an empty extension and a "fact" chunk) and the "data" header.
std::string wav_header(const AudioFormat& format, std::uint32_t data_bytes);

// "%Y%m%d%H%M%S.wav" for a local start time.
std::string recording_file_name(const std::tm& local_start);

class WavWriter {
 public:
  // Creates (truncates) `path` and writes the provisional header; throws std::runtime_error.
  WavWriter(const std::filesystem::path& path, const AudioFormat& format);
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  void write(std::span<const std::byte> samples);
  // Completes the header and closes the file; throws std::runtime_error.
  void finish();
  std::uint64_t data_bytes() const { return data_bytes_; }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> file_;
  AudioFormat format_;
  std::uint64_t data_bytes_ = 0;
  bool failed_ = false;
};

}  // namespace orbisk
