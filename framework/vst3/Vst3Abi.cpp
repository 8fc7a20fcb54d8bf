/*
 * Helpers for the VST3 binary interface: comparing a raw interface ID against a known one,
 * converting between UTF-8 and the 16-bit TChar strings VST3 uses, and filling fixed-size char
 * fields. Each writer stays within the given capacity and always ends its output with a
 * terminator.
 */
#include "Vst3Abi.h"

#include <cstring>

namespace iplug {
namespace vst3 {

// A null pointer never matches.
bool UidEquals(const void* p, const Uid& uid) {
  return p && std::memcmp(p, uid.bytes, sizeof(uid.bytes)) == 0;
}

void Utf8ToTChar(const char* utf8, TChar* out, int outCapacity) {
  if (!out || outCapacity <= 0) return;
  int n = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(utf8 ? utf8 : "");
  // One slot is kept for the terminator, so an output of capacity 1 becomes empty.
  while (*s && n < outCapacity - 1) {
    uint32 cp;
    int extra;
    if (*s < 0x80) { cp = *s; extra = 0; }
    else if ((*s & 0xE0) == 0xC0) { cp = *s & 0x1F; extra = 1; }
    else if ((*s & 0xF0) == 0xE0) { cp = *s & 0x0F; extra = 2; }
    else if ((*s & 0xF8) == 0xF0) { cp = *s & 0x07; extra = 3; }
    else { ++s; continue; } // stray continuation byte
    ++s;
    bool ok = true;
    for (int i = 0; i < extra; ++i, ++s) {
      if ((*s & 0xC0) != 0x80) { ok = false; break; }
      cp = (cp << 6) | (*s & 0x3F);
    }
    // A bad continuation byte is not consumed, so the next pass reads it again as a possible lead
    // byte.
    if (!ok) continue;
    // Example: U+1F600 gives 0xF600, then the pair 0xD83D and 0xDE00; a pair that does not fit
    // whole ends the string.
    if (cp >= 0x10000) {
      if (n + 2 > outCapacity - 1) break;
      cp -= 0x10000;
      out[n++] = static_cast<TChar>(0xD800 + (cp >> 10));
      out[n++] = static_cast<TChar>(0xDC00 + (cp & 0x3FF));
    } else {
      out[n++] = static_cast<TChar>(cp);
    }
  }
  out[n] = 0;
}

void TCharToUtf8(const TChar* in, int inCapacity, char* out, int outCapacity) {
  if (!out || outCapacity <= 0) return;
  int n = 0;
  for (int i = 0; in && i < inCapacity && in[i]; ++i) {
    uint32 cp = in[i];
    // A lone surrogate, or a pair cut off by inCapacity, is written as a 3-byte sequence of its
    // own.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < inCapacity && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32>(in[i + 1]) - 0xDC00);
      ++i;
    }
    char buf[4];
    int len;
    if (cp < 0x80) { buf[0] = static_cast<char>(cp); len = 1; }
    else if (cp < 0x800) { buf[0] = static_cast<char>(0xC0 | (cp >> 6)); buf[1] = static_cast<char>(0x80 | (cp & 0x3F)); len = 2; }
    else if (cp < 0x10000) {
      buf[0] = static_cast<char>(0xE0 | (cp >> 12)); buf[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      buf[2] = static_cast<char>(0x80 | (cp & 0x3F)); len = 3;
    } else {
      buf[0] = static_cast<char>(0xF0 | (cp >> 18)); buf[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      buf[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F)); buf[3] = static_cast<char>(0x80 | (cp & 0x3F)); len = 4;
    }
    // A character never gets split: output stops before a sequence that would not fit.
    if (n + len > outCapacity - 1) break;
    std::memcpy(out + n, buf, static_cast<size_t>(len));
    n += len;
  }
  out[n] = 0;
}

void CopyField(char8* field, int size, const char* text) {
  if (!field || size <= 0) return;
  std::memset(field, 0, static_cast<size_t>(size));
  // After the memset, the last byte stays zero even when the text is cut.
  if (text) std::strncpy(field, text, static_cast<size_t>(size - 1));
}

} // namespace vst3
} // namespace iplug
