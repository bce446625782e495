// SPDX-License-Identifier: MIT
// The playlist builder and the feed conversion entry.
#include "playlist.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "json_text.hpp"
#include "last_error.hpp"

namespace lyrn {
namespace {

constexpr const char kDefaultName[] = "Playlist";

// The playlist name when the channel has none: the path segment in front of
// the last one of the feed URL (the folder that holds the feed file), after
// trailing '/' characters are dropped. Returns false when there is none.
bool folder_name_from_url(const char *url, const char **name, std::size_t *name_len) {
  if (!url) return false;
  std::size_t n = std::strlen(url);
  while (n > 0 && url[n - 1] == '/') --n;
  std::size_t k = n;
  while (k > 0 && url[k - 1] != '/') --k;
  if (k == 0) return false;  // no '/' before the last segment
  --k;                       // index of that '/'
  std::size_t s = k;
  while (s > 0 && url[s - 1] != '/') --s;
  if (s >= k) return false;
  *name = url + s;
  *name_len = k - s;
  return true;
}

// Appends a literal piece of text (keys with their quotes and colon,
// punctuation, "null").
template <std::size_t N>
bool put(byte_buffer &out, const char (&text)[N]) {
  return json_append_raw(out, text, N - 1);
}

bool put_str(byte_buffer &out, const char *value) {
  return value ? json_append_string(out, value, std::strlen(value)) : put(out, "\"\"");
}

bool put_str_or_null(byte_buffer &out, const char *value) {
  return value ? json_append_string(out, value, std::strlen(value)) : put(out, "null");
}

}  // namespace

struct url_store::block {
  block *previous;
  std::size_t used, size;
  char *bytes() { return reinterpret_cast<char *>(this + 1); }
};

url_store::~url_store() {
  while (last_) {
    block *previous = last_->previous;
    std::free(last_);
    last_ = previous;
  }
}

const char *url_store::copy(const char *s, std::size_t n) {
  if (n >= static_cast<std::size_t>(-1) / 2 - sizeof(block)) return nullptr;
  if (!last_ || last_->size - last_->used < n + 1) {
    std::size_t size = next_size_;
    while (size < n + 1) size *= 2;
    block *b = static_cast<block *>(std::malloc(sizeof(block) + size));
    if (!b) return nullptr;
    *b = block{last_, 0, size};
    last_ = b;
    if (next_size_ < (std::size_t{1} << 18)) next_size_ *= 2;
  }
  char *p = last_->bytes() + last_->used;
  std::memcpy(p, s, n);
  p[n] = '\0';
  last_->used += n + 1;
  return p;
}

// Each track's text goes into tracks_ as soon as it arrives, so no track is
// held anywhere else. A playlist that misses any part for lack of memory, or
// holds a text or number that JSON cannot carry, is never written: a
// playlist without some of its tracks or fields would pass for the whole one.
bool playlist_builder::add(const feed_track &t) {
  if (!complete_) return false;
  const std::size_t url_len = std::strlen(t.stream_url);
  const std::uint64_t h = taken_.hash(t.stream_url, url_len);
  if (taken_.contains(t.stream_url, h)) return true;
  const char *url = taken_.make_room() ? urls_.copy(t.stream_url, url_len) : nullptr;
  if (!url) return complete_ = false;
  taken_.insert(url, h);
  if (t.duration > 0) total_duration_ += t.duration;
  byte_buffer &out = tracks_;
  complete_ = (count_ == 0 || put(out, ",")) && put(out, "{\"title\":") && put_str(out, t.title) &&
              put(out, ",\"artist\":") && put_str(out, t.artist) && put(out, ",\"duration\":") &&
              json_append_real(out, t.duration) && put(out, ",\"streamURL\":") &&
              json_append_string(out, url, url_len) && put(out, ",\"artworkURL\":") &&
              put_str_or_null(out, t.artwork_url) && put(out, ",\"publishTimestamp\":") &&
              json_append_sint(out, t.publish_timestamp) && put(out, ",\"byteLength\":") &&
              json_append_sint(out, t.byte_length) && put(out, "}");
  ++count_;
  return complete_;
}

char *playlist_builder::write(const char *channel_name, const char *channel_artwork_url, const char *feed_url) {
  if (!complete_) return nullptr;
  const char *name = channel_name;
  std::size_t name_len = name ? std::strlen(name) : 0;
  if (name_len == 0) {
    name = kDefaultName;
    name_len = sizeof kDefaultName - 1;
    folder_name_from_url(feed_url, &name, &name_len);
  }
  byte_buffer head;
  const bool ok = put(head, "{\"name\":") && json_append_string(head, name, name_len) &&
                  put(head, ",\"feedURL\":") && put_str(head, feed_url) && put(head, ",\"artworkURL\":") &&
                  put_str_or_null(head, channel_artwork_url) && put(head, ",\"trackCount\":") &&
                  json_append_uint(head, count_) && put(head, ",\"totalDuration\":") &&
                  json_append_real(head, total_duration_) && put(head, ",\"tracks\":[");
  if (!ok) return nullptr;
  // The channel's members go in front of the tracks' text, in its own block.
  const std::size_t body = tracks_.size(), lead = head.size();
  char *w = tracks_.prepare(lead + 2);
  if (!w) return nullptr;
  char *doc = tracks_.data();
  std::memmove(doc + lead, doc, body);
  std::copy_n(head.data(), lead, doc);
  doc[lead + body] = ']';
  doc[lead + body + 1] = '}';
  tracks_.commit(lead + 2);
  return tracks_.release();
}

char *parse_feed_json(const char *feed, std::size_t length, const char *feed_url) {
  if (!feed) {
    set_last_error(kErrNullXml);
    return nullptr;
  }
  if (length == 0) length = std::strlen(feed);
  char *json = nullptr;
  {
    playlist_builder playlist;
    feed_summary summary{};
    if (length > 0) summary = collect_feed_summary(feed, length, playlist.sink());
    if (!summary.out_of_memory) json = playlist.write(summary.channel_name, summary.channel_artwork_url, feed_url);
    release_feed_summary(summary);
  }
  clear_last_error();
  return json;
}

}  // namespace lyrn
