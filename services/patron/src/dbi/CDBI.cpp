#include "CDBI.h"

#include <unistd.h>

#include <map>

#include "DaoTransaction.h"
#include "NMLDataBaseAccessIF.h"
#include "PlinthDb.h"
#include "VUDOTrace.h"
#include "quillet.h"
#include "securec.h"
#include "udao.h"

namespace patron {

ModuleState& State() {
  static ModuleState s;
  return s;
}

void NoteError(const dao::CExecStatus& st) {
  ModuleState& s = State();
  std::lock_guard<std::mutex> lock(s.errorLock);
  s.errCode = static_cast<int32_t>(st.GetErrCode());
  s.svrErrCode = static_cast<uint32_t>(std::strtoul(st.GetServerCode().c_str(), nullptr, 10));
  s.severity = st.GetErrCode() != 0 ? 1 : 0;
  s.dbMsg = st.GetErrMsg();
  s.vdrMsg1 = st.GetServerCode();
  s.vdrMsg2.clear();
}

void PrintLastError(const char* title) {
  ModuleState& s = State();
  char buf[1024] = {0};
  {
    std::lock_guard<std::mutex> lock(s.errorLock);
    if (snprintf_s(buf, sizeof(buf), sizeof(buf) - 1,
                   "\n----------------- %s ------------------\n<DBTools.h++ error code>%d\n<DB svr error code>\t%u\n"
                   "<DB svr severity level>\t%u\n<DB Msg> %s\n<Vdr Msg1> %s\n<Vdr Msg2> %s\n"
                   "------------------ End  -----------------\n",
                   title, s.errCode, s.svrErrCode, s.severity, s.dbMsg.c_str(), s.vdrMsg1.c_str(),
                   s.vdrMsg2.c_str()) < 0)
      VUDO_util::TETrace("sprintf_s failed at line 125");
  }
  VUDO_util::TETrace("the PrintLastError is %s", buf);
}

namespace {
// Fails the banner-worthy way: record, banner, code.
uint32_t Banner(const dao::CExecStatus& st) {
  NoteError(st);
  PrintLastError("Database error messages");
  return PATRON_ERR_DB;
}
}  // namespace

uint32_t CDBI::GetId(int32_t idType, int32_t& id, int32_t count) {
  std::lock_guard<std::mutex> lock(State().idLock);
  id = -1;
  if (!IsEnableXDAOCode()) return PATRON_ERR_DB;  // the allocation changes no row
  dao::CSqlSession session;
  int32_t value = -1;
  const uint32_t rc = static_cast<uint32_t>(dao::RunInTransaction(
      session,
      [&]() -> int {
        dao::CExecStatus st = session.Update("CDBIDAO::GetId__WrapSql",
                                             std::map<std::string, int32_t>{{"IdCnt", count}, {"IdType", idType}});
        if (Plinth::GetDBErrCode(st, "CDBI::GetId") != 0) return static_cast<int>(Banner(st));
        if (st.GetAffectedRows() != 1) return static_cast<int>(PATRON_ERR_DB);
        dao::CExecResult cursor;
        st = session.Select("CDBIDAO::GetId__JoinSql", idType, cursor);
        if (Plinth::GetDBErrCode(st, "CDBI::GetId") != 0) return static_cast<int>(Banner(st));
        if (!cursor.FetchNextRow()) return static_cast<int>(PATRON_ERR_NO_ROW);
        cursor >> value;
        return 0;
      },
      [](dao::TransactionStep, const dao::CExecStatus& st) {
        Plinth::GetDBErrCode(st, "CDBI::GetId");
        return static_cast<int>(Banner(st));
      }));
  // An id whose allocation was not committed is not handed out.
  if (rc == 0) id = value;
  return rc;
}

uint32_t CDBI::CreateTempTable(std::string& tableName, const char* columnName, const std::vector<int32_t>& ids) {
  if (ids.empty()) return PATRON_ERR_NO_ROW;
  uint32_t n = 0;
  {
    std::lock_guard<std::mutex> lock(State().tempNameLock);
    n = ++State().tempCounter;
  }
  // The process id keeps the names of processes sharing a database apart.
  const std::string suffix = std::to_string(static_cast<long>(getpid())) + "_" + std::to_string(n);
  tableName = "temp_" + suffix;
  const std::string column = columnName != nullptr ? columnName : "";
  dao::CSqlSession session;
  // best effort: a table left under the name goes; if it stays, the create below fails
  session.ExecAnySql("CDBIDAO::CreateTempTable__DropTableIfExist", tableName);
  dao::CExecStatus st =
      session.ExecAnySql("CDBIDAO::CreateTempTable__CreateTable",
                         std::map<std::string, std::string>{
                             {"tblName", tableName}, {"columnName", column}, {"idxName", "idIndex_" + suffix}});
  if (Plinth::GetDBErrCode(st, "Create TempTable") != 0) return Banner(st);
  // With the statement switch off the ids cannot be written: the table goes
  // again as after a failed fill, and the caller is told instead of being
  // handed an empty table as if it held them.
  if (!IsEnableXDAOCode()) {
    // best effort: the failure is answered; a table left behind goes with the next creation's drop
    session.ExecAnySql("CDBIDAO::CreateTempTable__DropTableIfExist", tableName);
    return PATRON_ERR_DB;
  }
  dao::CParamSet p;
  p.Set("varvectInit", dao::detail::ToParamValue(ids));
  p.Set("strTable", dao::CParamValue(dao::ToDbValue(tableName)));
  st = session.Insert("CDBIDAO::CreateTempTable__WrapSql", p);
  if (Plinth::GetDBErrCode(st, "Create TempTable") != 0) {
    // best effort: the failure is answered already; at worst an empty table stays
    session.ExecAnySql("CDBIDAO::CreateTempTable__DropTableIfExist", tableName);
    return PATRON_ERR_DB;
  }
  return 0;
}

}  // namespace patron
