/*
 * Sends each SQL statement either to its named catalogue entry or to plain text, and reduces the
 * outcome to one error code. RunExec, RunWrap and RunWrapColumns ask NamedOn first; with the
 * switch off, a statement without text is not run and yields the status built by SwitchOffRefusal.
 * That status is returned and also left in the caller's result, so Eval gives FIBER_ERR_DB from
 * either one.
 */
#include "FiberDbCommon.h"

#include "DaoCatalogue.h"
#include "FiberDebug.h"
#include "PlinthDb.h"
#include "TNMDBI.h"
#include "VUDOTrace.h"
#include "quillet.h"

namespace fiberdb {

const char* const kInventoryDB = "InventoryDB";

namespace {
// The path helper receives the address of g_catalogue before its constructor has run, so it may
// use it as an address but not as an object.
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(
    dao::CataloguePathBesideModule(&g_catalogue, "sql/linkweave.xml"));
}  // namespace

uint32_t Eval(const dao::CExecStatus& status, const char* context) {
  // Either test alone makes this an error: a status that is not OK gives FIBER_ERR_DB even when
  // GetDBErrCode returns 0.
  return Plinth::GetDBErrCode(status, context) != 0 || !status.IsOK() ? FIBER_ERR_DB : 0;
}

uint32_t Eval(const dao::CExecResult& result, const char* context) { return Eval(result.GetExecStatus(), context); }

bool NamedOn() { return IsEnableXDAOCode(); }

dao::CExecStatus SwitchOffRefusal(const std::string& statement) {
  dao::CExecStatus st;
  st.SetError(dao::DAO_ERR_STATEMENT, "named statements are switched off (IsEnableXDAOCode=0): " + statement +
                                          " has no SQL text of its own and was not run");
  FiberTrace(1, "%s", st.GetErrMsg().c_str());
  return st;
}

dao::CExecStatus RunJoined(dao::CSqlSession& session, const std::string& name, const dao::CParamSet& params,
                           dao::CExecResult& result) {
  std::string sql;
  dao::CExecStatus st = impl_dao::CSqlSession_Impl::JoinNamed(session, name, params, sql);
  if (!st.IsOK()) {
    // Nothing has run yet, so the join failure is copied by hand for callers that look only at
    // result.
    result.SetExecStatus(st);
    return st;
  }
  // Only JoinNamed saw params; the joined text runs with an empty set and must already hold its
  // values.
  return impl_dao::CSqlSession_Impl::RunText(session, name, dao::SQL_TYPE_ANY, sql, dao::CParamSet(), &result);
}

dao::CExecStatus RunExec(dao::CSqlSession& session, impl_dao::StatementOp op, const std::string& name,
                         const dao::CParamSet& params, const std::string& text, dao::CExecResult& result) {
  if (NamedOn()) return impl_dao::CSqlSession_Impl::RunNamed(session, op, name, params, &result);
  if (text.empty()) {
    dao::CExecStatus st = SwitchOffRefusal(name);
    result.SetExecStatus(st);
    return st;
  }
  // op and params are not used on this path, so text must already contain its values, such as 5
  // rather than a parameter name.
  return impl_dao::CSqlSession_Impl::RunText(session, name, dao::SQL_TYPE_ANY, text, dao::CParamSet(), &result);
}

std::string Describe(const dao::CExecStatus& status) { return status.GetErrMsg(); }

int Connect(ns_invtdatalayer::TNMDBI& db, const char* failure) {
  const int rc = db.CheckDBConnection();
  if (rc != 0) VUDO_util::TETrace("%s", failure);
  return rc;
}

dao::CExecStatus RunWrap(dao::CSqlSession& s, impl_dao::StatementOp op, const std::string& name,
                         const dao::CParamSet& p, dao::CExecResult* result) {
  if (!NamedOn()) {
    dao::CExecStatus st = SwitchOffRefusal(name);
    if (result != nullptr) result->SetExecStatus(st);
    return st;
  }
  return impl_dao::CSqlSession_Impl::RunNamed(s, op, name, p, result);
}

dao::CExecStatus RunWrapColumns(dao::CSqlSession& s, const std::string& name, const dao::CParamSet& p,
                                dao::CColumnTable& table) {
  if (!NamedOn()) {
    dao::CExecStatus st = SwitchOffRefusal(name);
    table.GetExecStatus() = st;
    return st;
  }
  return impl_dao::CSqlSession_Impl::RunNamedColumns(s, name, p, table);
}

}  // namespace fiberdb
