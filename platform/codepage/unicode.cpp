#include "platform/codepage/unicode.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <mutex>
#include <stdexcept>

namespace kv::cp {

namespace {

const char* IconvName(Encoding e) {
  switch (e) {
    case Encoding::kCp437: return "CP437";
    case Encoding::kCp852: return "CP852";
    case Encoding::kCp1250: return "CP1250";
  }
  return "CP437";
}

// Decoding a single-byte code page is a table of 256 UTF-8 sequences, built once
// through iconv; encoding walks UTF-8 code points through iconv one at a time.
using DecodeTable = std::array<std::string, 256>;

const DecodeTable& Decoder(Encoding e) {
  static std::once_flag once[3];
  static DecodeTable tables[3];
  const int i = static_cast<int>(e);
  std::call_once(once[i], [&] {
    iconv_t cd = iconv_open("UTF-8", IconvName(e));
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot decode code page");
    for (int b = 0; b < 256; ++b) {
      char in = static_cast<char>(b);
      char out[8];
      char* inp = &in;
      char* outp = out;
      size_t inleft = 1;
      size_t outleft = sizeof out;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1)) {
        tables[i][b] = "\xEF\xBF\xBD";  // a byte the code page leaves undefined (1250 has a few)
      } else {
        tables[i][b].assign(out, static_cast<size_t>(outp - out));
      }
    }
    iconv_close(cd);
  });
  return tables[i];
}

// Length of the UTF-8 sequence starting at s[i], or 0 when it is not valid.
size_t SequenceLength(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  }
  return len;
}

}  // namespace

std::string ToUtf8(std::string_view bytes, Encoding from) {
  const DecodeTable& table = Decoder(from);
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) out += table[static_cast<unsigned char>(c)];
  return out;
}

namespace {

// `keep_invalid`: a byte that begins no valid sequence goes out unchanged
// rather than as `substitute`.
std::string Encode(std::string_view utf8, Encoding to, char substitute, bool keep_invalid) {
  std::string out;
  out.reserve(utf8.size());
  iconv_t cd = iconv_open(IconvName(to), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot encode code page");
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t len = SequenceLength(utf8, i);
    if (len == 0) {
      out += keep_invalid ? utf8[i] : substitute;
      ++i;
      continue;
    }
    char in[4];
    for (size_t k = 0; k < len; ++k) in[k] = utf8[i + k];
    char res[4];
    char* inp = in;
    char* outp = res;
    size_t inleft = len;
    size_t outleft = sizeof res;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inleft, &outp, &outleft) == static_cast<size_t>(-1) || outp - res != 1) {
      out += substitute;
    } else {
      out += res[0];
    }
    i += len;
  }
  iconv_close(cd);
  return out;
}

}  // namespace

std::string FromUtf8(std::string_view utf8, Encoding to, char substitute) {
  return Encode(utf8, to, substitute, false);
}

std::string NameFromUtf8(std::string_view name, Encoding to, char substitute) {
  return Encode(name, to, substitute, true);
}

}  // namespace kv::cp
