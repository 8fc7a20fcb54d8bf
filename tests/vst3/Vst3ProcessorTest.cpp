// The instance as a host drives it: buses, parameters, the activation sequence, processing,
// latency and bypass.
#include <cmath>

#include "HostMessages.h"
#include "Vst3Fixture.h"

using namespace vst3test;

namespace {

// Converts a VST3 UTF-16 string to std::string so tests can compare names with plain literals; it
// reads at most 128 characters, the length of a String128, and the 512-byte buffer gives four
// UTF-8 bytes to each of them.
std::string Text(const TChar* s) {
  char buf[512];
  TCharToUtf8(s, 128, buf, sizeof buf);
  return buf;
}

// A host reading the bus layout must find two audio inputs (main and aux), one audio output and no
// event buses. All three audio buses are stereo, and only the main ones are active by default.
TEST_F(Vst3Host, BusesAreMainAndInactiveAuxInOutputOut) {
  Initialize();
  EXPECT_EQ(inst.component->getBusCount(kAudio, kInput), 2);
  EXPECT_EQ(inst.component->getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(inst.component->getBusCount(kEvent, kInput), 0);
  EXPECT_EQ(inst.component->getBusCount(kEvent, kOutput), 0);
  // One expected bus per row; flags 0 on the aux row means the host finds it inactive until it
  // calls activateBus.
  struct Row { BusDirection dir; int32 index; const char* name; BusType type; uint32 flags; };
  for (const Row& r : {Row{kInput, 0, "Main", kMain, kDefaultActive}, Row{kInput, 1, "Aux", kAux, 0},
                       Row{kOutput, 0, "Output", kMain, kDefaultActive}}) {
    BusInfo info;
    ASSERT_EQ(inst.component->getBusInfo(kAudio, r.dir, r.index, &info), kResultOk) << r.name;
    EXPECT_EQ(Text(info.name), r.name);
    EXPECT_EQ(info.busType, r.type) << r.name;
    EXPECT_EQ(info.flags, r.flags) << r.name;
    EXPECT_EQ(info.direction, r.dir);
    SpeakerArrangement arr = 0;
    ASSERT_EQ(inst.processor->getBusArrangement(r.dir, r.index, &arr), kResultOk);
    // The channel count must agree with the arrangement, which holds one bit per speaker: stereo
    // has two bits set, so popcount gives 2.
    EXPECT_EQ(info.channelCount, __builtin_popcountll(arr)) << r.name;
    EXPECT_EQ(info.channelCount, 2) << r.name;
  }
  BusInfo info;
  // An index past the last bus, and any event bus at all, must be refused.
  EXPECT_NE(inst.component->getBusInfo(kAudio, kInput, 2, &info), kResultOk);
  EXPECT_NE(inst.component->getBusInfo(kAudio, kOutput, 1, &info), kResultOk);
  EXPECT_NE(inst.component->getBusInfo(kEvent, kInput, 0, &info), kResultOk);
}

TEST_F(Vst3Host, BusArrangementsFollowTheChannelConfigurations) {
  Initialize();
  // k50 is used as given; every row that contains it expects a refusal.
  constexpr SpeakerArrangement M = speaker::kMono, S = speaker::kStereo, k50 = 0x37;
  // Each row gives main input, aux input and output arrangements, and whether setBusArrangements
  // must accept them. kEmpty on aux leaves the sidechain without channels.
  struct Row { SpeakerArrangement main, aux, out; bool accepted; };
  // "1-1 1.1-1 1.2-1 1.2-2 2.1-1 2.1-2 2-2 2.2-2"
  const Row rows[] = {
      {M, M, M, true},  {M, S, M, true},  {M, S, S, true},  {S, M, M, true}, {S, M, S, true},
      {S, S, S, true},  {M, M, S, false}, {S, S, M, false}, {k50, S, S, false}, {S, S, k50, false},
      {S, k50, S, false},
      {S, speaker::kEmpty, S, true}, {M, speaker::kEmpty, M, true}, {M, speaker::kEmpty, S, false},
  };
  // The arrangements in force before the call are saved, so a refused row can be checked to have
  // changed none of the three buses.
  for (const Row& r : rows) {
    SpeakerArrangement before[3];
    inst.processor->getBusArrangement(kInput, 0, &before[0]);
    inst.processor->getBusArrangement(kInput, 1, &before[1]);
    inst.processor->getBusArrangement(kOutput, 0, &before[2]);
    SpeakerArrangement ins[2] = {r.main, r.aux}, outs[1] = {r.out};
    const tresult result = inst.processor->setBusArrangements(ins, 2, outs, 1);
    SpeakerArrangement now[3];
    inst.processor->getBusArrangement(kInput, 0, &now[0]);
    inst.processor->getBusArrangement(kInput, 1, &now[1]);
    inst.processor->getBusArrangement(kOutput, 0, &now[2]);
    if (r.accepted) {
      EXPECT_EQ(result, kResultTrue) << std::hex << r.main << " " << r.aux << " " << r.out;
      EXPECT_EQ(now[0], r.main);
      EXPECT_EQ(now[1], r.aux);
      EXPECT_EQ(now[2], r.out);
    } else {
      EXPECT_EQ(result, kResultFalse) << std::hex << r.main << " " << r.aux << " " << r.out;
      for (int i = 0; i < 3; ++i) EXPECT_EQ(now[i], before[i]) << "a refused arrangement changes nothing";
    }
    // After every attempt, accepted or not, getBusInfo must report the main input width that is
    // actually in force.
    BusInfo info;
    inst.component->getBusInfo(kAudio, kInput, 0, &info);
    EXPECT_EQ(info.channelCount, __builtin_popcountll(now[0]));
  }
  // A host naming only the main buses gets a sidechain width that fits: mono in, stereo out is
  // "1.2-2".
  SpeakerArrangement ins[1] = {M}, outs[1] = {S};
  // With only one input named (count 1), the plug-in chooses the aux width itself; mono in with
  // stereo out can only match "1.2-2", so aux becomes stereo.
  EXPECT_EQ(inst.processor->setBusArrangements(ins, 1, outs, 1), kResultTrue);
  SpeakerArrangement aux = 0;
  inst.processor->getBusArrangement(kInput, 1, &aux);
  EXPECT_EQ(aux, S);
  // A call that names no input bus at all must not be accepted.
  EXPECT_NE(inst.processor->setBusArrangements(nullptr, 0, outs, 1), kResultTrue);
}

// Ids 0 to 18 are the plug-in's own parameters in order, and a 20th entry is the host-facing
// bypass.
TEST_F(Vst3Host, ParametersAreNineteenPlusBypassWithConsistentInfo) {
  Initialize();
  ASSERT_EQ(inst.controller->getParameterCount(), 20);
  const char* names[19] = {"Input Gain", "Output Gain", "Threshold", "Ratio", "Attack", "Attack mod.", "Release",
                           "Release mod.", "Knee", "Feedback Compressor", "RMS", "Tempo Multiplier", "Sidechain",
                           "Sidechain filter frequency", "Unlink L/R", "Dry/Wet", "Oversample", "Tempo", "Tempo Mode"};
  // A stepCount of 0 means continuous; n means n+1 discrete values. For example, Attack's 9 gives
  // ten positions and Oversample's 4 gives five settings.
  const int32 steps[19] = {0, 0, 0, 0, 9, 2, 9, 2, 0, 1, 1, 2, 1, 0, 1, 0, 4, 390, 2};
  int bypassCount = 0;
  for (int32 i = 0; i < 20; ++i) {
    ParameterInfo info;
    ASSERT_EQ(inst.controller->getParameterInfo(i, &info), kResultOk);
    EXPECT_GE(info.defaultNormalizedValue, 0.0);
    EXPECT_LE(info.defaultNormalizedValue, 1.0);
    EXPECT_EQ(info.unitId, 0);
    // No parameter may be both automatable and read-only at once.
    EXPECT_FALSE((info.flags & kCanAutomate) && (info.flags & kIsReadOnly));
    EXPECT_FALSE(Text(info.title).empty());
    if (info.flags & kIsBypass) ++bypassCount;
    // Entries 0 to 18 are checked by name and step count against the tables above; the last entry
    // is checked as the bypass.
    if (i < 19) {
      EXPECT_EQ(info.id, static_cast<ParamID>(i));
      EXPECT_EQ(Text(info.title), names[i]);
      EXPECT_EQ(info.stepCount, steps[i]) << names[i];
      EXPECT_TRUE(info.flags & kCanAutomate) << names[i];
      // The controller starts at the defaults.
      EXPECT_DOUBLE_EQ(inst.controller->getParamNormalized(info.id), info.defaultNormalizedValue) << names[i];
    } else {
      // The bypass answers to kBypassId rather than to its index. It is a two-state toggle
      // (stepCount 1), automatable and flagged as the bypass.
      EXPECT_EQ(info.id, kBypassId);
      EXPECT_EQ(Text(info.title), "Bypass");
      EXPECT_EQ(info.stepCount, 1);
      EXPECT_EQ(info.flags, kCanAutomate | kIsBypass);
    }
  }
  // Exactly one parameter may carry kIsBypass, or a host could not tell which one to switch.
  EXPECT_EQ(bypassCount, 1);
  ParameterInfo info;
  // Index 20 is one past the last parameter and -1 is negative; both must fail.
  EXPECT_NE(inst.controller->getParameterInfo(20, &info), kResultOk);
  EXPECT_NE(inst.controller->getParameterInfo(-1, &info), kResultOk);
}

// Each row is traced both ways: from normalized to text and back, and from normalized to plain and
// back.
TEST_F(Vst3Host, DisplayStringsAndConversionsMatchTheParameters) {
  Initialize();
  struct Row { ParamID id; double normalized; const char* text; double plain; };
  // Stepped parameters map normalized values onto steps. Oversample has 4 steps, so 0.5 is step 2,
  // plain 2.0, shown "4x". Attack has 9 steps, so 2/9 is plain 2.0, shown "1/4".
  const Row rows[] = {
      {kAttackId, 2.0 / 9.0, "1/4", 2.0},
      {kOversampleId, 0.5, "4x", 2.0},
      {kDryWetId, 1.0, "100", 100.0},
      {kKneeId, 0.5, "0.50", 0.5},
      {kThresholdId, 0.5, "-30.0", -30.0},
      {kTempoId, 1.0, "400", 400.0},
      {kTempoModeId, 1.0, "Detect", 2.0},
      {kBypassId, 1.0, "on", 1.0},
  };
  for (const Row& r : rows) {
    String128 s;
    ASSERT_EQ(inst.controller->getParamStringByValue(r.id, r.normalized, s), kResultOk);
    EXPECT_EQ(Text(s), r.text) << r.id;
    ParamValue back = -1.0;
    ASSERT_EQ(inst.controller->getParamValueByString(r.id, s, &back), kResultOk) << r.text;
    EXPECT_NEAR(back, r.normalized, 1e-9) << r.text;
    EXPECT_NEAR(inst.controller->normalizedParamToPlain(r.id, r.normalized), r.plain, 1e-9) << r.text;
    EXPECT_NEAR(inst.controller->plainParamToNormalized(r.id, r.plain), r.normalized, 1e-9) << r.text;
  }
  String128 s;
  // The bypass answers to kBypassId, so 19 names no parameter and must be refused.
  EXPECT_NE(inst.controller->getParamStringByValue(19, 0.5, s), kResultOk);
  // Text that is not a number must not parse as a Threshold value.
  Utf8ToTChar("not a number", s, 128);
  ParamValue v = 0.0;
  EXPECT_NE(inst.controller->getParamValueByString(kThresholdId, s, &v), kResultOk);
  // NaN must be refused; a finite in-range value is then stored and read back exactly.
  EXPECT_NE(inst.controller->setParamNormalized(kThresholdId, std::nan("")), kResultOk);
  EXPECT_EQ(inst.controller->setParamNormalized(kThresholdId, 0.25), kResultOk);
  EXPECT_DOUBLE_EQ(inst.controller->getParamNormalized(kThresholdId), 0.25);
}

// Writes amp·sin at freq, always timed against 44100 Hz. offset counts samples already written, so
// consecutive blocks continue the same wave without a phase jump.
template <class T>
void FillSine(T* p, int n, double freq, double amp, int offset = 0) {
  for (int i = 0; i < n; ++i) p[i] = static_cast<T>(amp * std::sin(2.0 * M_PI * freq * (i + offset) / 44100.0));
}

// What a conformance validator does around processing, repeated: flushes without buffers,
// blocks of zero samples, buses without channels, then audio, then stop and start again.
TEST_F(Vst3Host, ActivationSequenceAndParameterFlushesSurviveRepeatedRounds) {
  // Three rounds of set-up, start, flush, empty blocks, audio and stop. Afterwards the instance is
  // terminated and brought back to prove it is still usable.
  Initialize();
  for (int round = 0; round < 3; ++round) {
    // Odd rounds use 64-bit samples, so the rounds run 32, 64, 32.
    Setup(round % 2 ? kSample64 : kSample32);
    Start();
    ParamChanges changes;
    // A flush carries parameter changes with no audio; the controller must report the flushed
    // value afterwards.
    changes.Add(kThresholdId, 0, 0.5);
    EXPECT_EQ(Flush(changes), kResultOk);
    EXPECT_DOUBLE_EQ(inst.controller->getParamNormalized(kThresholdId), 0.5) << "flushed change reached the controller";

    // 64 samples with no channel buffers on any bus, then the same data again with zero samples.
    Buffers<float> empty(64, 0, 0, 0);
    ProcessData d = empty.Data(&changes);
    EXPECT_EQ(inst.processor->process(&d), kResultOk); // buses present, no channels
    d.numSamples = 0;
    EXPECT_EQ(inst.processor->process(&d), kResultOk);
    // A zeroed ProcessData has no buses, no samples and no changes, and it must still be answered
    // with kResultOk.
    ProcessData none{};
    EXPECT_EQ(inst.processor->process(&none), kResultOk); // no buffers, no changes

    Buffers<float> b(256);
    FillSine(b.Main(0), 256, 440.0, 0.5);
    FillSine(b.Main(1), 256, 440.0, 0.5);
    ProcessData audio = b.Data();
    audio.symbolicSampleSize = kSample32;
    EXPECT_EQ(inst.processor->process(&audio), kResultOk);
    Stop();
  }
  // initialized is cleared so the fixture's Initialize really calls initialize again, not skipping
  // it.
  EXPECT_EQ(inst.component->terminate(), kResultOk);
  initialized = false;
  Initialize();
  Setup();
  Start();
  Buffers<float> b(64);
  ProcessData audio = b.Data();
  EXPECT_EQ(inst.processor->process(&audio), kResultOk);
}

// Buffers are sized in setupProcessing: it is refused while blocks may be running (active or
// processing), and a host that deactivates without setProcessing(false) can set up again.
TEST_F(Vst3Host, SetupProcessingIsRefusedWhileBlocksMayRun) {
  // Setup and Start leave the instance both active and processing.
  Initialize();
  Setup();
  Start();
  ProcessSetup bigger{kRealtime, kSample32, 4096, 48000.0};
  EXPECT_EQ(inst.processor->setupProcessing(&bigger), kResultFalse);
  EXPECT_EQ(inst.component->setActive(0), kResultOk); // no setProcessing(false) first
  // The fixture's flags are kept in step with the calls made here by hand.
  active = processing = false;
  EXPECT_EQ(inst.processor->setupProcessing(&bigger), kResultOk);
  ASSERT_EQ(inst.component->setActive(1), kResultOk);
  active = true;
  Buffers<float> b(4096);
  ProcessData d = b.Data();
  // process is called while active but without setProcessing(1); it must still work with the
  // larger 4096-sample buffers.
  EXPECT_EQ(inst.processor->process(&d), kResultOk); // processing without setProcessing, as old hosts do
  EXPECT_EQ(inst.processor->setupProcessing(&bigger), kResultFalse);
  ASSERT_EQ(inst.component->setActive(0), kResultOk);
  active = false;
  // A zero block size, a zero or NaN sample rate, and a sample-size code other than the two known
  // ones are each refused.
  for (ProcessSetup bad : {ProcessSetup{kRealtime, kSample32, 0, 44100.0}, ProcessSetup{kRealtime, kSample32, 512, 0.0},
                           ProcessSetup{kRealtime, kSample32, 512, std::nan("")}, ProcessSetup{kRealtime, 5, 512, 44100.0}}) {
    EXPECT_EQ(inst.processor->setupProcessing(&bad), kResultFalse);
  }
  // A null setup gets kInvalidArgument rather than plain kResultFalse.
  EXPECT_EQ(inst.processor->setupProcessing(nullptr), kInvalidArgument);
}

// One fresh instance compressing a test signal hard at the given sample size.
template <class T>
std::vector<double> CompressedSignal(IPluginFactory* factory, int n) {
  // Each call builds a fresh instance, so the second sample size starts from the same state
  // instead of inheriting filters and envelopes from the first run.
  Instance inst = Instance::Create(factory);
  HostApplication host{"Test Host"};
  EXPECT_EQ(inst.component->initialize(&host), kResultOk);
  ParamChanges changes;
  changes.Add(kThresholdId, 0, 0.3);
  changes.Add(3 /* Ratio */, 0, 0.5);
  // All three changes are flushed before setupProcessing, so oversampling is already chosen when
  // buffers are sized; at 2x the latency is then 4.
  changes.Add(kOversampleId, 0, 0.25); // "2x", in effect from the set-up
  ProcessData flush{};
  flush.inputParameterChanges = &changes;
  EXPECT_EQ(inst.processor->process(&flush), kResultOk);
  // Maps the template type onto the VST3 sample-size code.
  const int32 size = std::is_same_v<T, float> ? kSample32 : kSample64;
  ProcessSetup setup{kRealtime, size, 512, 44100.0};
  EXPECT_EQ(inst.processor->setupProcessing(&setup), kResultOk);
  EXPECT_EQ(inst.processor->getLatencySamples(), 4u);
  inst.component->setActive(1);
  inst.processor->setProcessing(1);
  Buffers<T> b(n);
  FillSine(b.Main(0), n, 220.0, 0.9);
  FillSine(b.Main(1), n, 330.0, 0.9);
  ProcessData d = b.Data();
  EXPECT_EQ(inst.processor->process(&d), kResultOk);
  inst.processor->setProcessing(0);
  inst.component->setActive(0);
  inst.component->terminate();
  // Only the left output channel is returned for comparison.
  return std::vector<double>(b.Out(0), b.Out(0) + n);
}

// Both sample sizes must be offered, and an unknown code refused. The same hard compression then
// runs at 64 and 32 bits.
TEST_F(Vst3Host, SupportsBothSampleSizesWithTheSameResult) {
  EXPECT_EQ(inst.processor->canProcessSampleSize(kSample32), kResultTrue);
  EXPECT_EQ(inst.processor->canProcessSampleSize(kSample64), kResultTrue);
  EXPECT_NE(inst.processor->canProcessSampleSize(7), kResultTrue);
  constexpr int n = 2048;
  const std::vector<double> out64 = CompressedSignal<double>(factory, n);
  const std::vector<double> out32 = CompressedSignal<float>(factory, n);
  double energy = 0.0, maxDiff = 0.0;
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(std::isfinite(out64[static_cast<size_t>(i)]));
    energy += out64[static_cast<size_t>(i)] * out64[static_cast<size_t>(i)];
    maxDiff = std::max(maxDiff, std::fabs(out64[static_cast<size_t>(i)] - out32[static_cast<size_t>(i)]));
  }
  // An energy above 1 shows the output is not silent. The difference bound allows the rounding of
  // 32-bit processing but not a different result.
  EXPECT_GT(energy, 1.0);
  EXPECT_LT(maxDiff, 1e-4);
}

// Output energy of a fresh instance keyed by an external sidechain: quiet main input, the aux
// bus carrying a loud or a silent signal, active or not.
double SidechainKeyedEnergy(IPluginFactory* factory, bool auxActive, double auxAmplitude) {
  // Returns the summed square of the left output over blocks 10 to 19, after the envelope has had
  // ten blocks to settle.
  Instance inst = Instance::Create(factory);
  HostApplication host{"Test Host"};
  EXPECT_EQ(inst.component->initialize(&host), kResultOk);
  // The aux bus is switched before set-up; only this decides whether its signal may reach the
  // detector.
  EXPECT_EQ(inst.component->activateBus(kAudio, kInput, 1, auxActive ? 1 : 0), kResultOk);
  ParamChanges changes;
  changes.Add(12 /* Sidechain */, 0, 1.0);  // "External"
  changes.Add(kThresholdId, 0, 0.5);       // -30 dB
  changes.Add(3 /* Ratio */, 0, 1.0);      // 20:1
  changes.Add(kOversampleId, 0, 0.25);     // "2x", in effect from the set-up
  ProcessData flush{};
  flush.inputParameterChanges = &changes;
  EXPECT_EQ(inst.processor->process(&flush), kResultOk);
  ProcessSetup setup{kRealtime, kSample32, 512, 44100.0};
  EXPECT_EQ(inst.processor->setupProcessing(&setup), kResultOk);
  EXPECT_EQ(inst.processor->getLatencySamples(), 4u);
  inst.component->setActive(1);
  inst.processor->setProcessing(1);
  double energy = 0.0;
  // Twenty 512-sample blocks; offset block*512 keeps each sine continuous across blocks.
  for (int block = 0; block < 20; ++block) {
    Buffers<float> b(512);
    FillSine(b.Main(0), 512, 440.0, 0.05, block * 512);
    FillSine(b.Main(1), 512, 440.0, 0.05, block * 512);
    FillSine(b.Aux(0), 512, 100.0, auxAmplitude, block * 512);
    FillSine(b.Aux(1), 512, 100.0, auxAmplitude, block * 512);
    ProcessData d = b.Data();
    EXPECT_EQ(inst.processor->process(&d), kResultOk);
    // Only the second half of the run is summed, so the attack from silence does not weigh on the
    // result.
    if (block >= 10)
      for (int i = 0; i < 512; ++i) energy += double(b.Out(0)[i]) * b.Out(0)[i];
  }
  inst.processor->setProcessing(0);
  inst.component->setActive(0);
  inst.component->terminate();
  return energy;
}

TEST_F(Vst3Host, AuxBusKeysTheCompressorOnlyWhileActive) {
  // A silent key leaves the quiet main signal uncompressed. A loud key must at least halve its
  // energy, but only while the bus is active. Inactive, the result must match the silent key to a
  // relative 1e-6.
  const double quietKey = SidechainKeyedEnergy(factory, true, 0.0);
  const double loudKey = SidechainKeyedEnergy(factory, true, 0.9);
  const double loudKeyInactive = SidechainKeyedEnergy(factory, false, 0.9);
  EXPECT_GT(quietKey, 0.0);
  EXPECT_LT(loudKey, quietKey * 0.5) << "a loud sidechain pulls the output down";
  EXPECT_NEAR(loudKeyInactive, quietKey, quietKey * 1e-6) << "an inactive aux bus is not read";
}

TEST_F(Vst3Host, OutputSilenceFlagsSayExactlyWhichChannelsAreSilent) {
  // The same instance runs silent, then sounding, then silent input, 40 blocks each.
  Launch();
  for (bool silent : {true, false, true}) {
    // Run long enough for filters and the oversampler to settle after sound.
    for (int block = 0; block < 40; ++block) {
      Buffers<float> b(256);
      if (!silent) FillSine(b.Main(0), 256, 1000.0, 0.5, block * 256);
      // One bit per input channel: 3 marks both silent, 2 marks only channel 1 silent while
      // channel 0 carries the sine.
      b.ins[0].silenceFlags = silent ? 3 : 2;
      b.outs[0].silenceFlags = 0xFF; // the plug-in must overwrite whatever the host left there
      ProcessData d = b.Data();
      ASSERT_EQ(inst.processor->process(&d), kResultOk);
      for (int c = 0; c < 2; ++c) {
        bool allZero = true;
        for (int i = 0; i < 256; ++i) allZero = allZero && b.Out(c)[i] == 0.0f;
        // Bit c of the output flags must be set exactly when every sample of channel c is zero,
        // checked in every block, including those where a tail is fading out.
        EXPECT_EQ((b.outs[0].silenceFlags >> c) & 1u, allZero ? 1u : 0u) << "block " << block << " channel " << c;
      }
      // No bits may be set above the two existing channels.
      EXPECT_EQ(b.outs[0].silenceFlags >> 2, 0u);
    }
  }
}

TEST_F(Vst3Host, ProcessesAtOddSampleRatesAndBlockSizes) {
  Initialize();
  // The rates run from common ones to extreme and fractional values; a refused rate is skipped
  // rather than failed.
  for (double rate : {22050.0, 96000.0, 384000.0, 1234.5678, 1234567.8}) {
    ProcessSetup setup{kRealtime, kSample32, 8192, rate};
    if (inst.processor->setupProcessing(&setup) != kResultOk) continue; // a refused rate is fine
    Start();
    // Block sizes include 1, 0, an odd 37, the set maximum 8192, and 8193, one past it. Every
    // output sample must stay finite.
    for (int n : {1, 0, 37, 8192, 8193}) {
      Buffers<float> b(n);
      if (n > 0) FillSine(b.Main(0), n, 100.0, 0.5);
      ProcessData d = b.Data();
      ASSERT_EQ(inst.processor->process(&d), kResultOk) << rate << " " << n;
      for (int i = 0; i < n; ++i) ASSERT_TRUE(std::isfinite(b.Out(0)[i])) << rate << " " << n;
    }
    Stop();
  }
}

// "Oversample" changes reach the signal chain with the parameter flush (or block) that carries
// them, which reports the new latency; the host hears of it from its own run loop.
TEST_F(Vst3Host, OversampleChangeReportsLatencyAndRestartsFromTheHostRunLoop) {
  // This host offers a run loop, so the plug-in's timer runs on it instead of on a thread of its
  // own.
  otherHost = std::make_unique<HostApplication>("Test Host", &runLoop);
  Initialize(otherHost.get());
  Setup();
  Start();
  // Exactly one timer is registered while the instance is running.
  ASSERT_EQ(runLoop.timers.size(), 1u) << "the instance registers a timer with the host's run loop";
  ASSERT_EQ(SetParam(kOversampleId, 0.25), kResultOk); // "2x"
  // WaitFor polls until the latency reflects 2x; the change applies asynchronously to SetParam.
  ASSERT_TRUE(WaitFor([&] { return inst.processor->getLatencySamples() == 4u; }))
      << "latency " << inst.processor->getLatencySamples();
  // The latency is already new, but no restart may reach the handler before the run loop is
  // pumped.
  EXPECT_EQ(handler.restarts.load(), 0) << "the restart waits for the host's UI thread";
  runLoop.Pump();
  EXPECT_EQ(handler.restarts.load(), 1);
  EXPECT_EQ(handler.restartFlags.load(), kLatencyChanged);

  ASSERT_EQ(SetParam(kOversampleId, 0.0), kResultOk); // "None"
  ASSERT_TRUE(WaitFor([&] { return inst.processor->getLatencySamples() == 0u; }));
  runLoop.Pump();
  EXPECT_EQ(handler.restarts.load(), 2);
  // A second pump with no new change must not repeat the restart.
  runLoop.Pump();
  EXPECT_EQ(handler.restarts.load(), 2) << "one restart per change";
  Stop();
  inst.component->terminate();
  initialized = false;
  // After terminate no timer may be left registered with the run loop.
  EXPECT_TRUE(runLoop.timers.empty()) << "terminate unregisters the timer";
}

TEST_F(Vst3Host, WithoutARunLoopTheTimerThreadSendsTheLatencyRestart) {
  // Without a run loop the restart comes from the plug-in's own thread, so the test waits for it
  // instead of pumping.
  Launch();
  const int before = handler.restarts.load();
  ASSERT_EQ(SetParam(kOversampleId, 0.25), kResultOk); // "2x"
  // Latency is already 4 directly after SetParam, with no waiting.
  EXPECT_EQ(inst.processor->getLatencySamples(), 4u);
  ASSERT_TRUE(WaitFor([&] { return handler.restarts.load() > before; }));
  EXPECT_EQ(handler.restartFlags.load(), kLatencyChanged);
}

// Bypass passes the main input through, delayed by the reported latency.
template <class T>
void CheckBypass(Vst3Host& host, IAudioProcessor* processor, int32 sampleSize) {
  // A 64-sample block with an impulse at sample 3 on the left and -0.5 at sample 10 on the right.
  // At latency 4 they must come out at 7 and 14, all else exactly zero, since bypass is a pure
  // delay.
  constexpr int n = 64;
  const int latency = static_cast<int>(processor->getLatencySamples());
  Buffers<T> b(n);
  b.Main(0)[3] = T(1);
  b.Main(1)[10] = T(-0.5);
  ProcessData d = b.Data();
  d.symbolicSampleSize = sampleSize;
  ASSERT_EQ(processor->process(&d), kResultOk);
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(b.Out(0)[i], i == 3 + latency ? T(1) : T(0)) << i;
    EXPECT_EQ(b.Out(1)[i], i == 10 + latency ? T(-0.5) : T(0)) << i;
  }
  (void)host;
}

TEST_F(Vst3Host, BypassPassesTheInputDelayedByTheReportedLatency) {
  Launch();
  // Bypass is tested at 2x so the delay is a nonzero 4 samples.
  ASSERT_EQ(SetParam(kOversampleId, 0.25), kResultOk); // "2x": latency 4
  ASSERT_TRUE(WaitFor([&] { return inst.processor->getLatencySamples() == 4u; }));
  ASSERT_EQ(SetParam(kBypassId, 1.0), kResultOk);
  EXPECT_EQ(inst.controller->getParamNormalized(kBypassId), 1.0);
  CheckBypass<float>(*this, inst.processor, kSample32);
  Stop();
  // Set up again with 64-bit samples; the bypass must behave identically.
  Setup(kSample64);
  Start();
  CheckBypass<double>(*this, inst.processor, kSample64);

  // Input and output in the same buffer, as some hosts pass them.
  Buffers<double> b(16);
  b.Main(0)[0] = 1.0;
  // The output channels point at the input buffers, so reading and writing share memory.
  b.outs[0].channelBuffers64 = b.mainPtrs;
  ProcessData d = b.Data();
  ASSERT_EQ(inst.processor->process(&d), kResultOk);
  // The impulse written at 0 has moved to 4, the latency; index 0 now holds delayed silence.
  EXPECT_EQ(b.Main(0)[0], 0.0);
  EXPECT_EQ(b.Main(0)[4], 1.0);
}

// Switched to bypass, the output goes on from the input heard while processing: the delay line
// is fed all along, also by a block longer than itself (4096 frames), and a host repeating
// setActive(1) while blocks run (as some do on a project reload) leaves it as it was.
TEST_F(Vst3Host, BypassGoesOnFromTheInputHeardBeforeIt) {
  Launch();
  ASSERT_EQ(SetParam(kOversampleId, 0.25), kResultOk); // "2x": latency 4
  ASSERT_TRUE(WaitFor([&] { return inst.processor->getLatencySamples() == 4u; }));
  int heard = 0;
  // Feeds a ramp numbered by position (heard+i+1 on the left, negated on the right), so any output
  // sample shows exactly which input sample it came from.
  auto hear = [&](int n) {
    Buffers<float> b(n);
    for (int i = 0; i < n; ++i) {
      b.Main(0)[i] = static_cast<float>(heard + i + 1);
      b.Main(1)[i] = -static_cast<float>(heard + i + 1);
    }
    ProcessData d = b.Data();
    ASSERT_EQ(inst.processor->process(&d), kResultOk);
    heard += n;
  };
  // Under bypass, a silent 8-sample block must first return the last 4 samples heard, then zeros
  // from its own silent input. After 700+5000+3 = 5703 samples, for example, it yields 5700 to
  // 5703 and then four zeros.
  auto expectContinuation = [&](const char* what) {
    SCOPED_TRACE(what);
    Buffers<float> b(8);
    ProcessData d = b.Data();
    ASSERT_EQ(inst.processor->process(&d), kResultOk);
    for (int i = 0; i < 8; ++i) {
      const float expected = i < 4 ? static_cast<float>(heard - 4 + i + 1) : 0.f;
      EXPECT_EQ(b.Out(0)[i], expected) << i;
      EXPECT_EQ(b.Out(1)[i], -expected) << i;
    }
    // The silent block counts as heard, so the ramp numbering stays aligned with the delay line.
    heard += 8;
  };
  // 5000 is longer than the delay line, so the line must keep only the newest samples from a
  // single block.
  for (int n : {700, 5000, 3}) hear(n);
  ASSERT_EQ(SetParam(kBypassId, 1.0), kResultOk);
  expectContinuation("switched to bypass");
  hear(16);
  // setActive(1) is repeated while already active and processing; the delay contents must survive
  // it.
  ASSERT_EQ(inst.component->setActive(1), kResultOk);
  expectContinuation("activated again while bypassed");
}

// A host's threads at once: the audio thread processes with automation (the oversampling
// switching too), the UI thread reads state, values and latency, and the plug-in's own timer
// applies the changes. Run under ThreadSanitizer to catch races between them.
TEST_F(Vst3Host, AudioThreadUiThreadAndTimerRunTogetherWithoutRaces) {
  Launch();
  std::atomic<bool> stop{false};
  // The audio thread runs blocks until stop is set; each block automates Threshold, and every
  // seventh block also changes Oversample.
  std::thread audio([&] {
    int block = 0;
    while (!stop.load()) {
      Buffers<float> b(128);
      FillSine(b.Main(0), 128, 220.0, 0.8, block * 128);
      FillSine(b.Main(1), 128, 220.0, 0.8, block * 128);
      ParamChanges changes;
      // Threshold cycles through 0.0, 0.1 … 0.9 every ten blocks.
      changes.Add(kThresholdId, 0, (block % 10) / 10.0);
      // Every seventh block steps through the five oversample settings: at block 14, for example,
      // 14/7 % 5 = 2 gives 0.5.
      if (block % 7 == 0) changes.Add(kOversampleId, 0, (block / 7 % 5) / 4.0);
      ProcessData d = b.Data(&changes);
      EXPECT_EQ(inst.processor->process(&d), kResultOk);
      ++block;
    }
  });
  // For 300 ms the UI thread reads state, latency and display text while the audio thread runs.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < end) {
    MemoryStream s;
    EXPECT_EQ(inst.component->getState(&s), kResultOk);
    // Whatever oversampling is in force, the reported latency must stay at most 5.
    EXPECT_LE(inst.processor->getLatencySamples(), 5u);
    String128 text;
    inst.controller->getParamStringByValue(kThresholdId, inst.controller->getParamNormalized(kThresholdId), text);
    tohost::SleepPumping(3);
  }
  // The audio thread is stopped and joined before the fixture tears down the instance it uses.
  stop = true;
  audio.join();
}

TEST_F(Vst3Host, HostTempoReachesTheTempoParameterWhenSynced) {
  Launch();
  ProcessContext context{};
  // The transport reports a valid tempo of 90 while playing, for four blocks.
  context.state = kTempoValid | kPlaying;
  context.sampleRate = 44100.0;
  context.tempo = 90.0;
  for (int block = 0; block < 4; ++block) {
    Buffers<float> b(256);
    ProcessData d = b.Data(nullptr, &context);
    ASSERT_EQ(inst.processor->process(&d), kResultOk);
  }
  const std::vector<char> state = State();
  // The first and last four bytes of the state are skipped, and the rest is searched as text.
  const std::string text(state.begin() + 4, state.end() - 4);
  // The Tempo entry in the saved state must hold the host's 90.
  EXPECT_NE(text.find("{\"name\":\"Tempo\",\"value\":90"), std::string::npos) << text;
}

TEST_F(Vst3Host, ProcessContextRequirementsAskForTempoAndTransport) {
  // The requirements interface is queried from the component and released after use.
  auto* req = Query<IProcessContextRequirements>(inst.component, iid::IProcessContextRequirements);
  ASSERT_NE(req, nullptr);
  // The flags must ask for at least the two bits checked below.
  const uint32 flags = req->getProcessContextRequirements();
  EXPECT_TRUE(flags & 0x40) << "tempo";
  EXPECT_TRUE(flags & 0x400) << "transport state";
  req->release();
}

TEST_F(Vst3Host, EditorViewIsOfferedOnlyForTheEditorType) {
  Initialize();
  // Any view type other than "editor" gets no view.
  IPlugView* other = inst.controller->createView("other");
  EXPECT_EQ(other, nullptr);
  IPlugView* view = inst.controller->createView("editor");
  ASSERT_NE(view, nullptr) << "the build has an editor: the view must exist";
  // The window type of the platform built for, and the other one.
#ifdef _WIN32
  const char* own = "HWND";
  const char* foreign = "X11EmbedWindowID";
#else
  const char* own = "X11EmbedWindowID";
  const char* foreign = "HWND";
#endif
  // Only the platform type of this build may be accepted.
  EXPECT_EQ(view->isPlatformTypeSupported(own), kResultTrue);
  EXPECT_EQ(view->isPlatformTypeSupported(foreign), kResultFalse);
  ViewRect r{};
  EXPECT_EQ(view->getSize(&r), kResultOk);
  // The editor is a fixed 800×600 and must not offer resizing.
  EXPECT_EQ(r.right - r.left, 800);
  EXPECT_EQ(r.bottom - r.top, 600);
  EXPECT_EQ(view->canResize(), kResultFalse);
  // Attaching with the other platform's type must fail.
  EXPECT_NE(view->attached(reinterpret_cast<void*>(1), foreign), kResultOk);
  // The view is released, since createView handed a reference to the caller.
  view->release();
}

} // namespace
