#pragma once
// The receive state of one TL1 NE behind one GNE connection: responses and
// autonomous messages sent in several frames ("\r\n>" on all parts but the
// last) are joined here, and the info and its partial messages age so that
// nothing waits for ever. A partial message ages from its last part; at
// most nTL1PartialMsgMax responses holding nTL1PartialKBMax kilobytes of
// text are kept, and as many autonomous messages (lyrexadapter_module.h),
// the oldest of each kind dropped first, and a dropped message's later
// parts are dropped as well (its last part is never taken for a whole
// message).

#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>

#include <cstdint>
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
  // Ages the partial messages (frame recycling tick).
  void RecycleFrames();

  // The partial messages held and the bytes of text their parts brought.
  size_t PartialCount() const;
  size_t PartialBytes() const;

  // The report-map key of an autonomous frame.
  static std::string ReportKey(const ZetoTL1Data& frame);

 private:
  // One partly received message, or the mark of a dropped one (no data)
  // that swallows its further parts until it ages out.
  struct Partial {
    ~Partial() { delete m_pData; }
    int decKeepTime() { return m_pData != nullptr ? m_pData->decKeepTime() : (m_nDroppedKeep -= kDroppedStep); }
    ZetoTL1Data* m_pData = nullptr;  // owned
    size_t m_nBytes = 0;
    uint64_t m_ullSeq = 0;  // order of arrival
    int m_nDroppedKeep = ZetoTL1Data::kKeepTime;
  };
  static const int kDroppedStep = 900;

  // The partial messages of one kind (responses by their signed 32-bit
  // ctag, autonomous messages by report key) under their own lock, so that
  // merging into one kind and aging the other do not wait for each other.
  // Each kind is held to the most messages and bytes on its own.
  template <typename K>
  class PartialMap {
   public:
    ~PartialMap();
    ZetoTL1Data* Add(const K& key, ZetoTL1Data* frame);
    void Recycle();
    size_t Count() const;
    size_t Bytes() const;

   private:
    // Frees the oldest partial messages other than `keep` while more than
    // the most are held, in count or in bytes; `keep` itself goes when it
    // alone holds more than the most bytes. Their keys stay as dropped
    // marks, of which at most as many as partial messages are kept (lock
    // held).
    void BoundLocked(const K& keep, const std::string& tid);
    void DropLocked(Partial& p, const K& key, const std::string& tid, const char* why);

    mutable ACE_Thread_Mutex m_lock;
    std::map<K, Partial*> m_partial;
    size_t m_nPartialCount = 0;  // entries with data
    size_t m_nPartialBytes = 0;
    size_t m_nDroppedCount = 0;  // entries without
    uint64_t m_ullSeq = 0;
  };

  PartialMap<int32_t> m_responses;    // keyed by ctag
  PartialMap<std::string> m_reports;  // keyed by ReportKey
  mutable ACE_Thread_Mutex m_keepLock;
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
      LyrexAdapterAssertReport(__FILE__, __LINE__, "pData", "用模板函数RefreshInfo更新对象的信息时，对象指针为空");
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
