/*
 * Implements the processor half of the plug-in: parsing the channel-I/O text into configurations,
 * channel-connection masks, and the hand-off of configuration from other threads to the audio
 * thread. Post calls store values in atomics; the audio thread claims them with
 * TakePendingConfiguration, while the Set calls apply a value at once and drop anything of the
 * same kind still pending. SetBlockSize sizes the per-channel scratch buffers. ProcessHostBuffers
 * then copies host audio through those buffers and calls ProcessBlock in pieces no longer than the
 * block size.
 */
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
// Splits one side of a configuration at dots: "1.1" gives buses {1, 1}. A part that is empty (as
// in "1." or ""), non-numeric or longer than two digits fails the whole side.
bool ParseBuses(const std::string& text, std::vector<int>& buses) {
  size_t pos = 0;
  // Using <= lets a trailing dot produce one more, empty, part, which is then rejected.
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
    // A token needs a dash and two valid sides; any bad token clears every configuration parsed so
    // far.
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
  // The result is ignored, so a malformed text leaves no configurations and MaxNChannels returns 0
  // in both directions.
  ParseChannelIOStr(config.channelIOStr, mIOConfigs);
  mLatency.store(config.latency, std::memory_order_relaxed);
  for (int d = 0; d < 2; ++d) {
    // All channels start connected: a maximum of 2 gives the mask 0b11.
    const uint32_t all = WithChannels(0, 0, MaxNChannels(static_cast<ERoute>(d)), true);
    mConnected[d].store(all, std::memory_order_relaxed);
    mRequestedConnections[d].store(all, std::memory_order_relaxed);
  }
}

IPlugProcessor::~IPlugProcessor() = default;

void IPlugProcessor::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  // Default: pass the main inputs through.
  const int nOut = MaxNChannels(kOutput), nIn = MaxNChannels(kInput);
  // Output channels beyond the input count are filled with zeros.
  for (int c = 0; c < nOut; ++c)
    for (int i = 0; i < nFrames; ++i) outputs[c][i] = c < nIn ? inputs[c][i] : 0.0;
}

const IOConfig* IPlugProcessor::GetIOConfig(int idx) const {
  return (idx >= 0 && idx < NIOConfigs()) ? &mIOConfigs[static_cast<size_t>(idx)] : nullptr;
}

int IPlugProcessor::MaxNChannels(ERoute dir) const {
  int n = 0;
  for (const auto& io : mIOConfigs) n = std::max(n, io.NChannels(dir));
  // Capped at kMaxChannels so every channel has a bit in the 32-bit masks.
  return std::min(n, kMaxChannels);
}

int IPlugProcessor::MaxNBuses(ERoute dir) const {
  int n = 0;
  for (const auto& io : mIOConfigs) n = std::max(n, io.NBuses(dir));
  return n;
}

int IPlugProcessor::ConnectedChannelCount(ERoute dir) const {
  // Counts the set bits of the mask in use, using the GCC/Clang builtin.
  return __builtin_popcount(mConnected[dir].load(std::memory_order_relaxed));
}

uint32_t IPlugProcessor::WithChannels(uint32_t mask, int startIdx, int count, bool connected) {
  // Only bits 0..kMaxChannels-1 are touched; a negative start skips the part of the range below 0.
  for (int c = std::max(startIdx, 0); c < startIdx + count && c < kMaxChannels; ++c) {
    if (connected) mask |= 1u << c;
    else mask &= ~(1u << c);
  }
  return mask;
}

void IPlugProcessor::SetChannelConnections(ERoute dir, int startIdx, int count, bool connected) {
  // Starts from the requested masks, so a layout posted for the other direction is carried into
  // the result rather than lost.
  uint32_t masks[2] = {RequestedChannels(kInput), RequestedChannels(kOutput)};
  masks[dir] = WithChannels(masks[dir], startIdx, count, connected);
  SetConnectedChannels(masks[kInput], masks[kOutput]);
}

void IPlugProcessor::SetConnectedChannels(uint32_t inputs, uint32_t outputs) {
  // Clears any posted layout first so that a later block cannot replace this one with an older
  // one.
  mPendingLayout.store(0, std::memory_order_relaxed);
  const uint32_t masks[2] = {inputs, outputs};
  for (int d = 0; d < 2; ++d) {
    mRequestedConnections[d].store(masks[d], std::memory_order_relaxed);
    mConnected[d].store(masks[d], std::memory_order_relaxed);
  }
}

void IPlugProcessor::SetSampleRate(double sampleRate) {
  mPendingSampleRate.store(0.0, std::memory_order_relaxed);
  mSampleRate.store(sampleRate, std::memory_order_relaxed);
}

// ---- Configuration sent while blocks may run ------------------------------------------------------
// Release on the posting side, acquire on the taking side: the audio thread sees a whole value.

void IPlugProcessor::PostSampleRate(double sampleRate) { mPendingSampleRate.store(sampleRate, std::memory_order_release); }

void IPlugProcessor::PostBlockSize(int blockSize) { mPendingBlockSize.store(blockSize, std::memory_order_release); }

void IPlugProcessor::PostConnectedChannels(uint32_t inputs, uint32_t outputs) {
  mRequestedConnections[kInput].store(inputs, std::memory_order_relaxed);
  mRequestedConnections[kOutput].store(outputs, std::memory_order_relaxed);
  // Packs both masks and the flag into one word so a block takes them together: inputs 0b11 and
  // outputs 0b11 give 0x8000000300000003.
  mPendingLayout.store(kPendingLayout | (uint64_t{outputs} << 32) | inputs, std::memory_order_release);
}

int IPlugProcessor::HeldFrames() const {
  if (mInScratch.empty() && mOutScratch.empty()) return 0;
  // Every buffer is the same length, since GrowScratch gives them all at least the same size, so
  // the first one is representative.
  return static_cast<int>(mOutScratch.empty() ? mInScratch[0].size() : mOutScratch[0].size());
}

bool IPlugProcessor::TakePendingConfiguration(bool growBuffers) {
  // Nothing posted, as for almost every block: plain loads, no exchanges.
  if (!growBuffers && mPendingSampleRate.load(std::memory_order_relaxed) == 0.0 &&
      mPendingBlockSize.load(std::memory_order_relaxed) == 0 && mPendingLayout.load(std::memory_order_relaxed) == 0)
    return false;
  bool changed = false;
  // Each exchange claims the posted value and resets its slot to 0, so a value is taken only once.
  const double rate = mPendingSampleRate.exchange(0.0, std::memory_order_acquire);
  // The same rate again is no change: a host that repeats it mid-stream is not answered with a reset.
  if (rate > 0.0 && rate != SampleRate()) {
    mSampleRate.store(rate, std::memory_order_relaxed);
    changed = true;
  }
  const int requested = mPendingBlockSize.exchange(0, std::memory_order_acquire);
  if (requested > 0 && requested != mRequestedBlockSize.load(std::memory_order_relaxed)) {
    mRequestedBlockSize.store(requested, std::memory_order_relaxed);
    // Limited to what the buffers hold: with 512 frames held and 1024 requested, blocks run at 512
    // while 1024 is remembered as the request.
    mBlockSize.store(std::min(requested, HeldFrames()), std::memory_order_relaxed);
    changed = true;
  }
  const int wanted = mRequestedBlockSize.load(std::memory_order_relaxed);
  // When growing is allowed, the remembered 1024 from the example above reaches SetBlockSize,
  // which enlarges the buffers.
  if (growBuffers && wanted > BlockSize()) {
    SetBlockSize(wanted); // a maximum the audio thread could not take whole
    changed = true;
  }
  const uint64_t layout = mPendingLayout.exchange(0, std::memory_order_acquire);
  if (layout & kPendingLayout) {
    // Bit 63 is bit 31 of the high half, so it is masked off to leave only the outputs' mask.
    const uint32_t masks[2] = {static_cast<uint32_t>(layout), static_cast<uint32_t>(layout >> 32) & ~(1u << 31)};
    for (int d = 0; d < 2; ++d) {
      // A layout equal to the one in use reports no change and so causes no reset.
      if (masks[d] == mConnected[d].load(std::memory_order_relaxed)) continue;
      mConnected[d].store(masks[d], std::memory_order_relaxed);
      changed = true;
    }
  }
  return changed;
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
  // At least one frame, so a block size of 0 still leaves buffers and HeldFrames above zero.
  const auto frames = static_cast<size_t>(std::max(blockSize, 1));
  mPendingBlockSize.store(0, std::memory_order_relaxed);
  mBlockSize.store(blockSize, std::memory_order_relaxed);
  mRequestedBlockSize.store(blockSize, std::memory_order_relaxed);
  // Buffers are grown before the pointer arrays are sized, so both have one entry per channel and
  // ProcessHostBuffers needs no allocation.
  GrowScratch(mInScratch, MaxNChannels(kInput), frames);
  GrowScratch(mOutScratch, MaxNChannels(kOutput), frames);
  mInPtrs.resize(mInScratch.size(), nullptr);
  mOutPtrs.resize(mOutScratch.size(), nullptr);
}

template <class T>
void IPlugProcessor::ProcessHostBuffers(const T* const* inputs, int nInputs, T* const* outputs, int nOutputs,
                                        int nFrames) {
  if (nFrames <= 0) return;
  const int held = HeldFrames();
  if (held <= 0) return; // never configured
  // Pieces of at most the maximum block size, which the buffers hold (they may hold more).
  const int capacity = std::clamp(BlockSize(), 1, held);
  for (int done = 0; done < nFrames;) {
    const int n = std::min(capacity, nFrames - done);
    for (size_t c = 0; c < mInScratch.size(); ++c) {
      double* dst = mInScratch[c].data();
      const T* src = (static_cast<int>(c) < nInputs && inputs) ? inputs[c] : nullptr;
      // A missing or disconnected input is given zeros, so ProcessBlock always reads defined
      // samples.
      if (src && Connected(kInput, static_cast<int>(c)))
        ConvertSamples(src + done, dst, n);
      else
        std::memset(dst, 0, sizeof(double) * static_cast<size_t>(n));
      mInPtrs[c] = dst;
    }
    for (size_t c = 0; c < mOutScratch.size(); ++c) mOutPtrs[c] = mOutScratch[c].data();
    ProcessBlock(mInPtrs.data(), mOutPtrs.data(), n);
    for (int c = 0; c < nOutputs && outputs; ++c) {
      if (!outputs[c]) continue;
      // Host outputs beyond the internal channels are zeroed rather than left with stale data.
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
  // Both overloads share the template; the float one has its samples converted to and from the
  // double scratch buffers.
  ProcessHostBuffers(inputs, nInputs, outputs, nOutputs, nFrames);
}

void IPlugProcessor::ProcessBuffers(const float* const* inputs, int nInputs, float* const* outputs, int nOutputs,
                                    int nFrames) {
  ProcessHostBuffers(inputs, nInputs, outputs, nOutputs, nFrames);
}

} // namespace iplug
