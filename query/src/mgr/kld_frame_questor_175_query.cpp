// The windowed query of one client window: first screen and index load,
// slides and refreshes from the index through temporary ID tables, and the
// change operations that keep the index current.
#include "kld_frame_questor_175_query.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "DaoHelpers.h"
#include "DaoSession.h"
#include "LogProcess.h"
#include "PlinthTrace.h"
#include "ReflGnlClass.h"
#include "ReflNumeric.h"
#include "TESqlManager.h"
#include "dbbulkoper.h"
#include "kld_frame_questor_175_mgr.h"
#include "kld_frame_questor_change_mgr.h"
#include "kld_frame_questor_task.h"
#include "questorutils.h"

namespace Questor {

namespace {

void LogNoticeError(int32_t code, const char* call, const char* fn, int line) {
  LogProcess::Error(static_cast<uint32_t>(code), std::string("Call Function return Error:") + call,
                    LocationInfo("kld_frame_questor_175_mgr", fn, line));
}

// The traces of the opening of a change of the view.
struct ChangeTexts {
  const char* start;
  const char* noParameters;
  const char* noRows;
};
const ChangeTexts kAddTailTexts = {"[CKLD175Query::AddTail] : AddTail begin",
                                   "[CKLD175Query::AddTail] : AddTail end, Para has not inited!",
                                   "[CKLD175Query::AddTail] : AddTail end, rowcount = 0"};
const ChangeTexts kDeleteTexts = {"[CKLD175Query::Delete] : Delete begin",
                                  "[CKLD175Query::Delete] : Delete end, Para has not inited!",
                                  "[CKLD175Query::Delete] : Delete end, rowcount = 0"};
const ChangeTexts kUpdateTexts = {"[CKLD175Query::Update] : Update start",
                                  "[CKLD175Query::Update] : Update end, Para has not inited!",
                                  "[CKLD175Query::Update] : Update end, rowcount = 0"};
const ChangeTexts kUpdateIndexTexts = {"[CKLD175Query::UpdateIndex] : Update start",
                                       "[CKLD175Query::UpdateIndex] : Update end, Para has not inited!",
                                       "[CKLD175Query::UpdateIndex] : Update end, rowcount = 0"};

// The opening of every change of the view: traced, then refused without
// parameters (the flag read after the start trace), done at once without
// rows. True when the change goes on; otherwise `r` is its answer.
template <typename ParasSetFn>
bool OpenChange(const ChangeTexts& texts, ParasSetFn parasSet, const Plinth::CKLDTableObject& table, int32_t& r) {
  TraceText(texts.start);
  if (!parasSet()) {
    TraceText(texts.noParameters);
    r = kErrNoParameters;
    return false;
  }
  if (table.GetRowCount() == 0) {
    TraceText(texts.noRows);
    r = 0;
    return false;
  }
  return true;
}

}  // namespace

// ---- operation references ---------------------------------------------------------------

CFrameUQUnRegistGuard::~CFrameUQUnRegistGuard() {
  if (m_pQuery == nullptr) {
    TraceText("[CFrameUQUnRegistGuard::~CFrameUQUnRegistGuard] : (NULL == pKLD175Query)");
    return;
  }
  m_pQuery->UnRegisteOper(m_strName);
}

void CKLD175Query::RegisteOper(const std::string&) {
  std::unique_lock<std::shared_mutex> lock(m_refLock);
  ++m_iOperCount;
}

int CKLD175Query::OperCount() {
  std::shared_lock<std::shared_mutex> lock(m_refLock);
  return m_iOperCount;
}

void CKLD175Query::UnRegisteOper(const std::string&) {
  std::unique_lock<std::shared_mutex> lock(m_refLock);
  --m_iOperCount;
  if (m_iOperCount == 0 && m_iUnregistered != 0) {
    TraceText("[CKLD175Query::UnRegisteOper] : -----------------");
    TraceText("[CKLD175Query::UnRegisteOper] : Delete Begin");
    TraceText("[CKLD175Query::UnRegisteOper] : --Instance Info--");
    TraceText("[CKLD175Query::UnRegisteOper] : -----------------");
    lock.unlock();
    delete this;
  }
}

int32_t CKLD175Query::UnRegiste() {
  m_oDataMgr.Stop();
  UnRegisteObject();
  return 0;
}

void CKLD175Query::UnRegisteObject() {
  std::unique_lock<std::shared_mutex> lock(m_refLock);
  m_iUnregistered = 1;
  if (m_iOperCount != 0) {
    TraceText("[CKLD175Query::UnRegisteObject] : WaitForLoad begin");
    m_oDataMgr.WaitForLoad();
    TraceText("[CKLD175Query::UnRegisteObject] : WaitForLoad end");
    return;
  }
  TraceText("[CKLD175Query::UnRegisteObject] : Delete Begin");
  TraceText("[CKLD175Query::UnRegisteObject] : -----------------");
  TraceText("[CKLD175Query::UnRegisteObject] : --Instance Info--");
  TraceText("[CKLD175Query::UnRegisteObject] : -----------------");
  lock.unlock();
  delete this;
}

// ---- parameters -------------------------------------------------------------------------

bool CKLD175Query::ParasSet() {
  std::shared_lock<std::shared_mutex> lock(m_paraLock);
  return m_iParasSet != 0;
}

void CKLD175Query::_DoQuery_SetParameter(const _KLDQueryCondition& c, const _KLDQueryBasicParas& p,
                                         tagKLDIndexType indexType) {
  if (c.iIsQuery == 1) return;
  {
    std::unique_lock<std::shared_mutex> lock(m_paraLock);
    if (p.iStartRow == -1) {
      m_oNoFilterSelect.Parse(c.strNoFilterSQL);
      if (m_oNoFilterSelect.AsString().empty()) {
        TraceText("[CKLD175Query::_DoQuery_SetParameter] : his mother's nofilter sql!");
        m_oNoFilterSelect.Parse(c.strQuerySQL);
      }
      m_strResType = c.strResType;
      m_oQuerySelect.Parse(c.strQuerySQL);
      m_oIndexSelect.Parse(c.strIndexSQL);
      m_lstIDParaDesp = c.lstIDParas;
      m_oClientHandle = p.oQueryClientHandle;
      m_eIndexType = indexType;
      InitIDParas();
      m_iParasSet = 1;
    } else {
      if (!c.strQuerySQL.empty()) {
        m_oQuerySelect.Parse(c.strQuerySQL);
        m_oNoFilterSelect.Parse(c.strQuerySQL);
      }
      if (!c.strNoFilterSQL.empty()) m_oNoFilterSelect.Parse(c.strNoFilterSQL);
    }
  }
  m_oKLDQueryBasicParas = p;
  m_nStartRow = p.iStartRow < 0 ? 0 : p.iStartRow;
  m_nClientBuffRowCount = p.iRowCount;
}

// ---- DoQuery ----------------------------------------------------------------------------

int32_t CKLD175Query::DoQuery(const _KLDQueryCondition& c, const _KLDQueryBasicParas& p, Plinth::CKLDTableObject& out,
                              AsnKLDUnifyQueryRet& ret, tagKLDIndexType indexType, int) {
  CFrameUQUnRegistGuard guard(this, "DoQuery");
  const auto& h = p.oQueryClientHandle;
  TraceText("Client Para = (" + std::to_string(h.iProcID) + "," + std::to_string(h.iProcHandle) + "," +
            std::to_string(h.iDeskID) + "," + std::to_string(h.iControlHandle) + ")");
  _DoQuery_SetParameter(c, p, indexType);
  if (c.iIsQuery != 1) {
    if (p.iStartRow != -1) return QueryCurClientBufData(out, ret);
    return FirstQuerySyn(out, ret, kNoQuerySN);
  }
  if (c.vecRowList.empty()) return _DoQuery_RefreshRows(p.iStartRow, p.iStartRow + p.iRowCount - 1, out, ret);
  return __RefreshRows(out, ret, c.vecRowList);
}

int32_t CKLD175Query::DoQuery(const _KLDQueryCondition& c, const _KLDQueryBasicParas& p, tagKLDIndexType indexType,
                              KLDQueryRetFun fun, CmdMSG* msg, std::vector<void*>* context) {
  CFrameUQUnRegistGuard guard(this, "DoQuery");
  if (fun == nullptr) {
    TraceText("[CKLD175Query::DoQuery] : NULL == pRetFun");
    return kErrAsyncWithoutFunction;
  }
  const auto& h = p.oQueryClientHandle;
  TraceText("Client Para = (" + std::to_string(h.iProcID) + "," + std::to_string(h.iProcHandle) + "," +
            std::to_string(h.iDeskID) + "," + std::to_string(h.iControlHandle) + ")");
  _DoQuery_SetParameter(c, p, indexType);
  RetContext rc{fun, msg, context};
  if (c.iIsQuery != 1) {
    if (p.iStartRow != -1) return SlideQuery(rc);
    return FirstQuery(rc, indexType, static_cast<uint32_t>(p.iQuerySNID));
  }
  if (c.vecRowList.empty()) return _DoQuery_RefreshRows(p.iStartRow, p.iStartRow + p.iRowCount - 1, rc);
  return RefreshRows(c.vecRowList, rc);
}

int32_t CKLD175Query::LoadIndex(int& loaded, uint32_t querySN) {
  return m_oDataMgr.Load(m_oIndexSelect.AsString(), m_vctIDColName, m_oClientHandle, m_eIndexType,
                         m_nClientBuffRowCount, loaded, querySN);
}

int32_t CKLD175Query::FirstQuery(const RetContext& rc, tagKLDIndexType, uint32_t querySN) {
  TraceText("[CKLD175Query::FirstQuery] : FirstQuery start.");
  int32_t r = QueryFirstScreen__(rc);
  if (r != 0) {
    TraceFmt("[CKLD175Query::DoQuery] : FirstQuery end: QueryFirstScreen failed, iRet =  %d", r);
    return r;
  }
  TraceText("[CKLD175Query::FirstQuery] : Load Index start.");
  int loaded = 0;
  r = LoadIndex(loaded, querySN);
  if (r == 0)
    TraceText("[CKLD175Query::FirstQuery] : Load Index completed.");
  else
    TraceFmt("[CKLD175Query::FirstQuery] : Load failed. iRet = %d", r);
  TraceText("[CKLD175Query::FirstQuery] : FirstQuery end.");
  return r;
}

int32_t CKLD175Query::QueryFirstScreen__(const RetContext& rc) {
  TraceText("[CKLDQueryMem::QueryFirstScreen__] : QueryFirstScreen__ start");
  dao::CSqlSession session;
  Plinth::TESqlManager mgr(&session);
  std::string indexSql = m_oIndexSelect.AsString();
  std::string sql = indexSql;
  if (g_bSupportTopn) {
    // "select top N <rest>" from the engine's statement store.
    std::string upper;
    UpperString(indexSql, upper);
    size_t at = upper.find("SELECT");
    std::string rest = at == std::string::npos ? std::string() : indexSql.substr(at + 6);
    dao::CExecStatus st = session.JoinAnySql(
        "Questor::CKLD175Query_DAO::DoQuery_QueryFirstScreen__JoinSql__branch_1",
        std::map<std::string, std::string>{
            {"in_Plinth_Itoa_m_nClientBuffRowCount", std::to_string(m_nClientBuffRowCount)}, {"indexSql", rest}},
        sql);
    if (!st.IsOK()) {
      TraceText("[CKLD175Query::QueryFirstScreen__] : QueryFirstScreenData end");
      return st.GetErrCode() != 0 ? static_cast<int32_t>(st.GetErrCode()) : -1;
    }
  }
  TraceText("[CKLDQueryMem::QueryFirstScreen__] : KLDExecReadSQLEx start, sql = " + sql);
  dao::CCursorTable cursor;
  int rc2 = KLDExecReadSQL(mgr, cursor, sql);
  if (rc2 != 0) {
    TraceText("[CKLD175Query::QueryFirstScreen__] : QueryFirstScreenData end");
    return rc2;
  }
  TraceText("[CKLDQueryMem::QueryFirstScreen__] : KLDExecReadSQLEx end");
  Plinth::CKLDTableObject ids(m_vctIDColName);
  int cols = static_cast<int>(m_vctIDColName.size());
  int dbCols = static_cast<int>(cursor.GetColumnCount());
  int count = 0;
  while (count < m_nClientBuffRowCount && cursor.FetchNextRow()) {
    ids.AddRow(1);
    for (int c = 0; c < cols && c < dbCols; ++c) {
      std::string text;
      cursor >> text;
      ids.SetCellValue(c, count, TEValue(text));
    }
    ++count;
  }
  int32_t r = QueryFirstScreen(ids, rc);
  TraceFmt("[CKLD175Query::QueryFirstScreen__] : QueryFirstScreen__ end,  count = %d", count);
  return r;
}

int32_t CKLD175Query::QueryFirstScreen(Plinth::CKLDTableObject& ids, const RetContext& rc) {
  TraceText("[CKLDQueryMem::QueryFirstScreen] : QueryFirstScreen start");
  Plinth::CKLDTableObject out;
  out.RemoveAll();  // the answer holds this window's rows only
  InitOutTable(m_oQuerySelect.m_oColumns, out);
  AsnKLDUnifyQueryRet ret;
  int32_t r = _CoolQuery(out, ret, ids, true);
  if (r != 0) {
    TraceFmt("[CKLD175Query::QueryFirstScreen] : _CoolQuery failed, iRet = %d", r);
    return r;
  }
  TraceText("[CKLDQueryMem::QueryFirstScreen] : Call RetFun begin.....");
  rc.fun(out, ret, rc.msg, rc.context);
  TraceText("[CKLDQueryMem::QueryFirstScreen] : Call RetFun end.......");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  TraceText("[CKLDQueryMem::QueryFirstScreen] : QueryFirstScreen end");
  return r;
}

int32_t CKLD175Query::FirstQuerySyn(Plinth::CKLDTableObject& out, AsnKLDUnifyQueryRet& ret, uint32_t querySN) {
  TraceText("[CKLD175Query::FirstQuery(syn)] : FirstQuery start.");
  int loaded = 0;
  int32_t l = LoadIndex(loaded, querySN);
  if (l == 0)
    TraceText("[CKLD175Query::FirstQuery(syn)] : Load Index completed.");
  else
    TraceFmt("[CKLD175Query::FirstQuery(syn)] : Load failed. iRet = %d", l);
  int32_t r = QueryCurClientBufData(out, ret);
  if (r == 0)
    ret.iTotalCount = loaded;
  else
    TraceFmt("[CKLD175Query::SlideQuery] : QueryCurClientBufData failed, iRet = %d", r);
  if (r == -2) {
    SetQuestorRetValue(ret, 0, 0, 0, 0);
    TraceText("[CKLD175Query::FirstQuery(syn)] : _DoQuery_QueryFirstScreen completed. Return Data is Null!");
    r = 0;
  } else if (r == 0) {
    TraceText("[CKLD175Query::FirstQuery(syn)] : _DoQuery_QueryFirstScreen completed.");
  } else {
    TraceFmt("[CKLD175Query::FirstQuery(syn)] : _DoQuery_QueryFirstScreen failed. iRet = %d", r);
  }
  TraceText("[CKLD175Query::FirstQuery(syn)] : FirstQuery end.");
  return r;
}

// ---- slides and refreshes ---------------------------------------------------------------

int32_t CKLD175Query::QueryCurClientBufData(Plinth::CKLDTableObject& out, AsnKLDUnifyQueryRet& ret) {
  TraceText("[CKLD175Query::QueryCurClientBufData] : QueryCurClientBufData begin.");
  out.RemoveAll();  // the answer holds this window's rows only
  InitOutTable(m_oQuerySelect.m_oColumns, out);
  Plinth::CKLDTableObject ids;
  AddIDColumns(m_lstIDParaDesp, ids);
  int32_t r = m_oDataMgr.GetData(m_nStartRow, m_nStartRow + m_nClientBuffRowCount - 1, ids, true);
  if (r != 0) {
    TraceFmt("[CKLD175Query::QueryCurClientBufData] : GetData failed. iRet= %d", r);
    return r;
  }
  r = _CoolQuery(out, ret, ids, false);
  if (r != 0) {
    TraceFmt("[CKLD175Query::QueryCurClientBufData] : _CoolQuery failed, iRet = %d", r);
    return r;
  }
  TraceText("[CKLD175Query::QueryCurClientBufData] : QueryCurClientBufData end.");
  return 0;
}

int32_t CKLD175Query::SlideQuery(const RetContext& rc) {
  TraceText("[CKLD175Query::SlideQuery] : SlideQuery start.");
  Plinth::CKLDTableObject out;
  AsnKLDUnifyQueryRet ret;
  int32_t r = QueryCurClientBufData(out, ret);
  if (r != 0) {
    TraceFmt("[CKLD175Query::SlideQuery] : QueryCurClientBufData failed, iRet = %d", r);
    return kErrSlideFailed;
  }
  TraceText("[CKLD175Query::SlideQuery] : Call RetFun begin.....");
  rc.fun(out, ret, rc.msg, rc.context);
  TraceText("[CKLD175Query::SlideQuery] : Call RetFun end.......");
  TraceText("[CKLD175Query::SlideQuery] : SlideQuery end.");
  return 0;
}

int32_t CKLD175Query::_DoQuery_RefreshRows(int first, int last, Plinth::CKLDTableObject& out,
                                           AsnKLDUnifyQueryRet& ret) {
  TraceText("[CKLD175Query::_DoQuery_RefreshRows] : RefreshCurClientBufData begin(2).");
  out.RemoveAll();  // the answer holds this window's rows only
  InitOutTable(m_oQuerySelect.m_oColumns, out);
  Plinth::CKLDTableObject ids;
  AddIDColumns(m_lstIDParaDesp, ids);
  int32_t r = m_oDataMgr.GetData(first, last, ids, false);
  if (r != 0) {
    TraceFmt("[CKLD175Query::_DoQuery_RefreshRows] : GetData failed. iRet= %d", r);
    return r;
  }
  r = _CoolQuery(out, ret, ids, false);
  if (r != 0) TraceFmt("[CKLD175Query::_DoQuery_RefreshRows] : _CoolQuery failed, iRet = %d", r);
  TraceText("[CKLD175Query::_DoQuery_RefreshRows] : RefreshCurClientBufData end(2).");
  return r;
}

int32_t CKLD175Query::_DoQuery_RefreshRows(int first, int last, const RetContext& rc) {
  TraceText("[CKLD175Query::_DoQuery_RefreshRows] : RefreshCurClientBufData begin.");
  if (rc.fun == nullptr) {
    TraceText("[CKLD175Query::_DoQuery_RefreshRows] : pRetFun == NULL.");
    return kErrNoResultFunction;
  }
  Plinth::CKLDTableObject out;
  AsnKLDUnifyQueryRet ret;
  int32_t r = _DoQuery_RefreshRows(first, last, out, ret);
  if (r == 0) {
    rc.fun(out, ret, rc.msg, rc.context);
    TraceText("[CKLD175Query::_DoQuery_RefreshRows] : RefreshCurClientBufData end.");
  }
  return r;
}

int32_t CKLD175Query::__RefreshRows(Plinth::CKLDTableObject& out, AsnKLDUnifyQueryRet& ret,
                                    const std::vector<int>& rows) {
  TraceText("[CKLD175Query::RefreshRows] : __RefreshRows start.");
  std::string name;
  CKLD175QuestorMgr::GetInstance()->GetTmpTableName(name);
  out.RemoveAll();  // the answer holds this window's rows only
  InitOutTable(m_oQuerySelect.m_oColumns, out);
  try {
    DropTmpTable(name);
    int32_t r = CreateTmpTable(name);
    if (r != 0) {
      DropTmpTable(name);
      return r;
    }
    r = _InsertIntoTmpTable(rows, name);
    if (r != 0) {
      DropTmpTable(name);
      return r;
    }
    CUQSelect page;
    r = CreateQuerySQL(m_oNoFilterSelect, page, name);
    if (r == 0 && !(out << page.AsString())) r = kErrFetchFailed;
    if (r != 0) {
      DropTmpTable(name);
      return r;
    }
    TraceText("[CKLD175Query::RefreshRows] : Data Ret count=" + std::to_string(out.GetRowCount()) +
              ", Data total count=-1.");
    SetQuestorRetValue(ret, m_oKLDQueryBasicParas.iStartRow, out.GetRowCount(), -1, -1);
    DropTmpTable(name);
    TraceText("[CKLD175Query::RefreshRows] : __RefreshRows end.");
    return 0;
  } catch (const std::exception&) {
    TraceText("[CKLD175Query::RefreshRows] : exception occur.");
    DropTmpTable(name);
    return kErrFetchFailed;
  }
}

int32_t CKLD175Query::RefreshRows(const std::vector<int>& rows, const RetContext& rc) {
  TraceText("[CKLD175Query::RefreshRows] : RefreshRows start.");
  Plinth::CKLDTableObject out;
  AsnKLDUnifyQueryRet ret;
  int32_t r = __RefreshRows(out, ret, rows);
  if (r != 0) {
    TraceFmt("[CKLD175Query::RefreshRows] : RefreshRows failed!, iRet= %d", r);
  } else {
    TraceText("[CKLDQueryMem::RefreshRows] : Call RetFun begin.....");
    rc.fun(out, ret, rc.msg, rc.context);
    TraceText("[CKLDQueryMem::RefreshRows] : Call RetFun end.......");
  }
  TraceText("[CKLD175Query::RefreshRows] : RefreshRows end.");
  return r;
}

int32_t CKLD175Query::GetIDTableFromMem(const KLDQueryClientHandle&, int start, int count, int& outCount,
                                        Plinth::CKLDTableObject& table) {
  CFrameUQUnRegistGuard guard(this, "GetIDTableFromMem");
  if (count <= 0) return 0;
  if (table.GetColCount() == 0) AddIDColumns(m_lstIDParaDesp, table);
  int first = start < 0 ? 0 : start;
  int32_t r = m_oDataMgr.GetData(first, first + count - 1, table, false);
  outCount = table.GetRowCount();
  return r;
}

// ---- row fetch through temporary tables -------------------------------------------------

int32_t CKLD175Query::_CoolQuery(Plinth::CKLDTableObject& out, AsnKLDUnifyQueryRet& ret, Plinth::CKLDTableObject& ids,
                                 bool firstScreen) {
  std::string name;
  CKLD175QuestorMgr::GetInstance()->GetTmpTableName(name);
  try {
    CUQSelect page;
    int32_t r = CreateQuerySQL(m_oNoFilterSelect, page, name);
    if (r != 0) {
      TraceText("[SlideQuery] : create query sql failed.sql=" + m_oNoFilterSelect.AsString() + ".");
      return r;
    }
    DropTmpTable(name);
    r = CreateTmpTable(name);
    if (r == 0) r = _InsertIntoTmpTable(ids, name);
    if (r == 0 && !(out << page.AsString())) r = kErrFetchFailed;
    if (r != 0) {
      DropTmpTable(name);
      return r;
    }
    int n = ids.GetRowCount(), m = out.GetRowCount();
    if (n <= m) {
      int total = firstScreen ? n : (m_nClientBuffRowCount <= n ? -1 : m_oDataMgr.TotalRows());
      SetQuestorRetValue(ret, m_nStartRow, n, total, m_nCurRow);
      DropTmpTable(name);
      TraceText("[CKLD175Query::_CoolQuery] : CoolQuery end ");
      return 0;
    }
    TraceText("not matching.data to get=(" + std::to_string(n) + "but ret data count = " + std::to_string(m) + "error");
    TraceText("[CKLD175Query::_CoolQuery] : index data is wrong");
    DropTmpTable(name);
    return kErrRowsMissing;
  } catch (...) {
    TraceText("[CKLD175Query::_CoolQuery] : an exception occur. ");
    DropTmpTable(name);
    return kErrFetchFailed;
  }
}

void CKLD175Query::AddIdMember(refl::CGnlClass& rec, IdLists& lists, const std::string& name, size_t col,
                               const std::vector<TEValue>& cells) {
  int type = col < m_vctIndexColType.size() ? m_vctIndexColType[col] : KLD_INDEX_MIX;
  if (type == 0) {
    auto& v = lists.ints.emplace_back();
    for (const auto& c : cells) v.push_back(static_cast<int>(c));
    rec.AddMember(name, v);
  } else if (type == 1) {
    auto& v = lists.numbers.emplace_back();
    for (const auto& c : cells) v.emplace_back(c.As_std_string());
    rec.AddMember(name, v);
  } else {
    auto& v = lists.texts.emplace_back();
    for (const auto& c : cells) v.push_back(c.As_std_string());
    rec.AddMember(name, v);
  }
}

int32_t CKLD175Query::_InsertIntoTmpTable(Plinth::CKLDTableObject& ids, const std::string& table) {
  TraceText("[CKLD175Query::DoQuery] : _InsertIntoTmpTable start.");
  int n = ids.GetRowCount();
  if (n == 0) {
    TraceText("[CKLD175Query::_InsertIntoTmpTable] : _InsertIntoTmpTable end------0 row.");
    return 0;
  }
  refl::CGnlClass rec;
  IdLists lists;
  std::vector<int32_t> seq;
  for (int i = 0; i < n; ++i) seq.push_back(i);
  rec.AddMember("col00", seq);
  for (int c = 0; c < ids.GetColCount(); ++c) {
    std::vector<TEValue> cells;
    for (int r = 0; r < n; ++r) cells.push_back(ids.GetCellValue(c, r));
    char member[16];
    std::snprintf(member, sizeof member, "col%02d", c + 1);
    AddIdMember(rec, lists, member, static_cast<size_t>(c), cells);
  }
  int32_t r = Plinth::ExcBulkInsert(table, rec, n);
  if (r != 0)
    TraceText("[CKLD175Query::DoQuery] : _InsertIntoTmpTable ExcBulkInsert end------failed. iRet = " +
              std::to_string(r));
  else
    TraceText("[CKLD175Query::DoQuery] : _InsertIntoTmpTable ExcBulkInsert end------successed");
  TraceText("[CKLD175Query::_InsertIntoTmpTable] : _InsertIntoTmpTable end");
  return r;
}

int32_t CKLD175Query::_InsertIntoTmpTable(const std::vector<int>& rows, const std::string& table) {
  int n = static_cast<int>(rows.size());
  size_t idCols = m_vctIDColName.size();
  refl::CGnlClass rec;
  IdLists lists;
  std::vector<int32_t> seq;
  for (int i = 0; i < n; ++i) seq.push_back(i);
  rec.AddMember("col0", seq);
  // Each ID column's values, row by row, each fetched alone.
  std::vector<std::vector<TEValue>> cells(idCols);
  for (size_t c = 0; c < idCols; ++c) {
    const bool numeric = c < m_vctIndexColType.size() && m_vctIndexColType[c] == 1;
    for (int rowNo : rows) {
      Plinth::CKLDTableObject one(m_vctIDColName);
      int32_t r = m_oDataMgr.GetData(rowNo, rowNo, one, false);
      if (r == 0 && one.GetRowCount() == 0) r = -1;
      if (r != 0) {
        TraceText(std::string(numeric ? "[CKLDQueryMem::_InsertIntoTmpTable] : GetData error. RowNo="
                                      : "[CKLD175Query::_InsertIntoTmpTable] : GetData error. RowNo=") +
                  std::to_string(rowNo) + ".");
        TraceText("[CKLD175Query::_InsertIntoTmpTable---2] : failed and No Bulk insert into TmpTable,nRet=" +
                  std::to_string(r));
        return r;
      }
      cells[c].push_back(one.GetCellValue(static_cast<int>(c), 0));
    }
  }
  // The placeholders name the members in the table's column order (col0,
  // col1, ..., col10, ...), whatever order the record keeps them in.
  std::string values = "{col0.node}";
  for (size_t c = 0; c < idCols; ++c) {
    const std::string member = "col" + std::to_string(c + 1);
    AddIdMember(rec, lists, member, c, cells[c]);
    values += ",{" + member + ".node}";
  }
  const std::string sql = InsertValuesSql(table, values);
  int32_t r = 0;
  {
    dao::CSqlSession session;
    const dao::CExecStatus st = impl_dao::CSqlSession_Impl::ExecSql_OnlyForFrame_Impl(
        session, dao::AutoAssembleSqlID("kld_frame_questor_175_mgr", "_InsertIntoTmpTable", 1453), 1, sql,
        static_cast<const refl::CGnlClass&>(rec));
    if (!st.IsOK()) {
      dao::CParamSet p;
      p.SetUnnamed(dao::CParamValue(dao::ToDbValue(std::string("ucommonDB"))));
      if (!session.ExecAnySql("Questor::CKLD175Query_DAO::InsertIntoTmpTable__ExecSql", p).IsOK())
        TraceText("CKLDQueryMem::_InsertIntoTmpTable: exec sql failure, SQL=InsertIntoTmpTable__ExecSql, info =hello");
      r = kErrFetchFailed;
    }
  }
  TraceText("[CKLD175Query::_InsertIntoTmpTable---2] : exec end.nRowCount=" + std::to_string(n));
  return r;
}

// ---- change operations ------------------------------------------------------------------

int32_t CKLD175Query::_ConvertUserChgTblObj2PureChgTblObj(Plinth::CKLDTableObject& change, int rows,
                                                          Plinth::CKLDTableObject& ids, int first) {
  int n = static_cast<int>(m_lstIDParaDesp.size());
  if (first + n > change.GetColCount()) {
    TraceText("[CKLD175Query::_ConvertUserChgTblObj2PureChgTblObj] : error, iColCount(" + std::to_string(first + n) +
              ") > oUserChgTblObj.GetColCount(" + std::to_string(change.GetColCount()) + ")");
    return kErrBadArgument;
  }
  ids.RemoveAll();
  for (int c = 0; c < n; ++c) ids.AddCol(change.GetColName(first + c));
  ids.AddRow(rows);
  for (int r = 0; r < rows && r < change.GetRowCount(); ++r)
    for (int c = 0; c < n; ++c) ids.SetCellValue(c, r, change.GetCellValue(first + c, r));
  return 0;
}

void CKLD175Query::MakeResultTable(Plinth::CKLDTableObject& change, const std::string& column,
                                   Plinth::CKLDTableObject& result) {
  result.RemoveAll();
  result.AddCol(column.c_str());
  int fields = change.FindCol("strChangeFields");
  int pass = change.FindCol("UseLcfUQ");
  if (fields > 0) result.AddCol("strChangeFields");
  if (pass > 0)
    for (int c = 0; c < change.GetColCount(); ++c) result.AddCol(change.GetColName(c));
  for (int r = 0; r < change.GetRowCount(); ++r) {
    result.AddRow(1);
    int k = 0;
    result.SetCellValue(k++, r, TEValue(-1));
    if (fields > 0) result.SetCellValue(k++, r, change.GetCellValue(fields, r));
    if (pass > 0)
      for (int c = 0; c < change.GetColCount(); ++c) result.SetCellValue(k++, r, change.GetCellValue(c, r));
  }
}

int32_t CKLD175Query::AddTail(Plinth::CKLDTableObject& table, bool notify) {
  CFrameUQUnRegistGuard guard(this, "AddTail");
  int32_t r = 0;
  if (!OpenChange(kAddTailTexts, [this] { return ParasSet(); }, table, r)) return r;
  Plinth::CKLDTableObject ids;
  r = _ConvertUserChgTblObj2PureChgTblObj(table, table.GetRowCount(), ids, 0);
  if (r != 0) {
    TraceFmt("[CKLD175Query::AddTail] : _ConvertUserChgTblObj2PureChgTblObj failed, iRet = %d", r);
    return r;
  }
  std::vector<int> vctAddRowNo;
  r = m_oDataMgr.AddTail(ids, vctAddRowNo);
  if (r != 0) {
    TraceFmt("[CKLD175Query::AddTail] : AddTail failed, iRet = %d", r);
    return r;
  }
  if (notify) {
    r = CKLDUnifyQueryChangeMgr_R::GetInstance()->NotifyAddTail(m_strResType, vctAddRowNo, table,
                                                                m_oKLDQueryBasicParas.oQueryClientHandle);
    if (r != 0)
      LogNoticeError(r,
                     "CKLDUnifyQueryChangeMgr_R::GetInstance()->NotifyAddTail(m_strResType, vctAddRowNo, oTableObj, "
                     "m_oKLDQueryBasicParas.oQueryClientHandle)",
                     "AddTail", 902);
  }
  TraceText("[CKLD175Query::AddTail] : AddTail end");
  return r;
}

int32_t CKLD175Query::Delete(Plinth::CKLDTableObject& table, bool notify) {
  CFrameUQUnRegistGuard guard(this, "Delete");
  int32_t r = 0;
  if (!OpenChange(kDeleteTexts, [this] { return ParasSet(); }, table, r)) return r;
  Plinth::CKLDTableObject result, ids;
  MakeResultTable(table, "UQ_DELETE_RESULT", result);
  r = _ConvertUserChgTblObj2PureChgTblObj(table, table.GetRowCount(), ids, 0);
  if (r != 0) {
    TraceFmt("[CKLD175Query::Delete] : _ConvertUserChgTblObj2PureChgTblObj failed, iRet = %d", r);
    return r;
  }
  r = m_oDataMgr.Delete(ids, result);
  if (r != 0) {
    TraceFmt("[CKLD175Query::Delete] : m_oDataMgr.Delete failed. iRet = %d", r);
    return r;
  }
  if (notify) {
    if (result.GetRowCount() > 0) {
      r = CKLDUnifyQueryChangeMgr_R::GetInstance()->NotifyDelete(m_strResType, result,
                                                                 m_oKLDQueryBasicParas.oQueryClientHandle);
      if (r != 0)
        LogNoticeError(r,
                       "CKLDUnifyQueryChangeMgr_R::GetInstance()->NotifyDelete(m_strResType, oResult, "
                       "m_oKLDQueryBasicParas.oQueryClientHandle)",
                       "Delete", 959);
    } else {
      TraceText("[CKLD175Query::Delete] : delete row count = 0. no need del");
    }
  }
  TraceText("[CKLD175Query::Delete] : delete end");
  return r;
}

// Tells the query's clients of the updated rows of `result` (none: traced).
int32_t CKLD175Query::NotifyUpdated(const char* fn, int line, Plinth::CKLDTableObject& result) {
  const std::string head = std::string(fn) == "Update" ? "[CKLD175Query::Update] : update ,row count="
                                                       : "[CKLD175Query::UpdateIndex] : update ,row count=";
  if (result.GetRowCount() == 0) {
    TraceText(head + "0. and no need update.");
    return 0;
  }
  TraceText(head + std::to_string(result.GetRowCount()) + ".");
  int32_t r = CKLDUnifyQueryChangeMgr_R::GetInstance()->NotifyUpdate(m_strResType, result,
                                                                     m_oKLDQueryBasicParas.oQueryClientHandle);
  if (r != 0)
    LogNoticeError(r,
                   "CKLDUnifyQueryChangeMgr_R::GetInstance()->NotifyUpdate(m_strResType, oResult, "
                   "m_oKLDQueryBasicParas.oQueryClientHandle)",
                   fn, line);
  return r;
}

int32_t CKLD175Query::Update(Plinth::CKLDTableObject& table, bool notify) {
  CFrameUQUnRegistGuard guard(this, "Update");
  int32_t r = 0;
  if (!OpenChange(kUpdateTexts, [this] { return ParasSet(); }, table, r)) return r;
  Plinth::CKLDTableObject result, ids;
  MakeResultTable(table, "UQ_UPDATE_RESULT", result);
  r = _ConvertUserChgTblObj2PureChgTblObj(table, table.GetRowCount(), ids, 0);
  if (r != 0) {
    TraceText("[CKLD175Query::Update] : _ConvertUserChgTblObj2PureChgTblObj failed, iRet = " + std::to_string(r));
    return r;
  }
  m_oDataMgr.CalMatchingRows(ids, "UQ_UPDATE_RESULT", result, true);
  if (notify)
    r = NotifyUpdated("Update", 1027, result);
  else
    TraceText("[CKLD175Query::Update] : bNotify is false.");
  TraceText("[CKLD175Query::Update] : Update end");
  return r;
}

int32_t CKLD175Query::UpdateIndex(Plinth::CKLDTableObject& table, bool notify) {
  CFrameUQUnRegistGuard guard(this, "UpdateIndex");
  int32_t r = 0;
  if (!OpenChange(kUpdateIndexTexts, [this] { return ParasSet(); }, table, r)) return r;
  Plinth::CKLDTableObject result, oldIds, newIds;
  MakeResultTable(table, "UQ_UPDATE_RESULT", result);
  int n = static_cast<int>(m_lstIDParaDesp.size());
  r = _ConvertUserChgTblObj2PureChgTblObj(table, table.GetRowCount(), oldIds, 0);
  if (r == 0) r = _ConvertUserChgTblObj2PureChgTblObj(table, table.GetRowCount(), newIds, n);
  if (r != 0) {
    TraceText("[CKLD175Query::UpdateIndex] : _ConvertUserChgTblObj2PureChgTblObj failed, iRet = " + std::to_string(r));
    return r;
  }
  r = m_oDataMgr.UpdateIndex(oldIds, newIds, result, "UQ_UPDATE_RESULT");
  if (r != 0) {
    TraceText("[CKLD175Query::UpdateIndex] : m_oDataMgr.UpdateIndex failed. iRet=" + std::to_string(r));
    return r;
  }
  if (notify)
    r = NotifyUpdated("UpdateIndex", 1108, result);
  else
    TraceText("[CKLD175Query::UpdateIndex] : bNotify is false.");
  TraceText("[CKLD175Query::UpdateIndex] : Update end");
  return r;
}

}  // namespace Questor
