#pragma once
// Following the markers of a paged REST listing ("isTruncated" and "marker"),
// with the bounds every reader applies: a listing ends when a page says no
// more follow; it is given up when it hands out a marker it handed out before
// (the pages would repeat for ever) or when it has not ended within the page
// cap. A page that says more follow but gives no marker is told apart, since
// readers differ in whether that ends the listing or fails it.
//
//   Plinth::PageMarkers paging;
//   for (;;) {
//     read the page asked for with paging.Marker() ("" for the first);
//     switch (paging.After(truncated, marker)) { ... }
//   }

#include <set>
#include <string>
#include <utility>

#include "PlinthProcess.h"

namespace Plinth {

// The page cap of one listing: room for 125 objects per NE of the
// management scale (MGMTSIZE) at 1000 objects a page, so 10000 pages at the
// default scale of 80000 and 250 at the smallest, 2000.
inline int MaxListingPages() { return static_cast<int>(GetMGMTSize() / 8); }

class PageMarkers {
 public:
  enum class Step {
    kNext,      // read the next page with Marker()
    kEnd,       // the page said no more follow
    kNoMarker,  // more follow, but the page gave no marker to ask for them
    kRepeated,  // a marker handed out before: the pages would cycle
    kTooMany,   // more follow after the page cap
  };

  // first: the marker of the first page ("" when the listing starts at its
  // beginning); it counts as handed out. maxPages <= 0: MaxListingPages().
  explicit PageMarkers(std::string first = std::string(), int maxPages = 0)
      : m_marker(std::move(first)), m_max(maxPages > 0 ? maxPages : MaxListingPages()) {
    if (m_max < 1) m_max = 1;
    if (!m_marker.empty()) m_seen.insert(m_marker);
  }

  // After a page has been read: what its "more follow" flag and marker mean.
  Step After(bool truncated, const std::string& marker) {
    ++m_pages;
    if (!truncated) return Step::kEnd;
    if (marker.empty()) return Step::kNoMarker;
    if (!m_seen.insert(marker).second) return Step::kRepeated;
    if (m_pages >= m_max) return Step::kTooMany;
    m_marker = marker;
    return Step::kNext;
  }

  // The marker to ask the next page with.
  const std::string& Marker() const { return m_marker; }
  // Pages read so far.
  int Pages() const { return m_pages; }
  int MaxPages() const { return m_max; }

  // A log text for a step that stops the listing.
  static const char* Why(Step s) {
    switch (s) {
      case Step::kNoMarker:
        return "more pages follow but the page gave no marker";
      case Step::kRepeated:
        return "the service handed out a marker a second time";
      case Step::kTooMany:
        return "the listing did not end within the page cap";
      default:
        return "the listing ended";
    }
  }

 private:
  std::string m_marker;
  std::set<std::string> m_seen;
  int m_pages = 0;
  int m_max;
};

}  // namespace Plinth
