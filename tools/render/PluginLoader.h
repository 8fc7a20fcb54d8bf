#pragma once
// The renderer's view of a plug-in, whatever its format: parameters, presets, state, and block
// processing with a host transport. A format adds itself by one source file that defines a
// PluginLoader and registers it with a static LoaderRegistration (Vst2Loader.cpp, Vst3Loader.cpp).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace render {

// The host's transport for one block.
struct Transport {
  double sampleRate = 48000.0;
  double tempo = 120.0;
  bool playing = true;
  int64_t samplePos = 0;
  int numerator = 4;
  int denominator = 4;
  double PpqPos() const { return static_cast<double>(samplePos) / sampleRate * tempo / 60.0; }
};

class PluginInstance {
public:
  virtual ~PluginInstance() = default;

  virtual std::string Name() const = 0;
  // Audio channels the plug-in processes; the renderer feeds main left/right and silence
  // to every further input (a sidechain).
  virtual int NumInputs() const = 0;
  virtual int NumOutputs() const = 0;

  virtual int NumParams() const = 0;
  virtual std::string ParamName(int idx) const = 0;
  virtual std::string ParamDisplay(int idx) const = 0;
  virtual double ParamNormalized(int idx) const = 0;
  virtual void SetParamNormalized(int idx, double value) = 0;
  // Sets a parameter from a text the plug-in itself parses (a display text or a number);
  // false when the plug-in cannot read it.
  virtual bool SetParamFromText(int idx, const std::string& text) = 0;

  virtual int NumPresets() const = 0;
  virtual std::string PresetName(int idx) const = 0;
  virtual bool SelectPreset(int idx) = 0;

  // The plug-in's state in the format's own container, for a file to restore later.
  virtual bool GetState(std::vector<uint8_t>& state) = 0;
  virtual bool SetState(const std::vector<uint8_t>& state) = 0;

  // Sets sample rate and maximum block size and starts processing.
  virtual bool Prepare(double sampleRate, int maxBlockSize) = 0;
  // Latency in samples as the plug-in reports it now.
  virtual int Latency() const = 0;
  // One block: inputs[NumInputs()], outputs[NumOutputs()], nFrames <= the maximum block size.
  virtual void Process(float** inputs, float** outputs, int nFrames, const Transport& transport) = 0;
  // What a host does on its user-interface thread between blocks.
  virtual void Idle() = 0;

  // The plug-in's editor as a child of a host window (an X11 window ID on Linux), its size in
  // width and height; false when the plug-in has none or this format's loader cannot show it.
  // While it is open, Idle also lets it draw and carries its timer.
  virtual bool OpenEditor(void* /*parentWindow*/, int& /*width*/, int& /*height*/) { return false; }
  virtual void CloseEditor() {}
};

class PluginLoader {
public:
  virtual ~PluginLoader() = default;
  virtual const char* FormatName() const = 0;
  virtual bool CanLoad(const std::string& path) const = 0;
  // A loaded instance, or nullptr with a reason in error.
  virtual std::unique_ptr<PluginInstance> Load(const std::string& path, std::string& error) const = 0;
};

const std::vector<std::unique_ptr<PluginLoader>>& Loaders();

struct LoaderRegistration {
  explicit LoaderRegistration(std::unique_ptr<PluginLoader> loader);
};

// The first registered loader that can load the path.
std::unique_ptr<PluginInstance> LoadPlugin(const std::string& path, std::string& error);

} // namespace render
