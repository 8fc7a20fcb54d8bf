// Host calls made on another thread while the audio thread processes, through the built module:
// calls the format wants made while suspended change nothing while blocks run and take effect
// at the next resume exactly as if the host had suspended first, a program or state loaded
// during playback is exactly what the instance holds afterwards, and a bank loaded during
// playback brings no slot but the current one into the audio.
#include <gtest/gtest.h>

#include <algorithm>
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

// The bank cut short 100 bytes into the state of its last slot (named lastName): too short for a
// state of either layout (the raw values take 152 bytes), so the whole bank is refused.
std::vector<unsigned char> CutInLastState(std::vector<unsigned char> bank, const std::string& lastName) {
  const auto name = std::find_end(bank.begin(), bank.end(), lastName.begin(), lastName.end());
  EXPECT_NE(name, bank.end());
  bank.resize(static_cast<size_t>(name - bank.begin()) + lastName.size() + 1 + 100);
  return bank;
}

// The instance's own bank loaded again and again while playing, whole or damaged (cut short in
// its last slot): the blocks render bit for bit what they render without the loads, the host
// hears of no latency change, and the damaged bank leaves slots, program and values as they were.
// Not in "Detect": a block beside a load keeps the tempo it had, so a detected tempo that moves
// during a load reaches the audio a block later.
TEST_F(Vst2HostCalls, ItsOwnBankLoadedWhileBlocksRunLeavesTheRenderAsItWas) {
  for (const Mode& mode : {kModes[0], kModes[1]}) {
    for (const Factor& factor : {k2x, k16x}) {
      for (const bool damaged : {false, true}) {
        SCOPED_TRACE(std::string(mode.name) + ", " + factor.name + (damaged ? ", damaged bank" : ", whole bank"));
        const Values values = {{kTempoMode, mode.value}, {kOversample, factor.value}};
        Effect plain(module.Entry()), beside(module.Entry());
        StartWith(plain, values);
        StartWith(beside, values);
        Log().Reset();
        const Audio expected = Render(plain, 0);
        Effect::Settle(); // a latency change reported by a block reaches the host on the timer
        const int plainNotices = Log().ioChanged.exchange(0);

        // The loads begin once a quarter of the blocks have run, and go on to the end.
        std::atomic<int> block{0};
        int loads = 0, unexpected = 0;
        const std::string lastName = beside.Text(vst2::effGetProgramNameIndexed, beside.e->numPrograms - 1);
        // A millisecond after every block: loads keep coming while the blocks run.
        const Audio got = RenderBeside([&] { return Render(beside, 1, [&](int k) { block.store(k); }); },
                                       [&] {
                                         if (block.load() < kBlocks / 4) return;
                                         std::vector<unsigned char> bank = Chunk(beside, true);
                                         if (damaged) bank = CutInLastState(bank, lastName);
                                         if (GiveChunk(beside, true, bank) != (damaged ? 0 : 1)) ++unexpected;
                                         ++loads;
                                       });
        Effect::Settle();
        EXPECT_GT(loads, 0);
        EXPECT_EQ(unexpected, 0) << "of " << loads << " loads answered otherwise";
        EXPECT_TRUE(BitIdentical(got, expected)) << "after " << loads << " loads";
        EXPECT_EQ(Log().ioChanged.load(), plainNotices) << "latency notices";
        EXPECT_EQ(Latency(beside), factor.latency);
        EXPECT_EQ(ProgramChunk(beside), ProgramChunk(plain));
        if (damaged) {
          EXPECT_EQ(Chunk(beside, true), Chunk(plain, true));
        }
      }
    }
  }
}

// A bank whose slots differ from each other and from the instance ("Oversample" from "None" to
// "16x"; the current slot "Manual" at "16x" like the instance, with another "Threshold"), whole
// or damaged, loaded once while blocks run: slots, current program and values end exactly as
// after the same load while suspended (a damaged bank changing nothing), and since no other slot
// reaches the audio the host hears of no latency change.
TEST_F(Vst2HostCalls, ABankLoadedWhileBlocksRunStoresWhatALoadWhileSuspendedStores) {
  constexpr int kCurrentSlot = 3;
  constexpr float kManual = 0.5f;
  Effect source(module.Entry());
  for (int slot = 0; slot < source.e->numPrograms; ++slot) {
    source.Dispatch(vst2::effSetProgram, 0, slot); // the slot left keeps the values set in it
    source.e->setParameter(source.e, kOversample, static_cast<float>(slot % 5) / 4.f);
    source.e->setParameter(source.e, kThreshold, static_cast<float>(slot) / 25.f);
    source.e->setParameter(source.e, kTempoMode, kManual);
  }
  source.Dispatch(vst2::effSetProgram, 0, kCurrentSlot);
  source.e->setParameter(source.e, kOversample, static_cast<float>(k16x.value));
  source.e->setParameter(source.e, kThreshold, 0.3f);
  const std::vector<unsigned char> whole = Chunk(source, true);
  ASSERT_FALSE(whole.empty());
  const std::vector<unsigned char> damaged =
      CutInLastState(whole, source.Text(vst2::effGetProgramNameIndexed, source.e->numPrograms - 1));

  for (const Mode& mode : {kModes[2], kModes[0]}) {
    for (const bool isDamaged : {false, true}) {
      SCOPED_TRACE(std::string(mode.name) + (isDamaged ? ", damaged bank" : ", whole bank"));
      const std::vector<unsigned char>& bank = isDamaged ? damaged : whole;
      const Values values = {{kTempoMode, mode.value}, {kOversample, k16x.value}};
      Effect playing(module.Entry()), suspended(module.Entry());
      for (Effect* fx : {&playing, &suspended}) {
        fx->Dispatch(vst2::effSetProgram, 0, kCurrentSlot); // a bank carries no current program
        StartWith(*fx, values);
      }
      Audio in = Input(), out(2, std::vector<double>(in[0].size()));
      Suspend(suspended);
      std::vector<unsigned char> programBefore, bankBefore;
      intptr_t loaded = -1;
      Log().Reset();
      {
        RunningBlocks blocks([&](long k) { playing.Process(in, out, kBlock, static_cast<int>(k % kBlocks) * kBlock); });
        blocks.WaitBlocks(10);
        programBefore = ProgramChunk(playing);
        bankBefore = Chunk(playing, true);
        loaded = GiveChunk(playing, true, bank);
        blocks.WaitBlocks(10);
      }
      Effect::Settle();
      EXPECT_EQ(Log().ioChanged.load(), 0) << "latency notices";
      EXPECT_EQ(loaded, isDamaged ? 0 : 1);
      EXPECT_EQ(GiveChunk(suspended, true, bank), loaded);
      EXPECT_EQ(playing.Dispatch(vst2::effGetProgram), suspended.Dispatch(vst2::effGetProgram));
      EXPECT_EQ(ProgramChunk(playing), isDamaged ? programBefore : ProgramChunk(suspended)) << "the values";
      EXPECT_EQ(Chunk(playing, true), isDamaged ? bankBefore : Chunk(suspended, true)) << "the slots";
      if (!isDamaged) {
        EXPECT_EQ(playing.Dispatch(vst2::effGetProgram), kCurrentSlot);
        EXPECT_EQ(playing.e->getParameter(playing.e, kThreshold), 0.3f);
        EXPECT_EQ(playing.e->getParameter(playing.e, kTempoMode), kManual);
      }
    }
  }
}

} // namespace
