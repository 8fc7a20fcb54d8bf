#pragma once
// The host's frame around an editor view on Linux: it offers the host's run loop (when given one)
// and records the sizes the view asks for.
#include "Vst3Fixture.h"

namespace vst3test {

class Frame : public HostObject<IPlugFrame> {
public:
  explicit Frame(RunLoop* runLoop) : mRunLoop(runLoop) {}
  tresult queryInterface(const char* iid, void** obj) override {
    if (UidEquals(iid, iid::FUnknown) || UidEquals(iid, iid::IPlugFrame)) { *obj = static_cast<IPlugFrame*>(this); return kResultOk; }
    if (mRunLoop && UidEquals(iid, iid::IRunLoop)) { *obj = mRunLoop; return kResultOk; }
    *obj = nullptr;
    return kNoInterface;
  }
  tresult resizeView(IPlugView*, ViewRect* r) override { last = *r; ++resizes; return kResultOk; }
  ViewRect last{};
  int resizes = 0;

private:
  RunLoop* mRunLoop;
};

} // namespace vst3test
