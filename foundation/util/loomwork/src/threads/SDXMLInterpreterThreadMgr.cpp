/*
 * Reads many description files in parallel but interprets them on one thread. Tasks are collected
 * first, then runTask deals them out to one bucket per thread and waits until every file has
 * become a tag tree. The destructor afterwards hands the trees to their interpreters, so nothing
 * is interpreted until the object goes away. With a thread count of 0, runTask instead parses and
 * interprets each file in turn on the calling thread.
 */
#include "SDXMLInterpreterThreadMgr.h"

#include <ace/Thread_Manager.h>

#include <cstring>

#include "LoomTrace.h"
#include "SDXMLInterpreterMgr.h"
#include "StaticDescXMLParser.h"
#include "VUDOPath.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoReg.h"

namespace {

int ComputeThreadCount() {
  uint16_t proc = static_cast<uint16_t>(ZetoGetProcId());
  // Processes with other ids get 0 and so work without threads.
  if (proc != 4025 && proc != 189) return 0;
  std::string cfg;
  int value = 0;
  if (VUDO_util::GetEmsCfgFile(cfg) == 0 && ZetoGetRegInt("StaticDescXmlParseThreadCount", value, cfg.c_str()) == 1) {
    // A configured value is held to 0 to 8: -3 gives 0 and 20 gives 8. Without a setting the count
    // is 4.
    if (value < 0) return 0;
    if (value > 8) return 8;
    return value;
  }
  return 4;
}

void ReadBucket(SDXMLInterpreterThreadMgr::Bucket* bucket) {
  for (auto& pair : *bucket) {
    if (!pair.first->ParseFile(pair.second->c_str())) {
      LOOM_TRACE(1, "SDXMLInterpreter Create Parse failed:%s", pair.second->c_str());
    }
  }
}

ACE_THR_FUNC_RETURN ThreadBody(void* arg) {
  ReadBucket(static_cast<SDXMLInterpreterThreadMgr::Bucket*>(arg));
  return 0;
}

}  // namespace

int SDXMLInterpreterThreadMgr::GetThreadCount() {
  // Computed once per process; later changes to the setting are not seen.
  static const int count = ComputeThreadCount();
  return count;
}

SDXMLInterpreterThreadMgr::SDXMLInterpreterThreadMgr() : m_nThreadCount(GetThreadCount()) {
  if (m_nThreadCount >= 1) {
    m_vecBucket.resize(static_cast<size_t>(m_nThreadCount));
    // These addresses stay valid only while m_vecBucket is not resized again.
    for (Bucket& b : m_vecBucket) m_vecThreadArg.push_back(&b);
  }
}

SDXMLInterpreterThreadMgr::~SDXMLInterpreterThreadMgr() {
  for (Bucket& bucket : m_vecBucket) {
    for (auto& pair : bucket) {
      // Interpretation goes bucket by bucket: with 4 threads, tasks 0, 4, 8 come before 1, 5, 9.
      pair.first->OnPostParse();
      delete pair.first;
    }
    bucket.clear();
  }
}

void SDXMLInterpreterThreadMgr::add(const std::string& path, bool expand) {
  if (expand && path.find('*') != std::string::npos) {
    std::list<std::string> found;
    VUDO_util::GetMatchFile(path.c_str(), found);
    for (const std::string& f : found) {
      // A list, because its elements keep their addresses as it grows; the task holds a pointer to
      // the element.
      m_lstOwnedPath.push_back(f);
      m_vecTask.push_back(&m_lstOwnedPath.back());
    }
    return;
  }
  // Only the address is kept, so the caller's string must live until runTask() returns.
  m_vecTask.push_back(&path);
}

void SDXMLInterpreterThreadMgr::addTask(const std::list<std::string>& paths, bool expand) {
  for (const std::string& p : paths) add(p, expand);
}

void SDXMLInterpreterThreadMgr::addTask(const std::vector<std::string>& paths, bool expand) {
  for (const std::string& p : paths) add(p, expand);
}

void SDXMLInterpreterThreadMgr::runTask() {
  if (m_nThreadCount < 1) {
    for (const std::string* p : m_vecTask) SDXMLInterpreterMgr::Instance()->ParseXMLFile(p->c_str());
    return;
  }
  const size_t n = static_cast<size_t>(m_nThreadCount);
  for (size_t i = 0; i < m_vecTask.size(); ++i) {
    m_vecBucket[i % n].emplace_back(new StaticDescXMLParser(), m_vecTask[i]);
  }
  ACE_Thread_Manager* mgr = ZetoGetThrMgr();
  // The first spawn gets a new group id and the later ones join it, so one wait covers all
  // workers.
  int group = -1;
  for (size_t i = 0; i < n; ++i) {
    int got = mgr != nullptr
                  ? mgr->spawn(&ThreadBody, m_vecThreadArg[i], THR_NEW_LWP | THR_JOINABLE | THR_INHERIT_SCHED, nullptr,
                               nullptr, ACE_DEFAULT_THREAD_PRIORITY, group)
                  : -1;
    if (got == -1) {
      // When a thread cannot be started, its bucket is read right here, so no file is lost.
      ReadBucket(m_vecThreadArg[i]);
    } else if (group == -1) {
      group = got;
    }
  }
  if (group != -1) mgr->wait_grp(group);
  LOOM_TRACE(1, "SDXMLInterpreterThreadMgr::Interpreter() spawn %d threads to parse %d files", m_nThreadCount,
             static_cast<int>(m_vecTask.size()));
}
