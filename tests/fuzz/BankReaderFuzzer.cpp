// Feeds arbitrary bytes to the reader of the 25 slot records in a host's bank chunk.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TarvicOrvantis& p = fuzz::Plug();
  iplug::IByteChunk chunk;
  chunk.PutBytes(data, static_cast<int>(size));
  const int end = p.UnserializePresets(chunk, 0);
  if (end > chunk.Size()) fuzz::Fail("reader ran past the chunk", end);
  fuzz::CheckInvariants(p);
  // Whatever the bank left in the slots must be recallable, or refused without harm.
  for (int s = 0; s < p.NPresets(); ++s) p.RecallPreset(s);
  fuzz::CheckInvariants(p);
  return 0;
}
