#pragma once
// The processor half of the plug-in: channel configuration, sample rate, block size, latency,
// the host's time information and the audio call.
//
// Threads: ProcessBlock and ProcessBuffers run on the host's audio thread and never allocate
// or lock. SetSampleRate, SetBlockSize and OnProcessingReset run while processing is stopped
// (on the host's configuration thread), except where a format says otherwise.
#include <atomic>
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
  // The sample rate or the maximum block size was established, or processing was switched off
  // or on. Some hosts switch it from their audio thread between blocks (VST3 setProcessing):
  // with the rate and maximum of the previous reset it must not allocate.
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
  void SetSampleRate(double sampleRate) { mSampleRate.store(sampleRate, std::memory_order_relaxed); }
  // Sets the maximum block size and sizes the wrapper's buffers for it. The buffers only grow:
  // a maximum no larger than an earlier one allocates nothing.
  void SetBlockSize(int blockSize);
  void SetChannelConnections(ERoute dir, int startIdx, int count, bool connected);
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

  std::vector<IOConfig> mIOConfigs;
  std::atomic<double> mSampleRate{44100.0};
  std::atomic<int> mBlockSize{0};
  std::atomic<int> mLatency{0};
  int mTailSize = 0;
  bool mConnected[2][kMaxChannels] = {};
  ITimeInfo mTimeInfo;

  // Wrapper-side scratch: one buffer per internal channel, BlockSize frames each.
  std::vector<std::vector<double>> mInScratch, mOutScratch;
  std::vector<double*> mInPtrs, mOutPtrs;
};

} // namespace iplug
