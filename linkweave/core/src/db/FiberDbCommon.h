#pragma once
// What the data-access classes of the module share: the database name,
// parameter sets, the evaluation of a status, and the statement switch.

#include <cstdint>
#include <string>
#include <vector>

#include "DaoCursor.h"
#include "DaoParam.h"
#include "DaoSession.h"
#include "DaoStatus.h"
#include "FiberErrors.h"

namespace ns_utilmib {
class TELinkweave;
}

namespace ns_invtdatalayer {
class TNMDBI;
}

namespace fiberdb {

extern const char* const kInventoryDB;

// Builds a parameter set: Params().Set("neID", 5).Set("name", text).
class Params {
 public:
  template <class T>
  Params& Set(const std::string& name, const T& value) {
    m_set.Set(name, dao::CParamValue(dao::ToDbValue(value)));
    return *this;
  }
  // A list value: one run (or one row of a generated insert) per element.
  template <class C>
  Params& SetList(const std::string& name, const C& values) {
    m_set.Set(name, dao::detail::ListValue(values));
    return *this;
  }
  const dao::CParamSet& Get() const { return m_set; }
  operator const dao::CParamSet&() const { return m_set; }

 private:
  dao::CParamSet m_set;
};

// 0 when the status is fine, else FIBER_ERR_DB (the context is logged).
uint32_t Eval(const dao::CExecStatus& status, const char* context);
uint32_t Eval(const dao::CExecResult& result, const char* context);

// The statement switch (read once per process).
bool NamedOn();

// A status carrying the refusal of a named statement that has no SQL text of
// its own while the switch is off (logged).
dao::CExecStatus SwitchOffRefusal(const std::string& statement);

// Runs a named statement holding {&...} fragments: joined, then run as text
// on the same session.
dao::CExecStatus RunJoined(dao::CSqlSession& session, const std::string& name, const dao::CParamSet& params,
                           dao::CExecResult& result);

// An "__ExecSql" operation: with the switch on the named statement, off the
// module's own text (an empty text refuses). Rows go to result.
dao::CExecStatus RunExec(dao::CSqlSession& session, impl_dao::StatementOp op, const std::string& name,
                         const dao::CParamSet& params, const std::string& text, dao::CExecResult& result);

// A named statement with named parameters and no SQL text in the module: run
// only while the switch is on (else the refusal, also left in `result`).
dao::CExecStatus RunWrap(dao::CSqlSession& s, impl_dao::StatementOp op, const std::string& name,
                         const dao::CParamSet& p, dao::CExecResult* result = nullptr);
// The same for a statement that reads into a column table.
dao::CExecStatus RunWrapColumns(dao::CSqlSession& s, const std::string& name, const dao::CParamSet& p,
                                dao::CColumnTable& table);

// Checks the connection of `db`: 0, or its code with `failure` traced.
int Connect(ns_invtdatalayer::TNMDBI& db, const char* failure);

// Text with the statement of a failed step, for logs.
std::string Describe(const dao::CExecStatus& status);

}  // namespace fiberdb
