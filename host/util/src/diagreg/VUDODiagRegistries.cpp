/*
 * Holds process-wide records about threads for diagnosis: which ones report, the info they
 * registered, and their lock-error texts. The records are keyed by the pthread id as a number, and
 * other threads read them as copies made under a mutex. Ids can be reused once a thread has ended,
 * so a thread must remove its entries before it finishes or a later one may appear to own them.
 */
#include <pthread.h>

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "VUDOEmsUtilAgent.h"
#include "VUDOMitLockErrMgr.h"

namespace {
std::mutex g_emsMutex;
std::set<unsigned long> g_reporting;
std::map<unsigned long, VUDO_EMSUTIL_AGENT::Info> g_emsInfo;
}  // namespace

// Needs pthread_t to be an integer type, as it is on Linux.
unsigned long VUDO_EMSUTIL_AGENT::CurrentThreadID() { return static_cast<unsigned long>(pthread_self()); }

bool VUDO_EMSUTIL_AGENT::IsEmsThreadReport(unsigned long threadId) {
  std::lock_guard<std::mutex> l(g_emsMutex);
  return g_reporting.count(threadId) != 0;
}

void VUDO_EMSUTIL_AGENT::SetEmsThreadReport(unsigned long threadId, bool on) {
  std::lock_guard<std::mutex> l(g_emsMutex);
  if (on)
    g_reporting.insert(threadId);
  else
    g_reporting.erase(threadId);
}

void VUDO_EMSUTIL_AGENT::RegEmsThreadInfo(const Info& info) {
  std::lock_guard<std::mutex> l(g_emsMutex);
  g_emsInfo[CurrentThreadID()] = info;
}

void VUDO_EMSUTIL_AGENT::UnRegEmsThreadInfo() {
  std::lock_guard<std::mutex> l(g_emsMutex);
  g_emsInfo.erase(CurrentThreadID());
}

bool VUDO_EMSUTIL_AGENT::GetEmsThreadInfo(unsigned long threadId, Info& info) {
  std::lock_guard<std::mutex> l(g_emsMutex);
  auto it = g_emsInfo.find(threadId);
  if (it == g_emsInfo.end()) return false;
  info = it->second;
  return true;
}

namespace VUDO_util {

TEMitLockErrMgr* TEMitLockErrMgr::Instance() {
  static TEMitLockErrMgr mgr;
  return &mgr;
}

namespace {
// The calling thread's entry while it has no text: one per thread, freed
// when the thread ends.
thread_local std::map<unsigned long, std::string>::node_type t_spareEntry;
}  // namespace

template <typename Text>
void TEMitLockErrMgr::Insert(const Text& info) {
  const unsigned long self = VUDO_EMSUTIL_AGENT::CurrentThreadID();
  std::lock_guard<std::mutex> l(m_mutex);
  auto it = m_info.find(self);
  // A second text replaces the first, so a thread has at most one entry.
  if (it != m_info.end()) {
    it->second = info;
    return;
  }
  if (t_spareEntry.empty()) {
    m_info.emplace(self, info);
    return;
  }
  // Reuses the node kept by the last erase, so a thread that sets and clears its text over and
  // over needs no new map node each time. The insert leaves t_spareEntry empty again.
  t_spareEntry.key() = self;
  t_spareEntry.mapped() = info;
  m_info.insert(std::move(t_spareEntry));
}

void TEMitLockErrMgr::InsertThrIDandInfo(const std::string& info) { Insert(info); }

// Null counts as an empty text, which still makes an entry.
void TEMitLockErrMgr::InsertThrIDandInfo(const char* info) { Insert(info != nullptr ? info : ""); }

void TEMitLockErrMgr::EraseThrIDandInfo() {
  const unsigned long self = VUDO_EMSUTIL_AGENT::CurrentThreadID();
  std::lock_guard<std::mutex> l(m_mutex);
  auto it = m_info.find(self);
  if (it == m_info.end()) return;
  // extract takes the node out without freeing it. The old text stays inside, no longer visible in
  // the map, until the next Insert overwrites it.
  auto entry = m_info.extract(it);
  if (t_spareEntry.empty()) t_spareEntry = std::move(entry);
}

bool TEMitLockErrMgr::GetThrInfo(unsigned long threadId, std::string& info) {
  std::lock_guard<std::mutex> l(m_mutex);
  auto it = m_info.find(threadId);
  if (it == m_info.end()) return false;
  info = it->second;
  return true;
}

std::map<unsigned long, std::string> TEMitLockErrMgr::GetAll() {
  std::lock_guard<std::mutex> l(m_mutex);
  return m_info;
}

}  // namespace VUDO_util
