// Host calls made on another thread while the audio thread processes, through the built module:
// rate, block size and pins sent while resumed are taken by the audio thread at the start of its
// next block, exactly as if the host had suspended, sent them and resumed there, without
// allocating, freeing or locking; calls that repeat the configuration change nothing; a program
// or state loaded during playback is exactly what the instance holds afterwards; and a bank
// loaded during playback brings no slot but the current one into the audio.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "HostThreads.h"
#include "ModuleCallCounters.h"
#include "RenderDifference.h"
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
void SendRate(Effect& fx, double rate) { fx.Dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate)); }
void SendBlockSize(Effect& fx, int frames) { fx.Dispatch(vst2::effSetBlockSize, 0, frames); }

// The project's values of StartWith, set by hand for hosts that order their calls differently.
void SetValues(Effect& fx, const Values& values) {
  fx.e->setParameter(fx.e, kThreshold, 0.5f);
  fx.e->setParameter(fx.e, kRatio, 0.2f);
  for (const auto& [idx, v] : values) fx.e->setParameter(fx.e, idx, v);
}

// What the block that took a change did besides processing.
struct ChangeBlock {
  long allocations = -1, releases = -1, locks = -1;
};

// Renders the input on an audio thread of its own in blocks of kBlock frames and, from block `at`
// on, of `framesAfter`. Before block `at` the test's thread makes `send` while the audio thread
// waits for it: a call from the host's thread to a resumed instance. Without `at` (-1) no call.
Audio RenderOnAudioThread(Effect& fx, int at, int framesAfter, const std::function<void()>& send,
                          ChangeBlock* change = nullptr) {
  Audio in = Input(), out(2, std::vector<double>(in[0].size()));
  const int total = static_cast<int>(in[0].size());
  int pos = 0;
  hostthreads::BlocksWithACallBefore(
      at,
      [&](int k) {
        if (pos >= total) return false;
        const int n = std::min(k < at ? kBlock : framesAfter, total - pos);
        if (k != at) {
          fx.Process(in, out, n, pos);
        } else {
          // The host's channel arrays are ready before the count: only the plug-in's call counts.
          double* ins[4] = {in[0].data() + pos, in[1].data() + pos, in[2].data() + pos, in[3].data() + pos};
          double* outs[2] = {out[0].data() + pos, out[1].data() + pos};
          HeapCalls heap;
          auto process = [&] {
            heap = CountHeapCalls([&] {
              InAudioCall() = true;
              fx.e->processDoubleReplacing(fx.e, ins, outs, n);
              InAudioCall() = false;
            });
          };
          ChangeBlock counted;
#if defined(TO_COUNTS_LOCKS)
          counted.locks = CountLocks(process);
#else
          process();
#endif
          counted.allocations = heap.allocations;
          counted.releases = heap.releases;
          if (change) *change = counted;
        }
        pos += n;
        return true;
      },
      send);
  return out;
}

#if !defined(_WIN32)
// The counters see into the module: creating an instance allocates and takes the factory's lock.
TEST_F(Vst2HostCalls, TheCountersSeeTheModulesAllocationsAndLocks) {
  vst2::AEffect* effect = nullptr;
  const HeapCalls heap = CountHeapCalls([&] { effect = module.Entry()(&HostCallback); });
  ASSERT_NE(effect, nullptr);
  Effect fx(effect);
  EXPECT_GT(heap.allocations, 0);
#if defined(TO_COUNTS_LOCKS)
  EXPECT_GT(CountLocks([&] { effect = module.Entry()(&HostCallback); }), 0);
  Effect second(effect);
#endif
}
#endif

// The orders in which hosts send rate, block size and resume, and values sent while resumed in
// the middle of the stream, with process() on an audio thread of its own. Each row renders, bit
// for bit, what its reference renders: a fresh instance set up while suspended where no block ran
// before the calls, else the same instance history with the host suspending, sending the value
// and resuming at the block that takes it (a processing reset keeps the compressor's envelopes
// and filter states, so only that history gives the same samples). The block that takes the
// change allocates, frees and locks nothing. A block size beyond the buffers the plug-in holds
// (512 frames) is taken in pieces of what they hold, as close as processing in pieces is.
TEST_F(Vst2HostCalls, EveryOrderOfConfigurationCallsRendersWhatItsReferenceRenders) {
  constexpr int kAt = 30, kLarge = 4 * kBlock, kSmall = kBlock / 2;
  using Steps = std::function<void(Effect&, const Values&)>;
  using Send = std::function<void(Effect&)>;
  struct Row {
    const char* order;
    Steps setup;          // before the audio thread starts
    int at;               // the block before which `send` is made, or -1
    Send send;            // from the test's thread, resumed
    Steps referenceSetup;
    Send referenceSend;   // before the same block
    int framesAfter;      // the blocks' size from `at` on
    bool exact;
  };
  const Steps usual = [](Effect& fx, const Values& v) { StartWith(fx, v); };
  const Send none = [](Effect&) {};
  const Row rows[] = {
      {"rate, block size, resume", usual, -1, none, usual, none, kBlock, true},
      {"resume, rate, block size",
       [](Effect& fx, const Values& v) {
         SetValues(fx, v);
         Resume(fx);
       },
       0,
       [](Effect& fx) {
         SendRate(fx, kRate);
         SendBlockSize(fx, kBlock);
         fx.Dispatch(vst2::effStartProcess);
       },
       usual, none, kBlock, true},
      {"resume, block size only",
       [](Effect& fx, const Values& v) {
         SetValues(fx, v);
         Resume(fx);
       },
       0, [](Effect& fx) { SendBlockSize(fx, kBlock); },
       [](Effect& fx, const Values& v) {
         SendBlockSize(fx, kBlock);
         SetValues(fx, v);
         Resume(fx);
       },
       none, kBlock, true},
      {"rate, resume, never a block size",
       [](Effect& fx, const Values& v) {
         SendRate(fx, kRate);
         SetValues(fx, v);
         Resume(fx);
       },
       -1, none, usual, none, kBlock, true},
      {"rate while resumed, mid-stream",
       [](Effect& fx, const Values& v) {
         SendRate(fx, 44100.0);
         SendBlockSize(fx, kBlock);
         SetValues(fx, v);
         Resume(fx);
       },
       kAt, [](Effect& fx) { SendRate(fx, kRate); },
       [](Effect& fx, const Values& v) {
         SendRate(fx, 44100.0);
         SendBlockSize(fx, kBlock);
         SetValues(fx, v);
         Resume(fx);
       },
       [](Effect& fx) {
         Suspend(fx);
         SendRate(fx, kRate);
         Resume(fx);
       },
       kBlock, true},
      {"a smaller block size while resumed, mid-stream", usual, kAt, [](Effect& fx) { SendBlockSize(fx, kSmall); },
       usual,
       [](Effect& fx) {
         Suspend(fx);
         SendBlockSize(fx, kSmall);
         Resume(fx);
       },
       kSmall, true},
      {"a block size beyond the buffers while resumed, mid-stream", usual, kAt,
       [](Effect& fx) { SendBlockSize(fx, kLarge); }, usual,
       [](Effect& fx) {
         Suspend(fx);
         SendBlockSize(fx, kLarge);
         Resume(fx);
       },
       kLarge, false},
  };
  for (const Mode& mode : {kModes[2], kModes[0]}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(mode.name) + ": " + row.order);
      const Values values = {{kTempoMode, static_cast<float>(mode.value)}, {kOversample, static_cast<float>(k16x.value)}};
      Effect fx(module.Entry()), reference(module.Entry());
      row.setup(fx, values);
      row.referenceSetup(reference, values);
      ChangeBlock change;
      const Audio got = RenderOnAudioThread(fx, row.at, row.framesAfter, [&] { row.send(fx); }, &change);
      const Audio expected = RenderOnAudioThread(reference, row.at, row.framesAfter, [&] { row.referenceSend(reference); });
      long nonZero = 0;
      for (const auto& channel : got)
        nonZero += std::count_if(channel.begin(), channel.end(), [](double x) { return x != 0.0; });
      EXPECT_GT(nonZero, static_cast<long>(got[0].size())) << "no block size ever sent is no reason for silence";
      if (row.exact) {
        EXPECT_TRUE(BitIdentical(got, expected));
      } else {
        const tohost::RenderDifference d = tohost::CompareRenders(got, expected);
        std::printf("[ measured ] %s, %s: largest difference %.3g from processing in pieces\n", mode.name, row.order,
                    d.largest);
        EXPECT_LT(d.largest, 1e-2);
      }
      if (row.at >= 0 && kCountsIntoTheModule) {
        EXPECT_EQ(change.allocations, 0) << "allocations in the block that took the change";
        EXPECT_EQ(change.releases, 0) << "releases in the block that took the change";
#if defined(TO_COUNTS_LOCKS)
        EXPECT_EQ(change.locks, 0) << "locks in the block that took the change";
#endif
      }
      EXPECT_EQ(Latency(fx), k16x.latency);
    }
  }
}

// Calls that repeat the configuration, made over and over beside running blocks, change nothing;
// after them a suspend and resume leave the two instances alike.
TEST_F(Vst2HostCalls, CallsThatRepeatTheConfigurationBesideRunningBlocksChangeNothing) {
  using Call = std::function<void(Effect&)>;
  struct Case { const char* call; Call beside; };
  const Case cases[] = {
      {"resume again", Resume},
      {"effSetBypass on and off",
       [](Effect& fx) {
         fx.Dispatch(vst2::effSetBypass, 0, 1);
         fx.Dispatch(vst2::effSetBypass, 0, 0);
       }},
      {"the same effSetBlockSize", [](Effect& fx) { SendBlockSize(fx, kBlock); }},
      {"the same effSetSampleRate", [](Effect& fx) { SendRate(fx, kRate); }},
      {"the same pins connected", [](Effect& fx) { fx.Dispatch(vst2::effConnectInput, 2, 1); }},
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

      for (Effect* fx : {&plain, &beside}) {
        Suspend(*fx);
        Resume(*fx);
      }
      EXPECT_EQ(Latency(beside), k16x.latency);
      EXPECT_TRUE(BitIdentical(Render(beside, 0), Render(plain, 0))) << "after the resume";
    }
  }
}

// Rates, block sizes and pins sent over and over beside running blocks, every one a change:
// whichever the blocks take, nothing crashes or races (the sanitizer builds run this), the sound
// goes on, and the last values hold once the host suspends and resumes.
TEST_F(Vst2HostCalls, ChangesSentOverAndOverBesideRunningBlocksLeaveItWorking) {
  const Values values = {{kTempoMode, kModes[1].value}, {kOversample, k4x.value}};
  Effect fx(module.Entry());
  StartWith(fx, values);
  int calls = 0;
  auto sounding = [](const Audio& a) {
    for (const auto& channel : a)
      for (double x : channel)
        if (!std::isfinite(x)) return false;
    return std::any_of(a[0].begin(), a[0].end(), [](double x) { return x != 0.0; });
  };
  const Audio during = RenderBeside([&] { return Render(fx, 0); },
                                    [&] {
                                      SendRate(fx, calls % 2 ? 44100.0 : 96000.0);
                                      SendBlockSize(fx, calls % 3 ? kBlock / 4 : 2 * kBlock);
                                      fx.Dispatch(vst2::effConnectInput, 2, calls % 2);
                                      ++calls;
                                    });
  EXPECT_GT(calls, 0);
  EXPECT_TRUE(sounding(during));
  Suspend(fx);
  SendRate(fx, kRate);
  SendBlockSize(fx, kBlock);
  fx.Dispatch(vst2::effConnectInput, 2, 1);
  Resume(fx);
  EXPECT_TRUE(sounding(Render(fx, 0)));
  EXPECT_EQ(Latency(fx), k4x.latency);
}

// A value sent while resumed that no block took yet is taken by the suspend; one sent after it
// while suspended is the later word and holds.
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
