#pragma once
// What the statements of CIpAllocDBAccessMgr share: running a statement in
// the mode the statement switch gives, reading numbers back, and the texts.
#include <cstdint>
#include <string>

#include "DaoColumnTable.h"
#include "DaoCursor.h"
#include "DaoParam.h"
#include "DaoSession.h"

namespace ipalloc_db {

// "CIpAllocDBAccessMgrDAO::" + word.
std::string Id(const std::string& word);

// A text-backed statement: traced, then the named statement on a session of
// its own, or (switch off) the text. 0 or the data-access code.
int64_t RunTextBacked(const char* word, const std::string& text, const dao::CParamSet& params, dao::CExecResult* rows);
// A named statement with a composed condition ({&condition}): joined, then
// run as text on the caller's session. 0 or the data-access code.
int64_t RunJoined(dao::CSqlSession& session, const std::string& id, const dao::CParamSet& params,
                  dao::CExecResult* rows);
// A named statement on the session. 0 or the data-access code.
int64_t RunNamed(dao::CSqlSession& session, const std::string& id, const dao::CParamSet& params,
                 dao::CExecResult* rows);
// A text on the session.
int64_t RunText(dao::CSqlSession& session, const std::string& text, dao::CExecResult* rows);

// Address columns: numbers read back as floating point, to unsigned 32 bits.
uint32_t Addr(const dao::CDbValue& v);
// Id columns read as floating point, to signed 32 bits.
int32_t SignedOf(const dao::CDbValue& v);

// The parameter set of one unnamed value.
template <class T>
dao::CParamSet One(const T& v) {
  dao::CParamSet p;
  p.SetUnnamed(dao::detail::ToParamValue(v));
  return p;
}
template <class T>
void Put(dao::CParamSet& p, const std::string& name, const T& v) {
  p.Set(name, dao::detail::ToParamValue(v));
}

std::string Esc(const std::string& text);
bool StatementsOn();

}  // namespace ipalloc_db
