#include "HandleInfoOperation.h"

#include <cstdlib>

#include "DaoCatalogue.h"
#include "DaoSession.h"
#include "DaoTransaction.h"
#include "LocationInfo.h"
#include "LogProcess.h"
#include "PlinthTrace.h"
#include "ZetoStaticLockOnce.h"

namespace {

dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(
    dao::CataloguePathBesideModule(&g_catalogue, "sql/watchpost.xml"));

LocationInfo Loc(const char* function, int line) { return LocationInfo("handle_info", function, line); }

long ToNumber(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

void DbError(int64_t code, const char* function) {
  LogProcess::Error(static_cast<unsigned>(code), "DB operation error.", Loc(function, __LINE__));
}

}  // namespace

int HandleInfoOperation::EnsureTables() {
  dao::CSqlSession s("MCDB");
  dao::CExecStatus st = s.ExecAnySql("HandleInfoOperationDAO::CreateTables__ExecSql", dao::no_param);
  if (!st.IsOK()) {
    LogProcess::Error(static_cast<unsigned>(st.GetErrCode()), "cannot create the handle tables: " + st.GetErrMsg(),
                      Loc("EnsureTables", __LINE__));
    return HI_DB_ERROR;
  }
  return HI_OK;
}

// Made under ACE's static-object lock on first use; lives until the process
// ends.
HandleInfoOperation* HandleInfoOperation::Instance() {
  static HandleInfoOperation* instance = nullptr;
  return ZetoMakeUnderStaticLock(instance, [] {
    EnsureTables();
    return new HandleInfoOperation();
  });
}

HandleInfoOperation::HandleInfoOperation() { init(); }

void HandleInfoOperation::Reset() {
  std::lock_guard<std::mutex> lock(m_mutex);
  EnsureTables();
  m_types.clear();
  init();
}

void HandleInfoOperation::init() {
  dao::CSqlSession s("MCDB");
  dao::CExecResult r;
  dao::CExecStatus st = s.Select("HandleInfoOperationDAO::SelectProcessInfo", dao::no_param, r);
  if (st.GetErrCode() != 0) {
    Plinth::Trace("[HandleInfoOperation::init()] init handle failed, errCode=%d", static_cast<int>(st.GetErrCode()));
    return;
  }
  while (r.FetchNextRow()) {
    handleInfo h;
    r >> h.proc_type >> h.handle;
    Plinth::Trace("[HandleInfoOperation::init] init handle name = %s, handle=%s", h.proc_type.c_str(),
                  h.handle.c_str());
    m_types.push_back(h);
  }
}

int HandleInfoOperation::ParseNodeName(const std::string& nodeName, nodeInfo& out) {
  size_t at = nodeName.rfind('_');
  if (at == std::string::npos) {
    Plinth::Trace("unknown node name: %s", nodeName.c_str());
    return -1;
  }
  out.number = static_cast<int32_t>(std::strtol(nodeName.c_str() + at + 1, nullptr, 10));
  out.name = nodeName.substr(0, at);
  return 0;
}

int HandleInfoOperation::GetMaxHandle(const handleInfo& record, long& highest) {
  for (const auto& t : m_types) {
    if (t.proc_type == record.proc_type) {
      highest = ToNumber(t.handle);
      return HI_OK;
    }
  }
  handleInfo type{"", record.proc_type, "0"};
  dao::CSqlSession s("MCDB");
  dao::CExecStatus st = s.Insert("HandleInfoOperationDAO::InsertProcessInfo", type);
  Plinth::Trace("[Newhandle] sql = %s,%s", type.proc_type.c_str(), "0");
  if (!st.IsOK()) {
    DbError(st.GetErrCode(), "GetMaxHandle");
    return HI_DB_ERROR;
  }
  m_types.push_back(type);
  return HI_OK;
}

int HandleInfoOperation::CalcNewHandle(const nodeInfo& node, handleInfo& record, long highest) {
  const int32_t n = node.number;
  Plinth::Trace("[CalcNewHandle] curr node id = %d, curr node name = %s", n, node.name.c_str());
  if (n == 0 || node.name.empty()) {
    Plinth::Trace("[CalcNewHandle] curr node is 0 or curr node name is empty!");
    return HI_INVALID_NODE;
  }
  std::list<handleInfo> all;
  int rc = Allhandle(record, all);
  if (rc != HI_OK) {
    LogProcess::Error(static_cast<unsigned>(rc), "get Allhandle failed.", Loc("CalcNewHandle", __LINE__));
    return rc;
  }
  const int32_t p = n % 2;
  // Whether node m may not share a handle with node n of the same base name.
  auto blocks = [&](const nodeInfo& m) {
    if (m.name != node.name || m.number == n) return true;
    if (p == 1) return m.number != n + 1;
    if (p == 0) return m.number != n - 1;
    return false;  // odd negative numbers: every other node counts as a partner
  };
  long chosen = highest + 1;
  for (long h = 1; h <= highest; ++h) {
    bool taken = false;
    for (const auto& a : all) {
      if (ToNumber(a.handle) != h) continue;
      nodeInfo m;
      if (ParseNodeName(a.node_name, m) != 0 || m.number == 0 || m.name.empty()) continue;
      if (blocks(m)) {
        taken = true;
        break;
      }
    }
    if (!taken) {
      chosen = h;
      break;
    }
  }
  record.handle = std::to_string(chosen);
  return HI_OK;
}

void HandleInfoOperation::Updatememory(const handleInfo& record) {
  Plinth::Trace("HandleInfoOperation::Updatememory start");
  for (auto& t : m_types) {
    if (t.proc_type != record.proc_type) continue;
    Plinth::Trace("[HandleInfoOperation::Updatememory] old handle name = %s, handle=%s", t.proc_type.c_str(),
                  t.handle.c_str());
    if (ToNumber(record.handle) > ToNumber(t.handle)) {
      t.handle = record.handle;
      Plinth::Trace("[HandleInfoOperation::Updatememory] init handle name = %s, handle=%s", t.proc_type.c_str(),
                    t.handle.c_str());
      break;
    }
  }
}

int HandleInfoOperation::Newhandle(handleInfo& record) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Plinth::Trace("HandleInfoOperation::Newhandle start");
  nodeInfo node;
  if (ParseNodeName(record.node_name, node) != 0) return HI_INVALID_NODE;
  long highest = 0;
  if (GetMaxHandle(record, highest) != HI_OK) return HI_DB_ERROR;
  int rc = CalcNewHandle(node, record, highest);
  if (rc != HI_OK) return rc;
  // The handle's row and the type's new highest handle stand or fall
  // together: a failed update leaves no row of the handle.
  dao::CSqlSession s("MCDB");
  auto failed = [](const dao::CExecStatus& st) {
    DbError(st.GetErrCode(), "Newhandle");
    return static_cast<int>(HI_DB_ERROR);
  };
  rc = dao::RunInTransaction(
      s,
      [&] {
        dao::CExecStatus st = s.Insert("HandleInfoOperationDAO::Insertcurrenthandle", record);
        Plinth::Trace("[Newhandle] insert into currenthandle sql = %s,%s,%s", record.node_name.c_str(),
                      record.proc_type.c_str(), record.handle.c_str());
        if (st.IsOK() && ToNumber(record.handle) > highest) {
          handleInfo type{"", record.proc_type, record.handle};
          st = s.Update("HandleInfoOperationDAO::UpdateProcessInfo", type);
          Plinth::Trace("[Newhandle] UpdateProcessInfo sql = %s,%s", type.proc_type.c_str(), type.handle.c_str());
        }
        return st.IsOK() ? static_cast<int>(HI_OK) : failed(st);
      },
      [&](dao::TransactionStep, const dao::CExecStatus& st) { return failed(st); });
  if (rc != HI_OK) {
    record.handle.clear();
    return rc;
  }
  Updatememory(record);
  return HI_OK;
}

bool HandleInfoOperation::IsInstanceFind(const handleInfo& record) {
  dao::CSqlSession s("MCDB");
  dao::CExecResult r;
  dao::CExecStatus st = s.Select("HandleInfoOperationDAO::SelectIsInstanceFind", record, r);
  Plinth::Trace("[IsInstanceFind] sql = %s,%s,%s", record.node_name.c_str(), record.proc_type.c_str(),
                record.handle.c_str());
  if (!st.IsOK()) return false;
  long count = 0;
  if (r.FetchNextRow()) r >> count;
  return count > 0;
}

int HandleInfoOperation::Delhandle(const handleInfo& record) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Plinth::Trace("HandleInfoOperation::Delhandle start");
  if (!IsInstanceFind(record)) return HI_NOT_FOUND;
  dao::CSqlSession s("MCDB");
  dao::CExecStatus st = s.Delete("HandleInfoOperationDAO::DeleteProcessInfo", record);
  Plinth::Trace("[Delhandle] sql = %s,%s,%s", record.node_name.c_str(), record.proc_type.c_str(),
                record.handle.c_str());
  return st.IsOK() ? HI_OK : HI_DB_ERROR;
}

int HandleInfoOperation::Maxhandle(handleInfo& record) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Plinth::Trace("HandleInfoOperation::Maxhandle");
  bool known = false;
  for (const auto& t : m_types) known = known || t.proc_type == record.proc_type;
  if (!known) return HI_NOT_FOUND;
  dao::CSqlSession s("MCDB");
  dao::CExecResult r;
  dao::CExecStatus st = s.Select("HandleInfoOperationDAO::Selectmaxhandle", record, r);
  Plinth::Trace("[Maxhandle] sql = %s,%s", record.node_name.c_str(), record.proc_type.c_str());
  if (!st.IsOK()) return HI_DB_ERROR;
  if (!r.FetchNextRow()) {
    Plinth::Trace("[Maxhandle] DBError not get max handle return -1.");
    return HI_DB_ERROR;
  }
  r >> record.handle;
  return record.handle.empty() ? HI_NOT_FOUND : HI_OK;
}

int HandleInfoOperation::Counthandle(const handleInfo& record, int& count) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Plinth::Trace("HandleInfoOperation::Counthandle start");
  bool known = false;
  for (const auto& t : m_types) known = known || t.proc_type == record.proc_type;
  if (!known) return HI_NOT_FOUND;
  dao::CSqlSession s("MCDB");
  dao::CExecResult r;
  dao::CExecStatus st = s.Select("HandleInfoOperationDAO::Selectcounthandle", record, r);
  Plinth::Trace("[Counthandle] sql = %s,%s", record.node_name.c_str(), record.proc_type.c_str());
  if (!st.IsOK()) return HI_DB_ERROR;
  if (r.FetchNextRow()) {
    long n = 0;
    r >> n;
    count = static_cast<int>(n);
  }
  return HI_OK;
}

int HandleInfoOperation::Allhandle(const handleInfo& record, std::list<handleInfo>& out) {
  Plinth::Trace("HandleInfoOperation::Allhandle");
  dao::CSqlSession s("MCDB");
  dao::CExecResult r;
  dao::CExecStatus st = s.Select("HandleInfoOperationDAO::Selectallhandle", record, r);
  Plinth::Trace("[Allhandle] sql = %s,%s", record.node_name.c_str(), record.proc_type.c_str());
  if (!st.IsOK()) return HI_DB_ERROR;
  while (r.FetchNextRow()) {
    handleInfo h;
    r >> h.node_name >> h.handle;
    h.proc_type = record.proc_type;
    out.push_back(h);
  }
  return HI_OK;
}
