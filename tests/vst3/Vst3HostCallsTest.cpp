// Host calls made on the user-interface thread while the audio thread processes, through the
// built module: calls that repeat the current state, its own state loaded again among them,
// change nothing (the render is bit for bit that of a host that never made them, and the host
// hears of no latency change), a bus activated while processing is taken by the next block as
// after a new activation, and a state loaded during playback is exactly the state the instance
// holds afterwards.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "HostThreads.h"
#include "ModuleCallCounters.h"
#include "Vst3Session.h"

using namespace determinism;
using namespace vst3test;
using namespace vst3session;
using hostthreads::RenderBeside;
using hostthreads::RunningBlocks;

namespace {

class Vst3HostCalls : public SessionTest {};

// "Tempo" of 90 as a normalised value (10 to 400 BPM).
constexpr double kTempo90 = (90.0 - 10.0) / 390.0;

TEST_F(Vst3HostCalls, CallsRepeatingTheCurrentStateBesideRunningBlocksChangeNothing) {
  // inDetect: false for a load, which keeps a block beside it at the tempo it had: in "Detect" a
  // detected tempo that moves during the load reaches the audio a block later.
  struct Case { const char* call; std::function<tresult(Session&)> make; tresult result; bool inDetect = true; };
  const Case cases[] = {
      {"setActive(true) again", [](Session& s) { return s.inst.component->setActive(1); }, kResultOk},
      {"setProcessing(true) again", [](Session& s) { return s.inst.processor->setProcessing(1); }, kResultOk},
      {"setupProcessing while active",
       [](Session& s) {
         ProcessSetup setup{kRealtime, kSample64, 4 * kBlock, 44100.0};
         return s.inst.processor->setupProcessing(&setup);
       },
       kResultFalse},
      {"setBusArrangements while active",
       [](Session& s) {
         SpeakerArrangement in[2] = {speaker::kMono, speaker::kMono}, out = speaker::kMono;
         return s.inst.processor->setBusArrangements(in, 2, &out, 1);
       },
       kResultFalse},
      {"activateBus of the active main bus", [](Session& s) { return s.inst.component->activateBus(kAudio, kInput, 0, 1); },
       kResultOk},
      {"activateBus of the inactive sidechain bus, off",
       [](Session& s) { return s.inst.component->activateBus(kAudio, kInput, 1, 0); }, kResultOk},
      {"getState (a project saved during playback)",
       [](Session& s) {
         MemoryStream m;
         return s.inst.component->getState(&m);
       },
       kResultOk},
      {"setState with the bytes of its own getState",
       [](Session& s) -> tresult {
         MemoryStream saved;
         if (s.inst.component->getState(&saved) != kResultOk) return kResultFalse;
         MemoryStream m(saved.data);
         return s.inst.component->setState(&m);
       },
       kResultOk, false},
  };
  for (const Mode& mode : kModes) {
    const auto state = State({{kTempoModeId, mode.value}, {kOversampleId, k16x.value}});
    Session plain(factory);
    plain.Start(state);
    const Audio expected = plain.Render(0);
    tohost::SleepPumping(100); // a latency change a block reported reaches the host on the timer
    const int plainRestarts = plain.handler.restarts.load();
    for (const Case& c : cases) {
      if (!c.inDetect && mode.value == kModes[2].value) continue;
      SCOPED_TRACE(std::string(mode.name) + ", " + c.call);
      Session s(factory);
      s.Start(state);
      // The calls begin once a quarter of the blocks have run, and go on to the end.
      std::atomic<int> block{0};
      int calls = 0, unexpected = 0;
      const Audio got = RenderBeside([&] { return s.Render(0, [&](int k, ParamChanges&) { block.store(k); }); },
                                     [&] {
                                       if (block.load() < kBlocks / 4) return;
                                       ++calls;
                                       if (c.make(s) != c.result) ++unexpected;
                                     });
      EXPECT_GT(calls, 0);
      EXPECT_TRUE(BitIdentical(got, expected)) << "after " << calls << " calls";
      EXPECT_EQ(unexpected, 0) << "of " << calls << " calls answered otherwise";
      EXPECT_EQ(s.Latency(), k16x.latency);
      tohost::SleepPumping(100);
      EXPECT_EQ(s.handler.restarts.load(), plainRestarts) << "restarts (latency notices)";
    }
  }
}

// Bypass switched on and off in the blocks' parameter changes: the bypassed blocks are the input
// delayed by the latency, which the host reads unchanged after every block.
TEST_F(Vst3HostCalls, BypassOnAndOffKeepsTheLatencyAndDelaysTheInputByIt) {
  constexpr int kOn = 30, kOff = 60;
  for (const Factor& factor : {kNone, k2x, k16x}) {
    SCOPED_TRACE(factor.name);
    Session s(factory);
    s.Start(State({{kTempoModeId, kModes[2].value}, {kOversampleId, factor.value}}));
    int wrongLatency = 0;
    const Audio out = s.Render(0, [&](int k, ParamChanges& changes) {
      if (k > 0 && s.Latency() != factor.latency) ++wrongLatency;
      if (k == kOn) changes.Add(kBypassId, 0, 1.0);
      if (k == kOff) changes.Add(kBypassId, 0, 0.0);
    });
    EXPECT_EQ(wrongLatency, 0);
    for (int c = 0; c < 2; ++c)
      for (int i = kOn * kBlock; i < kOff * kBlock; ++i)
        ASSERT_EQ(out[static_cast<size_t>(c)][static_cast<size_t>(i)], Input(c)[static_cast<size_t>(i - factor.latency)])
            << "channel " << c << ", frame " << i;
  }
}

// A sidechain bus activated or deactivated on the user-interface thread while processing runs:
// accepted, and from the next block on the render is, bit for bit, what a host renders that
// deactivates the component, changes the bus and activates it again at that block (before any
// block, that is a fresh instance activated with the bus so). With "Sidechain" on "External" the
// bus decides what the detector hears. The block that takes the change allocates, frees and locks
// nothing.
TEST_F(Vst3HostCalls, ABusActivatedWhileProcessingIsTakenByTheNextBlock) {
  constexpr ParamID kSidechainId = 12;
  constexpr int kAuxBus = 1;
  // A loud low tone on the sidechain: compressing whenever the detector hears it.
  static const std::vector<double> sidechain = [] {
    std::vector<double> s(static_cast<size_t>(kBlock * kBlocks));
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.9 * std::sin(2.0 * M_PI * 60.0 * static_cast<double>(i) / kRate);
    return s;
  }();
  auto setAux = [](Session& s, bool on) { return s.inst.component->activateBus(kAudio, kInput, kAuxBus, on ? 1 : 0); };
  struct Counted { long allocations = -1, releases = -1, locks = -1; };
  // Renders on an audio thread of its own; before block `at` this thread makes `call`.
  auto render = [&](Session& s, int at, const std::function<void()>& call, Counted* counted) {
    Audio out(2, std::vector<double>(static_cast<size_t>(kBlock * kBlocks)));
    Buffers<double> b(kBlock);
    ProcessContext context{};
    context.state = kTempoValid | kPlaying;
    context.tempo = 128.0;
    context.sampleRate = kRate;
    hostthreads::BlocksWithACallBefore(
        at,
        [&](int k) {
          if (k >= kBlocks) return false;
          for (int c = 0; c < 2; ++c) {
            std::copy_n(Input(c).begin() + k * kBlock, kBlock, b.Main(c));
            std::copy_n(sidechain.begin() + k * kBlock, kBlock, b.Aux(c));
          }
          ProcessData d = b.Data(nullptr, &context);
          tresult result = kResultFalse;
          auto process = [&] { result = s.inst.processor->process(&d); };
          if (k == at && counted) {
            HeapCalls heap;
#if defined(TO_COUNTS_LOCKS)
            counted->locks = CountLocks([&] { heap = CountHeapCalls(process); });
#else
            heap = CountHeapCalls(process);
#endif
            counted->allocations = heap.allocations;
            counted->releases = heap.releases;
          } else {
            process();
          }
          EXPECT_EQ(result, kResultOk);
          for (int c = 0; c < 2; ++c) std::copy_n(b.Out(c), kBlock, out[static_cast<size_t>(c)].begin() + k * kBlock);
          return true;
        },
        call);
    return out;
  };
  struct Case { const char* change; bool auxBefore, auxAfter; int at; };
  const Case cases[] = {
      {"activated before the first block", false, true, 0},
      {"activated mid-stream", false, true, kBlocks / 3},
      {"deactivated mid-stream", true, false, kBlocks / 3},
  };
  const auto state = State({{kTempoModeId, kModes[2].value}, {kOversampleId, k4x.value}, {kSidechainId, 1.0}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    Session s(factory), reference(factory), unchanged(factory);
    for (Session* each : {&s, &reference, &unchanged}) {
      ASSERT_EQ(setAux(*each, c.auxBefore), kResultOk);
      each->Start(state);
    }
    Counted counted;
    tresult accepted = kResultFalse;
    const Audio got = render(s, c.at, [&] { accepted = setAux(s, c.auxAfter); }, &counted);
    const Audio expected = render(reference, c.at, [&] {
      reference.inst.processor->setProcessing(0);
      reference.inst.component->setActive(0);
      setAux(reference, c.auxAfter);
      reference.inst.component->setActive(1);
      reference.inst.processor->setProcessing(1);
    }, nullptr);
    const Audio without = render(unchanged, -1, [] {}, nullptr);
    EXPECT_EQ(accepted, kResultOk);
    EXPECT_TRUE(BitIdentical(got, expected));
    EXPECT_FALSE(BitIdentical(got, without)) << "the bus made no difference";
    if (kCountsIntoTheModule) {
      EXPECT_EQ(counted.allocations, 0) << "allocations in the block that took the change";
      EXPECT_EQ(counted.releases, 0) << "releases in the block that took the change";
    }
#if defined(TO_COUNTS_LOCKS)
    EXPECT_EQ(counted.locks, 0) << "locks in the block that took the change";
#endif
  }
}

// A project or preset loaded while playing: whatever the blocks running beside the load write back
// into "Tempo" from the host or the detector, the instance then holds exactly the loaded state.
TEST_F(Vst3HostCalls, AStateLoadedWhileBlocksRunIsTheStateAfterwards) {
  constexpr int kLoads = 300, kSmallBlock = 64;
  const std::vector<char> manual90 = State({{kTempoModeId, kModes[1].value}, {kTempoId, kTempo90}});
  for (const Mode& mode : {kModes[2], kModes[0]}) {
    SCOPED_TRACE(mode.name);
    Session s(factory);
    s.Start(State({{kTempoModeId, mode.value}}));
    std::atomic<double> modeRequest{-1.0};
    int lost = 0;
    {
      RunningBlocks blocks([&](long k) {
        ParamChanges changes;
        const double m = modeRequest.exchange(-1.0);
        if (m >= 0.0) changes.Add(kTempoModeId, 0, m);
        s.Process(static_cast<int>(k % (kBlocks * kBlock / kSmallBlock)) * kSmallBlock, kSmallBlock, changes);
      });
      for (int i = 0; i < kLoads; ++i) {
        modeRequest.store(mode.value);
        blocks.WaitBlocks(3); // blocks in the mode, writing their tempo back
        s.SetState(manual90);
        blocks.WaitBlocks(2);
        MemoryStream now;
        ASSERT_EQ(s.inst.component->getState(&now), kResultOk);
        if (now.data != manual90) ++lost;
      }
    }
    EXPECT_EQ(lost, 0) << "loads of " << kLoads << " that did not hold";
  }
}

} // namespace
