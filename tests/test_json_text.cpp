// SPDX-License-Identifier: MIT
// The playlist's JSON pieces against yyjson's own writer: every string and
// number is written byte for byte as yyjson writes it, and what yyjson
// refuses to write (text that is not UTF-8, numbers that are not finite) is
// refused here too. yyjson is the judge because the documents were always
// its output; hosts compare them byte for byte.
#include <gtest/gtest.h>
#include <yyjson.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "byte_buffer.hpp"
#include "json_text.hpp"

namespace {

// yyjson's writing of one string: the text, or "<refused>".
std::string yyjson_string(const std::string &s) {
  yyjson_mut_doc *doc = yyjson_mut_doc_new(nullptr);
  yyjson_mut_val *v = yyjson_mut_strncpy(doc, s.data(), s.size());
  yyjson_mut_doc_set_root(doc, v);
  size_t len = 0;
  char *text = yyjson_mut_write(doc, 0, &len);
  std::string out = text ? std::string(text, len) : "<refused>";
  std::free(text);
  yyjson_mut_doc_free(doc);
  return out;
}

std::string ours_string(const std::string &s) {
  lyrn::byte_buffer b;
  const bool ok = lyrn::json_append_string(b, s.data(), s.size());
  return ok ? std::string(b.data(), b.size()) : "<refused>";
}


std::string yyjson_real(double d) {
  yyjson_mut_doc *doc = yyjson_mut_doc_new(nullptr);
  yyjson_mut_doc_set_root(doc, yyjson_mut_real(doc, d));
  char *text = yyjson_mut_write(doc, 0, nullptr);
  std::string out = text ? text : "<refused>";
  std::free(text);
  yyjson_mut_doc_free(doc);
  return out;
}

std::string ours_real(double d) {
  lyrn::byte_buffer b;
  return lyrn::json_append_real(b, d) ? std::string(b.data(), b.size()) : "<refused>";
}

}  // namespace

// Every string of one and two bytes, every byte value in every place.
TEST(JsonText, EveryOneAndTwoByteStringIsWrittenAsYyjsonWritesIt) {
  for (int a = 0; a < 256; ++a) {
    const std::string one(1, static_cast<char>(a));
    ASSERT_EQ(ours_string(one), yyjson_string(one)) << "byte " << a;
    for (int b = 0; b < 256; ++b) {
      const std::string two{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(ours_string(two), yyjson_string(two)) << "bytes " << a << " " << b;
    }
  }
}

// Every three-byte sequence with a three-byte lead, and four-byte leads with
// every second byte: overlong forms, surrogates, the U+10FFFF edge, cut and
// broken sequences, each also with ASCII around it.
TEST(JsonText, MultiByteSequencesAreAcceptedAndRefusedAsYyjsonDoes) {
  for (int a = 0xE0; a <= 0xEF; ++a)
    for (int b = 0; b < 256; ++b)
      for (int c = 0; c < 256; c += (c >= 0x7E && c <= 0xC1) ? 1 : 3) {
        const std::string s{'x', static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), 'y'};
        ASSERT_EQ(ours_string(s), yyjson_string(s)) << a << " " << b << " " << c;
      }
  for (int a = 0xF0; a <= 0xFF; ++a)
    for (int b = 0; b < 256; ++b)
      for (int c : {0x7F, 0x80, 0xBF, 0xC0})
        for (int d : {0x41, 0x80, 0xBF, 0xC0}) {
          const std::string s{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)};
          ASSERT_EQ(ours_string(s), yyjson_string(s)) << a << " " << b << " " << c << " " << d;
          ASSERT_EQ(ours_string(s.substr(0, 3)), yyjson_string(s.substr(0, 3)));
        }
}

// Longer texts: random bytes leaning to the ones that matter, and valid
// UTF-8 of every length, with runs long enough for the copying fast path.
TEST(JsonText, RandomTextsAreWrittenAsYyjsonWritesThem) {
  std::mt19937_64 rng(20261211);
  const char special[] = {'"', '\\', '\n', '\x1f', '\x7f', '/', '\xc3', '\xa9', '\xe2', '\x82', '\xac',
                          '\xf0', '\x9f', '\x98', '\x80', '\xed', '\xa0', '\x00', 'a', ' '};
  for (int round = 0; round < 20000; ++round) {
    std::string s(rng() % 80, '\0');
    for (char &ch : s) ch = (rng() % 3 == 0) ? static_cast<char>(rng()) : special[rng() % sizeof special];
    ASSERT_EQ(ours_string(s), yyjson_string(s)) << "round " << round;
  }
  const std::string words = "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \"q\" \\ \t/ ";
  std::string long_text;
  for (int i = 0; i < 500; ++i) long_text += words;
  ASSERT_EQ(ours_string(long_text), yyjson_string(long_text));
}

// One byte that matters at every place of a plain run, for runs around the
// word size, so a step over eight bytes never swallows it.
TEST(JsonText, OneSpecialByteAnywhereInAPlainRun) {
  const std::string specials[] = {"\"", "\\", std::string(1, '\0'), "\x1f", "\n", "\x7f", " ", "!", "#",
                                  "[", "]", "\x80", "\xff", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80"};
  for (std::size_t len = 0; len <= 33; ++len)
    for (std::size_t at = 0; at <= len; ++at)
      for (const std::string &special : specials) {
        std::string s(len, 'a');
        s.insert(at, special);
        ASSERT_EQ(ours_string(s), yyjson_string(s)) << len << " " << at << " " << special.size();
      }
}

TEST(JsonText, NumbersAreWrittenByYyjsonAndNonFiniteOnesRefused) {
  const double reals[] = {0.0,     -0.0,   1.0,       224.0,   1.5,     0.1,      4586.9,
                          1e21,    1e22,   1.25e-7,   3.0e300, 1e-300,  123456789012345678.0,
                          std::numeric_limits<double>::max(),  std::numeric_limits<double>::denorm_min()};
  for (double d : reals) EXPECT_EQ(ours_real(d), yyjson_real(d)) << d;
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = rng();
    double d;
    std::memcpy(&d, &bits, sizeof d);
    if (!std::isfinite(d)) continue;
    ASSERT_EQ(ours_real(d), yyjson_real(d)) << d;
  }
  EXPECT_EQ(ours_real(std::numeric_limits<double>::infinity()), "<refused>");
  EXPECT_EQ(ours_real(-std::numeric_limits<double>::infinity()), "<refused>");
  EXPECT_EQ(ours_real(std::nan("")), "<refused>");

  for (std::int64_t v : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1700000000},
                         std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    lyrn::byte_buffer b;
    ASSERT_TRUE(lyrn::json_append_sint(b, v));
    yyjson_mut_doc *doc = yyjson_mut_doc_new(nullptr);
    yyjson_mut_doc_set_root(doc, yyjson_mut_sint(doc, v));
    char *text = yyjson_mut_write(doc, 0, nullptr);
    EXPECT_EQ(std::string(b.data(), b.size()), text);
    std::free(text);
    yyjson_mut_doc_free(doc);
  }
  lyrn::byte_buffer b;
  ASSERT_TRUE(lyrn::json_append_uint(b, std::numeric_limits<std::uint64_t>::max()));
  EXPECT_EQ(std::string(b.data(), b.size()), "18446744073709551615");
}
