// ReadWav and WriteWav without libsndfile: RIFF WAVE files with PCM (16, 24, 32 bit) or 32-bit
// float samples, little-endian, including the extensible form of the format chunk.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "AudioFile.h"

namespace {

// p[3] is widened to uint32_t before the 24-bit shift, so its top bit does not land in a signed
// int's sign bit.
uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// Turns one little-endian sample into a float: 32-bit float is copied as is, 16-bit is divided by
// 32768 (-32768 gives -1.0), and 32-bit PCM is divided by 2^31.
float Sample(const uint8_t* p, int bits, bool isFloat) {
  if (isFloat) {
    float f;
    std::memcpy(&f, p, 4);
    return f;
  }
  switch (bits) {
    case 16: return static_cast<float>(static_cast<int16_t>(U16(p)) / 32768.0);
    // Reads four bytes starting one before the sample, so its three bytes fill the top 24 bits
    // with the sign in place. Masking the lowest byte and dividing by 2^31 scales it like 32-bit.
    // For the first sample, that extra byte is the last byte of the data chunk's size field.
    case 24: return static_cast<float>(static_cast<int32_t>(U32(p - 1) & 0xFFFFFF00u) / 2147483648.0);
    default: return static_cast<float>(static_cast<int32_t>(U32(p)) / 2147483648.0);
  }
}

} // namespace

bool ReadWav(const std::string& path, std::vector<std::vector<float>>& audio, double& sampleRate, std::string& error) {
  std::ifstream f(std::filesystem::u8path(path), std::ios::binary);
  if (!f) {
    error = "cannot open " + path;
    return false;
  }
  std::vector<uint8_t> d((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0) {
    error = "not a WAV file";
    return false;
  }
  int channels = 0, bits = 0, format = 0;
  uint32_t rate = 0;
  const uint8_t* data = nullptr;
  size_t dataSize = 0;
  // Walks the chunks, each an 8-byte id and size followed by a body padded to even length. avail
  // clamps a size to the bytes present, so a truncated data chunk is read as far as it goes. A
  // later chunk with the same id replaces an earlier one.
  for (size_t pos = 12; pos + 8 <= d.size();) {
    const uint32_t size = U32(&d[pos + 4]);
    const uint8_t* body = &d[pos + 8];
    const size_t avail = std::min<size_t>(size, d.size() - pos - 8);
    if (std::memcmp(&d[pos], "fmt ", 4) == 0 && avail >= 16) {
      format = U16(body);
      channels = U16(body + 2);
      rate = U32(body + 4);
      bits = U16(body + 14);
      // Format 0xFFFE is the extensible form; the first two bytes of its sub-format, at offset 24,
      // hold the real format code.
      if (format == 0xFFFE && avail >= 26) format = U16(body + 24); // extensible: the sub-format
    } else if (std::memcmp(&d[pos], "data", 4) == 0) {
      data = body;
      dataSize = avail;
    }
    pos += 8 + size + (size & 1);
  }
  // Format code 3 is IEEE float and 1 is integer PCM.
  const bool isFloat = format == 3 && bits == 32;
  const bool isPcm = format == 1 && (bits == 16 || bits == 24 || bits == 32);
  if (!data || channels < 1 || rate == 0 || !(isFloat || isPcm)) {
    error = "unsupported WAV format (PCM 16/24/32-bit or 32-bit float expected)";
    return false;
  }
  // For stereo 24-bit, one frame is 2 * 3 = 6 bytes, so a 6004-byte data chunk gives 1000 frames
  // and the 4 leftover bytes are dropped.
  const size_t frameBytes = static_cast<size_t>(channels) * static_cast<size_t>(bits / 8);
  const size_t frames = dataSize / frameBytes;
  if (frames < 1 || frames > (size_t{1} << 31)) {
    error = "no audio, or too long";
    return false;
  }
  audio.assign(2, std::vector<float>(frames));
  for (size_t i = 0; i < frames; ++i)
    for (int c = 0; c < 2; ++c) {
      const uint8_t* p = data + i * frameBytes + static_cast<size_t>(std::min(c, channels - 1)) * static_cast<size_t>(bits / 8);
      audio[static_cast<size_t>(c)][i] = Sample(p, bits, isFloat);
    }
  sampleRate = rate;
  return true;
}

// Writes the 44-byte canonical header, then the interleaved floats. The RIFF size is everything
// after its first 8 bytes (36 + data). For stereo at 48000 Hz, the byte rate is 384000 and the
// block align is 8.
bool WriteWav(const std::string& path, const std::vector<std::vector<float>>& audio, double sampleRate) {
  std::error_code ec;
  const std::filesystem::path target = std::filesystem::u8path(path);
  if (!target.parent_path().empty()) std::filesystem::create_directories(target.parent_path(), ec);
  const size_t channels = audio.size();
  const size_t frames = audio.empty() ? 0 : audio[0].size();
  const uint32_t dataBytes = static_cast<uint32_t>(frames * channels * 4);
  std::vector<uint8_t> out;
  out.reserve(44 + dataBytes);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  Put32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 16);
  Put16(out, 3); // IEEE float
  Put16(out, static_cast<uint16_t>(channels));
  Put32(out, static_cast<uint32_t>(sampleRate));
  Put32(out, static_cast<uint32_t>(sampleRate) * static_cast<uint32_t>(channels) * 4);
  Put16(out, static_cast<uint16_t>(channels * 4));
  Put16(out, 32);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, dataBytes);
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < channels; ++c) {
      uint32_t bitsOf;
      // The float's bits are copied and written with Put32, so the file is little-endian whatever
      // the host's byte order.
      std::memcpy(&bitsOf, &audio[c][i], 4);
      Put32(out, bitsOf);
    }
  std::ofstream f(target, std::ios::binary);
  // True only when both the write and the flush succeed.
  return f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size())) && f.flush();
}
