// What the timer shows in an open editor: levels, gain reductions, the attack and release
// times, and which gain-reduction meters "Unlink L/R" leaves visible.
#include <gtest/gtest.h>

#include <cmath>

#include "IControl.h"
#include "IGraphics.h"
#include "PluginHarness.h"
#include "TVMeter.h"

using namespace plugtest;

namespace {
// Converts a magnitude to decibels as natural log times 20/ln 10. Taking the absolute value lets
// negative peaks convert, so 0.5 gives about -6.02 dB.
double Db(double linear) { return std::log(std::fabs(linear)) * 8.685889638065037; }
} // namespace

TEST(EditorReadouts, TickShowsLevelsGainReductionAndTimes) {
  auto p = MakePlugin();
  SetParam(*p, kOversample, 0);
  // A tick with no editor open yet must be harmless. It also runs before any block, so it has no
  // levels to show.
  p->HandleUITimer();
  SetParam(*p, kThreshold, -20.0);
  SetParam(*p, kRatio, 4.0);
  SetParam(*p, kAttack, 9);
  SetParam(*p, kRelease, 9);
  SetParam(*p, kReleaseMod, kTimeModTriplet);
  Buffers b(9600);
  // The right channel is half the left, so the two input meters read different levels.
  for (size_t i = 0; i < b.in[0].size(); ++i) { // 1 kHz: the detector's high-pass lets it through
    b.in[0][i] = 0.5 * std::sin(6.283185307179586 * 1000.0 * static_cast<double>(i) / 48000.0);
    b.in[1][i] = 0.5 * b.in[0][i];
  }
  ProcessAll(*p, b, 512);

  ASSERT_NE(p->OpenHeadless(), nullptr);
  p->HandleUITimer();
  // The left input peak is the sine's 0.5 amplitude, to within 0.01 dB.
  EXPECT_NEAR(p->mInputMeterL->LevelDb(), Db(0.5), 0.01);
  EXPECT_DOUBLE_EQ(p->mInputMeterL->LevelDb(), Db(p->InputPeak(0)));
  EXPECT_DOUBLE_EQ(p->mInputMeterR->LevelDb(), Db(p->InputPeak(1)));
  EXPECT_DOUBLE_EQ(p->mOutputMeterL->LevelDb(), Db(p->OutputPeak(0)));
  EXPECT_DOUBLE_EQ(p->mOutputMeterR->LevelDb(), Db(p->OutputPeak(1)));
  // Index -1 is the linked reduction, which feeds the single meter. Index 0 is the left channel.
  EXPECT_DOUBLE_EQ(p->mGainReductionMeter->LevelDb(), p->Compressor().GainReductionDb(-1));
  EXPECT_DOUBLE_EQ(p->mGainReductionMeterL->LevelDb(), p->Compressor().GainReductionDb(0));
  EXPECT_LT(p->mGainReductionMeter->LevelDb(), -3.0);
  // Attack 9 is "1/512" and the host tempo is 120, so a quarter note lasts 500 ms and 1/512 is 500
  // / 128 ms. The text keeps only the whole milliseconds, so 3.90625 shows as "3" and the triplet
  // release as "2".
  EXPECT_STREQ(p->mAttackTimeText->GetText(), "3 ms.");  // 3.90625
  EXPECT_STREQ(p->mReleaseTimeText->GetText(), "2 ms."); // 3.90625 x 0.6666

  SetParam(*p, kAttack, 2);
  SetParam(*p, kAttackMod, kTimeModTriplet);
  p->HandleUITimer();
  // "1/4" at 120 BPM is 500 ms, and the triplet modifier makes it 500 x 2/3 = 333.3 ms, shown as
  // "333".
  EXPECT_STREQ(p->mAttackTimeText->GetText(), "333 ms.");
  p->CloseWindow();
}

TEST(EditorReadouts, UnlinkShowsTheLeftAndRightGainReductionMeters) {
  auto p = MakePlugin();
  ASSERT_NE(p->OpenHeadless(), nullptr);
  // The tuple holds the visibility of the linked meter, then the left meter, then the right meter.
  auto visible = [&] {
    return std::make_tuple(!p->mGainReductionMeter->IsHidden(), !p->mGainReductionMeterL->IsHidden(),
                           !p->mGainReductionMeterR->IsHidden());
  };
  EXPECT_EQ(visible(), std::make_tuple(true, false, false));
  // A change from the UI switches the meters at once, with no timer tick.
  p->SendParameterValueFromUI(kUnlinkLR, 1.0);
  EXPECT_EQ(visible(), std::make_tuple(false, true, true));
  p->SendParameterValueFromUI(kUnlinkLR, 0.0);
  EXPECT_EQ(visible(), std::make_tuple(true, false, false));

  // Opening with "Unlink L/R" on shows the pair from the start.
  p->SendParameterValueFromUI(kUnlinkLR, 1.0);
  p->CloseWindow();
  // A fresh editor reads the stored "Unlink L/R" value when it is built.
  ASSERT_NE(p->OpenHeadless(), nullptr);
  EXPECT_EQ(visible(), std::make_tuple(false, true, true));
  p->CloseWindow();
}

TEST(EditorReadouts, TicksAfterTheEditorClosedTouchNoControl) {
  auto p = MakePlugin();
  ASSERT_NE(p->OpenHeadless(), nullptr);
  p->CloseWindow();
  Buffers b(512);
  std::fill(b.in[0].begin(), b.in[0].end(), 0.5);
  ProcessAll(*p, b, 512);
  // Both a host change and an editor notification arrive after the close.
  SetParam(*p, kUnlinkLR, 1);
  p->OnEditorParamChange(kUnlinkLR, iplug::kUI);
  p->HandleUITimer(); // the pointers are stale; nothing may reach them
  EXPECT_EQ(p->Editor(), nullptr);
}
