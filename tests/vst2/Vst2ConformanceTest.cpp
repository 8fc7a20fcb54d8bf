// Host-side checks that hold for any VST2 plug-in. The same file runs against our .so and,
// in a second binary, against a third-party plug-in, so a mistake in our declarations of the
// interface shows up as a failure on a plug-in we did not write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Vst2TestHost.h"

using namespace testhost;

namespace {

#ifdef TO_VST2_PLUGIN_PATH
// Built with a plug-in path, the binary tests our module; without one it uses the third-party
// path, which may be empty.
std::string PluginPath() { return TO_VST2_PLUGIN_PATH; }
constexpr bool kOurs = true;
#else
std::string PluginPath() { return ThirdPartyPluginPath(); }
// kOurs lets the chunk test demand chunks from our plug-in while a third-party plug-in without
// them is skipped.
constexpr bool kOurs = false;
#endif

class Vst2Conformance : public ::testing::Test {
protected:
  void SetUp() override {
    const std::string path = PluginPath();
    // An empty path skips each test rather than failing, while a path that is present but fails to
    // load is a failure that shows the loader's error.
    if (path.empty()) GTEST_SKIP() << "zam-plugins is not installed";
    module = std::make_unique<Module>(path);
    ASSERT_TRUE(module->Loaded()) << path << ": " << module->Error();
  }
  std::unique_ptr<Module> module;
};

// Every field of the record but the instance's own pointers (object, user); padding bytes are
// not part of the interface and may hold anything.
std::string RecordFields(const vst2::AEffect* e) {
  std::string s;
  // Each field is appended as "name=value ", so two records compare as one string and a mismatch
  // shows which field differs.
  auto add = [&s](const char* name, long long v) { s += std::string(name) + "=" + std::to_string(v) + " "; };
  add("magic", e->magic);
  add("dispatcher", reinterpret_cast<intptr_t>(e->dispatcher));
  add("process", reinterpret_cast<intptr_t>(e->process));
  add("setParameter", reinterpret_cast<intptr_t>(e->setParameter));
  add("getParameter", reinterpret_cast<intptr_t>(e->getParameter));
  add("numPrograms", e->numPrograms);
  add("numParams", e->numParams);
  add("numInputs", e->numInputs);
  add("numOutputs", e->numOutputs);
  add("flags", e->flags);
  add("resvd1", e->resvd1);
  add("resvd2", e->resvd2);
  add("initialDelay", e->initialDelay);
  add("realQualities", e->realQualities);
  add("offQualities", e->offQualities);
  // ioRatio is a float, scaled by 1000 and truncated, so 1.0 prints as 1000 and ratios closer than
  // 0.001 print alike.
  add("ioRatio", static_cast<long long>(e->ioRatio * 1000.f));
  add("uniqueID", e->uniqueID);
  add("version", e->version);
  add("processReplacing", reinterpret_cast<intptr_t>(e->processReplacing));
  add("processDoubleReplacing", reinterpret_cast<intptr_t>(e->processDoubleReplacing));
  // Each reserved byte is added on its own under the same name, so a difference in any of them
  // still breaks equality.
  for (char c : e->future) add("future", c);
  return s;
}

TEST_F(Vst2Conformance, EntryCallsGiveIndependentRecordsEqualButForTheInstance) {
  // Compared as the entry returns them: opening may change what the record says (latency).
  vst2::AEffect* first = module->Entry()(&HostCallback);
  vst2::AEffect* second = module->Entry()(&HostCallback);
  // The main entry is called only when the module exports one; otherwise viaMain stays null and
  // its comparison is skipped.
  vst2::AEffect* viaMain = module->MainEntry() ? module->MainEntry()(&HostCallback) : nullptr;
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const std::string fields = RecordFields(first);
  EXPECT_EQ(RecordFields(second), fields);
  if (viaMain) {
    EXPECT_EQ(RecordFields(viaMain), fields);
  }
  Effect a(first), b(second), c(viaMain);
  // Distinct instance pointers show that each entry call made a record of its own rather than
  // returning a shared one.
  EXPECT_NE(a.e, b.e);
  EXPECT_NE(a.e, c.e);
  EXPECT_EQ(a.e->magic, 0x56737450);
  EXPECT_NE(a.e->dispatcher, nullptr);
  EXPECT_GT(a.e->numParams, 0);
  // The upper bound catches a count that is nonsense, as read through a wrong field layout.
  EXPECT_LT(a.e->numParams, 10000);
  EXPECT_GT(a.e->numOutputs, 0);
  EXPECT_TRUE(a.Has(vst2::effFlagsCanReplacing));
  EXPECT_NE(a.e->processReplacing, nullptr);
}

TEST_F(Vst2Conformance, ParametersAnswerNamesTextsAndNormalizedValues) {
  Effect fx(module->Entry());
  ASSERT_NE(fx.e, nullptr);
  for (int i = 0; i < fx.e->numParams; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(fx.Text(vst2::effGetParamName, i).empty());
    // Setting 0.25 need not read back as 0.25, since a plug-in may snap the value; only the range
    // [0, 1] and a non-empty display text are required.
    fx.e->setParameter(fx.e, i, 0.25f);
    const float v = fx.e->getParameter(fx.e, i);
    EXPECT_GE(v, 0.f);
    EXPECT_LE(v, 1.f);
    EXPECT_FALSE(fx.Text(vst2::effGetParamDisplay, i).empty());
  }
  // The version the plug-in reports must equal the constant the host side declares.
  EXPECT_EQ(fx.Dispatch(vst2::effGetVstVersion), vst2::kVstVersion);
}

TEST_F(Vst2Conformance, ProgramsCanBeListedAndSwitched) {
  Effect fx(module->Entry());
  ASSERT_NE(fx.e, nullptr);
  ASSERT_GE(fx.e->numPrograms, 1);
  for (int i = 0; i < fx.e->numPrograms; ++i) {
    char buf[512];
    // Filling with nonzero bytes first means a terminator found within kVstMaxProgNameLen + 1
    // bytes was written by the plug-in, not left over in the buffer.
    std::memset(buf, 0x5A, sizeof buf);
    // Only names the plug-in says it wrote (a return of 1) are checked.
    if (fx.Dispatch(vst2::effGetProgramNameIndexed, i, 0, buf) == 1) {
      EXPECT_NE(std::memchr(buf, 0, vst2::kVstMaxProgNameLen + 1), nullptr) << "program " << i;
    }
  }
  const int last = fx.e->numPrograms - 1;
  // The program number goes in value, not index; with a single program, last is 0.
  fx.Dispatch(vst2::effSetProgram, 0, last);
  EXPECT_EQ(fx.Dispatch(vst2::effGetProgram), last);
}

// Two instances fed the same audio, one in single and one in double precision.
TEST_F(Vst2Conformance, SingleAndDoublePrecisionProcessingAgree) {
  Effect f(module->Entry()), d(module->Entry());
  ASSERT_NE(f.e, nullptr);
  if (!d.Has(vst2::effFlagsCanDoubleReplacing) || !d.e->processDoubleReplacing)
    GTEST_SKIP() << "the plug-in processes in single precision only";
  constexpr int kBlock = 256, kFrames = 48000;
  f.Start(48000.0, kBlock, false);
  d.Start(48000.0, kBlock, true);
  Effect::Settle();
  // At least two channels each way, so buffers exist for the first two outputs that are compared
  // below.
  const int nIn = std::max(f.e->numInputs, 2), nOut = std::max(f.e->numOutputs, 2);
  auto src = TestSignal(nIn, kFrames);
  std::vector<std::vector<float>> inF(static_cast<size_t>(nIn)), outF(static_cast<size_t>(nOut), std::vector<float>(kFrames));
  // The float input is the test signal narrowed to float.
  for (int c = 0; c < nIn; ++c) inF[static_cast<size_t>(c)].assign(src[static_cast<size_t>(c)].begin(), src[static_cast<size_t>(c)].end());
  // Both precisions see exactly the same input samples.
  for (int c = 0; c < nIn; ++c)
    for (int i = 0; i < kFrames; ++i) src[static_cast<size_t>(c)][static_cast<size_t>(i)] = inF[static_cast<size_t>(c)][static_cast<size_t>(i)];
  std::vector<std::vector<double>> outD(static_cast<size_t>(nOut), std::vector<double>(kFrames));
  for (int pos = 0; pos < kFrames; pos += kBlock) {
    // 48000 frames in blocks of 256 leave a last block of 48000 - 187 * 256 = 128 frames, which
    // the min clamps to.
    const int n = std::min(kBlock, kFrames - pos);
    f.Process(inF, outF, n, pos);
    d.Process(src, outD, n, pos);
  }
  double maxDiff = 0.0, energy = 0.0;
  // Only the first two outputs are compared, even when the plug-in has more.
  for (int c = 0; c < std::min(2, nOut); ++c)
    for (int i = 0; i < kFrames; ++i) {
      const double x = outD[static_cast<size_t>(c)][static_cast<size_t>(i)];
      ASSERT_TRUE(std::isfinite(x));
      maxDiff = std::max(maxDiff, std::abs(x - outF[static_cast<size_t>(c)][static_cast<size_t>(i)]));
      energy += x * x;
    }
  // Energy above 1.0 proves the output is not silence, so two silent instances cannot pass the
  // difference check.
  EXPECT_GT(energy, 1.0);
  // 1e-4 leaves room for float rounding in the single-precision path.
  EXPECT_LT(maxDiff, 1e-4);
}

// A program chunk taken, then set again after the parameters moved, brings them back.
TEST_F(Vst2Conformance, ProgramAndBankChunksRestoreParameters) {
  Effect fx(module->Entry());
  ASSERT_NE(fx.e, nullptr);
  if (!kOurs && !fx.Has(vst2::effFlagsProgramChunks)) GTEST_SKIP() << "the plug-in offers no chunks";
  for (int bank = 0; bank < 2; ++bank) {
    SCOPED_TRACE(bank ? "bank" : "program");
    // At most the first eight parameters are moved and checked.
    const int n = std::min(fx.e->numParams, 8);
    std::vector<float> before(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      // Values cycle through 0.30, 0.35, 0.40 and 0.45 with i % 4; before keeps what the plug-in
      // reads back, not what was sent.
      fx.e->setParameter(fx.e, i, 0.3f + 0.05f * static_cast<float>(i % 4));
      before[static_cast<size_t>(i)] = fx.e->getParameter(fx.e, i);
    }
    void* data = nullptr;
    // The index is 1 for a program chunk and 0 for a bank, so the first pass (bank == 0) takes the
    // program chunk.
    const intptr_t size = fx.Dispatch(vst2::effGetChunk, bank ? 0 : 1, 0, &data);
    ASSERT_GT(size, 0);
    ASSERT_NE(data, nullptr);
    // The bytes are copied at once, because data points into memory the plug-in keeps and may
    // reuse.
    const std::vector<unsigned char> saved(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    // Moving every parameter to 0.9 makes a chunk that is accepted but not applied fail the
    // comparison below.
    for (int i = 0; i < n; ++i) fx.e->setParameter(fx.e, i, 0.9f);
    EXPECT_EQ(fx.Dispatch(vst2::effSetChunk, bank ? 0 : 1, static_cast<intptr_t>(saved.size()),
                          const_cast<unsigned char*>(saved.data())),
              1);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(fx.e->getParameter(fx.e, i), before[static_cast<size_t>(i)], 1e-6) << i;
  }
}

} // namespace
