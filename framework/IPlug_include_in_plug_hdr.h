#pragma once
// Picks the plug-in's base class for the format being built. Exactly one of TO_API_VST3,
// TO_API_VST2 and TO_API_AAX is defined for a deliverable; without any, the plug-in sits on the
// in-process wrapper that tests and tools drive directly.
#if defined(TO_API_VST3)
  #include "IPlugVST3.h"
  namespace iplug { using PLUG_BASE = IPlugVST3; }
#elif defined(TO_API_VST2)
  #include "IPlugVST2.h"
  namespace iplug { using PLUG_BASE = IPlugVST2; }
#elif defined(TO_API_AAX)
  #include "IPlugAAX.h"
  namespace iplug { using PLUG_BASE = IPlugAAX; }
#else
  #include "IPlugHeadless.h"
  namespace iplug { using PLUG_BASE = IPlugHeadless; }
#endif
