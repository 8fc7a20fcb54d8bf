#include "IPlugProcessor.h"
#include "IPlugSamples.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace iplug {

int IOConfig::NChannels(ERoute dir) const {
  int n = 0;
  for (int c : (dir == kInput ? mInputBuses : mOutputBuses)) n += c;
  return n;
}

namespace {
bool ParseBuses(const std::string& text, std::vector<int>& buses) {
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t dot = text.find('.', pos);
    const std::string part = text.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos || part.size() > 2) return false;
    buses.push_back(std::atoi(part.c_str()));
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  return !buses.empty();
}
} // namespace

bool ParseChannelIOStr(const char* text, std::vector<IOConfig>& configs) {
  configs.clear();
  if (!text) return false;
  std::string all(text);
  size_t pos = 0;
  while (pos < all.size()) {
    while (pos < all.size() && all[pos] == ' ') ++pos;
    if (pos >= all.size()) break;
    size_t end = all.find(' ', pos);
    if (end == std::string::npos) end = all.size();
    const std::string token = all.substr(pos, end - pos);
    const size_t dash = token.find('-');
    IOConfig io;
    if (dash == std::string::npos || !ParseBuses(token.substr(0, dash), io.mInputBuses) ||
        !ParseBuses(token.substr(dash + 1), io.mOutputBuses)) {
      configs.clear();
      return false;
    }
    configs.push_back(io);
    pos = end;
  }
  return !configs.empty();
}

IPlugProcessor::IPlugProcessor(const Config& config) {
  ParseChannelIOStr(config.channelIOStr, mIOConfigs);
  mLatency.store(config.latency, std::memory_order_relaxed);
  for (int d = 0; d < 2; ++d)
    for (int c = 0; c < MaxNChannels(static_cast<ERoute>(d)) && c < kMaxChannels; ++c) mConnected[d][c] = true;
}

IPlugProcessor::~IPlugProcessor() = default;

void IPlugProcessor::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  // Default: pass the main inputs through.
  const int nOut = MaxNChannels(kOutput), nIn = MaxNChannels(kInput);
  for (int c = 0; c < nOut; ++c)
    for (int i = 0; i < nFrames; ++i) outputs[c][i] = c < nIn ? inputs[c][i] : 0.0;
}

const IOConfig* IPlugProcessor::GetIOConfig(int idx) const {
  return (idx >= 0 && idx < NIOConfigs()) ? &mIOConfigs[static_cast<size_t>(idx)] : nullptr;
}

int IPlugProcessor::MaxNChannels(ERoute dir) const {
  int n = 0;
  for (const auto& io : mIOConfigs) n = std::max(n, io.NChannels(dir));
  return std::min(n, kMaxChannels);
}

int IPlugProcessor::MaxNBuses(ERoute dir) const {
  int n = 0;
  for (const auto& io : mIOConfigs) n = std::max(n, io.NBuses(dir));
  return n;
}

int IPlugProcessor::ConnectedChannelCount(ERoute dir) const {
  int n = 0;
  for (int c = 0; c < kMaxChannels; ++c) n += mConnected[dir][c] ? 1 : 0;
  return n;
}

void IPlugProcessor::SetChannelConnections(ERoute dir, int startIdx, int count, bool connected) {
  for (int c = std::max(startIdx, 0); c < startIdx + count && c < kMaxChannels; ++c) mConnected[dir][c] = connected;
}

namespace {
// One buffer per channel, each at least `frames` long; grows, never shrinks.
void GrowScratch(std::vector<std::vector<double>>& scratch, int channels, size_t frames) {
  scratch.resize(static_cast<size_t>(channels));
  for (auto& buffer : scratch)
    if (buffer.size() < frames) buffer.assign(frames, 0.0);
}
} // namespace

void IPlugProcessor::SetBlockSize(int blockSize) {
  const auto frames = static_cast<size_t>(std::max(blockSize, 1));
  mBlockSize.store(blockSize, std::memory_order_relaxed);
  GrowScratch(mInScratch, MaxNChannels(kInput), frames);
  GrowScratch(mOutScratch, MaxNChannels(kOutput), frames);
  mInPtrs.resize(mInScratch.size(), nullptr);
  mOutPtrs.resize(mOutScratch.size(), nullptr);
}

template <class T>
void IPlugProcessor::ProcessHostBuffers(const T* const* inputs, int nInputs, T* const* outputs, int nOutputs,
                                        int nFrames) {
  if (nFrames <= 0) return;
  if (mInScratch.empty() && mOutScratch.empty()) return; // never configured
  // Pieces of at most the maximum block size, which the buffers hold (they may hold more).
  const int held = static_cast<int>(mOutScratch.empty() ? mInScratch[0].size() : mOutScratch[0].size());
  const int capacity = std::clamp(BlockSize(), 1, held);
  for (int done = 0; done < nFrames;) {
    const int n = std::min(capacity, nFrames - done);
    for (size_t c = 0; c < mInScratch.size(); ++c) {
      double* dst = mInScratch[c].data();
      const T* src = (static_cast<int>(c) < nInputs && inputs) ? inputs[c] : nullptr;
      if (src && mConnected[kInput][c])
        ConvertSamples(src + done, dst, n);
      else
        std::memset(dst, 0, sizeof(double) * static_cast<size_t>(n));
      mInPtrs[c] = dst;
    }
    for (size_t c = 0; c < mOutScratch.size(); ++c) mOutPtrs[c] = mOutScratch[c].data();
    ProcessBlock(mInPtrs.data(), mOutPtrs.data(), n);
    for (int c = 0; c < nOutputs && outputs; ++c) {
      if (!outputs[c]) continue;
      if (c < static_cast<int>(mOutScratch.size()))
        ConvertSamples(mOutScratch[static_cast<size_t>(c)].data(), outputs[c] + done, n);
      else
        std::memset(outputs[c] + done, 0, sizeof(T) * static_cast<size_t>(n));
    }
    done += n;
  }
}

void IPlugProcessor::ProcessBuffers(const double* const* inputs, int nInputs, double* const* outputs, int nOutputs,
                                    int nFrames) {
  ProcessHostBuffers(inputs, nInputs, outputs, nOutputs, nFrames);
}

void IPlugProcessor::ProcessBuffers(const float* const* inputs, int nInputs, float* const* outputs, int nOutputs,
                                    int nFrames) {
  ProcessHostBuffers(inputs, nInputs, outputs, nOutputs, nFrames);
}

} // namespace iplug
