#include "TESqlManager.h"

#include "DaoHelpers.h"

namespace Plinth {

int64_t TESqlManager::ExecSql(const std::string& sql) {
  std::string id = dao::AutoAssembleSqlID("sqlmanager", "ExecSql", 29);
  dao::CExecStatus st =
      impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame_Impl(*m_pSession, id, dao::SQL_TYPE_ANY, sql, dao::no_param);
  return st.GetErrCode();
}

int64_t TESqlManager::ExecSql(const std::string& sql, dao::CExecResult& result) {
  std::string id = dao::AutoAssembleSqlID("sqlmanager", "ExecSql", 35);
  dao::CExecStatus st = impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame(*m_pSession, id, dao::SQL_TYPE_ANY, sql,
                                                                         dao::no_param, result);
  result.SetExecStatus(st);
  return st.GetErrCode();
}

int64_t TESqlManager::ExecProc(const std::string& name) {
  return m_pSession->ExecStoredProc(name, dao::no_param).GetErrCode();
}

int64_t TESqlManager::ExecProc(const std::string& name, dao::CExecResult& result, bool withResultSet) {
  dao::CExecStatus st = withResultSet
                            ? impl_dao::CSqlSession_Impl::ExecStoredProc(*m_pSession, name, dao::no_param, result)
                            : m_pSession->ExecStoredProc(name, dao::no_param);
  result.SetExecStatus(st);
  return st.GetErrCode();
}

}  // namespace Plinth
