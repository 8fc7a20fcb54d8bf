// Feeds arbitrary bytes to the state reader, as a host restoring a damaged project would.
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TarvicOrvantis& p = fuzz::Plug();
  iplug::IByteChunk chunk;
  chunk.PutBytes(data, static_cast<int>(size));
  const int end = p.UnserializeState(chunk, 0);
  if (end > chunk.Size()) fuzz::Fail("reader ran past the chunk", end);
  fuzz::CheckInvariants(p);
  return 0;
}
