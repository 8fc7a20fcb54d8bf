#include "TarvicOrvantis.h"

bool TarvicOrvantis::SerializeState(iplug::IByteChunk& chunk) const { return SerializeParams(chunk); }
int TarvicOrvantis::UnserializeState(const iplug::IByteChunk& chunk, int startPos) { return UnserializeParams(chunk, startPos); }
