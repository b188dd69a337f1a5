#pragma once
// Shared pieces of the stores: the database interface, traces, bound
// parameters and the transactional run of a statement sequence.
#include <cstdint>
#include <string>

#include "NMLDataBaseAccessIF.h"
#include "udao.h"

namespace orvane_store {

// The interface of the module "patron", looked up anew at every call; null
// when the module or the interface is not there.
NMLDataBaseAccessIF* DbInterface();

// A line of the module's debug trace ("customer", else the default one).
void Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A text as it stands, at a level of the channel (Trace writes at 1).
void TraceAtLevel(int level, const char* text);
// A printf-style line at a level of the channel.
void TraceLevel(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Also hands every trace line to `observer` while one is set (null: none).
using TraceObserver = void (*)(const std::string& line);
void SetTraceObserver(TraceObserver observer);
// "orvane [IMPLEMENT ERROR]<what>, errCode(<code>)."
void ImplementError(const std::string& what, int64_t code);
// The same with a printf-style <what>.
void ImplementErrorFmt(int64_t code, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

inline dao::CParamValue V(const std::string& s) { return dao::CParamValue(dao::ToDbValue(s)); }
inline dao::CParamValue V(int32_t i) { return dao::CParamValue(dao::ToDbValue(i)); }

// The statement's name with the common prefix.
inline std::string G(const char* name) { return std::string("GlobalDAO::") + name; }

// The statement's error code; a failure also logs `context` (the calling
// operation's name; null: nothing) as a warning.
int Code(const dao::CExecStatus& st, const char* context = nullptr);

// The code of a begin (`begin`) or commit of TransactionOper, traced when it
// failed. A refused step without a code of its own answers
// dao::DAO_ERR_STATEMENT: it is never taken for a success.
int TransactionCode(const dao::CExecStatus& st, bool begin);

// The text of a named statement (its name without the common prefix) with
// its values written in, for a function trace; the name when it cannot be
// made.
template <class P>
std::string Joined(dao::CSqlSession& s, const char* stmt, const P& param) {
  std::string sql;
  if (!impl_dao::CSqlSession_Impl::JoinAnySql_Impl(s, G(stmt), param, sql).IsOK()) return G(stmt);
  return sql;
}

}  // namespace orvane_store
