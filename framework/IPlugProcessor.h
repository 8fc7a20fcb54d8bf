#pragma once
// The processor half of the plug-in: channel configuration, sample rate, block size, latency,
// the host's time information and the audio call.
//
// Threads: ProcessBlock and ProcessBuffers run on the host's audio thread and never allocate
// or lock. SetSampleRate, SetBlockSize, SetChannelConnections and OnProcessingReset run while
// processing is stopped (on the host's configuration thread), except where a format says
// otherwise. What a host sends while processing runs goes through the Post... calls instead and
// is taken by the audio thread itself (TakePendingConfiguration).
#include <atomic>
#include <cstdint>
#include <vector>

#include "IPlugConfig.h"
#include "IPlugStructs.h"

namespace iplug {

enum ERoute { kInput = 0, kOutput = 1 };

// One channel configuration of the channel-I/O text: channels per input bus and per output bus.
struct IOConfig {
  std::vector<int> mInputBuses;
  std::vector<int> mOutputBuses;
  int NChannels(ERoute dir) const;
  int NBuses(ERoute dir) const { return static_cast<int>(dir == kInput ? mInputBuses.size() : mOutputBuses.size()); }
};

// Parses "1-1 1.1-1 2-2": configurations separated by blanks, inputs and outputs by "-",
// buses by ".". Returns false (and no configurations) for a malformed text.
bool ParseChannelIOStr(const char* text, std::vector<IOConfig>& configs);

class IPlugProcessor {
public:
  static constexpr int kMaxChannels = 8;

  explicit IPlugProcessor(const Config& config);
  virtual ~IPlugProcessor();
  IPlugProcessor(const IPlugProcessor&) = delete;
  IPlugProcessor& operator=(const IPlugProcessor&) = delete;

  // ---- Overridden by the plug-in -------------------------------------------------------------
  // One block: MaxNChannels(kInput) inputs (unconnected ones read zeros) and
  // MaxNChannels(kOutput) outputs. The inputs may be changed in place. Audio thread.
  // nFrames 0, with null arrays: a block boundary without audio (a VST3 parameter flush).
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);
  // The sample rate, the maximum block size or the channel layout was established, or processing
  // was switched off or on. It may run on the audio thread between blocks (InAudioCall() tells):
  // some hosts switch processing from there (VST3 setProcessing), and a block takes what a host
  // sent while processing ran (TakePendingConfiguration), a new rate included. There it must not
  // allocate: the maximum is then never beyond the buffers of an earlier reset.
  virtual void OnProcessingReset() {}

  // ---- Queries for the plug-in -----------------------------------------------------------------
  double SampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
  int BlockSize() const { return mBlockSize.load(std::memory_order_relaxed); }
  int Latency() const { return mLatency.load(std::memory_order_relaxed); }
  int TailSize() const { return mTailSize; }
  // Tells the host a new processing delay; the same delay again tells it nothing. Formats
  // override SetLatency to inform their host. From the audio thread the delay takes effect at
  // once and the host hears of it from the next timer tick (or a format's next host call).
  void ReportLatency(int samples) {
    if (samples != Latency()) SetLatency(samples);
  }
  void ReportTailSize(int samples) { mTailSize = samples; }
  int ConnectedChannelCount(ERoute dir) const;
  // The host's tempo for the current block (120 until the host has said otherwise).
  double TimeInfoTempo() const { return mTimeInfo.mTempo; }
  const ITimeInfo& GetTimeInfo() const { return mTimeInfo; }

  int NIOConfigs() const { return static_cast<int>(mIOConfigs.size()); }
  const IOConfig* GetIOConfig(int idx) const;
  int MaxNChannels(ERoute dir) const;
  int MaxNBuses(ERoute dir) const;
  bool HasSidechainInput() const { return MaxNBuses(kInput) > 1; }

  // ---- Called by the format wrappers -------------------------------------------------------------
  virtual void SetLatency(int samples) { mLatency.store(samples, std::memory_order_relaxed); }
  // Marks the calling thread as inside one of the host's audio calls while it lives (a format's
  // process entry opens one): what the plug-in reports from there must not call the host.
  class AudioCallScope {
  public:
    AudioCallScope() { tInAudioCall = true; }
    ~AudioCallScope() { tInAudioCall = false; }
    AudioCallScope(const AudioCallScope&) = delete;
    AudioCallScope& operator=(const AudioCallScope&) = delete;
  };
  static bool InAudioCall() { return tInAudioCall; }
  // Each of these acts at once and drops a value of its kind still pending (the later word).
  void SetSampleRate(double sampleRate);
  // Sets the maximum block size and sizes the wrapper's buffers for it. The buffers only grow:
  // a maximum no larger than an earlier one allocates nothing.
  void SetBlockSize(int blockSize);
  // Also from the audio thread (a format that learns its layout with every block): allocates
  // nothing.
  void SetChannelConnections(ERoute dir, int startIdx, int count, bool connected);
  // The whole layout at once: bit c of a mask stands for channel c.
  void SetConnectedChannels(uint32_t inputs, uint32_t outputs);
  // The layout the host asked for last, whether the blocks use it yet or not.
  uint32_t RequestedChannels(ERoute dir) const { return mRequestedConnections[dir].load(std::memory_order_relaxed); }
  static uint32_t ChannelMask(int startIdx, int count) { return WithChannels(0, startIdx, count, true); }

  // ---- Configuration sent while blocks may run ---------------------------------------------------
  // Some hosts set the rate, the maximum block size or the channel layout while processing runs,
  // against their format's rules. Such a value is held (any thread) and the audio thread takes it
  // at the start of its next block, before anything else: nothing a running block uses changes
  // under it. A later Post of the same kind replaces an earlier one still pending.
  void PostSampleRate(double sampleRate);
  void PostBlockSize(int blockSize);
  // The whole layout, inputs and outputs together: a block takes both or neither.
  void PostConnectedChannels(uint32_t inputs, uint32_t outputs);
  // Takes what was posted and returns true when the rate, the requested maximum block size or
  // the connections changed: the caller then resets processing. On the audio thread (growBuffers
  // false) it allocates, frees and locks nothing: a maximum beyond the buffers held leaves the
  // blocks going through in pieces of what they hold until a call that may grow them (true, with
  // processing stopped), which also brings a maximum held back that way into effect.
  bool TakePendingConfiguration(bool growBuffers);
  void SetTimeInfo(const ITimeInfo& timeInfo) { mTimeInfo = timeInfo; }
  // Processes host buffers: inputs[i] / outputs[i] for internal channel i, nullptr when the
  // host gives none. Copies the inputs (hosts may pass the same buffer as input and output),
  // runs ProcessBlock in pieces of at most BlockSize frames and writes every output given.
  // Audio thread.
  void ProcessBuffers(const double* const* inputs, int nInputs, double* const* outputs, int nOutputs, int nFrames);
  void ProcessBuffers(const float* const* inputs, int nInputs, float* const* outputs, int nOutputs, int nFrames);

private:
  static inline thread_local bool tInAudioCall = false;

  template <class T>
  void ProcessHostBuffers(const T* const* inputs, int nInputs, T* const* outputs, int nOutputs, int nFrames);

  bool Connected(ERoute dir, int channel) const {
    return (mConnected[dir].load(std::memory_order_relaxed) >> channel) & 1u;
  }
  static uint32_t WithChannels(uint32_t mask, int startIdx, int count, bool connected);
  // The frames every wrapper buffer holds.
  int HeldFrames() const;

  std::vector<IOConfig> mIOConfigs;
  std::atomic<double> mSampleRate{44100.0};
  // The maximum block size in effect: at most what the buffers hold.
  std::atomic<int> mBlockSize{0};
  // The last maximum the host asked for, which may exceed the buffers (see PostBlockSize).
  std::atomic<int> mRequestedBlockSize{0};
  std::atomic<int> mLatency{0};
  int mTailSize = 0;
  // One bit per channel: the layout the blocks use, and the one the host asked for last.
  std::atomic<uint32_t> mConnected[2] = {};
  std::atomic<uint32_t> mRequestedConnections[2] = {};
  ITimeInfo mTimeInfo;

  // Posted values, 0 for none. A posted layout holds the inputs' mask in its low and the
  // outputs' in its high half, and kPendingLayout.
  static constexpr uint64_t kPendingLayout = uint64_t{1} << 63;
  std::atomic<double> mPendingSampleRate{0.0};
  std::atomic<int> mPendingBlockSize{0};
  std::atomic<uint64_t> mPendingLayout{0};

  // Wrapper-side scratch: one buffer per internal channel, BlockSize frames each.
  std::vector<std::vector<double>> mInScratch, mOutScratch;
  std::vector<double*> mInPtrs, mOutPtrs;
};

} // namespace iplug
