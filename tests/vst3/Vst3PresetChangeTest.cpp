// Presets recalled or loaded from the editor, seen from a VST3 host: the plug-in (compiled into
// this test on its VST3 base) is driven through its VST3 interfaces by a host that keeps its own
// copy of every value, as hosts do for their automation lanes and generic editors, and by the
// editor's messages to the processor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TarvicOrvantis.h"
#include "EditorPresetChanges.h"
#include "Vst3HostObjects.h"

using namespace iplug;
using namespace iplug::vst3;

namespace {

// A host's view of the parameters: read in full at start-up, then kept up to date the way VST3
// hosts do it: one value per performEdit, every value again on a restart with kParamValuesChanged.
class HostView : public host::HostObject<IComponentHandler> {
public:
  tresult queryInterface(const char* iid, void** obj) override {
    *obj = (UidEquals(iid, iid::FUnknown) || UidEquals(iid, iid::IComponentHandler)) ? this : nullptr;
    return *obj ? kResultOk : kNoInterface;
  }
  tresult beginEdit(ParamID) override { return kResultOk; }
  tresult performEdit(ParamID id, ParamValue v) override {
    if (id < values.size()) values[id] = v;
    return kResultOk;
  }
  tresult endEdit(ParamID) override { return kResultOk; }
  tresult restartComponent(int32 flags) override {
    ++restarts;
    restartFlags |= flags;
    if (flags & kParamValuesChanged) ReadAll();
    return kResultOk;
  }
  void ReadAll() {
    values.assign(kParamCount, 0.0);
    for (ParamID id = 0; id < kParamCount; ++id) values[id] = controller->getParamNormalized(id);
  }

  IEditController* controller = nullptr;
  std::vector<double> values;
  int restarts = 0;
  int32 restartFlags = 0;
};

class ParamQueue : public host::HostObject<IParamValueQueue> {
public:
  ParamQueue(ParamID id, ParamValue v) : mId(id), mValue(v) {}
  tresult queryInterface(const char*, void** obj) override { *obj = nullptr; return kNoInterface; }
  ParamID getParameterId() override { return mId; }
  int32 getPointCount() override { return 1; }
  tresult getPoint(int32 index, int32* offset, ParamValue* value) override {
    if (index != 0) return kInvalidArgument;
    *offset = 0;
    *value = mValue;
    return kResultOk;
  }
  tresult addPoint(int32, ParamValue, int32*) override { return kResultFalse; }

private:
  ParamID mId;
  ParamValue mValue;
};

class ParamChanges : public host::HostObject<IParameterChanges> {
public:
  tresult queryInterface(const char*, void** obj) override { *obj = nullptr; return kNoInterface; }
  int32 getParameterCount() override { return static_cast<int32>(queues.size()); }
  IParamValueQueue* getParameterData(int32 i) override {
    return i >= 0 && i < getParameterCount() ? &queues[static_cast<size_t>(i)] : nullptr;
  }
  IParamValueQueue* addParameterData(const ParamID*, int32*) override { return nullptr; }
  std::vector<ParamQueue> queues;
};

class Vst3PresetChange : public ::testing::Test {
protected:
  void SetUp() override {
    InstanceInfo info;
    info.mManualTimer = true;
    plug = new TarvicOrvantis(info);
    component = plug;
    controller = plug;
    processor = plug;
    ASSERT_EQ(component->initialize(&app), kResultOk);
    view.controller = controller;
    ASSERT_EQ(controller->setComponentHandler(&view), kResultOk);
    ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
    ASSERT_EQ(processor->setupProcessing(&setup), kResultOk);
    ASSERT_EQ(component->setActive(1), kResultOk);
    ASSERT_EQ(processor->setProcessing(1), kResultOk);
    view.ReadAll();
  }
  void TearDown() override {
    processor->setProcessing(0);
    component->setActive(0);
    component->terminate();
    component->release();
  }

  // The host hands the processor its whole view of the values with one of them changed, as a
  // host does when it (re)sends what it believes in.
  void HostSendsItsViewWith(ParamID changed, double value) {
    view.values[changed] = value;
    ParamChanges changes;
    for (ParamID id = 0; id < kParamCount; ++id) changes.queues.emplace_back(id, view.values[id]);
    ProcessData d{};
    d.symbolicSampleSize = kSample32;
    d.inputParameterChanges = &changes;
    ASSERT_EQ(processor->process(&d), kResultOk);
  }

  host::HostApplication app{"Preset change test"};
  HostView view;
  TarvicOrvantis* plug = nullptr;
  IComponent* component = nullptr;
  IEditController* controller = nullptr;
  IAudioProcessor* processor = nullptr;
};

TEST_F(Vst3PresetChange, HostLearnsEveryValueOfAPresetRecalledOrLoadedInTheEditor) {
  const presetchange::EditorPresetChanges changes("vst3");
  for (const presetchange::Case& c : changes.Cases()) {
    SCOPED_TRACE(c.what);
    // Start from values that differ from the preset's in "Threshold" and "Ratio".
    HostSendsItsViewWith(kThreshold, 0.95);
    HostSendsItsViewWith(kRatio, 0.05);
    view.restarts = 0;
    view.restartFlags = 0;
    const std::vector<double> before = presetchange::PlainValues(*plug);

    c.send(*plug);
    const std::vector<double> recalled = presetchange::PlainValues(*plug);
    ASSERT_NE(recalled[kThreshold], before[kThreshold]) << "the preset must change values";

    EXPECT_GE(view.restarts, 1) << "the host was told nothing";
    EXPECT_TRUE(view.restartFlags & kParamValuesChanged);
    for (int i = 0; i < kParamCount; ++i) {
      const double processorValue = plug->GetParam(i)->NormalizedValue();
      EXPECT_DOUBLE_EQ(controller->getParamNormalized(static_cast<ParamID>(i)), processorValue) << "controller, param " << i;
      EXPECT_DOUBLE_EQ(view.values[static_cast<size_t>(i)], processorValue) << "host's view, param " << i;
    }

    // Later the host changes "Dry/Wet" and sends its view: only "Dry/Wet" moves.
    HostSendsItsViewWith(kDryWet, 0.25);
    const std::vector<double> after = presetchange::PlainValues(*plug);
    for (int i = 0; i < kParamCount; ++i) {
      if (i == kDryWet) continue;
      EXPECT_NEAR(after[static_cast<size_t>(i)], recalled[static_cast<size_t>(i)], 1e-9) << "param " << i;
    }
    EXPECT_NEAR(plug->GetParam(kDryWet)->NormalizedValue(), 0.25, 1e-9);
  }
}

} // namespace
