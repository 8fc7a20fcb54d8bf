#include "TarvicOrvantis.h"

#include <cmath>
#include <cstdio>

#include "TCaptionControl.h"
#include "TVMeter.h"

using namespace iplug;

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;
} // namespace

// The audio path never waits for a tick: an "Oversample" change is taken by the next block or
// processing reset, and the framework passes the latency it reports on to the host before
// this runs.
void TarvicOrvantis::OnTimerTick() {
  if (!Editor()) return;
  PushReadoutsToEditor();
}

void TarvicOrvantis::OnEditorParamChange(int paramIdx, EParamSource /*source*/) {
  if (!Editor() || paramIdx != kUnlinkLR) return;
  ShowGainReductionMeters(GetParam(kUnlinkLR)->Value() >= 0.5);
}

void TarvicOrvantis::OnEditorOpen() { PushAllParamValuesToEditor(); }

namespace {
double LevelDb(double linear) { return std::log(std::fabs(linear)) * CompressorEngine::kLinearToDb; }

void ShowLevel(TVMeter* meter, double dB) {
  if (meter) meter->SetLevelDb(dB);
}

// Whole milliseconds followed by " ms.", e.g. "500 ms.".
void ShowMs(iplug::igraphics::ITextControl* control, double ms) {
  if (!control) return;
  char text[32];
  const long whole = (ms > -2.0e9 && ms < 2.0e9) ? static_cast<long>(ms) : 0;
  std::snprintf(text, sizeof(text), "%ld ms.", whole);
  control->SetText(text);
}

void Hide(TVMeter* meter, bool hide) {
  if (meter) meter->Hide(hide);
}
} // namespace

// Steps run only while the editor is open; the layout has set every pointer by then.
void TarvicOrvantis::PushReadoutsToEditor() {
  ShowLevel(mInputMeterL, LevelDb(mInputPeakL.load(kRelaxed)));
  ShowLevel(mInputMeterR, LevelDb(mInputPeakR.load(kRelaxed)));
  ShowLevel(mOutputMeterL, LevelDb(mOutputPeakL.load(kRelaxed)));
  ShowLevel(mOutputMeterR, LevelDb(mOutputPeakR.load(kRelaxed)));

  ShowLevel(mGainReductionMeter, mCompressor.GainReductionDb(-1));
  ShowLevel(mGainReductionMeterL, mCompressor.GainReductionDb(0));
  ShowLevel(mGainReductionMeterR, mCompressor.GainReductionDb(1));

  ShowMs(mAttackTimeText, mAttackMs.load(kRelaxed));
  ShowMs(mReleaseTimeText, mReleaseMs.load(kRelaxed));

  const double mode = GetParam(kTempoMode)->Value();
  if ((mode == kTempoModeSync || mode == kTempoModeDetect) && mTempoCaption) {
    char text[16];
    std::snprintf(text, sizeof(text), "%d", mTempo.load(kRelaxed));
    mTempoCaption->SetCaptionText(text);
  }
}

void TarvicOrvantis::ShowGainReductionMeters(bool unlinked) {
  Hide(mGainReductionMeter, unlinked);
  Hide(mGainReductionMeterL, !unlinked);
  Hide(mGainReductionMeterR, !unlinked);
}
