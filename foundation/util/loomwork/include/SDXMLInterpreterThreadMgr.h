#pragma once
// Reads many description files in parallel threads, then interprets them
// one after the other in the owner's thread when the manager is destroyed.
// Only processes 4025 and 189 use threads (key
// "StaticDescXmlParseThreadCount" of the server configuration, 0 to 8,
// default 4); every other process parses file after file in runTask.

#include <list>
#include <string>
#include <utility>
#include <vector>

class StaticDescXMLParser;

class SDXMLInterpreterThreadMgr {
 public:
  SDXMLInterpreterThreadMgr();
  // Interprets what the threads read, bucket by bucket, and frees everything.
  ~SDXMLInterpreterThreadMgr();
  SDXMLInterpreterThreadMgr(const SDXMLInterpreterThreadMgr&) = delete;
  SDXMLInterpreterThreadMgr& operator=(const SDXMLInterpreterThreadMgr&) = delete;

  // Appends paths to the work list. With `expand`, a path holding "*" is
  // replaced by copies of the matching paths; other paths are kept by
  // pointer, so the caller's texts must stay until runTask has returned.
  void addTask(const std::list<std::string>& paths, bool expand);
  void addTask(const std::vector<std::string>& paths, bool expand);
  // Parses everything in the work list.
  void runTask();

  // The process-wide thread count (computed once).
  static int GetThreadCount();

  typedef std::list<std::pair<StaticDescXMLParser*, const std::string*>> Bucket;

 private:
  void add(const std::string& path, bool expand);

  int m_nThreadCount;
  std::vector<const std::string*> m_vecTask;
  std::list<std::string> m_lstOwnedPath;
  std::vector<Bucket> m_vecBucket;
  std::vector<Bucket*> m_vecThreadArg;
};
