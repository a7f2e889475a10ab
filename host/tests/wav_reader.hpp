// Reads back the WAV files the recorder writes (little-endian fields).
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orbisk::testing_wav {

// Builds a 32-bit little-endian value from the four bytes starting at at, shifting in the highest
// byte (at + 3) first so the byte at at ends up lowest; the caller must keep at + 3 inside bytes.
inline std::uint32_t u32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// The byte at at becomes the low half and the next byte the high half; for example bytes 0x01 0x02
// give 0x0201.
inline std::uint16_t u16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// Copies the whole file's raw bytes into a string; a file that cannot be opened yields nothing
// readable, which parse_wav reports as a non-WAV result.
inline std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Holds only the fields the tests check; a zero tag after parsing means the RIFF/WAVE header was
// not found.
struct WavInfo {
  std::uint16_t tag = 0;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
  std::string samples;  // the "data" chunk
};

// Walks the chunks; an empty tag means the file is not a WAV file.
inline WavInfo parse_wav(const std::string& bytes) {
  WavInfo info;
  // A valid file starts with "RIFF", a 4-byte size that is not checked, and "WAVE", so at least 12
  // bytes are needed before any chunk is read.
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return info;
  }
  std::size_t at = 12;
  // Each chunk is a 4-byte id, a 4-byte little-endian payload size and the payload; the loop stops
  // once fewer than 8 bytes remain for another header.
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    const std::uint32_t size = u32(bytes, at + 4);
    if (id == "fmt ") {
      info.tag = u16(bytes, at + 8);
      info.channels = u16(bytes, at + 10);
      info.rate = u32(bytes, at + 12);
      // The bits-per-sample field sits 14 bytes into the fmt payload, after the byte rate and
      // block align, which are skipped; these reads assume a fmt payload of at least 16 bytes.
      info.bits = u16(bytes, at + 22);
    } else if (id == "data") {
      // substr keeps only the bytes actually present, so a data chunk whose stated size runs past
      // the end yields the truncated remainder.
      info.samples = bytes.substr(at + 8, size);
    }
    // Odd-sized chunks carry one pad byte, so a 3-byte payload advances at by 8 + 3 + 1 = 12.
    at += 8 + size + (size & 1);
  }
  return info;
}

}  // namespace orbisk::testing_wav
