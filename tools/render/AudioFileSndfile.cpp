// ReadWav and WriteWav through libsndfile.
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "AudioFile.h"

// Reads every frame interleaved, then spreads it into two channels. Channel c takes source channel
// min(c, channels - 1), so a mono file fills both from channel 0, and a 6-channel file keeps
// channels 0 and 1.
bool ReadWav(const std::string& path, std::vector<std::vector<float>>& audio, double& sampleRate, std::string& error) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    // With a null handle, sf_strerror gives the error of the failed open.
    error = sf_strerror(nullptr);
    return false;
  }
  // Files with no channels, no frames, or more than 2^31 frames are refused before any buffer is
  // allocated.
  if (info.channels < 1 || info.frames < 1 || info.frames > (int64_t{1} << 31)) {
    sf_close(f);
    error = "no audio, or too long";
    return false;
  }
  std::vector<float> interleaved(static_cast<size_t>(info.frames * info.channels));
  const sf_count_t got = sf_readf_float(f, interleaved.data(), info.frames);
  sf_close(f);
  // The vectors are sized by the frames actually read, not by info.frames, so a short read yields
  // a shorter render.
  audio.assign(2, std::vector<float>(static_cast<size_t>(got)));
  for (sf_count_t i = 0; i < got; ++i)
    for (int c = 0; c < 2; ++c)
      audio[static_cast<size_t>(c)][static_cast<size_t>(i)] =
          interleaved[static_cast<size_t>(i * info.channels + std::min(c, info.channels - 1))];
  sampleRate = info.samplerate;
  return true;
}

// Parent directories are made first; if that fails, the failure shows up as sf_open returning
// null.
bool WriteWav(const std::string& path, const std::vector<std::vector<float>>& audio, double sampleRate) {
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  SF_INFO info{};
  info.samplerate = static_cast<int>(sampleRate);
  info.channels = static_cast<int>(audio.size());
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const size_t frames = audio.empty() ? 0 : audio[0].size();
  std::vector<float> interleaved(frames * audio.size());
  for (size_t i = 0; i < frames; ++i)
    for (size_t c = 0; c < audio.size(); ++c) interleaved[i * audio.size() + c] = audio[c][i];
  const bool ok = sf_writef_float(f, interleaved.data(), static_cast<sf_count_t>(frames)) == static_cast<sf_count_t>(frames);
  // The file is closed whatever happened; the result is true only when every frame was written and
  // the close succeeded.
  return sf_close(f) == 0 && ok;
}
