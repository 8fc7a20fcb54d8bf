#include "TarvicOrvantis.h"

void TarvicOrvantis::OnTimerTick() {}
bool TarvicOrvantis::OnEditorMessage(int, int, int, const void*) { return true; }
void TarvicOrvantis::OnEditorParamChange(int, iplug::EParamSource) {}
void TarvicOrvantis::OnEditorOpen() { PushAllParamValuesToEditor(); }
