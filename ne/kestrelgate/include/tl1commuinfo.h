#pragma once
// The receive state of one TL1 NE behind one GNE connection: responses and
// autonomous messages sent in several frames ("\r\n>" on all parts but the
// last) are joined here, and the info and its partial messages age so that
// nothing waits for ever.

#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>

#include <map>
#include <string>

#include "lyrexadaptertrace.h"
#include "tl1data.h"

class ZetoTL1CommuInfo {
 public:
  static const int kKeepTime = 180;
  static const int kKeepStep = 60;

  ZetoTL1CommuInfo() = default;
  ~ZetoTL1CommuInfo();
  ZetoTL1CommuInfo(const ZetoTL1CommuInfo&) = delete;
  ZetoTL1CommuInfo& operator=(const ZetoTL1CommuInfo&) = delete;

  void resetKeepTime();
  int decKeepTime();
  int keepTime() const;

  // One parsed frame, owned from here on: the whole message when this frame
  // completes one (the caller owns it), else null. Autonomous parts are
  // joined by command key and ATAG, so that two alarms whose parts
  // interleave stay apart; responses by ctag.
  ZetoTL1Data* AddFrame(ZetoTL1Data* frame);
  // Ages the partial messages of both maps (frame recycling tick).
  void RecycleFrames();

  size_t PartialCount() const;

  // The report-map key of an autonomous frame.
  static std::string ReportKey(const ZetoTL1Data& frame);

 private:
  template <typename K>
  static ZetoTL1Data* Merge(ACE_Thread_Mutex& lock, std::map<K, ZetoTL1Data*>& map, const K& key, ZetoTL1Data* frame);

  mutable ACE_Thread_Mutex m_rspLock;
  mutable ACE_Thread_Mutex m_rptLock;
  mutable ACE_Thread_Mutex m_keepLock;
  std::map<int, ZetoTL1Data*> m_rspMap;
  std::map<std::string, ZetoTL1Data*> m_rptMap;
  int m_nKeepTime = kKeepTime;
};

// The aging of a map of owned objects under its mutex: every object's keep
// time is lowered (decKeepTime), those below 1 are deleted and their entries
// erased; `expired` is told each key before its object goes.
template <typename K, typename T, typename F>
void RefreshInfo(ACE_Thread_Mutex& lock, std::map<K, T*>& map, F expired) {
  ACE_Guard<ACE_Thread_Mutex> g(lock);
  for (auto it = map.begin(); it != map.end();) {
    if (it->second == nullptr) {
      LyrexAdapterAssert(it->second != nullptr, "RefreshInfo: an entry without an object");
      ++it;
      continue;
    }
    if (it->second->decKeepTime() < 1) {
      expired(it->first);
      delete it->second;
      it = map.erase(it);
    } else {
      ++it;
    }
  }
}
