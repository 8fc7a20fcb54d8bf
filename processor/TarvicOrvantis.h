#pragma once
// The plug-in: a tempo-synced stereo compressor. One object per plug-in instance.
//
// Threads: ProcessBlock runs on the host's audio thread; OnProcessingReset while processing is
// stopped, or on the audio thread between blocks, where it allocates nothing at any rate (the
// oversampler keeps the buffers it holds); OnTimerTick and the
// editor notifications on the user-interface thread; OnParamChange on the thread of the change.
// Values crossing threads are relaxed atomics; changes the audio thread must not see halfway
// (oversampling factor, sidechain filter) are stored for it and taken by the audio thread
// itself before it next uses them (the factor at the start of a block, or in a processing
// reset), so where they land depends only on the order of the host's calls, never on a timer.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "IPlug_include_in_plug_hdr.h"

#include "CompressorEngine.h"
#include "HalfBandOversampler.h"

class AnalysisResampler;
class BeatTracker;
class TCaptionControl;
class TVMeter;
namespace iplug::igraphics { class ITextControl; }

enum ParamIndex {
  kInputGain = 0,
  kOutputGain,
  kThreshold,
  kRatio,
  kAttack,
  kAttackMod,
  kRelease,
  kReleaseMod,
  kKnee,
  kFeedbackCompressor,
  kRms,
  kTempoMultiplier,
  kSidechain,
  kSidechainFilterFrequency,
  kUnlinkLR,
  kDryWet,
  kOversample,
  kTempo,
  kTempoMode,
  kParamCount
};

enum TimeModifier { kTimeModNone = 0, kTimeModDotted, kTimeModTriplet };
enum TempoMode { kTempoModeSync = 0, kTempoModeManual, kTempoModeDetect };

// Messages from the editor to the processor.
enum EditorMessage {
  kMsgSendToGroup = 0,
  kMsgSendToAll = 1,
  kMsgRestorePreset = 100,
  kMsgLoadPresetFile = 101,
  kMsgSavePresetFile = 102,
};

constexpr int kNumPresets = 25;
constexpr int kDryScratchFrames = 8192;

class TarvicOrvantis final : public iplug::PLUG_BASE {
public:
  explicit TarvicOrvantis(const iplug::InstanceInfo& info);
  ~TarvicOrvantis() override;

  // Editor delegate and plug-in interface.
  void OnEditorOpen() override;
  using iplug::PLUG_BASE::OnParamChange; // the framework's form with source and offset
  void OnParamChange(int paramIdx) override;
  void OnEditorParamChange(int paramIdx, iplug::EParamSource source) override;
  bool OnEditorMessage(int msgTag, int ctrlTag, int dataSize, const void* pData) override;
  bool SerializeState(iplug::IByteChunk& chunk) const override;
  // Any thread, also while blocks run: the loaded values are what remains, whatever a block
  // that began before the load writes back (BeginStateLoad).
  int UnserializeState(const iplug::IByteChunk& chunk, int startPos) override;
  // The values, editor size and scale of a state, held aside.
  std::unique_ptr<StateShadow> CreateStateShadow() override;
  void OnTimerTick() override;

  // Processor interface.
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override;
  void OnProcessingReset() override;

  // Length in ms of a note division (0 "1/1" .. 9 "1/512") at the current effective tempo:
  // 1 ms below an effective tempo of 1, 0 for a division out of range.
  double NoteDivisionToMs(int division) const;
  // The factor "Tempo Multiplier" applies to the tempo: 2 for "0.5", 1 for "1", 0.5 for "2".
  double TempoMultiplierFactor() const;

  // Read-outs for the editor and tests (any thread).
  double AttackMs() const { return mAttackMs.load(std::memory_order_relaxed); }
  double ReleaseMs() const { return mReleaseMs.load(std::memory_order_relaxed); }
  int CurrentTempo() const { return mTempo.load(std::memory_order_relaxed); }
  int OversamplingFactor() const { return mOversamplingFactor.load(std::memory_order_relaxed); }
  const CompressorEngine& Compressor() const { return mCompressor; }
  double InputGain() const { return mInputGain.load(std::memory_order_relaxed); }
  double OutputGain() const { return mOutputGain.load(std::memory_order_relaxed); }
  double InputPeak(int ch) const { return (ch == 0 ? mInputPeakL : mInputPeakR).load(std::memory_order_relaxed); }
  double OutputPeak(int ch) const { return (ch == 0 ? mOutputPeakL : mOutputPeakR).load(std::memory_order_relaxed); }
  double EffectiveTempo() const { return mEffectiveTempo.load(std::memory_order_relaxed); }
  const char* PresetPath() const { return mPresetPath.Get(); }
  bool TooltipsEnabled() const { return mTooltipsEnabled; }
  void SetTooltipsEnabled(bool enabled) { mTooltipsEnabled = enabled; }

  // The per-slice function the oversampler runs.
  void ProcessOversampled(double** inputs, double** outputs, int nFrames);

  // ---- Members (declaration order is the construction order) ----------------------------------
  bool mTooltipsEnabled = false;
  int mMixLength = 0;
  int mStateWidth = 0;
  int mStateHeight = 0;
  float mScale = 1.0f;
  std::atomic<double> mAttackMs{0.0};
  std::atomic<double> mReleaseMs{0.0};
  std::atomic<double> mEffectiveTempo{0.0};
  std::atomic<int> mTempo{0};
  std::atomic<double> mInputPeakL{0.0}, mInputPeakR{0.0}, mOutputPeakL{0.0}, mOutputPeakR{0.0};
  std::atomic<double> mAttackModFactor{1.0};
  std::atomic<double> mReleaseModFactor{1.0};
  iplug::igraphics::ITextControl* mAttackTimeText = nullptr;
  iplug::igraphics::ITextControl* mReleaseTimeText = nullptr;
  TCaptionControl* mTempoCaption = nullptr;
  TVMeter* mGainReductionMeter = nullptr;
  TVMeter* mGainReductionMeterL = nullptr;
  TVMeter* mGainReductionMeterR = nullptr;
  TVMeter* mInputMeterL = nullptr;
  TVMeter* mInputMeterR = nullptr;
  TVMeter* mOutputMeterL = nullptr;
  TVMeter* mOutputMeterR = nullptr;
  std::atomic<double> mInputGain{1.0};
  std::atomic<double> mOutputGain{1.0};
  iplug::WDL_String mPresetPath;
  CompressorEngine mCompressor;
  HalfBandOversampler mOversampler{2, true, 4, 2}; // 4x, block mode, 4 inputs, 2 outputs
  // The tempo detector: the mono mix converted to the tracker's fixed analysis rate, and the
  // tracker. Both are made once, at their full size, with the plug-in: a processing reset
  // (on the audio thread in some hosts) only clears them.
  std::unique_ptr<AnalysisResampler> mTempoInput;
  std::unique_ptr<BeatTracker> mBeatTracker;
  std::atomic<int> mOversamplingFactor{4};
  // Set by OnParamChange for "Oversample"; taken by the next block or processing reset.
  std::atomic<bool> mOversamplingChangePending{false};

private:
  // Audio thread between blocks, and resets: sets the oversampler to the "Oversample" value.
  // True when the factor changed; the same factor (a state load or preset recall that left the
  // setting alone) or a value outside the table leaves stages and filters untouched.
  bool FollowOversampleSetting();
  // The engine's rate and the latency of the factor in effect (the host hears only of a
  // change in latency).
  void ApplyOversamplingFactor();
  // The tempo step of a block and of a processing reset.
  void UpdateTempoForBlock(double** inputs, int channels, int nFrames);
  void UpdateTempoForReset(int sampleRate);
  // Every load (StateLoadScope): a block's tempo write-back never lands in what it loads.
  void BeginStateLoad() override;
  void EndStateLoad() override;
  void FeedBeatTracker(double** inputs, int channels, int nFrames);
  // The tempo-related cases of OnParamChange; false for any other parameter.
  bool OnTempoParamChange(int paramIdx);
  // loadsSeen: mStateLoads as the block or reset found it before reading the mode.
  bool TakeTempoFromSource(double mode, uint64_t loadsSeen);
  void FollowEffectiveTempo(double previous, bool always);
  // Stores the tempo and writes it back into "Tempo", unless a load began since loadsSeen.
  void PublishTempo(int tempo, uint64_t loadsSeen);
  void UpdateEffectiveTempo();
  void UpdateAttackTime();
  void UpdateReleaseTime();
  // Editor read-outs (UI thread, editor open).
  void PushReadoutsToEditor();
  void ShowGainReductionMeters(bool unlinked);

  // Set when a time, modifier, multiplier or tempo parameter changed on another thread: the
  // next block recomputes attack and release from the parameters, so a block that computed
  // them from the old values and stored them last cannot leave them stale.
  std::atomic<bool> mTimesChanged{false};
  // State loads against the tempo write-back (BeginStateLoad): the loads begun, in units of
  // kStateLoadBegun, plus the number still running; and the write-backs under way.
  static constexpr uint64_t kStateLoadBegun = uint64_t{1} << 32;
  std::atomic<uint64_t> mStateLoads{0};
  std::atomic<int> mTempoWriters{0};
  // Host sample rate of the last reset, already limited to a usable range; the engine runs at
  // its whole hertz times the factor, whether the factor was set by a reset or a block.
  std::atomic<double> mHostSampleRate{44100.0};
  // Dry copy of the main channels for one slice piece.
  std::vector<double> mDryScratch = std::vector<double>(2 * kDryScratchFrames, 0.0);
};

// Creates one instance under a process-wide lock; the way every format entry creates one.
TarvicOrvantis* CreatePluginInstance(const iplug::InstanceInfo& info);
