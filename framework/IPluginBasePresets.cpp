#include "IPluginBase.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <filesystem>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

// Preset slots: recall, re-store, fill, single-preset files and the bank records.
//
// Everything read here comes from outside (a user's file, a host's project): it is checked in
// full before anything changes, and a failure leaves parameters, slots and the current index as
// they were.
namespace iplug {

namespace {

// The single-preset file: VST2 "fxp" of one program stored as a parameter list, big-endian.
constexpr int kFxpMagic = MakeFourCC('C', 'c', 'n', 'K');
constexpr int kFxpParamsKind = MakeFourCC('F', 'x', 'C', 'k');
constexpr int kFxpFormatVersion = 1;
constexpr int kFxpNameOffset = 28;
constexpr int kFxpNameLen = 28;
constexpr int kFxpValuesOffset = kFxpNameOffset + kFxpNameLen;

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

uint32_t GetBE32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

std::string CutName(const char* name, size_t maxLen) {
  return name ? std::string(name, strnlen(name, maxLen)) : std::string();
}

#ifndef _WIN32
// Reads at most maxBytes from the start of a regular file. Returns the count read, or -1 when the
// path is not a readable regular file. Non-blocking open: a FIFO must not wait for a writer.
int ReadFileHead(const char* path, uint8_t* buf, int maxBytes) {
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return -1;
  }
  int total = 0;
  while (total < maxBytes) {
    const ssize_t n = read(fd, buf + total, static_cast<size_t>(maxBytes - total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      total = -1;
      break;
    }
    if (n == 0) break;
    total += static_cast<int>(n);
  }
  close(fd);
  return total;
}

// Writes the bytes to a new file beside the target and renames it over the target, so the
// target is either the old file or the complete new one, never a truncated mix.
bool WriteFileReplacing(const char* path, const uint8_t* data, size_t size) {
  static std::atomic<unsigned> sCounter{0}; // unique within the process; O_EXCL catches the rest
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 64 && fd < 0; ++attempt) {
    tmp = std::string(path) + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(sCounter++);
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  bool ok = true;
  // A file saved over keeps its permission bits; a new one gets 0666 less the umask.
  struct stat old;
  if (stat(path, &old) == 0 && S_ISREG(old.st_mode) && fchmod(fd, old.st_mode & 07777) != 0) ok = false;
  size_t done = 0;
  while (ok && done < size) {
    const ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (ok && std::rename(tmp.c_str(), path) != 0) ok = false;
  if (!ok) unlink(tmp.c_str());
  return ok;
}
#else
int ReadFileHead(const char* path, uint8_t* buf, int maxBytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(std::filesystem::u8path(path), ec)) return -1;
  FILE* f = std::fopen(path, "rb");
  if (!f) return -1;
  const size_t n = std::fread(buf, 1, static_cast<size_t>(maxBytes), f);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  return failed ? -1 : static_cast<int>(n);
}

bool WriteFileReplacing(const char* path, const uint8_t* data, size_t size) {
  const std::string tmp = std::string(path) + ".tmp";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  ok = (std::fflush(f) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  std::error_code ec;
  if (ok) std::filesystem::rename(std::filesystem::u8path(tmp), std::filesystem::u8path(path), ec);
  ok = ok && !ec;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}
#endif

// Reads one slot record into preset: its name, its flag and, when flagged, its state, read into
// the shadow and stored as written from it. Returns the position after the record, or -1. Slot
// records hold no content length: a record ends where its state does.
int ReadSlotRecord(const IByteChunk& chunk, int pos, IPreset& preset, IPluginBase::StateShadow& shadow) {
  int32_t n = 0;
  pos = chunk.Get(&n, pos);
  if (pos < 0) return -1;
  std::string name;
  if (n > 0) {
    if (static_cast<int64_t>(pos) + n > chunk.Size()) return -1;
    name = CutName(reinterpret_cast<const char*>(chunk.GetData()) + pos, static_cast<size_t>(n));
    pos += n;
  }
  uint8_t flag = 0;
  pos = chunk.Get(&flag, pos);
  if (pos < 0) return -1;
  preset.mName = CutName(name.c_str(), kMaxPresetNameLen - 1);
  preset.mInitialized = flag != 0;
  if (!preset.mInitialized) return pos;
  pos = shadow.Read(chunk, pos);
  if (pos <= 0) return -1;
  preset.mChunk.Clear();
  shadow.Write(preset.mChunk);
  return pos;
}

} // namespace

bool IPluginBase::RecallPreset(int idx) {
  IPreset* p = GetPreset(idx);
  if (!p) return false;
  const StateLoadScope load(*this);
  if (p->mInitialized) {
    // A state the reader refuses changes nothing, and the current index stays.
    if (UnserializeState(p->mChunk, 0) <= 0) return false;
  } else {
    int count = 0;
    for (const IPreset& other : mPresets)
      if (other.mName.find("user preset") != std::string::npos) ++count;
    p->mInitialized = true;
    p->mName = "user preset " + std::to_string(count + 1);
    p->mChunk.Clear();
    SerializeState(p->mChunk);
  }
  SetCurrentPresetIdx(idx);
  OnStateRestored();
  return true;
}

void IPluginBase::ModifyCurrentPreset(const char* name) {
  IPreset* p = GetPreset(GetCurrentPresetIdx());
  if (!p) return;
  p->mChunk.Clear();
  SerializeState(p->mChunk);
  if (name && *name) SetPresetName(GetCurrentPresetIdx(), name);
}

void IPluginBase::FillPresetSlots(const char* name, int count) {
  for (int n = 0; n < count; ++n) {
    IPreset* p = FirstUninitializedPreset();
    if (!p) return;
    p->mInitialized = true;
    p->mName = name ? CutName(name, kMaxPresetNameLen - 1) : "Empty";
    p->mChunk.Clear();
    SerializeState(p->mChunk);
  }
}

void IPluginBase::FillEmptyPresetSlots() { FillPresetSlots(nullptr, NPresets()); }

bool IPluginBase::LoadPresetFile(const char* path) {
  if (!path || !*path) return false;
  const int idx = GetCurrentPresetIdx();
  if (!GetPreset(idx)) return false;

  const int fileSize = kFxpValuesOffset + 4 * NParams();
  std::vector<uint8_t> file(static_cast<size_t>(fileSize));
  if (ReadFileHead(path, file.data(), fileSize) != fileSize) return false;
  const uint8_t* b = file.data();
  if (static_cast<int>(GetBE32(b)) != kFxpMagic) return false;
  if (static_cast<int>(GetBE32(b + 8)) != kFxpParamsKind) return false;
  if (static_cast<int>(GetBE32(b + 12)) != kFxpFormatVersion) return false;
  if (static_cast<int>(GetBE32(b + 16)) != GetUniqueID()) return false;

  std::vector<double> values(static_cast<size_t>(NParams()));
  for (int i = 0; i < NParams(); ++i) {
    const uint32_t bits = GetBE32(b + kFxpValuesOffset + 4 * i);
    float normalized = 0.0f;
    std::memcpy(&normalized, &bits, sizeof normalized);
    if (!std::isfinite(normalized)) return false;
    const IParam* param = GetParam(i);
    values[static_cast<size_t>(i)] = param->ClampValue(param->ValueFromNormalized(normalized));
  }
  const std::string name(reinterpret_cast<const char*>(b + kFxpNameOffset),
                         strnlen(reinterpret_cast<const char*>(b + kFxpNameOffset), kFxpNameLen));

  {
    const StateLoadScope load(*this);
    for (int i = 0; i < NParams(); ++i) GetParam(i)->Set(values[static_cast<size_t>(i)]);
    ModifyCurrentPreset(name.c_str());
    // Reading the slot back announces every parameter and refreshes the editor.
    if (!RecallPreset(idx)) {
      AnnounceAllParamsChanged(kPresetRecall);
      OnStateRestored();
    }
  }
  NotifyHostPresetChanged();
  return true;
}

bool IPluginBase::SavePresetFile(const char* path) const {
  if (!path || !*path) return false;
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(kFxpValuesOffset + 4 * NParams()));
  PutBE32(out, static_cast<uint32_t>(kFxpMagic));
  PutBE32(out, 0); // byte size: not filled in, and not read back
  PutBE32(out, static_cast<uint32_t>(kFxpParamsKind));
  PutBE32(out, kFxpFormatVersion);
  PutBE32(out, static_cast<uint32_t>(GetUniqueID()));
  PutBE32(out, static_cast<uint32_t>(GetPluginVersion(true)));
  PutBE32(out, static_cast<uint32_t>(NParams()));
  // The name field always ends in at least one zero byte.
  const std::string name = CutName(PresetName(GetCurrentPresetIdx()), kFxpNameLen - 1);
  out.insert(out.end(), name.begin(), name.end());
  out.resize(static_cast<size_t>(kFxpValuesOffset), 0);
  for (int i = 0; i < NParams(); ++i) {
    const float normalized = static_cast<float>(GetParam(i)->NormalizedValue());
    uint32_t bits = 0;
    std::memcpy(&bits, &normalized, sizeof bits);
    PutBE32(out, bits);
  }
  return WriteFileReplacing(path, out.data(), out.size());
}

bool IPluginBase::SerializePresets(IByteChunk& chunk) const {
  for (const IPreset& p : mPresets) {
    const int32_t n = static_cast<int32_t>(p.mName.size());
    chunk.Put(&n);
    chunk.PutBytes(p.mName.data(), n);
    const uint8_t initialized = p.mInitialized ? 1 : 0;
    chunk.Put(&initialized);
    if (p.mInitialized) chunk.PutChunk(p.mChunk);
  }
  return chunk.Size() > 0;
}

int IPluginBase::UnserializePresets(const IByteChunk& chunk, int startPos) {
  const StateLoadScope load(*this);
  // The slots' states are read into a shadow of the instance, each on top of what the slots
  // before it set, and each slot stores the state written from it, whatever layout it arrived in.
  // The slots change only once the whole bank has been read; the instance itself takes only the
  // current slot's values, at the end.
  std::vector<IPreset> presets = mPresets;
  const std::unique_ptr<StateShadow> shadow = CreateStateShadow();
  int pos = startPos;
  for (IPreset& p : presets) {
    pos = ReadSlotRecord(chunk, pos, p, *shadow);
    if (pos < 0) return -1;
  }
  mPresets = std::move(presets);
  // A current slot the bank leaves empty is recalled as a user preset of the values the slots
  // carried to the end, as though each had been applied to the instance in turn.
  const IPreset* current = GetPreset(GetCurrentPresetIdx());
  if (current && !current->mInitialized) shadow->Apply();
  RecallPreset(GetCurrentPresetIdx());
  return pos;
}

} // namespace iplug
