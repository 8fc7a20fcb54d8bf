#include "TarvicOrvantis.h"

// Placeholder until the signal chain lands.
void TarvicOrvantis::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  iplug::PLUG_BASE::ProcessBlock(inputs, outputs, nFrames);
}
void TarvicOrvantis::ProcessOversampled(double**, double**, int) {}
void TarvicOrvantis::OnProcessingReset() {}
void TarvicOrvantis::OnParamChange(int) {}
