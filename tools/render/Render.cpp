// to_render: a command-line host. Loads a plug-in, runs a WAV file (or a synthesised drum loop)
// through it block by block with a host transport, writes the result and prints a summary.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#include "AudioFile.h"
#include "DrumLoop.h"
#include "EditorView.h"
#include "HostMessages.h"
#include "PluginLoader.h"

using namespace render;

namespace {

struct Options {
  std::string plugin;
  std::string input;  // empty: the synthesised drum loop
  std::string output = "out/render.wav";
  std::string saveInput;
  double sampleRate = 48000.0;
  bool sampleRateGiven = false;
  int blockSize = 512;
  int pauseMs = 0;
  double tempo = 120.0;
  bool playing = true;
  double loopTempo = 120.0;
  int loopBars = 8;
  int preset = -1;
  std::vector<std::string> params;
  std::string stateIn, stateOut;
  std::string editorPng;
  bool list = false;
};

void Usage() {
  std::fprintf(stderr,
      "usage: to_render --plugin PATH [options] [input.wav]\n"
      "  --plugin PATH         VST2 .so or .dll, VST3 bundle (or another format a loader knows)\n"
      "  --output PATH         output WAV (default out/render.wav)\n"
      "  --sample-rate HZ      rate of the synthesised loop (a WAV plays at its own rate)\n"
      "  --block N             block size (default 512)\n"
      "  --pause-ms N          wait N ms between blocks, as a host playing in real time\n"
      "  --tempo BPM           host tempo (default 120)\n"
      "  --stopped             host transport not playing\n"
      "  --preset N            select preset (program) N before the parameters\n"
      "  --param NAME=VALUE    by name or index; VALUE as the plug-in shows it (\"Detect\", \"-20\")\n"
      "                        or norm:X for a normalised value; repeatable\n"
      "  --state-in FILE       restore the plug-in state from FILE before the parameters\n"
      "  --state-out FILE      save the plug-in state after rendering\n"
      "  --loop-tempo BPM      tempo of the synthesised drum loop (default 120)\n"
      "  --loop-bars N         bars of the synthesised drum loop (default 8)\n"
      "  --save-input PATH     also write the input as WAV\n"
      "  --editor-png PATH     show the plug-in's editor (VST2, on an X display) while the last second\n"
      "                        of the input plays in real time, then write a picture of it\n"
      "  --list                list the plug-in's parameters (as --state-in, --preset and --param\n"
      "                        left them) and presets, and render nothing\n");
}

// Walks argv once: a flag that takes a value consumes the next argument, the first argument not
// starting with '-' is the input, and a second such argument is an error. Returns false on any bad
// argument, on --help or -h, or when --plugin is missing, and o may then be partly filled.
bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Advances i past the value it returns, so the loop's ++i then lands on the next flag. When
    // the flag is the last argument it returns null and leaves i where it is.
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs %s\n", a.c_str(), what);
        return nullptr;
      }
      return argv[++i];
    };
    // Refuses empty text, trailing characters and values outside [lo, hi]. For example "--block
    // 512x" fails at *end and "--block 0" fails the range. The range test is negated, so NaN fails
    // as well.
    auto number = [&](const char* what, double lo, double hi, double& out) {
      const char* v = value(what);
      if (!v) return false;
      char* end = nullptr;
      out = std::strtod(v, &end);
      if (end == v || *end || !(out >= lo && out <= hi)) {
        std::fprintf(stderr, "%s: %s is not a number from %g to %g\n", a.c_str(), v, lo, hi);
        return false;
      }
      return true;
    };
    double d = 0;
    const char* v = nullptr;
    // Each branch stores into o and moves on. Integer options are truncated after the range check,
    // so "--block 2.7" gives a block of 2.
    if (a == "--plugin") { if (!(v = value("a path"))) return false; o.plugin = v; }
    else if (a == "--output") { if (!(v = value("a path"))) return false; o.output = v; }
    else if (a == "--save-input") { if (!(v = value("a path"))) return false; o.saveInput = v; }
    else if (a == "--state-in") { if (!(v = value("a path"))) return false; o.stateIn = v; }
    else if (a == "--state-out") { if (!(v = value("a path"))) return false; o.stateOut = v; }
    else if (a == "--editor-png") { if (!(v = value("a path"))) return false; o.editorPng = v; }
    else if (a == "--param") { if (!(v = value("NAME=VALUE"))) return false; o.params.push_back(v); }
    else if (a == "--sample-rate") { if (!number("a rate", 8000, 384000, o.sampleRate)) return false; o.sampleRateGiven = true; }
    else if (a == "--block") { if (!number("a size", 1, 65536, d)) return false; o.blockSize = static_cast<int>(d); }
    else if (a == "--pause-ms") { if (!number("a time", 0, 1000, d)) return false; o.pauseMs = static_cast<int>(d); }
    else if (a == "--tempo") { if (!number("a tempo", 1, 999, o.tempo)) return false; }
    else if (a == "--loop-tempo") { if (!number("a tempo", 30, 300, o.loopTempo)) return false; }
    else if (a == "--loop-bars") { if (!number("a count", 1, 256, d)) return false; o.loopBars = static_cast<int>(d); }
    else if (a == "--preset") { if (!number("an index", 0, 100000, d)) return false; o.preset = static_cast<int>(d); }
    else if (a == "--stopped") o.playing = false;
    else if (a == "--list") o.list = true;
    else if (a == "--help" || a == "-h") return false;
    else if (!a.empty() && a[0] == '-') { std::fprintf(stderr, "unknown option %s\n", a.c_str()); return false; }
    else if (o.input.empty()) o.input = a;
    else { std::fprintf(stderr, "more than one input file\n"); return false; }
  }
  // The message is printed here, and main then adds Usage because the result is false.
  if (o.plugin.empty()) std::fprintf(stderr, "--plugin is required\n");
  return !o.plugin.empty();
}

// CPU time of the calling thread, in seconds: the cost of processing, whatever else the machine
// runs meanwhile.
double ThreadCpuSeconds() {
  // ts starts zeroed and the clock's return value is not checked, so a failing call reads as 0 s.
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

// ---- Audio files ------------------------------------------------------------------------------

// ReadWav and WriteWav: AudioFile.h.

// ---- Parameters -----------------------------------------------------------------------------------

std::string Lower(std::string s) {
  // Each byte goes through unsigned char, so bytes above 127 never reach tolower as negative
  // values.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The tail is popped first, so the final substr only has to skip the leading spaces. Text made
// only of spaces becomes empty.
std::string Trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  size_t start = 0;
  while (start < s.size() && std::isspace(static_cast<unsigned char>(s[start]))) ++start;
  return s.substr(start);
}

// A parameter by index or by name. VST2 hosts may see names cut to 8 characters, so such a
// name that is the start of the requested one also matches; the longest wins, a tie is an error.
int FindParam(const PluginInstance& plug, const std::string& key, std::string& error) {
  char* end = nullptr;
  // The key counts as an index only when strtol consumes all of it: "3" is index 3, while "3
  // bands" is looked up by name. A whole number out of range, such as "-1", is an error and falls
  // through to no name search.
  const long idx = std::strtol(key.c_str(), &end, 10);
  if (!key.empty() && end && !*end) {
    if (idx >= 0 && idx < plug.NumParams()) return static_cast<int>(idx);
    error = "no parameter " + key;
    return -1;
  }
  // Names compare without regard to case or surrounding spaces. An exact match returns at once,
  // ahead of any prefix match.
  const std::string want = Lower(Trim(key));
  int best = -1;
  size_t bestLen = 0;
  bool tie = false;
  for (int i = 0; i < plug.NumParams(); ++i) {
    const std::string name = Lower(Trim(plug.ParamName(i)));
    if (name.empty()) continue;
    if (name == want) return i;
    // Only a plug-in name of 8 or more characters may match as the start of the request. "attack
    // m" matches "Attack mod.", but a short name such as "mix" never stands in for "mixer gain".
    if (name.size() >= 8 && want.compare(0, name.size(), name) == 0) {
      // A longer prefix replaces the best and clears the tie, so a tie only holds at the final
      // best length. Two 8-character prefixes tie, but a later 10-character prefix settles it.
      if (name.size() > bestLen) {
        best = i;
        bestLen = name.size();
        tie = false;
      } else if (name.size() == bestLen) {
        tie = true;
      }
    }
  }
  if (best < 0 || tie) {
    error = best < 0 ? "no parameter named \"" + key + "\"" : "\"" + key + "\" is ambiguous: give its index";
    return -1;
  }
  return best;
}

// The normalised value whose display shows the requested text (hosts may see it cut short) or,
// for a number, the value shown closest to it. For plug-ins that parse no texts themselves.
bool FindNormalizedForText(PluginInstance& plug, int idx, const std::string& text, double& normalized) {
  // The search sweeps the parameter through its whole range, so its value is saved here and
  // restored at the end. The caller sets the value that was found.
  const double saved = plug.ParamNormalized(idx);
  const std::string want = Lower(Trim(text));
  char* end = nullptr;
  const double wantNumber = std::strtod(want.c_str(), &end);
  // The text is numeric only when all of it parses, e.g. "-20". "-20 db" stops strtod at the
  // space, so it is treated as text.
  const bool numeric = !want.empty() && end && !*end;
  double bestDiff = INFINITY;
  // Tries 1001 settings, 0.000 to 1.000 in steps of 0.001. The first display equal to the request,
  // or for text a display the request starts with, wins and ends the sweep.
  for (int step = 0; step <= 1000; ++step) {
    plug.SetParamNormalized(idx, step / 1000.0);
    const std::string shown = Lower(Trim(plug.ParamDisplay(idx)));
    if (shown.empty()) continue;
    // A display cut short, such as "sync to ", therefore matches a text request of "Sync to DAW".
    // Numeric requests need equal text here, or they fall to the nearest-number rule below.
    if (shown == want || (!numeric && want.compare(0, shown.size(), shown) == 0)) {
      normalized = step / 1000.0;
      bestDiff = 0.0;
      break;
    }
    // Takes the display's leading number, so "-19.8 db" counts as -19.8. Displays that start with
    // no number are skipped.
    const double shownNumber = std::strtod(shown.c_str(), &end);
    if (numeric && end != shown.c_str() && std::fabs(shownNumber - wantNumber) < bestDiff) {
      bestDiff = std::fabs(shownNumber - wantNumber);
      normalized = step / 1000.0;
    }
  }
  plug.SetParamNormalized(idx, saved);
  // An exact match leaves bestDiff at 0. Otherwise the closest display must lie within 2% of the
  // number, or within 0.02 when the number is below 1 in size. For "-20" that means -20.4 to
  // -19.6. Text with no match keeps bestDiff infinite and fails.
  return bestDiff <= 0.02 * std::max(1.0, std::fabs(wantNumber));
}

// Only the first '=' splits, so a value may itself contain '='. Values are tried in this order:
// "norm:X" directly, then the plug-in's own text parser, then the display search.
bool ApplyParam(PluginInstance& plug, const std::string& assignment, std::string& error) {
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) {
    error = "--param wants NAME=VALUE, got \"" + assignment + "\"";
    return false;
  }
  const int idx = FindParam(plug, assignment.substr(0, eq), error);
  if (idx < 0) return false;
  const std::string value = Trim(assignment.substr(eq + 1));
  if (value.compare(0, 5, "norm:") == 0) {
    char* end = nullptr;
    const double v = std::strtod(value.c_str() + 5, &end);
    // "norm:0.25" sets 0.25. Trailing text or a value outside 0..1 is refused rather than clamped.
    if (end == value.c_str() + 5 || *end || !(v >= 0.0 && v <= 1.0)) {
      error = "normalised values run from 0 to 1: " + value;
      return false;
    }
    plug.SetParamNormalized(idx, v);
    return true;
  }
  // The display search runs only when the plug-in itself refuses the text.
  if (plug.SetParamFromText(idx, value)) return true;
  double normalized = 0.0;
  if (FindNormalizedForText(plug, idx, value, normalized)) {
    plug.SetParamNormalized(idx, normalized);
    return true;
  }
  error = "parameter " + plug.ParamName(idx) + " cannot take \"" + value + "\"";
  return false;
}

// ---- Summary ----------------------------------------------------------------------------------------

double Db(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : -INFINITY; }

struct Levels {
  double peak = 0.0;
  double rms = 0.0;
};

// Pools every sample of every channel into one peak and one RMS. Empty audio gives zeros, which Db
// turns into -inf.
Levels Measure(const std::vector<std::vector<float>>& audio) {
  Levels l;
  double sum = 0.0;
  size_t n = 0;
  for (const auto& ch : audio)
    for (float x : ch) {
      l.peak = std::max(l.peak, static_cast<double>(std::fabs(x)));
      sum += static_cast<double>(x) * x;
      ++n;
    }
  l.rms = n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
  return l;
}

// Gain change of the output against the input over 20 ms windows that carry signal, with the
// plug-in's make-up gains taken out; negative values are gain reduction.
struct GainReduction {
  double average = 0.0;
  double deepest = 0.0;
  int windows = 0;
};

// Uses non-overlapping windows of 0.02 × rate frames, 960 at 48 kHz, and drops a trailing partial
// window. Input channels 0 and 1 are compared with the same output channels; a mono output is
// compared with both. Windows where the output is louder count as zero reduction, and they are
// still included in the average.
GainReduction MeasureGainReduction(const std::vector<std::vector<float>>& in, const std::vector<std::vector<float>>& out,
                                   double sampleRate, double makeupDb) {
  GainReduction gr;
  const size_t window = static_cast<size_t>(0.02 * sampleRate);
  const size_t frames = std::min(in[0].size(), out[0].size());
  double total = 0.0;
  for (size_t start = 0; start + window <= frames; start += window) {
    double ein = 0.0, eout = 0.0;
    for (size_t c = 0; c < 2; ++c)
      for (size_t i = start; i < start + window; ++i) {
        ein += static_cast<double>(in[c][i]) * in[c][i];
        // min(c, out.size() - 1) repeats the last output channel when the output has only one.
        eout += static_cast<double>(out[std::min(c, out.size() - 1)][i]) * out[std::min(c, out.size() - 1)][i];
      }
    // Windows whose combined two-channel input RMS is below -50 dBFS are skipped, so quiet
    // passages do not count.
    if (Db(std::sqrt(ein / (2.0 * window))) < -50.0) continue;
    // The 1e-30 floor keeps a silent output window finite. ein is nonzero here because the window
    // passed the level test. Example: output energy a quarter of the input is -6.02 dB, so with no
    // make-up the reduction is 6.02 dB.
    const double change = 10.0 * std::log10(std::max(eout, 1e-30) / ein) - makeupDb;
    const double reduction = std::max(0.0, -change);
    total += reduction;
    gr.deepest = std::max(gr.deepest, reduction);
    ++gr.windows;
  }
  gr.average = gr.windows ? total / gr.windows : 0.0;
  return gr;
}

// Drops the error text and gives -1 when the name is missing or ambiguous.
int FindByName(const PluginInstance& plug, const char* name) {
  std::string error;
  return FindParam(plug, name, error);
}

std::string DisplayOf(const PluginInstance& plug, const char* name) {
  const int idx = FindByName(plug, name);
  return idx < 0 ? std::string() : Trim(plug.ParamDisplay(idx));
}

// Reads the display's leading number, so "4.0 dB" gives 4. The fallback is used when the parameter
// is missing or its display starts with no number.
double NumberOf(const PluginInstance& plug, const char* name, double fallback) {
  const std::string text = DisplayOf(plug, name);
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  return (text.empty() || end == text.c_str()) ? fallback : v;
}

// Attack or release in ms the way the compressor derives it: a note division ("1/4") of the
// effective tempo (the tempo times 2, 1 or 0.5 for the multipliers "0.5", "1" and "2"),
// times 1, 1.5 or 0.6666 for the modifiers "N", "D" and "T".
bool NoteTimeMs(const PluginInstance& plug, const char* divisionName, const char* modName, double tempo, double& ms,
                std::string& shown) {
  const std::string division = DisplayOf(plug, divisionName);
  const std::string mod = DisplayOf(plug, modName);
  const std::string multiplier = DisplayOf(plug, "Tempo Multiplier");
  // The division must read "1/N". With "1/4", multiplier "1", modifier "D" and tempo 120: 60000 /
  // 120 × (4 / 4) × 1.5 = 750 ms.
  if (division.size() < 3 || division.compare(0, 2, "1/") != 0) return false;
  const double denominator = std::atof(division.c_str() + 2);
  if (denominator <= 0.0) return false;
  const double factor = multiplier == "0.5" ? 2.0 : multiplier == "2" ? 0.5 : 1.0;
  const double modFactor = mod == "D" ? 1.5 : mod == "T" ? 0.6666 : 1.0;
  const double effective = tempo * factor;
  // An effective tempo below 1 BPM yields 1 ms instead of a huge time.
  ms = effective < 1.0 ? 1.0 : 60000.0 / effective * (4.0 / denominator) * modFactor;
  shown = division + (mod.empty() ? "" : " " + mod);
  return true;
}

} // namespace

int main(int argc, char** argv) {
  Options o;
  // Exit code 2 means a usage error; every other failure below returns 1.
  if (!ParseOptions(argc, argv, o)) {
    Usage();
    return 2;
  }

  // Input.
  std::vector<std::vector<float>> input;
  // ReadWav overwrites this with the file's own rate. The transport, the editor timing and the
  // summary all use this value.
  double sampleRate = o.sampleRate;
  std::string inputText;
  if (o.input.empty()) {
    DrumLoopSpec spec;
    spec.sampleRate = o.sampleRate;
    spec.tempo = o.loopTempo;
    spec.bars = o.loopBars;
    input = SynthesiseDrumLoop(spec);
    char buf[128];
    std::snprintf(buf, sizeof buf, "synthesised drum loop, %.1f BPM, %d bars", o.loopTempo, o.loopBars);
    inputText = buf;
  } else {
    std::string error;
    if (!ReadWav(o.input, input, sampleRate, error)) {
      std::fprintf(stderr, "cannot read %s: %s\n", o.input.c_str(), error.c_str());
      return 1;
    }
    // A differing file rate is refused only when --sample-rate was given. Without it, a 44.1 kHz
    // file simply renders at 44.1 kHz.
    if (o.sampleRateGiven && sampleRate != o.sampleRate) {
      std::fprintf(stderr, "%s is at %.0f Hz, not %.0f Hz (no resampling here)\n", o.input.c_str(), sampleRate, o.sampleRate);
      return 1;
    }
    inputText = o.input;
  }
  // The input is written before the plug-in is loaded, so it is saved even when loading fails.
  if (!o.saveInput.empty() && !WriteWav(o.saveInput, input, sampleRate)) {
    std::fprintf(stderr, "cannot write %s\n", o.saveInput.c_str());
    return 1;
  }
  // The render length is the frame count of the first input channel.
  const size_t frames = input[0].size();

  // Plug-in.
  std::string error;
  // The unique_ptr destroys the instance on every later return, error paths included. For VST2
  // that closes the editor, stops processing and unloads the library.
  std::unique_ptr<PluginInstance> plug = LoadPlugin(o.plugin, error);
  if (!plug) {
    std::fprintf(stderr, "cannot load %s: %s\n", o.plugin.c_str(), error.c_str());
    return 1;
  }
  // The whole file is read. A read error clears the data, and an empty file is refused just like a
  // rejected state.
  if (!o.stateIn.empty()) {
    std::ifstream f(o.stateIn, std::ios::binary);
    std::vector<uint8_t> state((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (!f.good() && !f.eof()) state.clear();
    if (state.empty() || !plug->SetState(state)) {
      std::fprintf(stderr, "cannot restore the state from %s\n", o.stateIn.c_str());
      return 1;
    }
  }
  // State, then preset, then parameters: each step can override what the one before it set.
  if (o.preset >= 0 && !plug->SelectPreset(o.preset)) {
    std::fprintf(stderr, "no preset %d (the plug-in has %d)\n", o.preset, plug->NumPresets());
    return 1;
  }
  for (const auto& p : o.params)
    if (!ApplyParam(*plug, p, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  // The values listed are those after --state-in, --preset and --param.
  if (o.list) {
    // --list returns before Prepare, so the plug-in never processes and no output is written.
    std::printf("%s: %d parameters, %d presets\n", plug->Name().c_str(), plug->NumParams(), plug->NumPresets());
    for (int i = 0; i < plug->NumParams(); ++i)
      std::printf("  param %2d  %-28s %s\n", i, plug->ParamName(i).c_str(), plug->ParamDisplay(i).c_str());
    for (int i = 0; i < plug->NumPresets(); ++i) std::printf("  preset %2d  %s\n", i, plug->PresetName(i).c_str());
    return 0;
  }
  // Latency is read only after Prepare, and a negative report counts as zero.
  if (!plug->Prepare(sampleRate, o.blockSize)) {
    std::fprintf(stderr, "the plug-in cannot process single-precision blocks\n");
    return 1;
  }
  // An offline bounce starts at once: what the plug-in was given before now is in effect from
  // the first block, or the render depends on the machine's speed.
  const int latency = std::max(0, plug->Latency());

  // Processing: the input followed by silence for the latency, the output read from there on.
  const int nIn = std::max(plug->NumInputs(), 2), nOut = std::max(plug->NumOutputs(), 2);
  // There are always at least two input and two output buffers, even for a mono plug-in. They are
  // allocated once at the full block size, and the last block simply uses fewer frames.
  std::vector<std::vector<float>> inBuf(static_cast<size_t>(nIn), std::vector<float>(static_cast<size_t>(o.blockSize)));
  std::vector<std::vector<float>> outBuf(static_cast<size_t>(nOut), std::vector<float>(static_cast<size_t>(o.blockSize)));
  std::vector<float*> inPtr, outPtr;
  for (auto& b : inBuf) inPtr.push_back(b.data());
  for (auto& b : outBuf) outPtr.push_back(b.data());
  // Keeps the plug-in's first one or two outputs. A plug-in reporting no outputs still gives a
  // two-channel file, taken from the host's own buffers.
  const int keepOut = std::min(plug->NumOutputs(), 2) > 0 ? std::min(plug->NumOutputs(), 2) : 2;
  std::vector<std::vector<float>> output(static_cast<size_t>(keepOut), std::vector<float>(frames));

  Transport t;
  t.sampleRate = sampleRate;
  t.tempo = o.tempo;
  t.playing = o.playing;
  double processSeconds = 0.0;
  double processCpuSeconds = 0.0;
  // Processing runs latency frames past the input. With 48000 frames and a latency of 64, 48064
  // frames are processed, and output frame i comes from processed frame i + 64.
  const size_t total = frames + static_cast<size_t>(latency);
  // The editor, when asked for, opens for the last second of the input.
  std::unique_ptr<EditorView> editor;
  // For 10 s at 48 kHz the editor opens at frame 432000. An input shorter than a second opens it
  // in the first block.
  const size_t editorFrom = frames - std::min(frames, static_cast<size_t>(sampleRate));
  size_t editorPos = 0;
  for (size_t pos = 0; pos < total; pos += static_cast<size_t>(o.blockSize)) {
    const int n = static_cast<int>(std::min(static_cast<size_t>(o.blockSize), total - pos));
    // The editor opens once, in the first block that reaches editorFrom, and editorPos records
    // where that block starts.
    if (!o.editorPng.empty() && !editor && pos + static_cast<size_t>(n) > editorFrom) {
      if (!(editor = OpenEditorView(*plug, error))) {
        std::fprintf(stderr, "--editor-png: %s\n", error.c_str());
        return 1;
      }
      editorPos = pos;
    }
    for (int c = 0; c < nIn; ++c)
      for (int i = 0; i < n; ++i) {
        const size_t at = pos + static_cast<size_t>(i);
        // Channels beyond the first two, and every position past the input, get silence; this
        // silence is the latency tail.
        inBuf[static_cast<size_t>(c)][static_cast<size_t>(i)] = (c < 2 && at < frames) ? input[static_cast<size_t>(c)][at] : 0.f;
      }
    // The transport position is the block's first frame and advances block by block, even with
    // --stopped.
    t.samplePos = static_cast<int64_t>(pos);
    // Only the Process call is timed, by two clocks: steady_clock measures elapsed time, and the
    // thread CPU clock measures this thread's own work. The copying, pauses and message pumping
    // fall outside both.
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    plug->Process(inPtr.data(), outPtr.data(), n, t);
    processCpuSeconds += ThreadCpuSeconds() - cpuStart;
    processSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int c = 0; c < keepOut; ++c)
      for (int i = 0; i < n; ++i) {
        const size_t at = pos + static_cast<size_t>(i);
        // The first latency frames of output are dropped, and nothing past the input's length is
        // kept.
        if (at >= static_cast<size_t>(latency) && at - static_cast<size_t>(latency) < frames)
          output[static_cast<size_t>(c)][at - static_cast<size_t>(latency)] = outBuf[static_cast<size_t>(c)][static_cast<size_t>(i)];
      }
    // After each block the host idles the plug-in and handles pending messages, sleeping while it
    // pumps when --pause-ms asks for real-time pacing.
    plug->Idle();
    if (o.pauseMs > 0)
      tohost::SleepPumping(o.pauseMs);
    else
      tohost::PumpMessages();
    // The time passed is counted from the block where the editor opened. Opened at 432000 at 48
    // kHz, it reads 512 / 48000 ≈ 0.0107 s after that first block.
    if (editor) editor->RunUntil(static_cast<double>(pos + static_cast<size_t>(n) - editorPos) / sampleRate);
  }
  // The picture is written after the whole render. A failure here stops the run before the output
  // WAV is written.
  if (editor && !editor->WritePng(o.editorPng, error)) {
    std::fprintf(stderr, "--editor-png: %s\n", error.c_str());
    return 1;
  }
  if (!WriteWav(o.output, output, sampleRate)) {
    std::fprintf(stderr, "cannot write %s\n", o.output.c_str());
    return 1;
  }
  // The state is taken after rendering, so it includes anything that changed during processing.
  if (!o.stateOut.empty()) {
    std::vector<uint8_t> state;
    std::ofstream f(o.stateOut, std::ios::binary);
    if (!plug->GetState(state) || !f.write(reinterpret_cast<const char*>(state.data()), static_cast<std::streamsize>(state.size()))) {
      std::fprintf(stderr, "cannot save the state to %s\n", o.stateOut.c_str());
      return 1;
    }
  }

  // Summary.
  const double seconds = static_cast<double>(frames) / sampleRate;
  std::printf("plug-in:         %s (%s)\n", plug->Name().c_str(), o.plugin.c_str());
  std::printf("input:           %s, %.2f s at %.0f Hz\n", inputText.c_str(), seconds, sampleRate);
  if (o.preset >= 0) std::printf("preset:          %d \"%s\"\n", o.preset, plug->PresetName(o.preset).c_str());
  std::printf("host:            block %d, tempo %.1f BPM, transport %s, latency %d samples\n", o.blockSize, o.tempo,
              o.playing ? "playing" : "stopped", latency);
  // This is empty when the plug-in has no "Tempo Mode" parameter.
  std::string mode = DisplayOf(*plug, "Tempo Mode");
  // The interface may cut display texts to 8 characters.
  for (const char* full : {"Sync to DAW", "Manual", "Detect"})
    if (!mode.empty() && std::string(full).rfind(mode, 0) == 0) mode = full;
  // -1 marks a plug-in with no readable "Tempo" display. The source is chosen by the mode's
  // prefix, and an empty or unknown mode reads as "set by hand".
  const double tempo = NumberOf(*plug, "Tempo", -1.0);
  if (tempo > 0.0) {
    const char* source = mode.rfind("Sync", 0) == 0 ? "from the host" : mode.rfind("Detect", 0) == 0 ? "detected" : "set by hand";
    std::printf("tempo:           %.0f BPM (%s; mode %s)\n", tempo, source, mode.c_str());
    double ms = 0.0;
    std::string shown;
    if (NoteTimeMs(*plug, "Attack", "Attack mod.", tempo, ms, shown)) std::printf("attack:          %.2f ms (%s)\n", ms, shown.c_str());
    if (NoteTimeMs(*plug, "Release", "Release mod.", tempo, ms, shown)) std::printf("release:         %.2f ms (%s)\n", ms, shown.c_str());
  } else {
    std::printf("tempo:           %.1f BPM (the host's; the plug-in shows none)\n", o.tempo);
  }
  // The output is already aligned for latency, so both measurements cover the same frames.
  const Levels in = Measure(input), out = Measure(output);
  std::printf("input level:     peak %.1f dBFS, RMS %.1f dBFS\n", Db(in.peak), Db(in.rms));
  std::printf("output level:    peak %.1f dBFS, RMS %.1f dBFS\n", Db(out.peak), Db(out.rms));
  // Our compressor's make-up: its input and output gains at full wet mix.
  const double mix = NumberOf(*plug, "Dry/Wet", 100.0) / 100.0;
  const double makeupDb = mix >= 0.999 ? NumberOf(*plug, "Input Gain", 0.0) + NumberOf(*plug, "Output Gain", 0.0) : 0.0;
  const GainReduction gr = MeasureGainReduction(input, output, sampleRate, makeupDb);
  std::printf("gain reduction:  average %.1f dB, deepest %.1f dB (over %d windows of 20 ms)\n", gr.average, gr.deepest, gr.windows);
  // The real-time factor is audio seconds over measured seconds: 10 s of audio processed in 0.25 s
  // prints 40.0x. A measured time of zero prints 0.
  std::printf("processing:      %.3f s for %.2f s of audio, %.1fx real time\n", processSeconds, seconds,
              processSeconds > 0.0 ? seconds / processSeconds : 0.0);
  std::printf("processing CPU:  %.3f s of the audio thread, %.1fx real time\n", processCpuSeconds,
              processCpuSeconds > 0.0 ? seconds / processCpuSeconds : 0.0);
  std::printf("output:          %s\n", o.output.c_str());
  if (editor) std::printf("editor:          %s (after the last second in real time)\n", o.editorPng.c_str());
  return 0;
}
