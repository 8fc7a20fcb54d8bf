// Host calls made on another thread while the audio thread processes, through the built module:
// calls the format wants made while suspended change nothing while blocks run and take effect
// at the next resume exactly as if the host had suspended first, and a program or state loaded
// during playback is exactly what the instance holds afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "HostThreads.h"
#include "Vst2Session.h"

using namespace determinism;
using namespace testhost;
using namespace vst2session;
using hostthreads::RenderBeside;
using hostthreads::RunningBlocks;

namespace {

class Vst2HostCalls : public ModuleTest {};

void Suspend(Effect& fx) { fx.Dispatch(vst2::effMainsChanged, 0, 0); }
void Resume(Effect& fx) { fx.Dispatch(vst2::effMainsChanged, 0, 1); }

TEST_F(Vst2HostCalls, CallsBesideRunningBlocksChangeNothingUntilTheNextResume) {
  using Call = std::function<void(Effect&)>;
  struct Case { const char* call; Call beside; bool heldForTheResume; };
  const Case cases[] = {
      {"resume again", Resume, false},
      {"effSetBypass on and off",
       [](Effect& fx) {
         fx.Dispatch(vst2::effSetBypass, 0, 1);
         fx.Dispatch(vst2::effSetBypass, 0, 0);
       },
       false},
      {"a larger effSetBlockSize", [](Effect& fx) { fx.Dispatch(vst2::effSetBlockSize, 0, 8 * kBlock); }, true},
      {"a smaller effSetBlockSize", [](Effect& fx) { fx.Dispatch(vst2::effSetBlockSize, 0, kBlock / 2); }, true},
      {"effSetSampleRate", [](Effect& fx) { fx.Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 44100.f); }, true},
  };
  for (const Mode& mode : {kModes[2], kModes[0]}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(mode.name) + ", " + c.call);
      const Values values = {{kTempoMode, mode.value}, {kOversample, k16x.value}};
      Effect plain(module.Entry()), beside(module.Entry());
      StartWith(plain, values);
      StartWith(beside, values);
      // The calls begin once a quarter of the blocks have run, and go on to the end.
      std::atomic<int> block{0};
      int calls = 0;
      const Audio expected = Render(plain, 0);
      const Audio got = RenderBeside([&] { return Render(beside, 0, [&](int k) { block.store(k); }); },
                                     [&] {
                                       if (block.load() < kBlocks / 4) return;
                                       c.beside(beside);
                                       ++calls;
                                     });
      EXPECT_GT(calls, 0);
      EXPECT_TRUE(BitIdentical(got, expected)) << "after " << calls << " calls";
      EXPECT_EQ(Latency(beside), k16x.latency);

      // What came while resumed holds from the next resume on, as if sent while suspended.
      Suspend(plain);
      if (c.heldForTheResume) c.beside(plain);
      Resume(plain);
      Suspend(beside);
      Resume(beside);
      EXPECT_EQ(Latency(beside), k16x.latency);
      EXPECT_TRUE(BitIdentical(Render(beside, 0), Render(plain, 0))) << "after the resume";
    }
  }
}

// A value sent while resumed waits for the resume, but one sent after it while suspended is the
// later word and holds.
TEST_F(Vst2HostCalls, AValueSentWhileSuspendedOverridesOneHeldFromARunningMoment) {
  struct Case { const char* call; std::function<void(Effect&, int)> send; int held, later; };
  const Case cases[] = {
      {"effSetSampleRate", [](Effect& fx, int v) { fx.Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(v)); },
       44100, 96000},
      {"effSetBlockSize", [](Effect& fx, int v) { fx.Dispatch(vst2::effSetBlockSize, 0, v); }, kBlock / 2, 2 * kBlock},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const Values values = {{kTempoMode, kModes[2].value}, {kOversample, k4x.value}};
    Effect plain(module.Entry()), held(module.Entry());
    StartWith(plain, values);
    StartWith(held, values);
    c.send(held, c.held);
    for (Effect* fx : {&plain, &held}) {
      Suspend(*fx);
      c.send(*fx, c.later);
      Resume(*fx);
    }
    EXPECT_TRUE(BitIdentical(Render(held, 0), Render(plain, 0)));
  }
}

// A program recalled or a program chunk loaded while playing: whatever the blocks running beside
// it write back into "Tempo" from the host or the detector, the instance then holds exactly the
// loaded values ("Manual" at 90 BPM).
TEST_F(Vst2HostCalls, AProgramOrStateLoadedWhileBlocksRunHoldsItsValues) {
  constexpr int kLoads = 300, kSmallBlock = 64, kManualSlot = 1, kOtherSlot = 2;
  Effect source(module.Entry());
  source.e->setParameter(source.e, kTempoMode, kModes[1].value);
  source.e->setParameter(source.e, kTempo, static_cast<float>((90.0 - 10.0) / 390.0));
  const float tempo90 = source.e->getParameter(source.e, kTempo), manual = source.e->getParameter(source.e, kTempoMode);
  const auto manual90 = ProgramChunk(source);
  ASSERT_FALSE(manual90.empty());

  for (const bool programChange : {true, false}) {
    for (const Mode& mode : {kModes[2], kModes[0]}) {
      SCOPED_TRACE(std::string(mode.name) + (programChange ? ", program change" : ", program chunk"));
      Effect fx(module.Entry());
      // The slot of the "Manual" program holds its values when the host leaves it.
      fx.Dispatch(vst2::effSetProgram, 0, kManualSlot);
      GiveProgramChunk(fx, manual90);
      fx.Dispatch(vst2::effSetProgram, 0, kOtherSlot);
      StartWith(fx, {{kTempoMode, mode.value}});
      Audio in = Input(), out(2, std::vector<double>(in[0].size()));
      int lost = 0;
      {
        RunningBlocks blocks([&](long k) {
          fx.Process(in, out, kSmallBlock, static_cast<int>(k % (kBlocks * kBlock / kSmallBlock)) * kSmallBlock);
        });
        for (int i = 0; i < kLoads; ++i) {
          if (programChange && fx.Dispatch(vst2::effGetProgram) != kOtherSlot)
            fx.Dispatch(vst2::effSetProgram, 0, kOtherSlot);
          fx.e->setParameter(fx.e, kTempoMode, mode.value);
          blocks.WaitBlocks(3); // blocks in the mode, writing their tempo back
          if (programChange)
            fx.Dispatch(vst2::effSetProgram, 0, kManualSlot);
          else
            GiveProgramChunk(fx, manual90);
          blocks.WaitBlocks(2);
          if (fx.e->getParameter(fx.e, kTempo) != tempo90 || fx.e->getParameter(fx.e, kTempoMode) != manual) ++lost;
        }
      }
      EXPECT_EQ(lost, 0) << "loads of " << kLoads << " that did not hold";
    }
  }
}

} // namespace
