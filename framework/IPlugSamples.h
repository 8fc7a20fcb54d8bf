#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

namespace iplug {

// Host samples to the processing precision and back (float or double either way). Four at a
// time through the compiler's vector types, one conversion instruction per pair on x86-64; the
// values are those of the plain casts. Source and destination must not overlap unless equal.
template <class From, class To>
void ConvertSamples(const From* src, To* dst, int n) {
  if constexpr (std::is_same_v<From, To>) {
    if (n > 0 && src != dst) std::memmove(dst, src, sizeof(To) * static_cast<std::size_t>(n));
  } else {
    int i = 0;
#if defined(__GNUC__)
    typedef float Floats4 __attribute__((vector_size(16)));
    typedef double Doubles4 __attribute__((vector_size(32)));
    using FromV = std::conditional_t<std::is_same_v<From, float>, Floats4, Doubles4>;
    using ToV = std::conditional_t<std::is_same_v<To, float>, Floats4, Doubles4>;
    for (; i + 4 <= n; i += 4) {
      FromV v;
      std::memcpy(&v, src + i, sizeof v);
      const ToV w = __builtin_convertvector(v, ToV);
      std::memcpy(dst + i, &w, sizeof w);
    }
#endif
    for (; i < n; ++i) dst[i] = static_cast<To>(src[i]);
  }
}

} // namespace iplug
