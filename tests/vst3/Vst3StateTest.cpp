// The component state as hosts store and restore it: the plug-in state followed by a 32-bit
// bypass flag, read robustly from whatever stream the host hands over.
#include <cstdint>

#include "Vst3Fixture.h"

using namespace vst3test;

namespace {

int32_t Le32(const std::vector<char>& bytes, size_t pos) {
  int32_t v = 0;
  std::memcpy(&v, bytes.data() + pos, 4);
  return v;
}

TEST_F(Vst3Host, NewInstanceStateIsThe722ByteStateAndAZeroBypassFlag) {
  Initialize();
  const std::vector<char> state = State();
  ASSERT_EQ(state.size(), 726u);
  EXPECT_EQ(Le32(state, 0), 718);
  EXPECT_EQ(Le32(state, 722), 0);
  EXPECT_EQ(std::string(state.begin() + 4, state.begin() + 15), "{\"height\":6");
}

TEST_F(Vst3Host, StateRoundTripRestoresValuesAndBypassInAnotherInstance) {
  Launch();
  ParamChanges changes;
  changes.Add(kThresholdId, 0, 0.25);
  changes.Add(kAttackId, 0, 1.0);
  changes.Add(kBypassId, 0, 1.0);
  ASSERT_EQ(Flush(changes), kResultOk);
  const std::vector<char> saved = State();
  EXPECT_EQ(Le32(saved, saved.size() - 4), 1) << "the bypass set through process is stored";

  Instance other = Instance::Create(factory);
  ASSERT_TRUE(other.Valid());
  ASSERT_EQ(other.component->initialize(&host), kResultOk);
  MemoryStream in(saved);
  ASSERT_EQ(other.component->setState(&in), kResultOk);
  in.Rewind();
  ASSERT_EQ(other.controller->setComponentState(&in), kResultOk);
  EXPECT_DOUBLE_EQ(other.controller->getParamNormalized(kBypassId), 1.0);
  EXPECT_DOUBLE_EQ(other.controller->getParamNormalized(kThresholdId), 0.25);
  EXPECT_DOUBLE_EQ(other.controller->getParamNormalized(kAttackId), 1.0);
  MemoryStream out;
  ASSERT_EQ(other.component->getState(&out), kResultOk);
  EXPECT_EQ(out.data, saved);
  other.component->terminate();
}

TEST_F(Vst3Host, StateDeliveredInShortReadsIsReadWhole) {
  Initialize();
  ASSERT_EQ(SetParam(kThresholdId, 0.75), kResultOk);
  ASSERT_EQ(SetParam(kBypassId, 1.0), kResultOk);
  const std::vector<char> saved = State();
  ASSERT_EQ(SetParam(kThresholdId, 0.0), kResultOk);
  ASSERT_EQ(SetParam(kBypassId, 0.0), kResultOk);
  for (int chunk : {1, 3, 127, 128, 129}) {
    MemoryStream in(saved);
    in.maxPerRead = chunk;
    ASSERT_EQ(inst.component->setState(&in), kResultOk) << chunk;
    EXPECT_EQ(State(), saved) << chunk;
  }
}

TEST_F(Vst3Host, GetStateReportsFailedWritesAndCompletesShortOnes) {
  Initialize();
  MemoryStream failing;
  failing.failWrites = true;
  EXPECT_EQ(inst.component->getState(&failing), kResultFalse);
  MemoryStream shortWrites;
  shortWrites.maxPerWrite = 5;
  ASSERT_EQ(inst.component->getState(&shortWrites), kResultOk);
  EXPECT_EQ(shortWrites.data, State());
}

// Streams that end early, lie about what they read or fail: each is refused (or read safely)
// and the instance keeps the values it had.
TEST_F(Vst3Host, DamagedOrMisbehavingStreamsAreRefusedWithoutChangingAnything) {
  Initialize();
  ASSERT_EQ(SetParam(kThresholdId, 0.75), kResultOk);
  const std::vector<char> good = State();
  ASSERT_EQ(SetParam(kThresholdId, 0.5), kResultOk);
  const std::vector<char> before = State();

  auto cut = [&](size_t n) { return std::vector<char>(good.begin(), good.begin() + static_cast<long>(n)); };

  struct Row { const char* what; std::vector<char> bytes; int failReadAt; bool stateApplies; };
  const Row rows[] = {
      {"no bypass flag", cut(good.size() - 4), -1, true},
      {"two of the four flag bytes", cut(good.size() - 2), -1, true},
      {"three of the four flag bytes", cut(good.size() - 1), -1, true},
      {"empty stream: the state reader fails (negative position)", {}, -1, false},
      {"too short for any state", cut(40), -1, false},
      {"read failing after the first block", good, 1, false},
  };
  for (const Row& r : rows) {
    MemoryStream in(r.bytes);
    in.failReadAt = r.failReadAt;
    EXPECT_EQ(inst.component->setState(&in), kResultFalse) << r.what;
    if (!r.stateApplies) {
      EXPECT_EQ(State(), before) << r.what;
    }
    // Restore the reference values for the next row.
    MemoryStream reset(before);
    ASSERT_EQ(inst.component->setState(&reset), kResultOk);
  }
}

TEST_F(Vst3Host, ReadCountsFromTheStreamAreClampedAndEndlessStreamsCapped) {
  Initialize();
  const std::vector<char> good = State();
  {
    // A stream claiming far more bytes than asked for: only what fits the request is taken.
    MemoryStream liar(good);
    liar.reportedRead = 1 << 30;
    liar.maxPerRead = 0;
    inst.component->setState(&liar); // must neither overrun nor loop forever
    EXPECT_LE(liar.reads, (1 << 20) / 128 + 2);
  }
  {
    MemoryStream negative(good);
    negative.reportedRead = -5;
    EXPECT_EQ(inst.component->setState(&negative), kResultFalse);
  }
  {
    // A state followed by more than the cap of other bytes: reading stops at the cap and the
    // state at its start is still restored.
    std::vector<char> bytes = good;
    bytes.resize(3u << 20, 'x');
    MemoryStream big(bytes);
    EXPECT_EQ(inst.component->setState(&big), kResultOk);
    EXPECT_LE(big.reads, (1 << 20) / 128 + 2);
  }
  EXPECT_EQ(State(), good);
}

// WaveLab reports a failing status on reads that did deliver bytes; only there is it ignored.
TEST_F(Vst3Host, FailingReadStatusIsIgnoredOnlyForWaveLab) {
  otherHost = std::make_unique<HostApplication>("WaveLab Pro 11");
  Initialize(otherHost.get());
  ASSERT_EQ(SetParam(kThresholdId, 0.75), kResultOk);
  const std::vector<char> saved = State();
  ASSERT_EQ(SetParam(kThresholdId, 0.5), kResultOk);
  MemoryStream in(saved);
  in.failReadAt = 0;
  EXPECT_EQ(inst.component->setState(&in), kResultOk);
  EXPECT_EQ(State(), saved);
}

TEST_F(Vst3Host, ControllerStateIsEmptyAndAcceptsItsOwnBytes) {
  Initialize();
  MemoryStream s;
  EXPECT_EQ(inst.controller->getState(&s), kResultOk);
  EXPECT_TRUE(s.data.empty());
  s.Rewind();
  EXPECT_EQ(inst.controller->setState(&s), kResultOk);
  EXPECT_EQ(inst.component->setState(nullptr), kInvalidArgument);
}

} // namespace
