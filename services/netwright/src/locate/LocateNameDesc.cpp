// Locate names: which process and task manager serve a logical service name,
// and the excluded processes (command 1134596), cached from
// tbl_LocateNameDesc and tbl_ExcludeProcID.
#include <memory>
#include <mutex>

#include "AsnFrameLocateName.h"
#include "Netwright.h"
#include "NetwrightDb.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "udao.h"

namespace NETWRIGHT {

namespace {
std::mutex g_create;
CLocateNameDesc* g_desc = nullptr;

// The error code of a read (GetDBErrCode writes the context as a warning);
// a status that is not good never counts as success.
int ReadCode(const dao::CExecStatus& status, const std::string& context) {
  const int64_t code = Plinth::GetDBErrCode(status, context.c_str());
  if (code == 0 && !status.IsOK()) return kErrNoStatements;
  return static_cast<int>(code);
}
}  // namespace

// Made and loaded under the creation lock, so concurrent first users make
// and load one cache.
CLocateNameDesc* CLocateNameDesc::Instance() {
  std::lock_guard<std::mutex> lock(g_create);
  if (g_desc == nullptr) {
    g_desc = new CLocateNameDesc();  // lives until the process ends
    g_desc->init();
  }
  return g_desc;
}

void CLocateNameDesc::init() {
  // Both tables are emptied and read again under the write lock. With the
  // named statements off nothing is read: both tables stay empty.
  std::unique_lock<std::shared_mutex> w(m_lock);
  m_lstExcludeProcID.clear();
  m_lstInfo.clear();
  const bool on = StatementsOn();
  if (on) {
    const std::string sql = "select LocateName, ProcID, TaskMgrID from MCDB..tbl_LocateNameDesc";
    dao::CExecResult names;
    dao::CExecStatus st;
    {
      dao::CSqlSession s;
      st = s.Select("NETWRIGHT::CLocateNameDescDAO::init__ExecSql", dao::no_param, names);
    }
    if (ReadCode(st, sql) != 0) return;
    while (names.FetchNextRow()) {
      LocateNameRec rec;
      int64_t proc = 0, tm = 0;
      std::string name;
      names >> name >> proc >> tm;
      rec.name.assign(name.data(), name.size());
      rec.procId = static_cast<int>(proc);
      rec.taskMgrId = static_cast<int>(tm);
      m_lstInfo.emplace(rec.name, rec);  // of two rows of one name the first stays
    }
  }
  Plinth::Trace("[CLocateNameDesc::init] The size of locateNameDesc is %d", static_cast<int>(m_lstInfo.size()));
  if (on) {
    const std::string sql2 = "select ProcID from tbl_ExcludeProcID";
    dao::CExecResult excluded;
    dao::CExecStatus st;
    {
      dao::CSqlSession s;
      st = s.Select("NETWRIGHT::CLocateNameDescDAO::init__ExecSql_2", dao::no_param, excluded);
    }
    if (ReadCode(st, sql2) != 0) return;
    while (excluded.FetchNextRow()) {
      int64_t proc = 0;
      excluded >> proc;
      m_lstExcludeProcID.push_back(static_cast<int>(proc));
    }
  }
  Plinth::Trace("[CLocateNameDesc::init] The size of excludeProcID is %d",
                static_cast<int>(m_lstExcludeProcID.size()));
}

int CLocateNameDesc::getInfoFromDB(LocateNameRec& rec) {
  if (rec.name.empty()) {
    Plinth::Trace("Get location info by locatename failure, the len is zero");
    return -1;
  }
  if (!StatementsOn()) return 0;
  dao::CParamSet p;
  p.Set("locateName", dao::CParamValue(dao::CDbValue::Text(std::string(rec.name.data(), rec.name.size()))));
  dao::CExecResult r;
  dao::CExecStatus st;
  {
    dao::CSqlSession s;
    st = s.Select("NETWRIGHT::CLocateNameDescDAO::getInfoFromDB__ExecSql", p, r);
  }
  const int rc = ReadCode(st, "select ProcID, TaskMgrID from tbl_LocateNameDesc");
  if (rc != 0) {
    Plinth::Trace("[getInfoFromDB] executeSql failed, errCode=%d", rc);
    return rc;
  }
  while (r.FetchNextRow()) {
    int64_t proc = 0, tm = 0;
    r >> proc >> tm;
    rec.procId = static_cast<int>(proc);
    rec.taskMgrId = static_cast<int>(tm);
  }
  return 0;
}

void CLocateNameDesc::getInfo(LocateNameRec& rec) {
  if (rec.name.empty()) {
    Plinth::Trace("Get location info by locatename failure, the len is zero");
    return;
  }
  std::shared_lock<std::shared_mutex> r(m_lock);
  auto it = m_lstInfo.find(rec.name);
  if (it != m_lstInfo.end()) {
    rec.procId = it->second.procId;
    rec.taskMgrId = it->second.taskMgrId;
    return;
  }
  // The database is read under the read lock; the insert takes the write
  // lock anew, so another thread may have put the name in between.
  Plinth::Trace("_locate have no this locateName");
  if (getInfoFromDB(rec) != 0) Plinth::Trace("getInfoFromDB failed");
  if (rec.procId != 0) {
    Plinth::Trace("get locate from db:%s", rec.name.c_str());
    r.unlock();
    std::unique_lock<std::shared_mutex> w(m_lock);
    m_lstInfo[rec.name] = rec;
  }
}

int CLocateNameDesc::getInfo(asn_frame::AsnQueryLocateNameRsp* rsp) {
  if (rsp == nullptr) {
    Plinth::Trace("[CLocateNameDesc::getInfo] pRsp is null.");
    return -1;
  }
  bool empty = false;
  {
    std::shared_lock<std::shared_mutex> r(m_lock);
    empty = m_lstInfo.empty() || m_lstExcludeProcID.empty();
  }
  if (empty) {
    Plinth::Trace("[CLocateNameDesc::getInfo] _lstInfo is empty or _lstExcludeProcID is empty.");
    init();
  }
  std::shared_lock<std::shared_mutex> r(m_lock);
  for (const auto& [name, rec] : m_lstInfo) {
    asn_frame::AsnLocateNameInfo* info = rsp->locateNameInfo.Append();
    info->iProcID = rec.procId;
    info->iTaskMgrID = rec.taskMgrId;
    info->strLocateName = std::string(name.data(), name.size());
  }
  for (int proc : m_lstExcludeProcID) *rsp->lstExcludeProc.Append() = proc;
  return 0;
}

}  // namespace NETWRIGHT
