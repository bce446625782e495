// SPDX-License-Identifier: MIT
// The playlist builder: it writes each track's JSON text as the track
// arrives, keeps the set of stream URLs already taken and the name fallback,
// and puts the channel's members in front of the tracks at the end. The item
// rules hand it finished tracks; it keeps the first track of each stream URL.
// Also the feed conversion behind lyrn_parse_feed_json.
#pragma once

#include <cstddef>

#include "byte_buffer.hpp"
#include "feed_scan.hpp"
#include "string_set.hpp"

namespace lyrn {

// Stable copies of the stream URLs taken so far, for the duplicate set to
// point at: blocks that are never moved, released together.
class url_store {
 public:
  url_store() = default;
  url_store(const url_store &) = delete;
  url_store &operator=(const url_store &) = delete;
  ~url_store();

  // A copy of the n bytes at s with a NUL after them, or null.
  const char *copy(const char *s, std::size_t n);

 private:
  struct block;
  block *last_ = nullptr;
  std::size_t next_size_ = 4096;
};

class playlist_builder {
 public:
  playlist_builder() = default;
  playlist_builder(const playlist_builder &) = delete;
  playlist_builder &operator=(const playlist_builder &) = delete;

  // Adds a finished track unless an earlier one took its stream URL (the
  // first wins; URLs compare byte for byte). False when the playlist can no
  // longer be written (memory ran out, or a text that is not valid UTF-8 or a
  // duration that is not finite): nothing more is worth adding.
  bool add(const feed_track &track);

  // Writes the document with the channel's members in front of the tracks:
  // the channel name, else the folder named by the feed URL, else
  // "Playlist". A new heap string, or null when anything is missing or
  // cannot be written.
  char *write(const char *channel_name, const char *channel_artwork_url, const char *feed_url);

  // The builder as the receiver of a scan's tracks.
  track_sink sink() { return {&add_to, this}; }

 private:
  static bool add_to(void *builder, const feed_track &track) {
    return static_cast<playlist_builder *>(builder)->add(track);
  }

  byte_buffer tracks_;  // the tracks' objects, comma-separated
  std::size_t count_ = 0;
  double total_duration_ = 0;  // of the positive durations, in track order
  bool complete_ = true;
  url_store urls_;
  string_set taken_;  // points into urls_
};

// The feed conversion: the first `length` bytes of the feed (0: up to its
// NUL) into a playlist document. A null feed sets "null xml" and gives null;
// every other return clears the last error.
char *parse_feed_json(const char *feed, std::size_t length, const char *feed_url);

}  // namespace lyrn
