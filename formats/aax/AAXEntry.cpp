// The AAX deliverable's identity and its creation functions.
#include "IPlugAAX_Describe.h"

#include "AAX_CEffectGUI_IPLUG.h"
#include "TarvicOrvantis.h"

namespace aaxentry {

const AaxEffectIdentity kEffectIdentity = {
    "TarvicOrvantis",
    "TarvicOrvantis Midi",
    "1-1 1.1-1 1.2-1 1.2-2 2.1-1 2.1-2 2-2 2.2-2",
    AAX_FourCC('T', 'v', 'r', 'c'),
    AAX_FourCC('Q', 'z', 'd', 'w'),
    "com.Tarvic.aax.TarvicOrvantis",
    "Tarvic",
    0x00010001,
    0,
    0,
};

AAX_Result DescribeEffects(AAX_ICollection* collection) { return IPlugAAX_Describe(collection, kEffectIdentity); }

AAX_IACFUnknown* CreateEffectParameters() {
  TarvicOrvantis* plug = nullptr;
  try {
    plug = CreatePluginInstance(iplug::InstanceInfo());
    plug->StartTimer();  // the object is complete: its timer may tick from now on
    return static_cast<iplug::AAX_CIPlugParameters*>(plug);
  } catch (...) {
    // No timer thread could be started: the host never sees this object, so it goes here.
    if (plug) static_cast<iplug::AAX_CIPlugParameters*>(plug)->Release();
    return nullptr;
  }
}

AAX_IACFUnknown* CreateEffectGUI() { return iplug::AAX_CEffectGUI_IPLUG::Create(); }

} // namespace aaxentry
