// The engine front, the factory, the notifier and the frame's own operations.
#include <algorithm>
#include <mutex>

#include "DaoHelpers.h"
#include "DaoTrace.h"
#include "GarnerInternal.h"
#include "InventoryDbEngineImpl.h"
#include "InventoryEngines.h"
#include "PlinthDb.h"
#include "StatisticCondition.h"
#include "TESqlManager.h"
#include "ZetoSingleton.h"
#include "asninv_slidewindow.h"

namespace VUDO_invda {

// Pieces are appended, so whatever the caller already has in out stays in front. Empty text adds
// nothing, but empty pieces inside the text are kept and blanks are not trimmed: "a,,b" gives "a",
// "" and "b", and "a," gives "a" and "".
void SplitCommaList(const std::string& text, std::vector<std::string>& out) {
  if (text.empty()) return;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    out.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

// Keeps the address, not a copy, so the observer has to stay alive until RemoveObserver is called
// for it. One that is added twice is called twice per notification.
void CInventoryNotifier::AddObserver(const CInventoryObserver& o) {
  m_observers.push_back(const_cast<CInventoryObserver*>(&o));
}
// Matches by address and erases the first hit, so an observer that was added twice stays
// registered once. An unknown observer is ignored.
void CInventoryNotifier::RemoveObserver(const CInventoryObserver& o) {
  auto it = std::find(m_observers.begin(), m_observers.end(), &o);
  if (it != m_observers.end()) m_observers.erase(it);
}
// Calls the observers in registration order on the caller's thread. OnProgress must not add or
// remove observers here, because the loop walks the live list.
void CInventoryNotifier::notifyprogress(const CInventoryProgressInfo& info) const {
  for (CInventoryObserver* o : m_observers) o->OnProgress(info);
}

// The session is passed on as a pointer and is not owned, so it has to outlive the engine.
CInventoryDbEngine::CInventoryDbEngine(uint64_t userId, const INV::SlideViewID& view, CInventoryNotifier* notifier,
                                       int32_t kind, dao::CSqlSession& session)
    : m_pImpl(new CInventoryDbEngineImpl(userId, view, notifier, kind, &session)) {
  m_pImpl->SetExtObj(this);
}

CInventoryDbEngine::~CInventoryDbEngine() { delete m_pImpl; }

// Expands to a complete return statement, so nothing after it in a method runs. It suits the
// methods that return a uint64_t code; those with another return type spell out the null test with
// their own fallback value.
#define FORWARD(call) return m_pImpl != nullptr ? m_pImpl->call : INVDA_ERR_NO_IMPL

void CInventoryDbEngine::AddObserver(const CInventoryObserver& o) {
  if (m_pImpl != nullptr) m_pImpl->AddObserver(o);
}
uint64_t CInventoryDbEngine::WriteTempTable(const CQueryCondition& c, const std::vector<std::string>& f,
                                            const std::list<int32_t>& ids, int32_t flag) {
  FORWARD(WriteTempTable(c, f, ids, flag));
}
uint64_t CInventoryDbEngine::DropTempTable() { FORWARD(DropTempTable()); }
std::string CInventoryDbEngine::GetTempTableName() {
  return m_pImpl != nullptr ? m_pImpl->GetTempTableName() : std::string();
}
uint64_t CInventoryDbEngine::GetData(dao::CExecResult& r, const CQueryCondition& c) { FORWARD(GetData(r, c)); }
uint64_t CInventoryDbEngine::GetData(dao::CExecResult& r, const std::string& f, const std::string& c,
                                     const std::string& d) {
  FORWARD(GetData(r, f, c, d));
}
uint64_t CInventoryDbEngine::StatisticData(int32_t t, const CStatisticCondition& c) { FORWARD(StatisticData(t, c)); }
uint64_t CInventoryDbEngine::SetUserMarkerDisplayName(const std::string& f, const std::string& d) {
  FORWARD(SetUserMarkerDisplayName(f, d));
}
uint64_t CInventoryDbEngine::GetUserMarkerDisplayName(std::list<CustomFieldPair>& out) {
  FORWARD(GetUserMarkerDisplayName(out));
}
uint64_t CInventoryDbEngine::_StatisticPortData(int32_t k, std::map<int32_t, int32_t>& out,
                                                const CStatisticCondition& c) {
  FORWARD(_StatisticPortData(k, out, c));
}
uint64_t CInventoryDbEngine::GetPortRateList(int32_t k, std::list<std::string>& out) {
  FORWARD(GetPortRateList(k, out));
}
uint64_t CInventoryDbEngine::StatisticData(int32_t t, const CStatisticCondition& c, dao::CExecResult& rows) {
  FORWARD(StatisticRows(t, c, &rows));
}
// Passes no result object, so the counted rows are dropped. Both void forms report a failure
// through the debug channel only, not to the caller.
void CInventoryDbEngine::Statistic(const CStatisticCondition& cond, std::string idTable) {
  Statistic(cond, idTable, nullptr);
}
// Joins the temp table with a table of IDs and counts the rows per group. With group "iDevType",
// temp table T and ID table X the text is "select iDevType, count(*) as recordcount from T a, X b
// where a.iDevId = b.ID1 group by iDevType". The statement only reads the temp table, so that
// table must exist beforehand.
void CInventoryDbEngine::Statistic(const CStatisticCondition& cond, const std::string& idTable,
                                   dao::CExecResult* rows) {
  if (m_pImpl == nullptr) return;
  OrigFuncTraceGuard guard(__FILE__, "Statistic");
  const std::string g = cond.GenerateGroupFieldStr();
  const std::string t = m_pImpl->GetTempTableName();
  // Without a group field the text would begin with "select , count(*)", which no server can
  // parse, so the call stops before building it.
  if (g.empty()) {
    detail::ImplAssert("Check condition field", "!condition.m_groupfield.empty()", __LINE__);
    return;
  }
  // The ID table's name is pasted into the text: a plain, possibly qualified name only.
  bool plain = !idTable.empty();
  // One character outside letters, digits, underscore and dot turns plain false for good.
  // "tempdb..ids" passes, while "a b" and quoted or bracketed names do not; an empty name has
  // already failed before the loop.
  for (char ch : idTable)
    plain = plain && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                      ch == '.');
  if (!plain) {
    detail::ImplError(1, "Fail to exec sql", static_cast<int64_t>(INVDA_ERR_BAD_CONDITION), __LINE__);
    return;
  }
  const std::string text = "select " + g + ", count(*) as recordcount from " + t + " a, " + idTable +
                           " b where a.iDevId = b.ID1" + " group by " + g;
  detail::Dbg(1, "Statistic SQL:%s", text.c_str());
  // The same three values go in as parameters and inside the text. RunFrame uses the parameters
  // when it joins the statement from the catalogue by ID, and the text otherwise, so both have to
  // be kept in step.
  dao::CParamSet p;
  p.Set("in_m_pImpl_GetTempTableName", detail::Txt(t));
  p.Set("strGroup", detail::Txt(g));
  p.Set("strTableName", detail::Txt(idTable));
  dao::CExecResult own;
  uint64_t rc = detail::RunFrame(GetDBConn(), "VUDO_invda::CInventoryDbEngineDAO::Statistic__JoinSql", p, text,
                                 rows != nullptr ? rows : &own,
                                 dao::AutoAssembleSqlID("garner_unity", "Statistic", __LINE__), dao::SQL_TYPE_ANY);
  if (rc != 0) detail::ImplError(1, "Fail to exec sql", static_cast<int64_t>(rc), __LINE__);
}
dao::CSqlSession* CInventoryDbEngine::GetDBConn() const { return m_pImpl != nullptr ? m_pImpl->GetDBConn() : nullptr; }
uint64_t CInventoryDbEngine::GetUserID() const { return m_pImpl != nullptr ? m_pImpl->GetUserID() : 0; }

// Gives the engine's fields minus those in its filter list: fields "a,b,c" with filter "b" leave
// "a" and "c". A null string returns -1; if it is the filter that is null, out already holds the
// unfiltered fields, so check the result before reading out.
int CInventoryDbEngine::GetAvailableStatisField(std::vector<std::string>& out) {
  const char* fields = GetFieldString();
  if (fields == nullptr) return -1;
  SplitCommaList(fields, out);
  const char* filter = GetStatisFilterFieldString();
  if (filter == nullptr) return -1;
  std::vector<std::string> drop;
  SplitCommaList(filter, drop);
  // Names are compared exactly, including case. The kept names stay in their order, and entries
  // the caller had in out beforehand are filtered too.
  out.erase(std::remove_if(out.begin(), out.end(),
                           [&](const std::string& s) { return std::find(drop.begin(), drop.end(), s) != drop.end(); }),
            out.end());
  return 0;
}

// Turns an array of comma lists into one vector per group. Start with an empty out, since resize
// keeps existing groups and SplitCommaList would append to them. A null entry gives an empty
// group, and a null array gives count empty groups.
int CInventoryDbEngine::GetDefaultStatisGroup(std::vector<std::vector<std::string>>& out) {
  const char* const* array = nullptr;
  uint64_t count = 0;
  GetDefaultStatisArray(array, count);
  out.resize(count);
  for (uint64_t i = 0; i < count && array != nullptr; ++i) SplitCommaList(array[i] ? array[i] : "", out[i]);
  return 0;
}

// Fills the temp table from a filter list. The whole list becomes the query condition, and the
// integer values given for iDevId are collected as an ID list as well. Without an iDevId filter
// that list is empty.
uint64_t CInventoryDbEngine::AggregationData(const asninv_slidewindow::AsnDmfCommonFilterConditionList& filters) {
  CQueryCondition cond(filters);
  std::list<int32_t> ids;
  for (auto it = filters.begin(); it != filters.end(); ++it) {
    const asninv_slidewindow::AsnDmfCommonFilterCondition& c = *it;
    // The field name is built from its pointer and its length, so exactly Len() bytes are compared
    // rather than the bytes up to a terminator.
    if (std::string(c.strField.c_str(), c.strField.Len()) != "iDevId") continue;
    // intVal may be read only after choiceId has named it as the filled alternative; other
    // alternatives are skipped. The value is narrowed to 32 bits, so device IDs have to fit in an
    // int32_t.
    for (auto v = c.plstValue.begin(); v != c.plstValue.end(); ++v)
      if (v->choiceId == asninv_slidewindow::AsnDmfUnionParaValue::intValCid)
        ids.push_back(static_cast<int32_t>(static_cast<int64_t>(*v->intVal)));
  }
  if (m_pImpl == nullptr) return INVDA_ERR_NO_IMPL;
  return m_pImpl->WriteTempTable(cond, {}, ids, 1);
}

namespace {
ZetoSingleton<CInventoryDbEngineFactory> g_factory;
}  // namespace

CInventoryDbEngineFactory* CInventoryDbEngineFactory::Instance() {
  // The lambda sits inside a member function, so it can reach the constructor even where outside
  // code cannot.
  return g_factory.Get([] { return new CInventoryDbEngineFactory(); });
}

void CInventoryDbEngineFactory::Destroy() { g_factory.Destroy(); }

// The caller owns the engine it gets, and null means an unsupported kind. A new resource kind
// needs a case here and also a column list in Layout(), without which BuildCreateTmpTableSql
// returns an empty text.
CInventoryDbEngine* CInventoryDbEngineFactory::CreateDbEngine(uint64_t userId, int32_t kind, dao::CSqlSession& s,
                                                              const INV::SlideViewID& view) {
  switch (kind) {
    case INV_RES_SITE:
      return new CInventorySiteDBEngine(userId, s, view);
    case INV_RES_RACK:
      return new CInventoryRackDBEngine(userId, s, view);
    case INV_RES_NE:
      return new CInventoryNEDBEngine(userId, s, view);
    case INV_RES_SHELF:
      return new CInventoryShelfDBEngine(userId, s, view);
    case INV_RES_BOARD:
      return new CInventoryBoardDBEngine(userId, s, view);
    case INV_RES_SUBBOARD:
      return new CInventorySubBoardDBEngine(userId, s, view);
    case INV_RES_PORT:
      return new CInventoryPortDBEngine(userId, s, view);
    case INV_RES_NEEUQ:
      return new CInventoryNEEUQDBEngine(userId, s, view);
    default:
      return nullptr;
  }
}

// --- the implementation object: frame operations ---

CInventoryDbEngineImpl::CInventoryDbEngineImpl(uint64_t userId, const INV::SlideViewID& view,
                                               CInventoryNotifier* notifier, int32_t kind, dao::CSqlSession* session)
    : m_pSession(session), m_iResourceType(kind), m_pNotifier(notifier), m_view(view), m_ullUserID(userId) {}

// Runs when the engine deletes its implementation, which is why the session must still be alive at
// that moment.
CInventoryDbEngineImpl::~CInventoryDbEngineImpl() { DropFilterTempTable(); }

// Without a notifier the observer is not registered, and the only sign of it is a debug line.
void CInventoryDbEngineImpl::AddObserver(const CInventoryObserver& o) {
  if (m_pNotifier == nullptr) {
    detail::Dbg(1, "AddObserver m_pNotifier is null");
    return;
  }
  m_pNotifier->AddObserver(o);
}

uint64_t CInventoryDbEngineImpl::SetUserMarkerDisplayName(const std::string& field, const std::string& display) {
  dao::CParamSet p;
  p.Set("iUserID", detail::Num(static_cast<int32_t>(m_pExtObj != nullptr ? m_pExtObj->GetUserID() : m_ullUserID)));
  p.Set("ResourceType", detail::Num(m_iResourceType));
  p.Set("FieldName", detail::Txt(field));
  p.Set("DisplayName", detail::Txt(display));
  Plinth::TESqlManager mgr(m_pSession);
  dao::CExecStatus st = impl_dao::CSqlSession_Impl::ExecStoredProc(*mgr.Session(), "p_UpdateCustomFieldName", p);
  int64_t code = Plinth::GetDBErrCode(st, "Execute update display name for custom field.");
  // A failed status can come with code 0. It is replaced by the general error so that 0 keeps
  // meaning success for the caller.
  if (code == 0 && !st.IsOK()) code = static_cast<int64_t>(INVDA_ERR_GENERAL);
  if (code != 0) detail::ImplError(1, "Update custom field name", code, __LINE__);
  return static_cast<uint64_t>(code);
}

// Appends the user's custom names for this resource kind to out without clearing it. The rows have
// no order by, so their order is up to the server.
uint64_t CInventoryDbEngineImpl::GetUserMarkerDisplayName(std::list<CustomFieldPair>& out) {
  std::string text =
      "select FieldName,DisplayName from tbl_CustomFieldName where iUserID=" + std::to_string(m_ullUserID) +
      " and ResourceType=" + std::to_string(m_iResourceType);
  dao::CParamSet p;
  p.Set("in_GetUserID", detail::Num(static_cast<int64_t>(m_ullUserID)));
  p.Set("m_iResourceType", detail::Num(m_iResourceType));
  dao::CExecResult r;
  uint64_t rc =
      detail::Run(m_pSession, "VUDO_invda::CInventoryDbEngineImplDAO::GetUserMarkerDisplayName__JoinSql", p, text, &r);
  if (rc != 0) return rc;
  // Columns are read by position, 0 for the field and 1 for its display name. A catalogue
  // statement stored under this ID has to select them in the same order.
  while (r.FetchNextRow()) {
    CustomFieldPair f;
    f.m_strFieldName = r.GetValue(0).AsText();
    f.m_strDisplayName = r.GetValue(1).AsText();
    out.push_back(f);
  }
  return 0;
}

}  // namespace VUDO_invda
