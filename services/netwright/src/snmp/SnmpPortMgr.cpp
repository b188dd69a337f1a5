// SNMP local-port groups: the ports of the configured range in groups of ten,
// handed out to the processes that talk SNMP (command 4193219) and kept in
// tbl_snmpportgroup, so that a restarted process gets its group back.
#include <cstdint>
#include <memory>
#include <mutex>

#include "MantlePaths.h"
#include "Netwright.h"
#include "NetwrightDb.h"
#include "ZetoReg.h"
#include "ZetoSingleton.h"
#include "udao.h"

namespace NETWRIGHT {

namespace {
std::mutex g_create;
CSnmpPortMgr* g_mgr = nullptr;

dao::CParamValue I(int64_t v) { return dao::CParamValue(dao::CDbValue::Int(v)); }
}  // namespace

// Made and initialised under the creation lock, the test for an existing
// manager repeated under it, so concurrent first callers make one manager.
CSnmpPortMgr* CSnmpPortMgr::Instance() {
  return ZetoMakeOnce(g_mgr, g_create, [] {
    auto* m = new CSnmpPortMgr();
    m->init();
    return m;
  });
}

void CSnmpPortMgr::Reload() {
  auto* fresh = new CSnmpPortMgr();
  fresh->init();
  CSnmpPortMgr* old = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_create);
    old = __atomic_exchange_n(&g_mgr, fresh, __ATOMIC_ACQ_REL);
  }
  delete old;
}

int CSnmpPortMgr::getPortRange(int& first, int& last) {
  const std::string file = ns_mantlekit::GetPackageRelativePath("", "rtsp/DIVUdavu") + "/zod/frame/conf/frame.cfg";
  if (ZetoGetRegInt("SNMP_PORT_BEGIN", first, file.c_str()) != 1) {
    LogWarn("[CSnmpPortMgr::init] get reg int SNMP_PORT_BEGIN failed.", "CSnmpPortMgr::init", __LINE__);
    first = 7428;
  }
  if (ZetoGetRegInt("SNMP_PORT_END", last, file.c_str()) != 1) {
    LogWarn("[CSnmpPortMgr::init] get reg int SNMP_PORT_END failed.", "CSnmpPortMgr::init", __LINE__);
    last = 7437;
  }
  return 0;
}

int CSnmpPortMgr::init() {
  int first = 0, last = 0;
  getPortRange(first, last);
  // In 32-bit two's complement, as a signed sum that wraps: a range read
  // from the file never overflows into undefined arithmetic.
  m_groupCount = static_cast<int32_t>(static_cast<uint32_t>(last) - static_cast<uint32_t>(first) + 1u) / 10;
  LogWarn(Format("[CSnmpPortMgr::init] portBegin=%d portEnd=%d, groupCount=%d", first, last, m_groupCount),
          "CSnmpPortMgr::init", __LINE__);
  if (m_groupCount < 0) {
    LogError(0xFFFFFFFFu, "[CSnmpPortMgr::init] Group count less than zero. return", "CSnmpPortMgr::init", __LINE__);
    return -1;
  }
  std::vector<int> stored;
  getGroupsFromDB(stored, 0, 0);
  m_used.assign(static_cast<size_t>(m_groupCount), false);
  for (int g : stored)
    if (g >= 0 && g < m_groupCount) m_used[static_cast<size_t>(g)] = true;
  return 0;
}

int CSnmpPortMgr::getGroupsFromDB(std::vector<int>& groups, uint16_t procId, uint16_t procHandle) {
  if (!StatementsOn()) {
    groups.clear();
    return 0;
  }
  dao::CParamSet p;
  p.Set("procID", I(procId));
  p.Set("procHandle", I(procHandle));
  dao::CExecResult r;
  dao::CExecStatus st;
  {
    dao::CSqlSession s;
    st = procId == 0 ? s.Select("NETWRIGHT::CSnmpPortMgrDAO::getGroupsFromDB__ExecSql__branch_0", dao::no_param, r)
                     : s.Select("NETWRIGHT::CSnmpPortMgrDAO::getGroupsFromDB__ExecSql__branch_1", p, r);
  }
  const int rc = DbCode(st, "Plinth::GetDBErrCode(daoResult, \"select groupid from tbl_snmpportgroup\")");
  if (rc != 0) return rc;
  groups.clear();
  while (r.FetchNextRow()) {
    int64_t g = 0;
    r >> g;
    groups.push_back(static_cast<int>(g));
  }
  return 0;
}

int CSnmpPortMgr::writeGroupToDB(int group, uint16_t procId, uint16_t procHandle) {
  if (group < 0) {
    LogWarn("[CSnmpPortMgr::writeGroupToDB] GroupID less than zero, return.", "CSnmpPortMgr::writeGroupToDB", __LINE__);
    return 0;
  }
  const std::string sql = "insert into tbl_snmpportgroup(groupid, procid, prochandle)values(" + std::to_string(group) +
                          "," + std::to_string(procId) + ", " + std::to_string(procHandle) + ")";
  const char* const context = "Plinth::GetDBErrCode(daoResult, mysql.str().c_str())";
  // With the statements off the insert cannot be stored: its code is logged
  // as a failed insert's.
  if (!StatementsOn()) return DbErrorLine(NoStatements(sql), context);
  dao::CParamSet p;
  p.Set("groupID", I(group));
  p.Set("procID", I(procId));
  p.Set("procHandle", I(procHandle));
  dao::CSqlSession s;
  return DbCode(s.Insert("NETWRIGHT::CSnmpPortMgrDAO::writeGroupToDB__ExecSql", p), context);
}

int CSnmpPortMgr::assignFromQueue(int& group, uint16_t procId, uint16_t procHandle) {
  // The search, the update of the map and the insert run under the lock.
  std::lock_guard<std::mutex> lock(m_lock);
  group = -1;
  size_t free = m_used.size();
  for (size_t i = 0; i < m_used.size(); ++i)
    if (!m_used[i]) {
      free = i;
      break;
    }
  if (free == m_used.size()) {
    LogWarn("[CSnmpPortMgr::assignFromQueue] No valid group, return.", "CSnmpPortMgr::assignFromQueue", __LINE__);
    return 0;
  }
  m_used[free] = true;
  group = static_cast<int>(free);
  const int rc = writeGroupToDB(group, procId, procHandle);
  if (rc != 0) {
    group = -1;
    m_used[free] = false;
  }
  return rc;
}

int CSnmpPortMgr::assignFromDB(int& group, const std::vector<int>& stored, uint16_t procId, uint16_t procHandle) {
  if (stored.size() < 2) {
    LogWarn("[CSnmpPortMgr::assignFromDB] Groups's len is less than one, return.", "CSnmpPortMgr::assignFromDB",
            __LINE__);
    return 0;
  }
  group = -1;
  for (int g : stored)
    if (g >= 0 && g < m_groupCount) {
      group = g;
      break;
    }
  const char* const context = "Plinth::GetDBErrCode(daoResult, \"delete from tbl_snmpportgroup\")";
  int rc = 0;
  if (!StatementsOn()) {
    rc = DbErrorLine(NoStatements("delete from tbl_snmpportgroup"), context);
  } else {
    dao::CParamSet p;
    p.Set("procID", I(procId));
    p.Set("procHandle", I(procHandle));
    p.Set("groupID", I(group));
    dao::CSqlSession s;
    rc = DbCode(group >= 0 ? s.Delete("NETWRIGHT::CSnmpPortMgrDAO::assignFromDB__ExecSql__branch_1", p)
                           : s.Delete("NETWRIGHT::CSnmpPortMgrDAO::assignFromDB__ExecSql__branch_0", p),
                context);
  }
  if (rc != 0) {
    return rc;
  }
  std::lock_guard<std::mutex> lock(m_lock);
  for (int g : stored)
    if (g != group && g >= 0 && g < m_groupCount) m_used[static_cast<size_t>(g)] = false;
  return 0;
}

int CSnmpPortMgr::reuse(int& group, uint16_t procId, uint16_t procHandle) {
  std::vector<int> stored;
  getGroupsFromDB(stored, procId, procHandle);
  if (stored.empty()) return assignFromQueue(group, procId, procHandle);
  if (stored.size() == 1) {
    group = stored[0];
    return 0;
  }
  int rc = assignFromDB(group, stored, procId, procHandle);
  if (group == -1) rc = assignFromQueue(group, procId, procHandle);
  return rc;
}

int CSnmpPortMgr::Request(long long value, uint16_t procId, uint16_t procHandle) {
  int group = -1;
  if (value == 0)
    reuse(group, procId, procHandle);
  else
    assignFromQueue(group, procId, procHandle);
  return group;
}

bool CSnmpPortMgr::IsUsed(int group) {
  std::lock_guard<std::mutex> lock(m_lock);
  return group >= 0 && static_cast<size_t>(group) < m_used.size() && m_used[static_cast<size_t>(group)];
}

}  // namespace NETWRIGHT
