#pragma once
// Small value types shared by the framework and the plug-in: the growable byte chunk used for
// state, the host's time information and the framework's string.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace iplug {

// A growable byte buffer. Put/Get read and write plain little-endian values (the machines we
// build for are little-endian). Get returns the position after the value, or -1 when the value
// does not lie entirely inside the chunk.
class IByteChunk {
public:
  int Size() const { return static_cast<int>(mBytes.size()); }
  bool Empty() const { return mBytes.empty(); }
  const uint8_t* GetData() const { return mBytes.data(); }
  uint8_t* GetData() { return mBytes.data(); }
  void Clear() { mBytes.clear(); }
  void Resize(int size) { mBytes.resize(static_cast<size_t>(size < 0 ? 0 : size)); }

  int PutBytes(const void* data, int size) {
    if (size > 0 && data) {
      const auto* p = static_cast<const uint8_t*>(data);
      mBytes.insert(mBytes.end(), p, p + size);
    }
    return Size();
  }
  int PutChunk(const IByteChunk& other) { return PutBytes(other.GetData(), other.Size()); }
  template <class T> int Put(const T* value) { return PutBytes(value, static_cast<int>(sizeof(T))); }
  int PutStr(const char* str) {
    const int n = static_cast<int>(std::strlen(str));
    Put(&n);
    return PutBytes(str, n);
  }

  // Reads size bytes at startPos; -1 when they are not all inside the chunk.
  int GetBytes(void* out, int size, int startPos) const {
    if (startPos < 0 || size < 0) return -1;
    const int64_t end = static_cast<int64_t>(startPos) + size;
    if (end > Size()) return -1;
    if (size > 0) std::memcpy(out, mBytes.data() + startPos, static_cast<size_t>(size));
    return static_cast<int>(end);
  }
  template <class T> int Get(T* value, int startPos) const {
    return GetBytes(value, static_cast<int>(sizeof(T)), startPos);
  }

private:
  std::vector<uint8_t> mBytes;
};

using ByteChunk = IByteChunk;

// The host's transport as it is known for the current block.
struct ITimeInfo {
  double mTempo = 120.0;
  double mSamplePos = -1.0;
  double mPPQPos = -1.0;
  double mLastBar = -1.0;
  double mCycleStart = -1.0;
  double mCycleEnd = -1.0;
  int mNumerator = 4;
  int mDenominator = 4;
  bool mTransportIsRunning = false;
  bool mTransportLoopEnabled = false;
};

// The framework's string: a plain owned text.
class WDL_String {
public:
  WDL_String() = default;
  explicit WDL_String(const char* s) { Set(s); }
  void Set(const char* s) { mText = s ? s : ""; }
  void Set(const char* s, int maxLen) { mText.assign(s ? s : "", s ? strnlen(s, static_cast<size_t>(maxLen < 0 ? 0 : maxLen)) : 0); }
  const char* Get() const { return mText.c_str(); }
  int GetLength() const { return static_cast<int>(mText.size()); }
  void Append(const char* s) { if (s) mText += s; }
  void SetFormatted(int maxLen, const char* fmt, ...);
  void Clear() { mText.clear(); }

private:
  std::string mText;
};

} // namespace iplug
