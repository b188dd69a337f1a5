// User-configuration items in MCDB..tbl_usercfg_param: the filtered query and
// the change of one item's value, all values bound as parameters.
#include <list>

#include "Dromin.h"
#include "PlinthDb.h"
#include "PlinthProcess.h"
#include "PlinthTrace.h"
#include "UserCfg.h"
#include "VUDOText.h"
#include "quillet.h"
#include "udao.h"

namespace Dromin {

namespace {
// Wraps text as a bound parameter, so quotes in it need no escaping.
dao::CParamValue T(const std::string& v) { return dao::CParamValue(dao::CDbValue::Text(v)); }
dao::CParamValue I(int64_t v) { return dao::CParamValue(dao::CDbValue::Int(v)); }

std::string Upper(std::string s) { return VUDO_util::StrToUpper(s); }

// Used only for the statement texts that ModifyUserCfg logs; what actually runs are the named
// statements.
std::string Table() { return Plinth::CombineDbNameObject("MCDB", "tbl_usercfg_param"); }

std::string Quoted(const std::string& s) { return "'" + Plinth::EscapeQuotation(s) + "'"; }
}  // namespace

// The statement that takes the pattern must name "!" as its escape character. For example "50%_a"
// becomes "%50!%!_a%", and an empty text becomes "%%", which matches any text.
std::string LikeContains(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '!' || c == '%' || c == '_') out.push_back('!');
    out.push_back(c);
  }
  return out + "%";
}

// Subsystem and item filters are upper-cased here, so the statement has to compare the item name
// in upper case too. Errors return before out is touched.
int CFrameStoreProc::GetAllUserCfgInfo(const std::string& subSystem, const std::string& item, const std::string& value,
                                       std::list<UserCfgItem>& out) {
  dao::CParamSet p;
  p.Set("strFiltSubName_toupper_", T(LikeContains(Upper(subSystem))));
  p.Set("strFiltItemName_toupper_", T(LikeContains(Upper(item))));
  p.Set("strFiltItemVal", T(LikeContains(value)));
  dao::CExecResult r;
  dao::CExecStatus st;
  {
    // The session ends with this block, before the rows are fetched from r below.
    dao::CSqlSession s;
    st = s.Select("CFrameStoreProcDAO::GetAllUserCfgInfo__ExecSql", p, r);
  }
  const int64_t rc = Plinth::GetDBErrCode(st, "GetAllUserCfgInfo");
  if (rc != 0) {
    Plinth::Trace("[CFrameStoreProc::GetAllUserCfgInfo] exec sql failed. ");
    return static_cast<int>(rc);
  }
  if (!st.IsOK()) {
    Plinth::Trace("[CFrameStoreProc::GetAllUserCfgInfo] resultTable is in Valid.");
    return static_cast<int>(kErrBadResult);
  }
  // The caller's list may already hold items, so an empty result is recognised by unchanged size
  // and not by an empty list. It is logged but is no error.
  const size_t before = out.size();
  while (r.FetchNextRow()) {
    UserCfgItem it;
    int64_t policy = 0, edit = 0;
    // The order must match the columns of the select. The two numbers go through 64-bit variables
    // because the item's fields are plain int.
    r >> it.strSubSystemName >> it.strItemName >> it.strItemValue >> it.strDefaultValue >> it.strDescription >>
        it.strRestartupProcessList >> policy >> edit >> it.strfileName;
    it.iUpdatePolicy = static_cast<int>(policy);
    it.iEditType = static_cast<int>(edit);
    out.push_back(it);
  }
  if (out.size() == before) Plinth::Trace("[CFrameStoreProc::GetAllUserCfgInfo] get empty result!");
  return 0;
}

// Works in two steps: a count with the three keys must give exactly 1, and only then does the
// update run with the same keys. One or two empty keys are accepted but are no wildcards: the
// condition compares them with the empty text. Item and file name are matched as given, only the
// subsystem is upper-cased.
int CFrameStoreProc::ModifyUserCfg(const std::string& subSystem, const std::string& item, const std::string& file,
                                   const std::string& value) {
  if (subSystem.empty() && item.empty() && file.empty()) {
    Plinth::Trace("[CFrameStoreProc::ModifyUserCfg] invalid argument.");
    return static_cast<int>(kErrInvalidArg);
  }
  const std::string sub = Upper(subSystem);
  // This text serves the log and the error report. The named statements get the same keys through
  // p, so a change to the condition has to be made in both places.
  const std::string where = " where strSubSystemName = '" + Plinth::EscapeQuotation(sub) + "' and strItemName='" +
                            Plinth::EscapeQuotation(item) + "' and strFileName='" + Plinth::EscapeQuotation(file) + "'";
  const std::string countSql = "select count(strItemName) from " + Table() + where;
  Plinth::Trace("[CFrameStoreProc::ModifyUserCfg] osSQL: %s", countSql.c_str());
  dao::CParamSet p;
  // The set is used twice: the update below adds strItemVal to it, which keeps both statements on
  // the same keys.
  p.Set("strSubName_toupper_", T(sub));
  p.Set("strItemName", T(item));
  p.Set("strFileName", T(file));
  dao::CExecResult r;
  dao::CExecStatus st;
  // With the named statements off the count is not run: its cursor has no
  // row, so nothing can be changed.
  if (IsEnableXDAOCode()) {
    dao::CSqlSession s;
    st = s.Select("CFrameStoreProcDAO::ModifyUserCfg__ExecSql1", p, r);
  }
  int64_t rc = Plinth::GetDBErrCode(st, countSql.c_str());
  if (rc != 0) {
    Plinth::Trace("[CFrameStoreProc::ModifyUserCfg] failed to exec sql statement. sql=%s.", countSql.c_str());
    return static_cast<int>(rc);
  }
  if (!st.IsOK()) {
    Plinth::Trace("[CFrameStoreProc::ModifyUserCfg] !daoResult.IsOK(). sql=%s.", countSql.c_str());
    return static_cast<int>(kErrBadResult);
  }
  // A count normally yields one row even when nothing matches, so a missing row is a bad result
  // and not a count of zero.
  if (!r.FetchNextRow()) {
    Plinth::Trace("[CFrameStoreProc::ModifyUserCfg] reader is invalid(). sql=%s.", countSql.c_str());
    return static_cast<int>(kErrBadResult);
  }
  int64_t count = 0;
  r >> count;
  // Zero is refused as well as two or more: an unknown item ends here with kErrInvalidArg and is
  // not created.
  if (count != 1) {
    Plinth::Trace(
        "[CFrameStoreProc::ModifyUserCfg] more than one restusls gotted "
        "by condition, not permitted to modify CfgParm, count=%d. sql=%s.",
        static_cast<int>(count), countSql.c_str());
    return static_cast<int>(kErrInvalidArg);
  }
  const std::string updateSql = "update " + Table() + " set strItemValue = " + Quoted(value) + where;
  Plinth::Trace("[CFrameStoreProc::ModifyUserCfg] osSQL: %s", updateSql.c_str());
  // Added only now because the count has no use for the new value.
  p.Set("strItemVal", T(value));
  dao::CSqlSession s;
  rc = Plinth::GetDBErrCode(s.Update("CFrameStoreProcDAO::ModifyUserCfg__ExecSql2", p), updateSql.c_str());
  if (rc != 0) {
    Plinth::Trace("[CFrameStoreProc::ModifyUserCfg] failed to update CfgParm [%s,%s]", subSystem.c_str(), item.c_str());
    return static_cast<int>(rc);
  }
  return 0;
}

// The subsystem is stored in upper case, which ModifyUserCfg relies on when it upper-cases its key
// for an exact match. The item name keeps its case, so later changes must spell it the same way.
// The result is the insert's own error code, without the mapping through GetDBErrCode used above.
int CFrameStoreProc::AddUserCfg(const UserCfgItem& it) {
  dao::CParamSet p;
  p.Set("strSubName_toupper_", T(Upper(it.strSubSystemName)));
  p.Set("strItemName", T(it.strItemName));
  p.Set("strItemVal", T(it.strItemValue));
  p.Set("strDefaultValue", T(it.strDefaultValue));
  p.Set("strDescription", T(it.strDescription));
  p.Set("strRestartupProcessList", T(it.strRestartupProcessList));
  p.Set("iUpdatePolicy", I(it.iUpdatePolicy));
  p.Set("iEditType", I(it.iEditType));
  p.Set("strFileName", T(it.strfileName));
  dao::CSqlSession s;
  return static_cast<int>(s.Insert("CFrameStoreProcDAO::AddUserCfg__ExecSql", p).GetErrCode());
}

}  // namespace Dromin
