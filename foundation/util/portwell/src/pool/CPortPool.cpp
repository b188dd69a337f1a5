#include "CPortPool.h"

#include <chrono>
#include <string>

#include "AsnInt.h"
#include "LogTrace.h"
#include "MantlePaths.h"
#include "PortwellLog.h"
#include "SnmpPortPool.h"
#include "SynSendMsg.h"
#include "ZetoClock.h"
#include "ZetoReg.h"
#include "ZetoSingleton.h"

namespace portwell {
namespace {

const int kMaxFetchedGroups = 16;
const unsigned long kCmdGetPortGroup = 4193219;
const unsigned short kMcProcType = 3001;

std::mutex g_poolCreateLock;
CPortPool* g_pool = nullptr;
std::mutex g_tableCreateLock;
CPortReqIdTable* g_table = nullptr;

}  // namespace

CPortPool* CPortPool::Instance() {
  std::lock_guard<std::mutex> l(g_poolCreateLock);
  if (g_pool == nullptr) {
    g_pool = new CPortPool();
    g_pool->init();
  }
  return g_pool;
}

void CPortPool::init() {
  std::string file = ns_mantlekit::GetPackageRelativePath("", "rtsp/DIVUdavu") + "/zod/frame/conf/frame.cfg";
  int value = 0;
  if (ZetoGetRegInt("SNMP_PORT_BEGIN", value, file.c_str()) == 1) {
    m_usBegin = static_cast<uint16_t>(value);
  } else {
    Warn("ZetoGetRegInt SNMP_PORT_BEGIN failed.", "CPortPool::init", __LINE__);
    m_usBegin = 15800;
  }
  if (ZetoGetRegInt("SNMP_PORT_END", value, file.c_str()) == 1) {
    m_usEnd = static_cast<uint16_t>(value);
  } else {
    Warn("ZetoGetRegInt SNMP_PORT_END failed.", "CPortPool::init", __LINE__);
    m_usEnd = 15900;
  }
  int group = getGroupFromMC(0);
  if (group >= 0) {
    addPortToQueue(group);
  } else {
    addPortToQueue(m_nNextLocalGroup++);
  }
}

int CPortPool::getGroupFromMC(int requestValue) {
  {
    std::lock_guard<std::mutex> l(m_poolLock);
    if (m_groups.size() >= static_cast<size_t>(kMaxFetchedGroups)) {
      Warn("[CPortPool::getGroupFromMC] Max group is more than 15, return.", "CPortPool::getGroupFromMC", __LINE__);
      return -1;
    }
  }
  Plinth::SMsgTarget target;
  target.procType = kMcProcType;
  AsnInt req(requestValue);
  AsnInt rsp(-1);
  int rc = Plinth::SynSendMsg(target, kCmdGetPortGroup, req, &rsp, 60);
  if (rc != 0) {
    Warn("[CPortPool::getGroupFromMC] Error to get group " + std::to_string(static_cast<unsigned int>(-1)),
         "CPortPool::getGroupFromMC", __LINE__);
    return -1;
  }
  int group = static_cast<int>(rsp.Value());
  Debug("get group " + std::to_string(group), "CPortPool::getGroupFromMC", __LINE__);
  return group;
}

void CPortPool::addPortToQueue(int group) {
  std::lock_guard<std::mutex> l(m_poolLock);
  if (static_cast<unsigned int>(group) >= 100) {
    Error(0xFFFFFFFF, "[CPortPool::addPortToQueue] groupid is invalied.", "CPortPool::addPortToQueue", __LINE__);
    return;
  }
  if (m_groups.count(group) != 0) {
    Warn("[CPortPool::addPortToQueue] GroupID is exists:" + std::to_string(group), "CPortPool::addPortToQueue",
         __LINE__);
    return;
  }
  std::vector<Port>& ports = m_groups[group];
  for (int i = 0; i < 10; ++i) {
    uint16_t p = static_cast<uint16_t>(m_usBegin + 10 * group + i);
    if (p <= m_usEnd) ports.push_back({p, true});
  }
}

bool CPortPool::takeFree(unsigned short& port) {
  std::lock_guard<std::mutex> l(m_poolLock);
  for (auto& g : m_groups) {
    for (Port& p : g.second) {
      if (p.free) {
        p.free = false;
        port = p.port;
        return true;
      }
    }
  }
  return false;
}

unsigned short CPortPool::getPort() {
  unsigned short port = 0;
  for (int i = 0; i < 3; ++i) {
    if (takeFree(port)) return port;
  }
  Warn("[CPortPool::getPort] All ports was busy, get from mc.", "CPortPool::getPort", __LINE__);
  std::unique_lock<std::mutex> fetch(m_fetchLock, std::try_to_lock);
  if (fetch.owns_lock()) {
    int group = getGroupFromMC(1);
    if (group >= 0) {
      addPortToQueue(group);
    } else {
      addPortToQueue(m_nNextLocalGroup++);
    }
    fetch.unlock();
  }
  for (int i = 0; i < 5; ++i) {
    if (takeFree(port)) return port;
  }
  Warn("[CPortPool::getPort] All ports was busy, return.", "CPortPool::getPort", __LINE__);
  return 0;
}

unsigned short CPortPool::GetPort() {
  _TraceFunction trace(LocationInfo("portwell", "CPortPool::GetPort", __LINE__));
  return getPort();
}

void CPortPool::ReleasePort(unsigned short port) {
  std::lock_guard<std::mutex> l(m_poolLock);
  for (auto& g : m_groups) {
    for (Port& p : g.second) {
      if (p.port == port) {
        p.free = true;
        return;
      }
    }
  }
}

CPortReqIdTable* CPortReqIdTable::Instance() {
  return ZetoMakeOnce(g_table, g_tableCreateLock, [] { return new CPortReqIdTable(); });
}

long CPortReqIdTable::Get(unsigned short port) {
  std::lock_guard<std::mutex> l(m_lock);
  auto it = m_next.find(port);
  if (it == m_next.end()) it = m_next.emplace(port, 1000).first;
  return it->second;
}

void CPortReqIdTable::Set(unsigned short port, long next) {
  std::lock_guard<std::mutex> l(m_lock);
  m_next[port] = next;
}

}  // namespace portwell

namespace Plinth {

int GetSnmpPort(unsigned short& port) {
  port = 0;
  for (int i = 0; i < 10; ++i) {
    port = portwell::CPortPool::Instance()->GetPort();
    if (port != 0) break;
    // A pause after every failed attempt, the last one included.
    zeto::SleepFor(std::chrono::seconds(1));  // the host clock: a manual one in tests
  }
  portwell::Debug("get port " + std::to_string(port), "Plinth::GetSnmpPort", __LINE__);
  return 0;
}

void ReleaseSnmpPort(unsigned short port) {
  portwell::CPortPool::Instance()->ReleasePort(port);
  portwell::Debug("release port " + std::to_string(port), "Plinth::ReleaseSnmpPort", __LINE__);
}

void ReleaseSnmpPort(unsigned short port, bool flag) {
  portwell::CPortPool::Instance()->ReleasePort(port);
  portwell::Debug(std::string(flag ? "1" : "0") + " release port " + std::to_string(port), "Plinth::ReleaseSnmpPort",
                  __LINE__);
}

}  // namespace Plinth
