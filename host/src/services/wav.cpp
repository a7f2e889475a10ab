/*
 * Writes PCM or IEEE-float WAV files, with all fields in little-endian order, while a recording
 * runs. The constructor writes a header with a zero data size, write appends raw sample bytes and
 * counts them, and finish seeks back to rewrite the header with the final size. The data size is
 * capped so that the 32-bit RIFF size fields cannot overflow.
 */
#include "services/wav.hpp"

#include "util/private_files.hpp"

#include <limits>
#include <stdexcept>

namespace orbisk {
namespace {

// Low byte first, as RIFF fields are little-endian.
void put16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>(value >> 8));
}

void put32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Keeping the data 64 bytes below the 32-bit maximum leaves room for the overhead that the RIFF
// size adds on top of the data size: 36 bytes for integer PCM and 50 for float.
constexpr std::uint32_t kMaxData = std::numeric_limits<std::uint32_t>::max() - 64;

}  // namespace

std::uint16_t bits_per_sample(SampleFormat format) {
  switch (format) {
    case SampleFormat::kInt8:
      return 8;
    case SampleFormat::kInt16:
      return 16;
    case SampleFormat::kInt32:
    case SampleFormat::kFloat32:
      return 32;
  }
  // Reached only for a value outside the enum; the resulting block_align of 0 is guarded against
  // below.
  return 0;
}

std::string wav_header(const AudioFormat& format, std::uint32_t data_bytes) {
  const bool is_float = format.sample == SampleFormat::kFloat32;
  const std::uint16_t bits = bits_per_sample(format.sample);
  // Example: stereo 16-bit gives 2*16/8 = 4 bytes per frame, and at 44100 Hz a byte rate of
  // 176400.
  const std::uint16_t block_align = static_cast<std::uint16_t>(format.channels * bits / 8);
  const std::uint32_t fmt_size = is_float ? 18 : 16;
  const std::uint32_t fact_size = is_float ? 12 : 0;

  std::string out;
  out += "RIFF";
  // Counts everything after the RIFF size field itself: "WAVE", the fmt chunk with its 8-byte
  // header, the fact chunk, and the data chunk's header plus its data. For integer PCM this is 36
  // + data_bytes.
  put32(out, 4 + (8 + fmt_size) + fact_size + 8 + data_bytes);
  out += "WAVE";
  out += "fmt ";
  put32(out, fmt_size);
  put16(out, is_float ? 3 : 1);  // IEEE float : integer PCM
  put16(out, format.channels);
  put32(out, format.rate);
  put32(out, format.rate * block_align);
  put16(out, block_align);
  put16(out, bits);
  if (is_float) {
    put16(out, 0);  // no format extension
    out += "fact";
    put32(out, 4);
    // The number of sample frames; it is 0 when block_align is 0, which avoids a division by zero.
    put32(out, block_align == 0 ? 0 : data_bytes / block_align);
  }
  out += "data";
  put32(out, data_bytes);
  return out;
}

std::string recording_file_name(const std::tm& local_start) {
  char name[32];
  // strftime returns 0 when the text does not fit; the 14 digits fit in 32 bytes.
  const auto length = std::strftime(name, sizeof name, "%Y%m%d%H%M%S", &local_start);
  return std::string(name, length) + ".wav";
}

WavWriter::WavWriter(const std::filesystem::path& path, const AudioFormat& format)
    : file_(open_private_file(path)), format_(format) {
  if (!file_) throw std::runtime_error("cannot create " + path.string());
  const auto header = wav_header(format_, 0);
  if (std::fwrite(header.data(), 1, header.size(), file_.get()) != header.size()) {
    throw std::runtime_error("cannot write " + path.string());
  }
}

WavWriter::~WavWriter() = default;

void WavWriter::write(std::span<const std::byte> samples) {
  if (!file_ || samples.empty()) return;
  // A WAV file cannot describe more than 4 GiB of samples; stop growing there.
  const std::uint64_t room = kMaxData - data_bytes_;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(room, samples.size()));
  if (count == 0) return;
  // A short write marks the file as failed but the bytes are still counted; finish then throws.
  if (std::fwrite(samples.data(), 1, count, file_.get()) != count) failed_ = true;
  data_bytes_ += count;
}

void WavWriter::finish() {
  if (!file_) return;
  // Only whole frames belong in the file's size fields.
  const std::uint32_t frame = format_.channels * bits_per_sample(format_.sample) / 8;
  // Trailing bytes of a partial frame are excluded. For example, 1001 bytes of stereo 16-bit audio
  // (4-byte frames) are recorded as 1000. The cast cannot truncate because data_bytes_ never
  // exceeds kMaxData.
  const auto data = static_cast<std::uint32_t>(frame == 0 ? 0 : data_bytes_ - data_bytes_ % frame);
  const auto header = wav_header(format_, data);
  bool ok = !failed_ && std::fseek(file_.get(), 0, SEEK_SET) == 0 &&
            std::fwrite(header.data(), 1, header.size(), file_.get()) == header.size();
  // The flush runs even after an earlier failure, so buffered data is pushed out before the file
  // is closed.
  ok = std::fflush(file_.get()) == 0 && ok;
  // The file is closed before any throw, so later calls to write and finish return at once.
  file_.reset();
  if (!ok) throw std::runtime_error("cannot complete the WAV file");
}

}  // namespace orbisk
