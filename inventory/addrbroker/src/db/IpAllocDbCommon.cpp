// Running the statements of CIpAllocDBAccessMgr.
#include "IpAllocDbCommon.h"

#include "DaoTrace.h"
#include "IpAllocErrors.h"
#include "SatchelUtil.h"
#include "TESqlManager.h"
#include "quillet.h"

namespace ipalloc_db {

namespace {
// A failed status may carry code 0; it is turned into IPALLOC_ERR_DB so that 0 from the Run
// functions means success only.
int64_t CodeOf(const dao::CExecStatus& st) {
  if (st.IsOK()) return 0;
  return st.GetErrCode() != 0 ? st.GetErrCode() : static_cast<int64_t>(IPALLOC_ERR_DB);
}
int64_t CodeOf(int64_t rc) { return rc; }
}  // namespace

std::string Id(const std::string& word) { return "CIpAllocDBAccessMgrDAO::" + word; }
// Escapes the content only; the caller writes the surrounding quotes.
std::string Esc(const std::string& text) { return ns_satchel::EscapeSqlChar(text); }
bool StatementsOn() { return IsEnableXDAOCode(); }

// With the switch off, params is ignored, so text must already contain every value. Callers fetch
// from rows after the session here has ended.
int64_t RunTextBacked(const char* word, const std::string& text, const dao::CParamSet& params, dao::CExecResult* rows) {
  CDAFuncTraceGuard guard("ippooldbaccess", __LINE__, word);
  guard.TraceSql(text);
  dao::CSqlSession session("MCDB");
  if (!StatementsOn()) {
    Plinth::TESqlManager mgr(&session);
    dao::CExecResult local;
    return CodeOf(mgr.ExecSql(text, rows != nullptr ? *rows : local));
  }
  dao::CExecResult local;
  return CodeOf(impl_dao::CSqlSession_Impl::RunNamed(session, impl_dao::OP_ANY, Id(word), params,
                                                     rows != nullptr ? rows : &local));
}

// The parameters are used up by the join, and a failed join returns before anything runs.
int64_t RunJoined(dao::CSqlSession& session, const std::string& id, const dao::CParamSet& params,
                  dao::CExecResult* rows) {
  std::string text;
  const dao::CExecStatus st = impl_dao::CSqlSession_Impl::JoinNamed(session, id, params, text);
  if (!st.IsOK()) return CodeOf(st);
  return RunText(session, text, rows);
}

int64_t RunNamed(dao::CSqlSession& session, const std::string& id, const dao::CParamSet& params,
                 dao::CExecResult* rows) {
  dao::CExecResult local;
  return CodeOf(
      impl_dao::CSqlSession_Impl::RunNamed(session, impl_dao::OP_ANY, id, params, rows != nullptr ? rows : &local));
}

// Runs with an empty parameter set, so the text must be complete.
int64_t RunText(dao::CSqlSession& session, const std::string& text, dao::CExecResult* rows) {
  dao::CExecResult local;
  return CodeOf(impl_dao::CSqlSession_Impl::RunText(session, "addrbroker", dao::SQL_TYPE_ANY, text, dao::CParamSet(),
                                                    rows != nullptr ? rows : &local));
}

// A negative double cast straight to unsigned is undefined, so it goes through int64_t:
// -1062731775 becomes 3232235521, the same address as its unsigned form.
uint32_t Addr(const dao::CDbValue& v) {
  const double d = v.AsDouble();
  if (d < 0) return static_cast<uint32_t>(static_cast<int64_t>(d));
  return static_cast<uint32_t>(static_cast<uint64_t>(d));
}

// The 64-bit step keeps large values defined: 4294967295.0 becomes -1.
int32_t SignedOf(const dao::CDbValue& v) { return static_cast<int32_t>(static_cast<int64_t>(v.AsDouble())); }

}  // namespace ipalloc_db

#include "DaoCatalogue.h"

namespace {
// Being a global, it is constructed during static initialisation, before the module's functions
// are normally called.
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(
    dao::CataloguePathBesideModule(&g_catalogue, "sql/addrbroker.xml"));
}
