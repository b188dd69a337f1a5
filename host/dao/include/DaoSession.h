#pragma once
// A data-access session: the handle through which a caller runs named
// statements of the catalogue and SQL texts on a database. Sessions are
// cheap: the connection behind them belongs to the calling thread and is
// reused by every session the thread opens on the same data source.
// A session is used on the thread that created it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "DaoColumnTable.h"
#include "DaoCursor.h"
#include "DaoParam.h"
#include "DaoStatus.h"

namespace impl_dao {
class CSessionCore;
class CSqlSession_Impl;
}  // namespace impl_dao

namespace dao {

// What a text passed to ExecSql_OnlyForFrame is. Every kind runs the text the
// same way; rows it returns go to the result.
enum SqlTypeEnum {
  SQL_TYPE_SELECT = 0,
  SQL_TYPE_INSERT = 1,
  SQL_TYPE_UPDATE = 2,
  SQL_TYPE_DELETE = 3,
  SQL_TYPE_ANY = 4,
};

// Server types reported by GetDBServerType_OnlyForFrame.
enum DBServerType {
  DB_SERVER_SQLITE = 3,
  DB_SERVER_POSTGRESQL = 6,
};

class CSqlSession {
 public:
  // The default data source of the deployment file.
  CSqlSession();
  // The data source configured for a database name.
  explicit CSqlSession(const std::string& dbName);
  virtual ~CSqlSession();
  CSqlSession(const CSqlSession&) = delete;
  CSqlSession& operator=(const CSqlSession&) = delete;

  // Statements between begin and commit or rollback stand or fall together.
  // A session destroyed inside a transaction rolls it back.
  CExecStatus BeginTransaction();
  CExecStatus Commit();
  CExecStatus Rollback();
  bool InTransaction() const;

  // Savepoints of the transaction the session's connection is in (this
  // session's or another of the thread's): a rollback to one undoes what ran
  // after it was set, a failed statement included, and leaves the
  // transaction open and usable; a release keeps that work in the
  // transaction and ends the savepoint (and those set after it). A name is
  // letters, digits and '_'. Outside a transaction each fails (code 25000).
  CExecStatus SetSavepoint(const std::string& name);
  CExecStatus RollbackToSavepoint(const std::string& name);
  CExecStatus ReleaseSavepoint(const std::string& name);

  template <class P>
  CExecStatus Insert(std::string_view name, const P& param);
  template <class P>
  CExecStatus Update(std::string_view name, const P& param);
  template <class P>
  CExecStatus Delete(std::string_view name, const P& param);
  template <class P>
  CExecStatus Select(std::string_view name, const P& param, CExecResult& result);
  template <class P>
  CExecStatus Select(std::string_view name, const P& param, CColumnTable& table);
  template <class P>
  CExecStatus ExecAnySql(std::string_view name, const P& param);
  template <class P>
  CExecStatus ExecAnySql(std::string_view name, const P& param, CExecResult& result);
  template <class P>
  CExecStatus JoinAnySql(std::string_view name, const P& param, std::string& sql);
  // A stored procedure of the catalogue: its result sets stay pending on the
  // session (HasMoreResultSet / FetchResultSet), or go to the result.
  template <class P>
  CExecStatus ExecStoredProc(std::string_view name, const P& param);
  template <class P>
  CExecStatus ExecStoredProc(std::string_view name, const P& param, CExecResult& result);
  template <class P>
  CExecStatus ExecSql_OnlyForFrame(std::string_view sqlId, int kind, const std::string& sql, const P& param,
                                   CExecResult& result);

  bool HasMoreResultSet() const;
  // Moves the next pending result set into the cursor.
  CExecStatus FetchResultSet(CExecResult& result);

  CExecStatus DropTable(const std::string& tableName);
  CExecStatus IsTableExists(const std::string& tableName, bool& exists);

  // The database name of the session's data source.
  const std::string& GetDBName() const;
  int GetDBServerType() const;
  // Not OK when the connection could not be opened; it then carries the reason.
  const CExecStatus& GetConnectStatus() const;
  // Whether opening this session replaced a connection the server had lost.
  bool WasReconnected() const;
  // Whether the connection failed because the database server cannot be
  // reached. The layer logs that once when the server goes and once when it
  // answers again: a caller need not log each such failure.
  bool ServerAway() const;

  impl_dao::CSessionCore& Core() { return *m_core; }

 private:
  std::unique_ptr<impl_dao::CSessionCore> m_core;
};

// The server type of the default data source (see DBServerType).
int GetDBServerType_OnlyForFrame();

}  // namespace dao

namespace impl_dao {

enum StatementOp { OP_INSERT, OP_UPDATE, OP_DELETE, OP_SELECT, OP_ANY };

// The operations behind dao::CSqlSession, callable on any session.
class CSqlSession_Impl {
 public:
  // Non-template cores.
  static dao::CExecStatus RunNamed(dao::CSqlSession& s, StatementOp op, std::string_view name, const dao::CParamSet& p,
                                   dao::CExecResult* result);
  // The same for a map of values (looked up in place) and for no values.
  static dao::CExecStatus RunNamed(dao::CSqlSession& s, StatementOp op, std::string_view name,
                                   const std::map<std::string, dao::CDbValue>& p, dao::CExecResult* result);
  static dao::CExecStatus RunNamed(dao::CSqlSession& s, StatementOp op, std::string_view name, dao::NoParamType,
                                   dao::CExecResult* result);
  static dao::CExecStatus RunNamed(dao::CSqlSession& s, StatementOp op, std::string_view name,
                                   const dao::CValueRow& p, dao::CExecResult* result);
  static dao::CExecStatus RunNamedColumns(dao::CSqlSession& s, std::string_view name, const dao::CParamSet& p,
                                          dao::CColumnTable& table);
  static dao::CExecStatus JoinNamed(dao::CSqlSession& s, std::string_view name, const dao::CParamSet& p,
                                    std::string& sql);
  static dao::CExecStatus RunProc(dao::CSqlSession& s, std::string_view name, const dao::CParamSet& p,
                                  dao::CExecResult* result);
  static dao::CExecStatus RunText(dao::CSqlSession& s, std::string_view sqlId, int kind, const std::string& sql,
                                  const dao::CParamSet& p, dao::CExecResult* result);

  static dao::CExecStatus DropTable(dao::CSqlSession& s, const std::string& table) { return s.DropTable(table); }
  static dao::CExecStatus IsTableExists(dao::CSqlSession& s, const std::string& table, bool& exists) {
    return s.IsTableExists(table, exists);
  }

  template <class P>
  static dao::CExecStatus Insert(dao::CSqlSession& s, std::string_view name, const P& p) {
    return RunNamed(s, OP_INSERT, name, dao::detail::DirectParams(p), nullptr);
  }
  template <class P>
  static dao::CExecStatus Insert(dao::CSqlSession& s, std::string_view name, const P& p, dao::CExecResult& r) {
    return RunNamed(s, OP_INSERT, name, dao::detail::DirectParams(p), &r);
  }
  template <class P>
  static dao::CExecStatus Insert_Impl(dao::CSqlSession& s, std::string_view name, const P& p) {
    return Insert(s, name, p);
  }
  template <class P>
  static dao::CExecStatus Update(dao::CSqlSession& s, std::string_view name, const P& p) {
    return RunNamed(s, OP_UPDATE, name, dao::detail::DirectParams(p), nullptr);
  }
  template <class P>
  static dao::CExecStatus Update_Impl(dao::CSqlSession& s, std::string_view name, const P& p) {
    return Update(s, name, p);
  }
  template <class P>
  static dao::CExecStatus Delete(dao::CSqlSession& s, std::string_view name, const P& p) {
    return RunNamed(s, OP_DELETE, name, dao::detail::DirectParams(p), nullptr);
  }
  template <class P>
  static dao::CExecStatus Delete_Impl(dao::CSqlSession& s, std::string_view name, const P& p) {
    return Delete(s, name, p);
  }
  template <class P>
  static dao::CExecStatus Select(dao::CSqlSession& s, std::string_view name, const P& p, dao::CExecResult& r) {
    return RunNamed(s, OP_SELECT, name, dao::detail::DirectParams(p), &r);
  }
  template <class P>
  static dao::CExecStatus Select(dao::CSqlSession& s, std::string_view name, const P& p, dao::CColumnTable& t) {
    return RunNamedColumns(s, name, dao::detail::CallParams(p), t);
  }
  template <class P>
  static dao::CExecStatus ExecAnySql(dao::CSqlSession& s, std::string_view name, const P& p) {
    return RunNamed(s, OP_ANY, name, dao::detail::DirectParams(p), nullptr);
  }
  template <class P>
  static dao::CExecStatus ExecAnySql(dao::CSqlSession& s, std::string_view name, const P& p, dao::CExecResult& r) {
    return RunNamed(s, OP_ANY, name, dao::detail::DirectParams(p), &r);
  }
  // The statement's text with every value written as a quoted, escaped SQL
  // literal (numbers as numbers), ready to run as a text.
  template <class P>
  static dao::CExecStatus JoinAnySql(dao::CSqlSession& s, std::string_view name, const P& p, std::string& sql) {
    return JoinNamed(s, name, dao::detail::CallParams(p), sql);
  }
  template <class P>
  static dao::CExecStatus JoinAnySql_Impl(dao::CSqlSession& s, std::string_view name, const P& p, std::string& sql) {
    return JoinNamed(s, name, dao::detail::CallParams(p), sql);
  }
  template <class P>
  static dao::CExecStatus ExecStoredProc(dao::CSqlSession& s, std::string_view name, const P& p) {
    return RunProc(s, name, dao::detail::CallParams(p), nullptr);
  }
  template <class P>
  static dao::CExecStatus ExecStoredProc(dao::CSqlSession& s, std::string_view name, const P& p, dao::CExecResult& r) {
    return RunProc(s, name, dao::detail::CallParams(p), &r);
  }
  template <class P>
  static dao::CExecStatus ExecSql_OnlyForFrame(dao::CSqlSession& s, std::string_view sqlId, int kind,
                                               const std::string& sql, const P& p, dao::CExecResult& r) {
    return RunText(s, sqlId, kind, sql, dao::detail::CallParams(p), &r);
  }
  template <class P>
  static dao::CExecStatus ExecSql_OnlyForFrame_Impl(dao::CSqlSession& s, std::string_view sqlId, int kind,
                                                    const std::string& sql, const P& p) {
    return RunText(s, sqlId, kind, sql, dao::detail::CallParams(p), nullptr);
  }
  template <class P>
  static dao::CExecStatus ExecSql_OnlyForFrame_Impl(dao::CSqlSession& s, std::string_view sqlId, int kind,
                                                    const std::string& sql, const P& p, dao::CExecResult& r) {
    return RunText(s, sqlId, kind, sql, dao::detail::CallParams(p), &r);
  }
};

}  // namespace impl_dao

namespace dao {

template <class P>
CExecStatus CSqlSession::Insert(std::string_view name, const P& param) {
  return impl_dao::CSqlSession_Impl::Insert(*this, name, param);
}
template <class P>
CExecStatus CSqlSession::Update(std::string_view name, const P& param) {
  return impl_dao::CSqlSession_Impl::Update(*this, name, param);
}
template <class P>
CExecStatus CSqlSession::Delete(std::string_view name, const P& param) {
  return impl_dao::CSqlSession_Impl::Delete(*this, name, param);
}
template <class P>
CExecStatus CSqlSession::Select(std::string_view name, const P& param, CExecResult& result) {
  return impl_dao::CSqlSession_Impl::Select(*this, name, param, result);
}
template <class P>
CExecStatus CSqlSession::Select(std::string_view name, const P& param, CColumnTable& table) {
  return impl_dao::CSqlSession_Impl::Select(*this, name, param, table);
}
template <class P>
CExecStatus CSqlSession::ExecAnySql(std::string_view name, const P& param) {
  return impl_dao::CSqlSession_Impl::ExecAnySql(*this, name, param);
}
template <class P>
CExecStatus CSqlSession::ExecAnySql(std::string_view name, const P& param, CExecResult& result) {
  return impl_dao::CSqlSession_Impl::ExecAnySql(*this, name, param, result);
}
template <class P>
CExecStatus CSqlSession::JoinAnySql(std::string_view name, const P& param, std::string& sql) {
  return impl_dao::CSqlSession_Impl::JoinAnySql(*this, name, param, sql);
}
template <class P>
CExecStatus CSqlSession::ExecStoredProc(std::string_view name, const P& param) {
  return impl_dao::CSqlSession_Impl::ExecStoredProc(*this, name, param);
}
template <class P>
CExecStatus CSqlSession::ExecStoredProc(std::string_view name, const P& param, CExecResult& result) {
  return impl_dao::CSqlSession_Impl::ExecStoredProc(*this, name, param, result);
}
template <class P>
CExecStatus CSqlSession::ExecSql_OnlyForFrame(std::string_view sqlId, int kind, const std::string& sql, const P& param,
                                              CExecResult& result) {
  return impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame(*this, sqlId, kind, sql, param, result);
}

}  // namespace dao
