#include "ZetoTimerTaskImpl.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "CmdMSG.h"
#include "TaskInternal.h"
#include "ZetoAppMgr.h"
#include "ZetoClock.h"
#include "ZetoHostLog.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"

namespace {

std::mutex g_anchorMutex;
bool g_anchored = false;
time_t g_anchorWall = 0;
zeto::Clock::time_point g_anchorClock;

// "YYYYMMDD" into YYYYMMDD as a number; -1 when it is not a real day.
int ParseDay(const std::string& text) {
  if (text.size() != 8) return -1;
  for (char c : text)
    if (c < '0' || c > '9') return -1;
  const int day = std::stoi(text);
  struct tm t = {};
  t.tm_year = day / 10000 - 1900;
  t.tm_mon = day / 100 % 100 - 1;
  t.tm_mday = day % 100;
  t.tm_hour = 12;
  t.tm_isdst = -1;
  struct tm check = t;
  if (mktime(&check) == static_cast<time_t>(-1) || check.tm_mday != t.tm_mday || check.tm_mon != t.tm_mon) return -1;
  return day;
}

// "HHMMSS" into seconds of the day; -1 when out of range.
int ParseTime(const std::string& text) {
  if (text.size() != 6) return -1;
  for (char c : text)
    if (c < '0' || c > '9') return -1;
  const int h = std::stoi(text.substr(0, 2)), m = std::stoi(text.substr(2, 2)), s = std::stoi(text.substr(4, 2));
  if (h > 23 || m > 59 || s > 59) return -1;
  return h * 3600 + m * 60 + s;
}

time_t At(int year, int month, int mday, int secondOfDay) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = mday;
  t.tm_hour = secondOfDay / 3600;
  t.tm_min = secondOfDay / 60 % 60;
  t.tm_sec = secondOfDay % 60;
  t.tm_isdst = -1;
  return mktime(&t);
}

}  // namespace

struct ZetoTimerTaskImpl::Impl {
  struct Entry {
    int startDay, endDay, second;
    uint8_t tm;
    uint32_t code;
    uint16_t task;
    time_t due;
  };
  std::mutex mutex;
  std::condition_variable cv;
  std::map<long, Entry> entries;
  long nextId = 1;
  std::thread thread;
  bool stop = false;
  int listener = 0;

  void Loop() {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stop) {
      const time_t now = WallNow();
      std::vector<Entry> due;
      for (auto it = entries.begin(); it != entries.end();) {
        Entry& e = it->second;
        if (e.due != 0 && e.due <= now) {
          due.push_back(e);
          e.due = NextDayFiring(now, e.startDay, e.endDay, e.second);
        }
        if (e.due == 0) {
          it = entries.erase(it);
        } else {
          ++it;
        }
      }
      if (!due.empty()) {
        lock.unlock();
        for (const Entry& e : due) Fire(e);
        lock.lock();
        continue;
      }
      // A manual clock moves only when advanced (the listener wakes us); the
      // system's wall time is looked at once a second.
      cv.wait_for(lock, zeto::GetClock().IsManual() ? std::chrono::milliseconds(50) : std::chrono::milliseconds(1000));
    }
  }

  static void Fire(const Entry& e) {
    ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(e.tm);
    if (mgr == nullptr) {
      ZetoHostLog(ZETO_HLOG_ERROR, "taskmgr", "day timer %u: task manager %u does not exist", e.code, e.tm);
      return;
    }
    const uint32_t code = e.code;
    const uint16_t task = e.task;
    const bool posted = mgr->Post([mgr, code, task] {
      CmdMSG* msg = ZetoMakeCmdMsg(nullptr, 0);
      msg->m_ulCmdCode = code;
      const bool found = mgr->WithTask(task, [msg](ZetoTask* t) {
        zeto_internal::CurrentTaskScope scope(t);
        t->ZetoTaskCmdResp(ZETO_SUCCESS, msg);
      });
      if (!found)
        ZetoHostLog(ZETO_HLOG_ERROR, "taskmgr", "day timer %u: no task %u on task manager %u", code, task,
                    mgr->TaskMgrID());
      delete msg;
    });
    if (!posted) ZetoHostLog(ZETO_HLOG_ERROR, "taskmgr", "day timer %u: task manager is stopping", code);
  }
};

ZetoTimerTaskImpl::ZetoTimerTaskImpl() : m_impl(new Impl) {}

ZetoTimerTaskImpl::~ZetoTimerTaskImpl() { Fini(); }

ZetoTimerTaskImpl* ZetoTimerTaskImpl::Instance() {
  static ZetoTimerTaskImpl instance;
  return &instance;
}

int ZetoTimerTaskImpl::Init() {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  if (m_impl->thread.joinable()) return 0;
  m_impl->stop = false;
  Impl* impl = m_impl.get();
  m_impl->listener = zeto::AddClockListener([impl] {
    std::lock_guard<std::mutex> l(impl->mutex);
    impl->cv.notify_all();
  });
  m_impl->thread = std::thread([impl] { impl->Loop(); });
  return 0;
}

void ZetoTimerTaskImpl::Fini() {
  {
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    m_impl->stop = true;
    m_impl->entries.clear();
  }
  m_impl->cv.notify_all();
  if (m_impl->thread.joinable()) m_impl->thread.join();
  if (m_impl->listener != 0) zeto::RemoveClockListener(m_impl->listener);
  m_impl->listener = 0;
}

long ZetoTimerTaskImpl::SetDayPeriods(const std::string& startDay, const std::string& endDay,
                                      const std::string& timeOfDay, uint8_t taskMgrId, uint32_t code, uint16_t taskId) {
  const int start = ParseDay(startDay), end = ParseDay(endDay), second = ParseTime(timeOfDay);
  if (start < 0 || end < 0 || second < 0 || end < start) {
    ZetoHostLog(ZETO_HLOG_ERROR, "taskmgr", "SetDayPeriods: bad period %s-%s at %s", startDay.c_str(), endDay.c_str(),
                timeOfDay.c_str());
    return -1;
  }
  Impl::Entry e{start, end, second, taskMgrId, code, taskId, 0};
  e.due = NextDayFiring(WallNow(), start, end, second);
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  const long id = m_impl->nextId++;
  if (e.due != 0) m_impl->entries.emplace(id, e);
  m_impl->cv.notify_all();
  return id;
}

int ZetoTimerTaskImpl::DelTimer(long id) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  return m_impl->entries.erase(id) == 1 ? 0 : -1;
}

time_t ZetoTimerTaskImpl::NextFiring(long id) {
  std::lock_guard<std::mutex> lock(m_impl->mutex);
  auto it = m_impl->entries.find(id);
  return it == m_impl->entries.end() ? 0 : it->second.due;
}

time_t ZetoTimerTaskImpl::WallNow() {
  zeto::Clock& clock = zeto::GetClock();
  if (!clock.IsManual()) return time(nullptr);
  std::lock_guard<std::mutex> lock(g_anchorMutex);
  if (!g_anchored) {
    g_anchored = true;
    g_anchorWall = time(nullptr);
    g_anchorClock = clock.Now();
  }
  return g_anchorWall +
         static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(clock.Now() - g_anchorClock).count());
}

void ZetoTimerTaskImpl::SetWallAnchor(time_t wallNow) {
  {
    std::lock_guard<std::mutex> lock(g_anchorMutex);
    g_anchored = true;
    g_anchorWall = wallNow;
    g_anchorClock = zeto::GetClock().Now();
  }
  // Timers set before keep their firing times: an anchor is set before them.
}

time_t ZetoTimerTaskImpl::NextDayFiring(time_t now, int startDay, int endDay, int secondOfDay) {
  struct tm local = {};
  localtime_r(&now, &local);
  int year = local.tm_year + 1900, month = local.tm_mon + 1, mday = local.tm_mday;
  const int today = year * 10000 + month * 100 + mday;
  if (today < startDay) {
    year = startDay / 10000;
    month = startDay / 100 % 100;
    mday = startDay % 100;
  }
  time_t t = At(year, month, mday, secondOfDay);
  if (t <= now) t = At(year, month, mday + 1, secondOfDay);  // mktime normalises the day
  struct tm fire = {};
  localtime_r(&t, &fire);
  const int day = (fire.tm_year + 1900) * 10000 + (fire.tm_mon + 1) * 100 + fire.tm_mday;
  return day > endDay ? 0 : t;
}
