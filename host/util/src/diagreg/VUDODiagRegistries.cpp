#include <pthread.h>

#include <mutex>
#include <set>

#include "VUDOEmsUtilAgent.h"
#include "VUDOMitLockErrMgr.h"

namespace {
std::mutex g_emsMutex;
std::set<unsigned long> g_reporting;
std::map<unsigned long, VUDO_EMSUTIL_AGENT::Info> g_emsInfo;
}  // namespace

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

void TEMitLockErrMgr::InsertThrIDandInfo(const std::string& info) {
  std::lock_guard<std::mutex> l(m_mutex);
  m_info[VUDO_EMSUTIL_AGENT::CurrentThreadID()] = info;
}

void TEMitLockErrMgr::EraseThrIDandInfo() {
  std::lock_guard<std::mutex> l(m_mutex);
  m_info.erase(VUDO_EMSUTIL_AGENT::CurrentThreadID());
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
