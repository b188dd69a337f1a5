#pragma once
// The device types for which adding a device needs no detail type lookup,
// read from the "NeAccess" pub files: one type or one range start:end a line,
// blank lines and lines holding '#' skipped.
#include <ace/Thread_Mutex.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class DevTypeFilter {
 public:
  // Pub-file path to its second text; a file counts when its path contains
  // "NeAccess" and the text is not empty.
  using PubFileList = std::map<std::string, std::string>;

  // An empty filter that then loads the files published by now (reset).
  DevTypeFilter();

  // The process's filter, made on first use under ACE's static-object lock
  // (its files loaded while the lock is held); null when it cannot be made.
  static DevTypeFilter* Instance();
  // Drops the process's filter (the next Instance makes a new one); for tests.
  static void Destroy();
  // Adds the NeAccess files of every published file: the full pub-file list
  // and each application's files below the publication root (the held
  // ranges stay).
  void reset();

  // True when the type lies in a held range (ends included).
  bool isNeedFilter(int32_t devType);
  // Adds the ranges of the NeAccess files of the list (nothing for an empty list).
  void reload(const PubFileList& files);
  // Reads the NeAccess files in sorted path order; the first file that cannot
  // be opened ends the load (ranges added before it stay).
  void readDevTypeFlie(const PubFileList& files);
  // The paths that count, sorted, without duplicates.
  static std::vector<std::string> getNeAccessFiles(const PubFileList& files);
  // One trimmed, non-comment line. A range replaces the held ranges that
  // hold its start or start inside it (a held range of its start takes its
  // end); a single type n is added as n..n unless a range starts at n; a
  // range whose start is not below its end is ignored.
  void addTypeRange(const std::string& line);

  // The held ranges, start to end.
  std::map<int32_t, int32_t> Ranges();

 private:
  ACE_Thread_Mutex m_mutex;
  std::map<int32_t, int32_t> m_ranges;
};
