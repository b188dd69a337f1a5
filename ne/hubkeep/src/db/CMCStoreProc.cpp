/*
 * Runs catalogue statements and one stored procedure through udao sessions, and hands the rows to
 * callers as process pairs, groups or equipment rows. A query is run, its outcome turned into a
 * code by Plinth::GetDBErrCode, and a non-zero code returned before any of its rows are read. The
 * methods that fill a vector append to it without clearing it first. Sessions are local to a call,
 * so nothing is shared between calls.
 */
#include "CMCStoreProc.h"

#include <map>
#include <string>

#include "PlinthDb.h"
#include "PlinthTrace.h"
#include "quillet.h"
#include "udao.h"

namespace {

uint32_t Code(int64_t code) { return static_cast<uint32_t>(code); }

// The code comes from the cursor, not from the returned status, which is dropped on purpose.
uint32_t RunFlagStatement(const char* name) {
  dao::CSqlSession session;
  dao::CExecResult cursor;
  dao::CExecStatus st = session.ExecAnySql(name, dao::no_param, cursor);
  (void)st;
  return Code(Plinth::GetDBErrCode(cursor, nullptr));
}

// Narrowing keeps the low 16 bits only, so a column holding 65537 reads as 1.
uint16_t U16(const dao::CExecResult& r, size_t col) {
  int64_t v = 0;
  dao::FromDbValue(r.GetValue(col), v);
  return static_cast<uint16_t>(v);
}

using ProcMap = std::map<CMCStoreProc::s_ProcInfo, std::vector<CMCStoreProc::s_ProcInfo>>;

// Columns 0 and 1 form the key, 2 and 3 the value. Rows with the same key gather in one vector in
// row order, duplicates included.
void ReadPairs(dao::CExecResult& r, ProcMap& into) {
  while (r.FetchNextRow()) {
    into[CMCStoreProc::s_ProcInfo(U16(r, 0), U16(r, 1))].emplace_back(U16(r, 2), U16(r, 3));
  }
}

}  // namespace

uint32_t CMCStoreProc::SetupDbBackupFlag() { return RunFlagStatement("CMCStoreProcDAO::SetupDbBackupFlag__JoinSql"); }

uint32_t CMCStoreProc::CleanDbBackupFlag() { return RunFlagStatement("CMCStoreProcDAO::CleanDbBackupFlag__JoinSql"); }

uint32_t CMCStoreProc::GetEMProcByProcType(const uint16_t& procType, std::vector<s_ProcInfo>& procs) {
  // With XDAO code disabled this is a success that leaves procs as it was, so 0 does not prove
  // that the procedure ran.
  if (!IsEnableXDAOCode()) return 0;
  dao::CSqlSession session;
  dao::CParamSet p;
  p.Set("procType", dao::CParamValue(dao::CDbValue::Int(procType)));
  // "CMCStoreProcDAO::GetEMProcByProcType__JoinSql": the catalogue's
  // procedure, its result sets left pending on the session.
  const std::string proc = Plinth::CombineDbNameObject("MCDB", "ip_GetEMProcByProcType");
  dao::CExecStatus st = session.ExecStoredProc(proc, p);
  const uint32_t code = Code(Plinth::GetDBErrCode(st, nullptr));
  if (code != 0) {
    Plinth::Trace("%s %s error:%d", "[GetEMProcByProcType]", proc.c_str(), static_cast<int>(code));
    return code;
  }
  // The procedure can leave several result sets; the rows of each fetched set go into the one
  // list.
  while (session.HasMoreResultSet()) {
    dao::CExecResult set;
    if (!session.FetchResultSet(set).IsOK()) break;
    while (set.FetchNextRow()) procs.emplace_back(U16(set, 0), U16(set, 1));
  }
  Plinth::Trace("GetEMProcByProcType: end");
  return 0;
}

// The capacity query decides which groups exist; the other two only add lists to them. If one of
// those fails, groups already holds entries without their lists, so use it only on a return of 0.
uint32_t CMCStoreProc::GetAllEMGroup(std::vector<s_AllEMGroup>& groups) {
  dao::CSqlSession capSession;
  dao::CExecResult caps;
  capSession.Select("CMCStoreProcDAO::GetAllNEMgrCapacity", dao::no_param, caps);
  uint32_t code = Code(Plinth::GetDBErrCode(caps, "GetAllNEMgrCapacity"));
  if (code != 0) {
    Plinth::Trace("CMCStoreProcDAO::GetAllNEMgrCapacity exec sql failed. ");
    return code;
  }
  while (caps.FetchNextRow()) {
    s_AllEMGroup g;
    g.emProc = s_ProcInfo(U16(caps, 0), U16(caps, 1));
    groups.push_back(g);
  }

  ProcMap publics, members;
  {
    dao::CSqlSession s;
    dao::CExecResult r;
    s.Select("CMCStoreProcDAO::GetAllRegPublicEMProcTable", dao::no_param, r);
    code = Code(Plinth::GetDBErrCode(r, "GetAllRegPublicEMProcTable"));
    if (code != 0) {
      Plinth::Trace("CMCStoreProcDAO::GetAllRegPublicEMProcTable exec sql failed. ");
      return code;
    }
    ReadPairs(r, publics);
  }
  {
    dao::CSqlSession s;
    dao::CExecResult r;
    s.Select("CMCStoreProcDAO::GetAllRegMemberTable", dao::no_param, r);
    code = Code(Plinth::GetDBErrCode(r, "GetAllRegMemberTable"));
    if (code != 0) {
      Plinth::Trace("CMCStoreProcDAO::GetAllRegMemberTable exec sql failed. ");
      return code;
    }
    ReadPairs(r, members);
  }
  // With public rows (5,1,7,1) and (5,1,7,2), group (5,1) gets (7,1) and (7,2). A group without
  // rows keeps its lists as they are.
  for (s_AllEMGroup& g : groups) {
    auto p = publics.find(g.emProc);
    if (p != publics.end()) g.publicProcs.insert(g.publicProcs.end(), p->second.begin(), p->second.end());
    auto m = members.find(g.emProc);
    if (m != members.end()) g.memberProcs.insert(g.memberProcs.end(), m->second.begin(), m->second.end());
  }
  return 0;
}

uint32_t CMCStoreProc::GetEquipTypeEquNENum(std::vector<CEquipTypeEquNE>& rows) {
  dao::CSqlSession session;
  dao::CExecResult r;
  session.Select("CMCStoreProcDAO::GetEquipTypeEquNENum__ExecSql", dao::no_param, r);
  const uint32_t code = Code(Plinth::GetDBErrCode(r, nullptr));
  if (code != 0) {
    Plinth::Trace("%s %s error:%d", "GetEquipTypeEquNENum", "oConn.executeSql", static_cast<int>(code));
    return code;
  }
  while (r.FetchNextRow()) {
    CEquipTypeEquNE row;
    int64_t type = 0;
    // The numbers are read as double and narrowed to the float fields below.
    double a = 0, b = 0;
    r >> type >> a >> b;
    row.equipType = static_cast<uint64_t>(type);
    row.equNENum = static_cast<float>(a);
    row.equAsonNENum = static_cast<float>(b);
    rows.push_back(row);
  }
  return 0;
}
