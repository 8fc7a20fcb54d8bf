// The VST2 programs (the preset slots) and the program and bank chunks.
#include <climits>

#include "IPlugVST2.h"

namespace iplug {

namespace {
constexpr int32_t kChunkMagic = 0x70666674;     // bytes 74 66 66 70
constexpr int32_t kChunkVersion = 0x00010000;
// Program names reach hosts as at most 23 characters and a terminator.
constexpr int kProgramNameCut = vst2::kVstMaxProgNameLen - 1;
} // namespace

intptr_t IPlugVST2::SetProgram(intptr_t index) {
  const StateLoadScope load(*this);
  // The slot being left keeps the values it had at the switch.
  ModifyCurrentPreset();
  const int idx = (index < INT_MIN || index > INT_MAX) ? -1 : static_cast<int>(index);
  RecallPreset(idx);
  return 0;
}

intptr_t IPlugVST2::SetProgramName(const char* name) {
  if (!name) return 0;
  char cut[kProgramNameCut + 1];
  vst2::CopyCut(cut, name, kProgramNameCut);
  ModifyCurrentPreset(cut);
  return 0;
}

intptr_t IPlugVST2::GetProgramName(char* buffer) const {
  if (buffer) vst2::CopyCut(buffer, PresetName(GetCurrentPresetIdx()), kProgramNameCut);
  return 0;
}

intptr_t IPlugVST2::GetProgramNameIndexed(int32_t index, char* buffer) const {
  if (!buffer) return 0;
  const char* name = PresetName(index); // "" outside the slots
  vst2::CopyCut(buffer, name, kProgramNameCut);
  return *name ? 1 : 0;
}

intptr_t IPlugVST2::GetChunk(bool isProgram, void** data) {
  if (!data) return 0;
  IByteChunk& chunk = isProgram ? mProgramChunk : mBankChunk;
  chunk.Clear();
  chunk.Put(&kChunkMagic);
  chunk.Put(&kChunkVersion);
  bool ok = false;
  if (isProgram) {
    ok = SerializeState(chunk);
  } else {
    ModifyCurrentPreset(); // the current slot holds the current values
    ok = SerializePresets(chunk);
  }
  if (!ok || chunk.Empty()) return 0;
  *data = chunk.GetData();
  return chunk.Size();
}

intptr_t IPlugVST2::SetChunk(bool isProgram, const void* data, intptr_t size) {
  if (!data || size <= 0 || size > INT_MAX) return 0;
  const StateLoadScope load(*this);
  // A copy of its own: a host may hand back the very buffer GetChunk gave it.
  IByteChunk chunk;
  chunk.PutBytes(data, static_cast<int>(size));

  int pos = 0;
  int32_t version = 0;
  int32_t magic = 0;
  if (chunk.Get(&magic, 0) > 0 && magic == kChunkMagic) {
    // A header cut after its first integer leaves nothing readable.
    pos = chunk.Get(&version, 4) > 0 ? 8 : -1;
  }
  if (!isProgram && version >= kChunkVersion) {
    pos = UnserializePresets(chunk, pos);
  } else {
    pos = UnserializeState(chunk, pos);
    ModifyCurrentPreset();
  }
  if (pos < 0) return 0;
  OnStateRestored();
  return 1;
}

} // namespace iplug
