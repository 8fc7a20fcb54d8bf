#include "TarvicOrvantis.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "AnalysisResampler.h"
#include "BeatTracker.h"

using namespace iplug;

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;

// Beats per division ("1/1" .. "1/512").
constexpr double kDivisionBeats[] = {4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125, 0.015625, 0.0078125};
constexpr int kNumDivisions = static_cast<int>(sizeof(kDivisionBeats) / sizeof(kDivisionBeats[0]));

// Far beyond any musical tempo; keeps a host's absurd value inside an int.
constexpr double kMaxTempo = 1000000.0;
// What "Detect" holds until a tracker has something better, or when none can be made.
constexpr int kDetectFallbackTempo = 120;

// A parameter value truncated toward zero, or -1 when it is not a number or out of int range.
int TruncateParam(double v) {
  if (!(v > -2.0e9 && v < 2.0e9)) return -1;
  return static_cast<int>(v);
}

// A tempo from the host or the tracker. Not a number or infinite: the previous tempo stays;
// otherwise it is limited to 0 .. kMaxTempo before it is truncated.
int TempoFromSource(double bpm, int previous) {
  if (!std::isfinite(bpm)) return previous;
  return static_cast<int>(std::clamp(bpm, 0.0, kMaxTempo));
}

} // namespace

double TarvicOrvantis::TempoMultiplierFactor() const {
  switch (TruncateParam(GetParam(kTempoMultiplier)->Value())) {
  case 0: return 2.0;
  case 2: return 0.5;
  default: return 1.0;
  }
}

double TarvicOrvantis::NoteDivisionToMs(int division) const {
  const double tempo = mEffectiveTempo.load(kRelaxed);
  if (tempo < 1.0) return 1.0;
  if (division < 0 || division >= kNumDivisions) return 0.0;
  return 60000.0 / tempo * kDivisionBeats[division];
}

void TarvicOrvantis::UpdateAttackTime() {
  const double ms = NoteDivisionToMs(TruncateParam(GetParam(kAttack)->Value())) * mAttackModFactor.load(kRelaxed);
  mAttackMs.store(ms, kRelaxed);
  mCompressor.SetAttackMs(ms);
}

void TarvicOrvantis::UpdateReleaseTime() {
  const double ms = NoteDivisionToMs(TruncateParam(GetParam(kRelease)->Value())) * mReleaseModFactor.load(kRelaxed);
  mReleaseMs.store(ms, kRelaxed);
  mCompressor.SetReleaseMs(ms);
}

void TarvicOrvantis::UpdateEffectiveTempo() {
  mEffectiveTempo.store(static_cast<double>(mTempo.load(kRelaxed)) * TempoMultiplierFactor(), kRelaxed);
}

// A load and the write-back of a block or reset that read the mode before it never interleave:
// the load waits for a write-back already under way (a few stores, no host call), and a
// write-back that would land after a load began is dropped. The load's values stay whole.
void TarvicOrvantis::BeginStateLoad() {
  mStateLoads.fetch_add(kStateLoadBegun + 1); // sequentially consistent, against mTempoWriters below
  while (mTempoWriters.load() != 0) std::this_thread::yield();
}

void TarvicOrvantis::EndStateLoad() { mStateLoads.fetch_sub(1, std::memory_order_release); }

void TarvicOrvantis::PublishTempo(int tempo, uint64_t loadsSeen) {
  mTempoWriters.fetch_add(1);
  if ((loadsSeen & (kStateLoadBegun - 1)) == 0 && mStateLoads.load() == loadsSeen) {
    mTempo.store(tempo, kRelaxed);
    IParam* param = GetParam(kTempo);
    param->Set(param->ClampValue(static_cast<double>(tempo)));
  }
  mTempoWriters.fetch_sub(1, std::memory_order_release);
}

void TarvicOrvantis::UpdateTempoForBlock(double** inputs, int channels, int nFrames) {
  // Taken before the parameters are read: a change stored after this point is seen by the
  // next block.
  const bool timesChanged = mTimesChanged.exchange(false, std::memory_order_acquire);
  const uint64_t loads = mStateLoads.load(std::memory_order_acquire);
  const double previous = mEffectiveTempo.load(kRelaxed);
  const double mode = GetParam(kTempoMode)->Value();
  if (mode == kTempoModeDetect) FeedBeatTracker(inputs, channels, nFrames);
  TakeTempoFromSource(mode, loads);
  FollowEffectiveTempo(previous, timesChanged);
}

// "Sync to DAW" and "Detect": the tempo comes from the host or the tracker and is written back
// into "Tempo". False in "Manual", where the parameter is the source.
bool TarvicOrvantis::TakeTempoFromSource(double mode, uint64_t loadsSeen) {
  int tempo = mTempo.load(kRelaxed);
  if (mode == kTempoModeSync) {
    tempo = TempoFromSource(TimeInfoTempo(), tempo);
  } else if (mode == kTempoModeDetect) {
    // The tracker resolves the tempo finer than 1 BPM and scatters around the truth: rounded,
    // a steady 120 reads 120 rather than 119 whenever the estimate lands a hair below.
    if (mBeatTracker && mTempoInput && mTempoInput->IsReady())
      tempo = TempoFromSource(std::round(mBeatTracker->CurrentTempo()), tempo);
    else
      tempo = kDetectFallbackTempo;
  } else {
    return false;
  }
  PublishTempo(tempo, loadsSeen);
  return true;
}

// Attack and release follow the effective tempo when it changed since `previous` (or always).
void TarvicOrvantis::FollowEffectiveTempo(double previous, bool always) {
  UpdateEffectiveTempo();
  if (always || !(mEffectiveTempo.load(kRelaxed) == previous)) {
    UpdateAttackTime();
    UpdateReleaseTime();
  }
}

// The mono mix goes to the tracker at its fixed analysis rate and through its own hop gatherer,
// so the tracker hears the same stream in the same hops whatever the host's rate and block
// sizes; every complete hop is analysed.
void TarvicOrvantis::FeedBeatTracker(double** inputs, int channels, int nFrames) {
  if (!mBeatTracker || !mTempoInput || !mTempoInput->IsReady()) return;
  constexpr int kChunk = 256;
  double mix[kChunk];
  double analysis[AnalysisResampler::MaxOutput(kChunk, BeatTracker::kAnalysisRate)];
  const double divisor = static_cast<double>(channels);
  for (int start = 0; start < nFrames; start += kChunk) {
    const int n = std::min(kChunk, nFrames - start);
    if (channels == 2) {
      // Stereo, the common case, without the per-sample channel loop and division: halving is
      // exact, so the mix keeps every bit of the general form below (its 0.0 + included).
      const double* left = inputs[0] + start;
      const double* right = inputs[1] + start;
      for (int i = 0; i < n; ++i) mix[i] = (0.0 + left[i] + right[i]) * 0.5;
    } else if (channels > 0) {
      for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int c = 0; c < channels; ++c) sum += inputs[c][start + i];
        mix[i] = sum / divisor;
      }
    } else {
      std::fill(mix, mix + n, 0.0); // no connected channel: a silent mix
    }
    mBeatTracker->PushAudio(analysis, mTempoInput->Process(mix, n, analysis));
  }
}

void TarvicOrvantis::UpdateTempoForReset(int sampleRate) {
  // A new start for the tracker, in place: its analysis does not depend on the host's block
  // size or rate, so nothing needs a new size (only a new rate recomputes the converter's
  // filter, in place). A rate the converter cannot take leaves "Detect" at 120.
  if (mTempoInput) mTempoInput->Configure(sampleRate);
  if (mBeatTracker) mBeatTracker->Reset();

  const uint64_t loads = mStateLoads.load(std::memory_order_acquire);
  const double previous = mEffectiveTempo.load(kRelaxed);
  if (!TakeTempoFromSource(GetParam(kTempoMode)->Value(), loads)) {
    const int tempo = TruncateParam(GetParam(kTempo)->Value());
    if (tempo >= 0) mTempo.store(tempo, kRelaxed);
  }
  FollowEffectiveTempo(previous, false);
}

bool TarvicOrvantis::OnTempoParamChange(int paramIdx) {
  const double v = GetParam(paramIdx)->Value();
  auto modFactor = [](double value, std::atomic<double>& factor) {
    if (value == kTimeModNone) factor.store(1.0, kRelaxed);
    if (value == kTimeModDotted) factor.store(1.5, kRelaxed);
    if (value == kTimeModTriplet) factor.store(0.6666, kRelaxed);
  };
  switch (paramIdx) {
  case kAttack: UpdateAttackTime(); break;
  case kAttackMod:
    modFactor(v, mAttackModFactor);
    UpdateAttackTime();
    break;
  case kRelease: UpdateReleaseTime(); break;
  case kReleaseMod:
    modFactor(v, mReleaseModFactor);
    UpdateReleaseTime();
    break;
  case kTempoMultiplier: FollowEffectiveTempo(0.0, true); break;
  case kTempo: {
    const int tempo = TruncateParam(v);
    if (tempo >= 0) mTempo.store(tempo, kRelaxed);
    FollowEffectiveTempo(0.0, true);
    break;
  }
  case kTempoMode: return true; // the next block or reset uses the new mode
  default: return false;
  }
  // A block running on the audio thread may have read the previous values and store its
  // times after these; the next block recomputes them.
  mTimesChanged.store(true, std::memory_order_release);
  return true;
}
