#pragma once
// A plug-in instance from the loaded bundle, initialised and set up as a host does.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "HostMessages.h"
#include "Vst3TestHost.h"

namespace vst3test {

// Parameter ids hosts see.
enum : ParamID { kThresholdId = 2, kAttackId = 4, kKneeId = 8, kDryWetId = 15, kOversampleId = 16, kTempoId = 17,
                 kTempoModeId = 18, kBypassId = 0x10000 };

using tohost::WaitFor;

// A test holding the loaded module's factory, released afterwards.
class Vst3FactoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(Module::Get().Loaded()) << Module::Get().Error();
    factory = Module::Get().Factory();
    ASSERT_NE(factory, nullptr);
  }
  void TearDown() override {
    if (factory) factory->release();
  }
  IPluginFactory* factory = nullptr;
};

class Vst3Host : public Vst3FactoryTest {
protected:
  void SetUp() override {
    Vst3FactoryTest::SetUp();
    if (HasFatalFailure()) return;
    inst = Instance::Create(factory);
    ASSERT_TRUE(inst.Valid());
  }
  void TearDown() override {
    if (inst.Valid()) {
      if (processing) inst.processor->setProcessing(0);
      if (active) inst.component->setActive(0);
      if (initialized) inst.component->terminate();
    }
    inst = Instance();
    Vst3FactoryTest::TearDown();
  }

  void Initialize(IHostApplication* app = nullptr) {
    ASSERT_EQ(inst.component->initialize(app ? static_cast<FUnknown*>(app) : &host), kResultOk);
    initialized = true;
    ASSERT_EQ(inst.controller->setComponentHandler(&handler), kResultOk);
  }
  void Setup(int32 sampleSize = kSample32, double rate = 44100.0, int32 maxBlock = 512) {
    ProcessSetup setup{kRealtime, sampleSize, maxBlock, rate};
    ASSERT_EQ(inst.processor->setupProcessing(&setup), kResultOk);
  }
  void Start() {
    ASSERT_EQ(inst.component->setActive(1), kResultOk);
    active = true;
    ASSERT_EQ(inst.processor->setProcessing(1), kResultOk);
    processing = true;
  }
  void Stop() {
    EXPECT_EQ(inst.processor->setProcessing(0), kResultOk);
    processing = false;
    EXPECT_EQ(inst.component->setActive(0), kResultOk);
    active = false;
  }
  // The whole start-up: initialize, setupProcessing, setActive, setProcessing.
  void Launch(int32 sampleSize = kSample32) {
    Initialize();
    Setup(sampleSize);
    Start();
  }
  // A process call that only carries parameter changes, as hosts flush them.
  tresult Flush(ParamChanges& changes) {
    ProcessData d{};
    d.symbolicSampleSize = kSample32;
    d.inputParameterChanges = &changes;
    return inst.processor->process(&d);
  }
  tresult SetParam(ParamID id, double normalized) {
    ParamChanges changes;
    changes.Add(id, 0, normalized);
    return Flush(changes);
  }
  std::vector<char> State() {
    MemoryStream s;
    EXPECT_EQ(inst.component->getState(&s), kResultOk);
    return s.data;
  }

  Instance inst;
  HostApplication host{"Test Host"};
  // Host objects a test sets up itself; they outlive the instance's terminate in TearDown.
  RunLoop runLoop;
  std::unique_ptr<HostApplication> otherHost;
  ComponentHandler handler;
  bool initialized = false, active = false, processing = false;
};

} // namespace vst3test
