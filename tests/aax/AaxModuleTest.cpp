// The built AAX module, loaded the way a host loads it: only its entry points are visible, and
// everything the description registers must work from inside it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <vector>

#include "AAXRecordingHost.h"
#include "AAX_CIPlugParameters.h"

namespace {

// Each test gets a freshly loaded copy of the module and its three ACF entry points resolved by
// name, as a host would do before calling into it.
class AaxModule : public ::testing::Test {
protected:
  void SetUp() override {
    // RTLD_NOW resolves every undefined symbol at load, so a module missing a dependency fails
    // here rather than on a later call.
    handle = dlopen(TO_AAX_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    startup = reinterpret_cast<AAX_Result (*)(AAX_IHostServices*)>(dlsym(handle, "ACFStartup"));
    registerPlugin = reinterpret_cast<AAX_Result (*)(AAX_ICollection*)>(dlsym(handle, "ACFRegisterPlugin"));
    shutdown = reinterpret_cast<AAX_Result (*)()>(dlsym(handle, "ACFShutdown"));
    // ASSERT in SetUp ends the test, so no test body ever calls through a null entry point.
    ASSERT_TRUE(startup && registerPlugin && shutdown);
  }
  void TearDown() override {
    // The handle is null when dlopen failed, and dlclose must not be given null.
    if (handle) dlclose(handle);
  }

  void* handle = nullptr;
  AAX_Result (*startup)(AAX_IHostServices*) = nullptr;
  AAX_Result (*registerPlugin)(AAX_ICollection*) = nullptr;
  AAX_Result (*shutdown)() = nullptr;
};

TEST_F(AaxModule, ExportsOnlyItsEntryPoints) {
  // A null lookup means the name is not exported; only the entry points resolved in SetUp may be
  // visible.
  EXPECT_EQ(dlsym(handle, "DescribeEffects"), nullptr);
  EXPECT_EQ(dlsym(handle, "_Z21CreatePluginInstanceRKN5iplug12InstanceInfoE"), nullptr);
}

TEST_F(AaxModule, RegistersTheEffectAndItsInstancesProcessAudio) {
  aaxhost::RecordingHostServices services;
  // Start-up comes first and keeps these services; the failure report checked at the end arrives
  // there.
  ASSERT_EQ(startup(&services), AAX_SUCCESS);
  aaxhost::RecordingCollection host;
  ASSERT_EQ(registerPlugin(&host), AAX_SUCCESS);
  ASSERT_EQ(host.mRegistered.size(), 1u);
  const auto* effect = host.mRegistered[0].second;
  ASSERT_EQ(effect->mComponents.size(), 2u);

  // at() throws if the description registered no creator under this ID.
  AAX_IACFUnknown* object = effect->mCreators.at(kAAX_ProcPtrID_Create_EffectParameters)();
  auto* params = static_cast<iplug::AAX_CIPlugParameters*>(object);
  ASSERT_NE(params, nullptr);
  aaxhost::RecordingController controller;
  ASSERT_EQ(params->Initialize(&controller), AAX_SUCCESS);
  // 19 plug-in parameters plus the master bypass.
  EXPECT_EQ(params->GetNumberOfParameters(), 20);

  const int n = 512;
  std::vector<float> left(n), right(n), outL(n), outR(n);
  for (int i = 0; i < n; ++i) left[i] = right[i] = static_cast<float>(0.5 * std::sin(0.05 * i));
  const float* ins[] = {left.data(), right.data()};
  float* outs[] = {outL.data(), outR.data()};
  AAX_SRenderContext ctx;
  ctx.mInstance = params;
  ctx.mInputs = ins;
  ctx.mNumInputs = 2;
  ctx.mOutputs = outs;
  ctx.mNumOutputs = 2;
  ctx.mBufferLength = n;
  effect->mComponents[1]->mProcessProc(ctx);
  double energy = 0.0;
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i]));
    energy += outL[i] * outL[i];
  }
  // A 0.5-amplitude sine over 512 frames gives a left-channel input energy of about 64, so more
  // than 1 rules out silence.
  EXPECT_GT(energy, 1.0);

  AAX_IACFUnknown* gui = effect->mCreators.at(kAAX_ProcPtrID_Create_EffectGUI)();
  ASSERT_NE(gui, nullptr);
  // Both objects are released before shutdown.
  gui->Release();
  object->Release();

  // Failed checks reach the services the host handed over at start-up.
  aaxhost::RecordingCollection failing;
  // The recording collection returns -20010 from RegisterEffect, and the module must pass that
  // code back unchanged.
  failing.mLog.FailWith("RegisterEffect", -20010);
  EXPECT_EQ(registerPlugin(&failing), -20010);
  ASSERT_EQ(services.mReports.size(), 1u);
  EXPECT_EQ(services.mReports[0].mLine, 252);
  EXPECT_EQ(shutdown(), AAX_SUCCESS);
}

} // namespace
