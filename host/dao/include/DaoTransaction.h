#pragma once
// One unit of work: begin a transaction, run the caller's writes, commit them
// when they succeeded and roll them back otherwise.

#include <type_traits>

#include "DaoSession.h"
#include "DaoStatus.h"

namespace dao {

// The step of RunInTransaction whose failed status the caller's code mapping
// is given.
enum class TransactionStep { kBegin, kCommit };

// Begins a transaction on `session` and runs `write`, called with the session
// or, when it takes none, with no argument (the other sessions of the thread
// on the same data source join the transaction). When `write` answers 0 the
// transaction is committed; when it answers anything else, or the commit is
// refused, it is rolled back. A failed begin runs nothing.
//
// `code(step, status)` is called only for a failed begin or commit and
// answers the caller's code for it; a 0 from it is taken as
// DAO_ERR_STATEMENT, so a refused commit is never a success.
//
// Answers 0, the code `write` answered, or that of the failed begin or commit.
template <class Write, class Code>
int RunInTransaction(CSqlSession& session, Write&& write, Code&& code) {
  auto failed = [&](TransactionStep step, const CExecStatus& st) {
    const int rc = code(step, st);
    return rc != 0 ? rc : static_cast<int>(DAO_ERR_STATEMENT);
  };
  CExecStatus st = session.BeginTransaction();
  if (!st.IsOK()) return failed(TransactionStep::kBegin, st);
  int rc = 0;
  if constexpr (std::is_invocable_v<Write&, CSqlSession&>)
    rc = write(session);
  else
    rc = write();
  if (rc == 0) {
    st = session.Commit();
    if (!st.IsOK()) rc = failed(TransactionStep::kCommit, st);
  }
  if (rc != 0 && session.InTransaction()) session.Rollback();
  return rc;
}

}  // namespace dao
