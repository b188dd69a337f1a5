#pragma once
// A vector of heap copies (strdup) of pieces of a text, and the tokenizers
// of the TL1 grammar built on it.

#include <cstddef>
#include <vector>

class TL1StringVector : public std::vector<char*> {
 public:
  TL1StringVector() = default;
  ~TL1StringVector() { clear(); }
  TL1StringVector(const TL1StringVector&) = delete;
  TL1StringVector& operator=(const TL1StringVector&) = delete;

  // Frees every piece and empties the vector.
  void clear();
  // Appends a heap copy of the first n characters; nothing when the copy
  // cannot be made.
  void add(const char* text, size_t n);

  // Exact-substring split over one work copy of the text; the rest after the
  // last separator is always added (one empty piece for an empty text). Null
  // text or separator: the vector is left untouched. No work copy: the vector
  // stays empty.
  static void split(TL1StringVector& out, const char* text, const char* sep);
  // Split at separators outside escaped-quote (\"..\"), comment (/*..*/) and
  // plain-quote ("..") regions.
  static bool splitUnprotected(TL1StringVector& out, const char* text, const char* sep);
  // Positions of separators outside escaped-quote and comment regions; true
  // when at least one was appended.
  static bool findUnprotected(std::vector<size_t>& positions, const char* text, const char* sep,
                              std::vector<size_t>& scratch, bool clearPositions);
};
