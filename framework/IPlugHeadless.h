#pragma once
// The in-process wrapper: the plug-in driven directly by C++ code (tests, benchmarks, the
// command-line renderer) instead of a host's binary interface. It does what a host would:
// the start-up pass of every parameter, processing set-up, audio blocks with time info, and
// timer ticks by hand when the instance was created with a manual timer.
#include "IPlugAPIBase.h"
#include "IPlugProcessor.h"

namespace iplug {

class IPlugHeadless : public IPlugAPIBase, public IPlugProcessor {
public:
  IPlugHeadless(const InstanceInfo& info, const Config& config)
      : IPlugAPIBase(config, info), IPlugProcessor(config) {}

  // What a host's processing set-up does.
  void SetupProcessing(double sampleRate, int maxBlockSize) {
    SetSampleRate(sampleRate);
    SetBlockSize(maxBlockSize);
    OnProcessingReset();
  }
  void SetHostTempo(double bpm, bool playing = true) {
    ITimeInfo ti;
    ti.mTempo = bpm;
    ti.mTransportIsRunning = playing;
    SetTimeInfo(ti);
  }
};

} // namespace iplug
