#pragma once
// Per-thread diagnostic information: what a thread is handling right now
// (message class, NE, command, serial), kept so that an operator's thread
// report can show it, and which threads take part in those reports.

#include <map>
#include <string>

class VUDO_EMSUTIL_AGENT {
 public:
  using Info = std::map<std::string, std::string>;
  // The calling thread's id as the registries key it.
  static unsigned long CurrentThreadID();
  // Whether the thread reports its information (off unless switched on).
  static bool IsEmsThreadReport(unsigned long threadId);
  static void SetEmsThreadReport(unsigned long threadId, bool on);
  // Registers the calling thread's information (replacing what it had) and
  // withdraws it again.
  static void RegEmsThreadInfo(const Info& info);
  static void UnRegEmsThreadInfo();
  // The information of a thread; false when it has none.
  static bool GetEmsThreadInfo(unsigned long threadId, Info& info);
};

// Registers the calling thread's information for a scope.
class TEEmsThreadInfoGuard {
 public:
  explicit TEEmsThreadInfoGuard(const VUDO_EMSUTIL_AGENT::Info& info) { VUDO_EMSUTIL_AGENT::RegEmsThreadInfo(info); }
  ~TEEmsThreadInfoGuard() { VUDO_EMSUTIL_AGENT::UnRegEmsThreadInfo(); }
  TEEmsThreadInfoGuard(const TEEmsThreadInfoGuard&) = delete;
  TEEmsThreadInfoGuard& operator=(const TEEmsThreadInfoGuard&) = delete;
};
