// What the timer pushes into the open editor: levels, gain reductions, attack and release times,
// the tempo; which gain-reduction meters "Unlink L/R" shows; and that nothing reaches a control
// while no editor is open.
#include <cmath>
#include <vector>

#include "EditorFixture.h"

using namespace editortest;

namespace {

class ReadoutsTest : public EditorTest {
protected:
  // Blocks of a 1 kHz sine of the given peak on each main channel.
  void Play(double left, double right, int blocks = 10) {
    std::vector<double> in(4 * 512, 0.0), out(2 * 512, 0.0);
    double* ins[4] = {in.data(), in.data() + 512, in.data() + 1024, in.data() + 1536};
    double* outs[2] = {out.data(), out.data() + 512};
    for (int b = 0; b < blocks; ++b) {
      for (int i = 0; i < 512; ++i) {
        const double phase = std::sin(2.0 * M_PI * 1000.0 * mFrame++ / 48000.0);
        ins[0][i] = left * phase;
        ins[1][i] = right * phase;
      }
      plug->ProcessBlock(ins, outs, 512);
    }
  }
  void SetParam(int idx, double v) {
    plug->GetParam(idx)->Set(v);
    plug->OnParamChange(idx);
    plug->PushAllParamValuesToEditor();
  }
  long mFrame = 0;
  ITextControl* AttackText() const { return plug->mAttackTimeText; }
  ITextControl* ReleaseText() const { return plug->mReleaseTimeText; }
};

TEST_F(ReadoutsTest, TickShowsLevelsAndGainReductionOnTheMeters) {
  SetParam(kThreshold, -30.0);
  SetParam(kRatio, 8.0);
  Play(0.5, 0.25);
  plug->HandleUITimer();
  EXPECT_NEAR(plug->mInputMeterL->LevelDb(), 20.0 * std::log10(plug->InputPeak(0)), 1e-9);
  EXPECT_NEAR(plug->mInputMeterR->LevelDb(), 20.0 * std::log10(plug->InputPeak(1)), 1e-9);
  EXPECT_NEAR(plug->mInputMeterL->LevelDb(), -6.02, 0.1);
  EXPECT_NEAR(plug->mInputMeterR->LevelDb(), -12.04, 0.1);
  EXPECT_NEAR(plug->mOutputMeterL->LevelDb(), 20.0 * std::log10(plug->OutputPeak(0)), 1e-9);
  EXPECT_NEAR(plug->mOutputMeterR->LevelDb(), 20.0 * std::log10(plug->OutputPeak(1)), 1e-9);
  const auto clampGr = [](double db) { return std::clamp(db, -20.0, 0.0); };
  EXPECT_NEAR(plug->mGainReductionMeter->LevelDb(), clampGr(plug->Compressor().GainReductionDb(-1)), 1e-9);
  EXPECT_NEAR(plug->mGainReductionMeterL->LevelDb(), clampGr(plug->Compressor().GainReductionDb(0)), 1e-9);
  EXPECT_NEAR(plug->mGainReductionMeterR->LevelDb(), clampGr(plug->Compressor().GainReductionDb(1)), 1e-9);
  EXPECT_LT(plug->mGainReductionMeter->LevelDb(), -1.0) << "the compressor is reducing the gain";

  // Silence: minus infinity dB, clamped to the bottom of the level meters.
  Play(0.0, 0.0, 2);
  plug->HandleUITimer();
  EXPECT_EQ(plug->mInputMeterL->LevelDb(), -48.0);
  EXPECT_EQ(plug->mOutputMeterR->LevelDb(), -48.0);
}

TEST_F(ReadoutsTest, TickWritesWholeMillisecondsAndTheSyncedTempo) {
  plug->SetHostTempo(128.0);
  Play(0.1, 0.1, 1);
  plug->HandleUITimer();
  // A quarter note at 128 BPM is 468.75 ms; the text truncates.
  EXPECT_STREQ(AttackText()->GetText(), "468 ms.");
  EXPECT_STREQ(ReleaseText()->GetText(), "468 ms.");
  SetParam(kRelease, 3);     // "1/8"
  SetParam(kReleaseMod, 2);  // triplet
  Play(0.1, 0.1, 1);
  plug->HandleUITimer();
  EXPECT_STREQ(ReleaseText()->GetText(), (std::to_string(static_cast<int>(plug->ReleaseMs())) + " ms.").c_str());
  EXPECT_EQ(static_cast<int>(plug->ReleaseMs()), 156);

  // The tempo caption is redrawn with the tempo the processor wrote back into "Tempo".
  TCaptionControl* tempo = plug->mTempoCaption;
  tempo->ClearDirty();
  plug->HandleUITimer();
  EXPECT_TRUE(tempo->IsDirty());
  g->DrawAll();
  EXPECT_EQ(tempo->ValueText(), "128 ");
  EXPECT_STREQ(tempo->GetText(), "128 ");
}

TEST_F(ReadoutsTest, ManualTempoModeLeavesTheTempoCaptionAlone) {
  SetParam(kTempoMode, kTempoModeManual);
  SetParam(kTempo, 90);
  g->DrawAll();
  TCaptionControl* tempo = plug->mTempoCaption;
  tempo->ClearDirty();
  plug->HandleUITimer();
  EXPECT_FALSE(tempo->IsDirty());
  EXPECT_STREQ(tempo->GetText(), "90 ");
  // In "Detect" right after a reset the caption shows 120.
  SetParam(kTempoMode, kTempoModeDetect);
  plug->SetupProcessing(48000, 512);
  tempo->ClearDirty();
  plug->HandleUITimer();
  EXPECT_TRUE(tempo->IsDirty());
  g->DrawAll();
  EXPECT_STREQ(tempo->GetText(), "120 ");
}

TEST_F(ReadoutsTest, UnlinkShowsTheLeftAndRightGainReductionMetersOnly) {
  TVMeter* both = plug->mGainReductionMeter;
  TVMeter* left = plug->mGainReductionMeterL;
  TVMeter* right = plug->mGainReductionMeterR;
  EXPECT_FALSE(both->IsHidden());
  EXPECT_TRUE(left->IsHidden());
  EXPECT_TRUE(right->IsHidden());

  ClickControl(Tagged(kCtrlTagUnlink));
  EXPECT_EQ(Param(kUnlinkLR), 1.0);
  EXPECT_TRUE(both->IsHidden());
  EXPECT_FALSE(left->IsHidden());
  EXPECT_FALSE(right->IsHidden());

  ClickControl(Tagged(kCtrlTagUnlink));
  EXPECT_EQ(Param(kUnlinkLR), 0.0);
  EXPECT_FALSE(both->IsHidden());
  EXPECT_TRUE(left->IsHidden());

  // A host change reaches the editor on the next tick, and a new editor starts in the right state.
  plug->SetParameterValueFromHost(kUnlinkLR, 1.0);
  plug->HandleUITimer();
  EXPECT_TRUE(both->IsHidden());
  EXPECT_FALSE(left->IsHidden());
  Reopen();
  EXPECT_TRUE(plug->mGainReductionMeter->IsHidden());
  EXPECT_FALSE(plug->mGainReductionMeterL->IsHidden());
  EXPECT_FALSE(plug->mGainReductionMeterR->IsHidden());
}

// Controls of the test's own in the plug-in's control pointers: whatever reached them would show.
struct StandIns {
  TVMeter meters[7] = {
      {IRECT(0, 0, 10, 100), DEFAULT_STYLE, -48.f, 0.f, false}, {IRECT(0, 0, 10, 100), DEFAULT_STYLE, -48.f, 0.f, false},
      {IRECT(0, 0, 10, 100), DEFAULT_STYLE, -48.f, 0.f, false}, {IRECT(0, 0, 10, 100), DEFAULT_STYLE, -48.f, 0.f, false},
      {IRECT(0, 0, 10, 100), DEFAULT_STYLE, -48.f, 0.f, false}, {IRECT(0, 0, 10, 100), DEFAULT_STYLE, -48.f, 0.f, false},
      {IRECT(0, 0, 10, 100), DEFAULT_STYLE, -48.f, 0.f, false}};
  ITextControl attack{IRECT(0, 0, 10, 10), "untouched"};
  ITextControl release{IRECT(0, 0, 10, 10), "untouched"};

  void Install(TarvicOrvantis& p) {
    TVMeter** slots[7] = {&p.mInputMeterL, &p.mInputMeterR, &p.mOutputMeterL, &p.mOutputMeterR,
                          &p.mGainReductionMeter, &p.mGainReductionMeterL, &p.mGainReductionMeterR};
    for (int i = 0; i < 7; ++i) *slots[i] = &meters[i];
    p.mAttackTimeText = &attack;
    p.mReleaseTimeText = &release;
    p.mTempoCaption = nullptr;
  }
  static void Remove(TarvicOrvantis& p) {
    p.mInputMeterL = p.mInputMeterR = p.mOutputMeterL = p.mOutputMeterR = nullptr;
    p.mGainReductionMeter = p.mGainReductionMeterL = p.mGainReductionMeterR = nullptr;
    p.mAttackTimeText = p.mReleaseTimeText = nullptr;
  }
  void ExpectUntouched(const char* when) const {
    for (const TVMeter& m : meters) {
      EXPECT_EQ(m.LevelDb(), -48.0) << when;
      EXPECT_FALSE(m.IsHidden()) << when;
    }
    EXPECT_STREQ(attack.GetText(), "untouched") << when;
    EXPECT_STREQ(release.GetText(), "untouched") << when;
  }
};

TEST_F(ReadoutsTest, WithNoEditorOpenTicksAndNotificationsReachNoControl) {
  // The pointers outlive the editor's controls (closed) or were never set (never opened): only
  // an open editor may be written to. Both situations, with stand-ins that would show a write.
  auto neverOpened = MakePlugin();
  plug->CloseWindow();
  for (TarvicOrvantis* p : {plug.get(), neverOpened.get()}) {
    const char* when = p == plug.get() ? "after closing" : "never opened";
    StandIns standIns;
    standIns.Install(*p);
    std::vector<double> in(4 * 512, 0.5), out(2 * 512, 0.0);
    double* ins[4] = {in.data(), in.data() + 512, in.data() + 1024, in.data() + 1536};
    double* outs[2] = {out.data(), out.data() + 512};
    p->ProcessBlock(ins, outs, 512);
    p->HandleUITimer();
    p->SetParameterValueFromHost(kUnlinkLR, 1.0);
    p->OnEditorParamChange(kUnlinkLR, kUI);
    p->OnEditorOpen();
    p->HandleUITimer();
    standIns.ExpectUntouched(when);
    StandIns::Remove(*p);
  }
  // A new editor is reached again.
  Open();
  plug->HandleUITimer();
  EXPECT_NEAR(plug->mInputMeterL->LevelDb(), 20.0 * std::log10(plug->InputPeak(0)), 1e-9);
  EXPECT_GT(plug->mInputMeterL->LevelDb(), -48.0);
}

} // namespace
