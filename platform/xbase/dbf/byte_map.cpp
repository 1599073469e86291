#include "platform/xbase/dbf/byte_map.h"

#include <cstring>
#include <stdexcept>

// The vector paths need x86-64 (SSE2 always, AVX2 where the processor has it);
// elsewhere, or built with KORVALT_SCALAR_BYTE_MAP, every byte is looked up.
#if defined(__x86_64__) && !defined(KORVALT_SCALAR_BYTE_MAP)
#define KORVALT_BYTE_MAP_VECTORS 1
#include <immintrin.h>
#else
#define KORVALT_BYTE_MAP_VECTORS 0
#endif

namespace kv::xb::dbf {

namespace {

bool MapBytes(const std::array<uint8_t, 256>& to, uint8_t* u, size_t n) {
  uint8_t diff = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t a = u[i];
    const uint8_t m = to[a];
    u[i] = m;
    diff |= static_cast<uint8_t>(a ^ m);
  }
  return diff != 0;
}

#if KORVALT_BYTE_MAP_VECTORS

// Each byte equal to from[k] is xor-ed with flip[k]: the bytes that change are
// distinct, so at most one k applies to a byte. The last vector may overlap the
// one before it; it is computed from the bytes as they were and stored last, so
// the overlap gets the same bytes twice.
bool MapSse2(const void* from, const void* flip, size_t moved, uint8_t* u, size_t n) {
  // Lanes are 32 bytes apart; the first 16 of each serve here.
  const auto* f = static_cast<const __m256i*>(from);
  const auto* x = static_cast<const __m256i*>(flip);
  auto delta = [&](__m128i v) {
    __m128i d = _mm_setzero_si128();
    for (size_t k = 0; k < moved; ++k) {
      const __m128i fk = _mm_load_si128(reinterpret_cast<const __m128i*>(f + k));
      const __m128i xk = _mm_load_si128(reinterpret_cast<const __m128i*>(x + k));
      d = _mm_or_si128(d, _mm_and_si128(_mm_cmpeq_epi8(v, fk), xk));
    }
    return d;
  };
  const __m128i last_in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + n - 16));
  const __m128i last_d = delta(last_in);
  __m128i any = last_d;
  for (size_t i = 0; i + 16 < n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + i));
    const __m128i d = delta(v);
    any = _mm_or_si128(any, d);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u + i), _mm_xor_si128(v, d));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(u + n - 16), _mm_xor_si128(last_in, last_d));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF;
}

__attribute__((target("avx2"))) inline __m256i Delta256(const __m256i* f, const __m256i* x, size_t moved,
                                                         __m256i v) {
  __m256i d = _mm256_setzero_si256();
  for (size_t k = 0; k < moved; ++k) {
    d = _mm256_or_si256(d, _mm256_and_si256(_mm256_cmpeq_epi8(v, _mm256_load_si256(f + k)), _mm256_load_si256(x + k)));
  }
  return d;
}

__attribute__((target("avx2"))) bool MapAvx2(const void* from, const void* flip, size_t moved, uint8_t* u,
                                             size_t n) {
  const auto* f = static_cast<const __m256i*>(from);
  const auto* x = static_cast<const __m256i*>(flip);
  auto delta = [&](__m256i v) __attribute__((target("avx2"))) { return Delta256(f, x, moved, v); };
  const __m256i last_in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + n - 32));
  const __m256i last_d = delta(last_in);
  __m256i any = last_d;
  for (size_t i = 0; i + 32 < n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + i));
    const __m256i d = delta(v);
    any = _mm256_or_si256(any, d);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(u + i), _mm256_xor_si256(v, d));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(u + n - 32), _mm256_xor_si256(last_in, last_d));
  return !_mm256_testz_si256(any, any);
}

// The same by half-bytes: a byte with high half h and low half l changes by
// table_h[l], where table_h is zero for the bytes that stay. Both 128-bit halves
// of each table hold the same 16 entries, as the shuffle works per half.
__attribute__((target("avx2"))) inline __m256i Nibble256(const __m256i* high, const __m256i* by_low, size_t highs,
                                                          __m256i v) {
  const __m256i low_mask = _mm256_set1_epi8(0x0F);
  const __m256i lo = _mm256_and_si256(v, low_mask);
  const __m256i hi = _mm256_and_si256(_mm256_srli_epi16(v, 4), low_mask);
  __m256i d = _mm256_setzero_si256();
  for (size_t k = 0; k < highs; ++k) {
    const __m256i pick = _mm256_shuffle_epi8(_mm256_load_si256(by_low + k), lo);
    d = _mm256_or_si256(d, _mm256_and_si256(pick, _mm256_cmpeq_epi8(hi, _mm256_load_si256(high + k))));
  }
  return d;
}

__attribute__((target("avx2"))) inline __m128i Nibble128(const __m256i* high, const __m256i* by_low, size_t highs,
                                                          __m128i v) {
  const __m128i low_mask = _mm_set1_epi8(0x0F);
  const __m128i lo = _mm_and_si128(v, low_mask);
  const __m128i hi = _mm_and_si128(_mm_srli_epi16(v, 4), low_mask);
  __m128i d = _mm_setzero_si128();
  for (size_t k = 0; k < highs; ++k) {
    const __m128i pick = _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(by_low + k)), lo);
    d = _mm_or_si128(d, _mm_and_si128(pick, _mm_cmpeq_epi8(hi, _mm_load_si128(reinterpret_cast<const __m128i*>(high + k)))));
  }
  return d;
}

// 16 bytes or more, as MapSse2 and MapAvx2 go through them.
__attribute__((target("avx2"))) bool MapNibbles(const void* high_tables, const void* low_tables, size_t highs,
                                                uint8_t* u, size_t n) {
  const auto* h = static_cast<const __m256i*>(high_tables);
  const auto* t = static_cast<const __m256i*>(low_tables);
  if (n < 32) {
    const __m128i last_in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + n - 16));
    const __m128i last_d = Nibble128(h, t, highs, last_in);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
    const __m128i d = Nibble128(h, t, highs, v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u), _mm_xor_si128(v, d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u + n - 16), _mm_xor_si128(last_in, last_d));
    const __m128i any = _mm_or_si128(d, last_d);
    return !_mm_testz_si128(any, any);
  }
  const __m256i last_in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + n - 32));
  const __m256i last_d = Nibble256(h, t, highs, last_in);
  __m256i any = last_d;
  for (size_t i = 0; i + 32 < n; i += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + i));
    const __m256i d = Nibble256(h, t, highs, v);
    any = _mm256_or_si256(any, d);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(u + i), _mm256_xor_si256(v, d));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(u + n - 32), _mm256_xor_si256(last_in, last_d));
  return !_mm256_testz_si256(any, any);
}

#endif  // KORVALT_BYTE_MAP_VECTORS

}  // namespace

ByteMap::ByteMap() {
  for (int b = 0; b < 256; ++b) to_[static_cast<size_t>(b)] = static_cast<uint8_t>(b);
}

ByteMap::ByteMap(std::string_view table) {
  if (table.size() != 256) throw std::invalid_argument("ByteMap: a table of 256 bytes");
  for (size_t b = 0; b < 256; ++b) {
    to_[b] = static_cast<uint8_t>(table[b]);
    if (to_[b] == b) continue;
    if (moved_ < kMaxMoved) {
      for (int i = 0; i < 32; ++i) {
        from_[moved_].bytes[i] = static_cast<uint8_t>(b);
        flip_[moved_].bytes[i] = static_cast<uint8_t>(b ^ to_[b]);
      }
    }
    ++moved_;
  }
  if (moved_ > kMaxMoved) moved_ = kMaxMoved + 1;
#if KORVALT_BYTE_MAP_VECTORS
  avx2_ = __builtin_cpu_supports("avx2");
#endif
  for (size_t h = 0; h < 16; ++h) {
    uint8_t table[16];
    bool any = false;
    for (size_t l = 0; l < 16; ++l) {
      const size_t b = h << 4 | l;
      table[l] = static_cast<uint8_t>(b ^ to_[b]);
      any |= table[l] != 0;
    }
    if (!any) continue;
    if (highs_ < kMaxMoved) {
      for (int i = 0; i < 32; ++i) {
        high_[highs_].bytes[i] = static_cast<uint8_t>(h);
        by_low_[highs_].bytes[i] = table[i % 16];
      }
    }
    ++highs_;
  }
}

bool ByteMap::Apply(char* p, size_t n) const {
  auto* u = reinterpret_cast<uint8_t*>(p);
  if (moved_ == 0) return false;
#if !KORVALT_BYTE_MAP_VECTORS
  return MapBytes(to_, u, n);
#else
  if (n < 16) return MapBytes(to_, u, n);
  // The half-byte tables take fewer steps when the moved bytes share their
  // high halves (the letters do: four or five of them for ten bytes).
  if (avx2_ && highs_ <= kMaxHighs && (moved_ > kMaxMoved || highs_ * 3 < moved_ * 2)) {
    return MapNibbles(high_.data(), by_low_.data(), highs_, u, n);
  }
  if (moved_ > kMaxMoved) return MapBytes(to_, u, n);
  if (avx2_ && n >= 32) return MapAvx2(from_.data(), flip_.data(), moved_, u, n);
  return MapSse2(from_.data(), flip_.data(), moved_, u, n);
#endif
}

}  // namespace kv::xb::dbf
