// SPDX-License-Identifier: MIT
#include "json_text.hpp"

#include <yyjson.h>

#include <cmath>
#include <cstdint>
#include <cstring>

static_assert(YYJSON_VERSION_HEX >= 0x000C00, "yyjson 0.12 or later is required (yyjson_write_number)");

namespace lyrn {
namespace {

// What a byte asks of the string writer: 0 copy it, 1 escape it, 2 it starts
// (or wrongly continues) a multi-byte sequence that must be checked.
struct byte_classes {
  unsigned char of[256];
  constexpr byte_classes() : of() {
    for (int c = 0; c < 0x20; ++c) of[c] = 1;
    of[static_cast<unsigned char>('"')] = 1;
    of[static_cast<unsigned char>('\\')] = 1;
    for (int c = 0x80; c < 0x100; ++c) of[c] = 2;
  }
};
constexpr byte_classes kClass{};

// The length of the valid UTF-8 sequence at p (before end), or 0: overlong
// forms, surrogates, code points above U+10FFFF, stray continuation bytes
// and cut sequences are all invalid.
std::size_t utf8_sequence(const unsigned char *p, const unsigned char *end) {
  const std::size_t room = static_cast<std::size_t>(end - p);
  const unsigned c = p[0];
  auto cont = [&](std::size_t i) { return i < room && (p[i] & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && p[1] < 0xA0) return 0;  // overlong
    if (c == 0xED && p[1] >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && p[1] < 0x90) return 0;  // overlong
    if (c == 0xF4 && p[1] >= 0x90) return 0;  // above U+10FFFF
    return 4;
  }
  return 0;
}

// True when one of the eight bytes of `word` needs more than a copy: a
// control byte, '"', '\\' or a byte of 0x80 and above. Each test is the
// usual "some byte is below k" trick, exact for whether any byte is; which
// byte it is does not matter here, since the byte loop takes over.
bool word_needs_care(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  const std::uint64_t below_space = word - kOnes * 0x20;
  const std::uint64_t quote = (word ^ (kOnes * '"')) - kOnes;
  const std::uint64_t backslash = (word ^ (kOnes * '\\')) - kOnes;
  return (((below_space | quote | backslash) & ~word) | word) & kHighs;
}

char *put_escape(char *w, unsigned char c) {
  static const char kHex[] = "0123456789ABCDEF";
  *w++ = '\\';
  switch (c) {
    case '"': *w++ = '"'; return w;
    case '\\': *w++ = '\\'; return w;
    case '\b': *w++ = 'b'; return w;
    case '\f': *w++ = 'f'; return w;
    case '\n': *w++ = 'n'; return w;
    case '\r': *w++ = 'r'; return w;
    case '\t': *w++ = 't'; return w;
    default:
      break;
  }
  *w++ = 'u';
  *w++ = '0';
  *w++ = '0';
  *w++ = kHex[c >> 4];
  *w++ = kHex[c & 15];
  return w;
}

bool append_number(byte_buffer &out, const yyjson_mut_val &v) {
  char *w = out.prepare(40);  // yyjson's bound for any number
  if (!w) return false;
  const char *end = yyjson_mut_write_number(&v, w);
  if (!end) return false;
  out.commit(static_cast<std::size_t>(end - w));
  return true;
}

}  // namespace

bool json_append_string(byte_buffer &out, const char *s, std::size_t n) {
  // Every byte takes at most six ("\u00XX"), and the quotes two more.
  if (n > (static_cast<std::size_t>(-1) - 2) / 6) return false;
  char *const start = out.prepare(6 * n + 2);
  if (!start) return false;
  char *w = start;
  *w++ = '"';
  const unsigned char *p = reinterpret_cast<const unsigned char *>(s);
  const unsigned char *const end = p + n;
  bool valid = true;
  while (p < end) {
    // Plain text (most of every title and URL) eight bytes a step; the room
    // reserved above covers whole words, since the output so far is at
    // least as long as the input read.
    std::uint64_t word;
    while (end - p >= 8 && (std::memcpy(&word, p, 8), !word_needs_care(word))) {
      std::memcpy(w, p, 8);
      w += 8;
      p += 8;
    }
    while (p < end && kClass.of[*p] == 0) *w++ = static_cast<char>(*p++);
    if (p == end) break;
    if (kClass.of[*p] == 1) {
      w = put_escape(w, *p++);
      continue;
    }
    const std::size_t len = utf8_sequence(p, end);
    if (len == 0) {
      valid = false;
      break;
    }
    std::memcpy(w, p, len);
    w += len;
    p += len;
  }
  *w++ = '"';
  out.commit(static_cast<std::size_t>(w - start));
  return valid;
}

bool json_append_real(byte_buffer &out, double value) {
  if (!std::isfinite(value)) return false;
  yyjson_mut_val v{};
  yyjson_mut_set_real(&v, value);
  return append_number(out, v);
}

bool json_append_sint(byte_buffer &out, std::int64_t value) {
  yyjson_mut_val v{};
  yyjson_mut_set_sint(&v, value);
  return append_number(out, v);
}

bool json_append_uint(byte_buffer &out, std::uint64_t value) {
  yyjson_mut_val v{};
  yyjson_mut_set_uint(&v, value);
  return append_number(out, v);
}

}  // namespace lyrn
