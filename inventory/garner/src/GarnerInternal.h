#pragma once
// Helpers shared by the sources of the engines.

#include <cstdarg>
#include <string>

#include "DaoParam.h"
#include "DaoSession.h"
#include "GarnerSql.h"

namespace VUDO_invda {

struct RegViewInfo;

namespace detail {

int DbKind();
// Named statements (true) or code-built texts.
bool Named();
void TraceSql(const std::string& id, const std::string& text);
void Dbg(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// "IMPLEMENT ERROR: '<text>', errCode(<code>) at line: <line>, in file: garner_unity."
void ImplError(int level, const char* text, int64_t code, int line);
void ImplAssert(const char* text, const char* cond, int line);
// Whether the registered views, read with the code rc, can be worked on:
// false when the read failed or nothing is registered (each logged with the
// line), and the caller answers rc (0 when nothing is registered).
bool ViewsFound(uint64_t rc, bool empty, int line);

// Runs a statement: by its id when `byId` (or the switch is on) — the layer
// joins it with the parameters and the joined text runs — else `text`. Rows
// go to `result` when given. Returns the data-access code (0 = success); an id
// the catalogue does not hold is an error, never a success. `joinTrace`, when
// given, is the format ("...: %d") of a trace of the join's code (level 1).
uint64_t Run(dao::CSqlSession* session, const std::string& id, const dao::CParamSet& params, const std::string& text,
             dao::CExecResult* result, bool byId = false, const char* joinTrace = nullptr);

// Run with the frame's statement id `frameId` and statement kind `sqlType`
// (a dao::SqlTypeEnum) for the execution; `id` names the statement joined.
uint64_t RunFrame(dao::CSqlSession* session, const std::string& id, const dao::CParamSet& params,
                  const std::string& text, dao::CExecResult* result, const std::string& frameId, int sqlType,
                  bool byId = false, const char* joinTrace = nullptr);

inline dao::CParamValue Txt(const std::string& v) { return dao::CParamValue(dao::CDbValue::Text(v)); }
inline dao::CParamValue Num(int64_t v) { return dao::CParamValue(dao::CDbValue::Int(v)); }
std::string Hex32(int32_t v);
// A registered view as the record parameter `name` of a statement: its fields
// "<name>.m_dbName", "<name>.m_viewName", "<name>.m_iviewUpdatable",
// "<name>.m_iSupportQuery" and "<name>.m_iSupprttAliasSet".
void SetViewRecord(dao::CParamSet& params, const std::string& name, const RegViewInfo& view);
bool IsAdminUser(uint64_t userId);

}  // namespace detail
}  // namespace VUDO_invda
