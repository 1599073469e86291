// Fixed-width integers as the xBase files store them: little-endian in DBF, DBT
// and NTX headers and pages, big-endian in FPT memo files. Byte by byte, so the
// host's order and alignment never matter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kv::base {

inline uint16_t DecodeLe16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(u[0] | u[1] << 8);
}
inline uint32_t DecodeLe32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(u[0]) | static_cast<uint32_t>(u[1]) << 8 | static_cast<uint32_t>(u[2]) << 16 |
         static_cast<uint32_t>(u[3]) << 24;
}
inline uint16_t DecodeBe16(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(u[0] << 8 | u[1]);
}
inline uint32_t DecodeBe32(const char* p) {
  const auto* u = reinterpret_cast<const unsigned char*>(p);
  return static_cast<uint32_t>(u[0]) << 24 | static_cast<uint32_t>(u[1]) << 16 | static_cast<uint32_t>(u[2]) << 8 |
         static_cast<uint32_t>(u[3]);
}

inline uint64_t DecodeLe64(const char* p) {
  return static_cast<uint64_t>(DecodeLe32(p)) | static_cast<uint64_t>(DecodeLe32(p + 4)) << 32;
}

inline void EncodeLe16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v & 0xFF);
  p[1] = static_cast<char>(v >> 8);
}
inline void EncodeLe32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void EncodeLe64(char* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline void EncodeBe16(char* p, uint16_t v) {
  p[0] = static_cast<char>(v >> 8);
  p[1] = static_cast<char>(v & 0xFF);
}
inline void EncodeBe32(char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
}

// The same over unsigned bytes (sort records, page images held as uint8_t).
inline uint32_t DecodeBe32(const uint8_t* p) { return DecodeBe32(reinterpret_cast<const char*>(p)); }
inline void EncodeBe32(uint8_t* p, uint32_t v) { EncodeBe32(reinterpret_cast<char*>(p), v); }

// The same at an offset of a byte string; the bytes must be there.
inline uint16_t DecodeLe16(std::string_view b, size_t at) { return DecodeLe16(b.data() + at); }
inline uint32_t DecodeLe32(std::string_view b, size_t at) { return DecodeLe32(b.data() + at); }
inline uint16_t DecodeBe16(std::string_view b, size_t at) { return DecodeBe16(b.data() + at); }
inline uint32_t DecodeBe32(std::string_view b, size_t at) { return DecodeBe32(b.data() + at); }
inline void EncodeLe16(std::string& b, size_t at, uint16_t v) { EncodeLe16(b.data() + at, v); }
inline void EncodeLe32(std::string& b, size_t at, uint32_t v) { EncodeLe32(b.data() + at, v); }
inline void EncodeBe16(std::string& b, size_t at, uint16_t v) { EncodeBe16(b.data() + at, v); }
inline void EncodeBe32(std::string& b, size_t at, uint32_t v) { EncodeBe32(b.data() + at, v); }

}  // namespace kv::base
