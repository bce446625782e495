// SPDX-License-Identifier: MIT
// Pieces of JSON text appended to a byte buffer, byte for byte as yyjson's
// writer writes them with no flags: strings keep every character except '"',
// '\\' and the control characters, which are escaped ("\n", "\u001F", ...);
// numbers come from yyjson's own number writer. A string that is not valid
// UTF-8 and a number that is not finite cannot be written, as in yyjson.
#pragma once

#include <cstddef>
#include <cstdint>

#include "byte_buffer.hpp"

namespace lyrn {

// Appends `n` bytes of s as a quoted JSON string. False, with `out` holding
// some part of it, when s is not valid UTF-8 or memory ran out.
bool json_append_string(byte_buffer &out, const char *s, std::size_t n);

// Appends a real number in yyjson's shortest form ("224.0", "1.5"). False
// for infinity and NaN, or when memory ran out.
bool json_append_real(byte_buffer &out, double value);

bool json_append_sint(byte_buffer &out, std::int64_t value);
bool json_append_uint(byte_buffer &out, std::uint64_t value);

// Appends text that needs no escaping (keys, punctuation, "null").
inline bool json_append_raw(byte_buffer &out, const char *text, std::size_t n) { return out.append(text, n); }

}  // namespace lyrn
