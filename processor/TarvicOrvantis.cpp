/*
 * Builds each plug-in instance. MakeConfig gives the framework its parameter count, preset count,
 * channel layouts and editor limits. The constructor then defines every parameter, records the
 * default preset and 24 factory presets, and stores the callbacks that create the editor's
 * graphics and lay it out. The two file-local helpers give Attack and Release identical division
 * and modifier enums. Every instance is created through CreatePluginInstance, which builds them
 * one at a time, and the destructor releases the beat tracker before the members are torn down.
 */
#include "TarvicOrvantis.h"

#include <mutex>

#include "BeatTracker.h"
#include "EditorLayout.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace iplug;

#if defined(__APPLE__) && defined(TO_API_VST2)
iplug::igraphics::IGraphics* CreateMacGraphics(TarvicOrvantis& plug);
#endif

namespace {

// The counts declared here bind the constructor: kParamCount parameters, and exactly kNumPresets
// presets, which is the default slot plus the 24 MakePreset calls.
Config MakeConfig() {
  Config c;
  c.nParams = kParamCount;
  c.nPresets = kNumPresets;
  // Each space-separated entry is one input-output layout; a dot separates the main input from the
  // side-chain input, so "2.2-2" is stereo main plus stereo side-chain into stereo out, matching
  // the four inputs and two outputs the signal chain uses.
  c.channelIOStr = "1-1 1.1-1 1.2-1 1.2-2 2.1-1 2.1-2 2-2 2.2-2";
  c.pluginName = "TarvicOrvantis";
  c.productName = "TarvicOrvantis";
  c.mfrName = "Tarvic";
  c.vendorVersion = 0x00010001;
  c.uniqueID = MakeFourCC('Q', 'z', 'd', 'w');
  c.mfrID = MakeFourCC('T', 'v', 'r', 'c');
  c.latency = 0;
  c.plugDoesMidiIn = false;
  c.plugDoesMidiOut = false;
  c.plugDoesMPE = false;
  c.plugDoesChunks = false;
  c.plugType = 0;
  c.plugHasUI = true;
  // The editor opens at 800 x 600 and may be resized between 400 x 300 and 1600 x 1200;
  // plugHostResize is false, so the host does not drive the size.
  c.plugWidth = 800;
  c.plugHeight = 600;
  c.plugMinWidth = 400;
  c.plugMaxWidth = 1600;
  c.plugMinHeight = 300;
  c.plugMaxHeight = 1200;
  c.plugHostResize = false;
#if defined(__APPLE__) || defined(TO_BUNDLE_ID_MACOS)
  c.bundleID = "com.Tarvic.vst.TarvicOrvantis";
#else
  c.bundleID = "";
#endif
  return c;
}

// Ten choices, defaulting to index 2 ("1/4"). Index i is a 1/2^i note, which is the 0 .. 9 range
// NoteDivisionToMs accepts.
void DefineNoteDivision(IParam* p, const char* name) {
  static const char* const kDivisions[] = {"1/1",  "1/2",  "1/4",   "1/8",   "1/16",
                                           "1/32", "1/64", "1/128", "1/256", "1/512"};
  p->DefineEnum(name, 2, 10, "", 0, "");
  for (int i = 0; i < 10; ++i) p->AddDisplayText(i, kDivisions[i]);
}

// The labels are in the order of the TimeModifier values, so the stored index is that enum: 0 "N",
// 1 "D", 2 "T".
void DefineModifier(IParam* p, const char* name) {
  p->DefineEnum(name, 0, 3, "", 0, "");
  p->AddDisplayText(0, "N");
  p->AddDisplayText(1, "D");
  p->AddDisplayText(2, "T");
}

} // namespace

TarvicOrvantis::TarvicOrvantis(const InstanceInfo& info) : PLUG_BASE(info, MakeConfig()) {
  // GetParam takes the ParamIndex value, so the order of these definitions does not matter; the
  // preset values below, however, follow ParamIndex order.
  GetParam(kInputGain)->DefineDouble("Input Gain", 0., -30., 30., 0.1, "dB", 0, "", IParam::ShapeLinear, IParam::kUnitCustom);
  GetParam(kOutputGain)->DefineDouble("Output Gain", 0., -30., 30., 0.1, "dB", 0, "", IParam::ShapeLinear, IParam::kUnitCustom);
  GetParam(kThreshold)->DefineDouble("Threshold", 0., -60., 0., 0.1, "dB", 0, "", IParam::ShapeLinear, IParam::kUnitCustom);
  GetParam(kRatio)->DefineDouble("Ratio", 1., 1., 20., 0.1, "", 0, "", IParam::ShapeLinear, IParam::kUnitCustom);
  DefineNoteDivision(GetParam(kAttack), "Attack");
  DefineModifier(GetParam(kAttackMod), "Attack mod.");
  DefineNoteDivision(GetParam(kRelease), "Release");
  DefineModifier(GetParam(kReleaseMod), "Release mod.");
  GetParam(kTempoMultiplier)->DefineEnum("Tempo Multiplier", 1, 3, "", 0, "");
  GetParam(kTempoMultiplier)->AddDisplayText(0, "0.5");
  GetParam(kTempoMultiplier)->AddDisplayText(1, "1");
  GetParam(kTempoMultiplier)->AddDisplayText(2, "2");
  GetParam(kTempoMode)->DefineEnum("Tempo Mode", 0, 3, "", 0, "");
  GetParam(kTempoMode)->AddDisplayText(0, "Sync to DAW");
  GetParam(kTempoMode)->AddDisplayText(1, "Manual");
  GetParam(kTempoMode)->AddDisplayText(2, "Detect");
  // Marked as a meta parameter. Besides the user, the tempo step writes the host, manual or
  // detected tempo back into it.
  GetParam(kTempo)->DefineInt("Tempo", 120, 10, 400, "", IParam::kFlagMeta, "");
  GetParam(kSidechain)->DefineEnum("Sidechain", 0, 2, "", 0, "");
  GetParam(kSidechain)->AddDisplayText(0, "Internal");
  GetParam(kSidechain)->AddDisplayText(1, "External");
  // OnParamChange truncates this to whole hertz within 20 .. 1000, falling back to the default of
  // 20 for a value outside the range.
  GetParam(kSidechainFilterFrequency)->DefineDouble("Sidechain filter frequency", 20., 20., 1000., 1., "Hz", 0, "", IParam::ShapeLinear, IParam::kUnitCustom);
  GetParam(kKnee)->DefineDouble("Knee", 0.5, 0., 1., 0.01, "", 0, "", IParam::ShapeLinear, IParam::kUnitCustom);
  GetParam(kFeedbackCompressor)->DefineBool("Feedback Compressor", false, "", 0, "", "off", "on");
  GetParam(kRms)->DefineBool("RMS", false, "", 0, "", "off", "on");
  GetParam(kUnlinkLR)->DefineBool("Unlink L/R", false, "", 0, "", "off", "on");
  // The slices mix by the normalized value, so 75 % gives a mix of 0.75: a quarter dry, three
  // quarters wet.
  GetParam(kDryWet)->DefineDouble("Dry/Wet", 100., 0., 100., 1., "%", 0, "", IParam::ShapeLinear, IParam::kUnitCustom);
  // The index is the oversampler's exponent and also indexes the latency table. The default of 2
  // ("4x") matches the oversampler's construction at 4x, so the first reset changes no factor.
  GetParam(kOversample)->DefineEnum("Oversample", 2, 5, "", 0, "");
  GetParam(kOversample)->AddDisplayText(0, "None");
  GetParam(kOversample)->AddDisplayText(1, "2x");
  GetParam(kOversample)->AddDisplayText(2, "4x");
  GetParam(kOversample)->AddDisplayText(3, "8x");
  GetParam(kOversample)->AddDisplayText(4, "16x");

  // Slot 0 holds the defaults just defined; ints stay ints, doubles stay doubles.
  MakePresetFromNamedParams("Default", 0);
  // Each preset holds 19 values, one per parameter in ParamIndex order. In the first one, Output
  // Gain is 7 dB, Threshold is about -40 dB, Ratio is 2, Feedback is on, Sidechain filter is about
  // 75 Hz, Unlink is on, Oversample is 2 (4x), Tempo is 130 and Tempo Mode is 0 (Sync to DAW).
  MakePreset("IM - Master BUSS FBK (using 7 db of GR)", 0., 7., -39.999999, 2., 6, 0, 5, 0, 0.5, 1, 0, 1, 0, 74.999999, 1, 100., 2, 130, 0);
  MakePreset("IM - Master BUSS (using 7 db of GR)", 0., 7., -35.000001, 2., 6, 0, 5, 0, 0.5, 0, 0, 1, 0, 74.999999, 1, 100., 2, 130, 0);
  MakePreset("IM - Master BUSS FBK Slow Tempo (using 7 db of GR)", 0., 7., -31.000001, 2., 7, 0, 6, 0, 0.5, 1, 0, 1, 0, 74.999999, 1, 100., 2, 130, 0);
  MakePreset("IM - Master BUSS Slow Tempo (using 7 db of GR)", 0., 7., -33.045455, 2., 7, 0, 6, 0, 0.5, 0, 0, 1, 0, 74.999999, 1, 100., 2, 130, 0);
  MakePreset("IM - SC Strings (drums SC)?", 0., 4., -35.431818, 2., 4, 0, 3, 0, 0.5, 0, 0, 1, 1, 74.999999, 1, 100., 2, 130, 0);
  MakePreset("DB - MASTERING MODERN (using 2 dB of GR)", 0., 1.960799, -18.000001, 1.991832, 7, 0, 8, 0, 0.1987, 0, 0, 1, 0, 40.591125, 1, 100., 4, 130, 0);
  MakePreset("DB - MASTERING SOFT (using 1 dB of GR)", 0., 1.035855, -20.023084, 1.495916, 7, 0, 8, 0, 0.399567, 0, 0, 1, 0, 100.869141, 1, 100., 4, 130, 0);
  MakePreset("DB - MASTERING OLD FASHIONED (using 1 dB of GR)", 0., 1.035855, -18.000001, 1.669656, 8, 0, 6, 0, 0.603851, 1, 1, 1, 0, 20., 1, 100., 4, 130, 0);
  MakePreset("DB - MASTERING HARD (using 2 dB of GR)", 0., 1.960799, -22., 3.976341, 6, 0, 9, 0, 0., 0, 0, 1, 0, 30., 0, 100., 4, 130, 0);
  MakePreset("DB - KICK  (using 5 dB of GR)", 0., 5.02023, -22.208362, 3.039329, 6, 0, 5, 0, 0., 0, 0, 1, 0, 20., 0, 50.312805, 4, 130, 0);
  MakePreset("DB - SNARE UP  (using 5 dB of GR)", 0., 4.979421, -17.883078, 5.943559, 8, 0, 5, 0, 0.49588, 0, 0, 1, 0, 90.326843, 0, 60.446167, 4, 130, 0);
  MakePreset("DB - SNARE BOTTOM  (using 5 dB of GR)", 0., 4.979421, -23.964844, 5.943559, 9, 0, 6, 0, 0.49588, 0, 0, 1, 0, 90.326843, 0, 70.431519, 4, 130, 0);
  MakePreset("DB - OVERHEADS  (using 5 dB of GR)", 0., 5.001394, -25.833185, 8.9996, 8, 0, 5, 0, 0.299622, 0, 0, 1, 0, 20., 1, 50.105286, 2, 130, 0);
  MakePreset("DB - DRUM BUSS  (using 8 dB of GR)", 0., 8.028392, -26.324573, 4.040438, 7, 0, 5, 0, 0.795181, 0, 0, 1, 0, 20., 0, 50.286865, 4, 130, 0);
  MakePreset("DB - ACOUSTIC GUITAR  (using 3 dB of GR)", 0., 2.987233, -32.763228, 4.026101, 4, 0, 7, 0, 0.596466, 1, 0, 1, 0, 20., 0, 100., 2, 130, 0);
  MakePreset("DB - MIX BUSS  (using 3 dB of GR)", 0., 3.020718, -22.828925, 4.038752, 6, 0, 6, 0, 0.296143, 0, 0, 1, 0, 20., 0, 70.829773, 2, 130, 0);
  MakePreset("DB - BASS  (using 5 dB of GR)", 0., 4.999301, -42.472479, 4.9998, 6, 0, 5, 0, 0.395798, 1, 0, 1, 0, 85.227661, 0, 100., 2, 130, 0);
  MakePreset("DB - VOCAL  (using 5 dB of GR)", 0., 5.041155, -20.567737, 3.97381, 8, 0, 5, 0, 0.897705, 0, 0, 1, 0, 180.119626, 0, 100., 4, 130, 0);
  MakePreset("AV - 5db GR dub master buss", 0., 3.031179, -36.880771, 7.107444, 2, 2, 2, 0, 0.5, 1, 1, 1, 0, 468.369141, 1, 56.455994, 2, 130, 0);
  MakePreset("AV - 3db gain reduction", 0., 3.017578, -23.978162, 3.204634, 1, 2, 2, 1, 0.5, 1, 0, 1, 0, 450.021057, 1, 100., 2, 130, 0);
  MakePreset("AV - 10db GR", 0., 10.035367, -47.037908, 2.294345, 6, 0, 5, 0, 0.87323, 1, 0, 1, 0, 534.838536, 1, 53.32489, 2, 130, 0);
  MakePreset("AV - 2,5 GR Buss comp", 0., 2.483958, -24.581409, 2.461182, 2, 2, 2, 0, 0.225342, 1, 1, 1, 0, 20., 1, 12.382507, 2, 130, 0);
  MakePreset("CC - MASTER-LIMITER", 0., 1.473216, -22.840909, 20., 2, 0, 9, 0, 0., 1, 0, 1, 0, 50.625, 1, 100., 4, 130, 0);
  MakePreset("CC - LOOP-69", 2.000002, 3.000001, -32.045454, 4.022727, 4, 0, 7, 0, 0., 1, 0, 1, 0, 69.765625, 0, 100., 4, 130, 0);

#if defined(__APPLE__) && defined(TO_API_VST2)
  // The macOS bundle draws through its own graphics context.
  mCreateGraphics = [this]() { return CreateMacGraphics(*this); };
#else
  // Both callbacks capture this, so they are valid only while this instance lives. The framework
  // calls them when the editor is created.
  mCreateGraphics = [this]() { return CreateGraphics(*this); };
#endif
  mBuildLayout = [this](iplug::igraphics::IGraphics* pGraphics) { BuildLayout(*this, pGraphics); };
}

TarvicOrvantis::~TarvicOrvantis() {
  // The beat tracker goes first, then the oversampler and compressor (members, in reverse order).
  mBeatTracker.reset();
}

// The caller owns the returned object. The function-local mutex is initialized once by the
// language's static-initialization rule, and holding it makes concurrent creations construct one
// after another.
TarvicOrvantis* CreatePluginInstance(const InstanceInfo& info) {
  static std::mutex sCreationLock; // one-time set-up is thread-safe
  std::lock_guard<std::mutex> lock(sCreationLock);
  return new TarvicOrvantis(info);
}

// The VST3 module has an entry of its own (formats/vst3).
#if defined(_WIN32) && !defined(TO_API_VST3)
extern HINSTANCE gHINSTANCE;
// Stores the module handle in gHINSTANCE on every notification, whatever the reason, and always
// reports success.
BOOL WINAPI DllMain(HINSTANCE hDllInst, DWORD /*reason*/, LPVOID /*reserved*/) {
  gHINSTANCE = hDllInst;
  return TRUE;
}
#endif
