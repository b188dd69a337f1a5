#pragma once
// The windowed query of one client window: the in-memory index of the IDs of
// its whole result (blocks of 1000 rows), the query object that serves first
// screens, slides and refreshes from that index through temporary ID tables,
// and keeps it current on row changes of its resource type.

#include <atomic>
#include <cstdint>
#include <list>
#include <shared_mutex>
#include <string>
#include <vector>

#include "KLDTableObject.h"
#include "QuestorMsg.h"
#include "ReflGnlClass.h"
#include "kld_175_tableobject.h"
#include "kld_frame_questor_175_mgr.h"
#include "kld_frame_questor_dbctrl.h"
#include "kld_frame_questor_mgr.h"

class CmdMSG;

namespace Questor {

constexpr int32_t kErrNoResultFunction = 0x42000030;
constexpr int32_t kErrLoadStopped = 0x42000036;
constexpr int32_t kErrSlideFailed = 0x42000038;
constexpr int32_t kErrAsyncWithoutFunction = 0x42000039;
constexpr int32_t kLoadRunning = 0x4200003c;
constexpr int32_t kLoadEnded = 0x4200003d;
constexpr int32_t kErrNoParameters = 0x4200003e;
constexpr int32_t kErrFetchFailed = 0x4200003f;
constexpr int32_t kErrRowsMissing = 0x42000040;
constexpr int32_t kErrProgressEncode = 0x42000041;
constexpr int32_t kErrBadArgument = 0x42000042;
constexpr uint32_t kCmdLoadProgress = 12639;
constexpr uint32_t kNoQuerySN = 0xFFFFFFFFu;


// The ordered ID values of a windowed query's result and the client's window.
class CKLD175MemIndexMgr {
 public:
  static constexpr int kBlockRows = 1000;

  CKLD175MemIndexMgr() = default;
  ~CKLD175MemIndexMgr();
  CKLD175MemIndexMgr(const CKLD175MemIndexMgr&) = delete;
  CKLD175MemIndexMgr& operator=(const CKLD175MemIndexMgr&) = delete;

  int32_t Load(const std::string& indexSql, const std::vector<std::string>& colNames,
               const KLDQueryClientHandle& handle, int keyType, int firstScreenRows, int& loaded, uint32_t querySN);
  int32_t GetData(int first, int last, Plinth::CKLDTableObject& table, bool setWindow);
  int32_t AddTail(Plinth::CKLDTableObject& ids, std::vector<int>& rowNos);
  int32_t Delete(Plinth::CKLDTableObject& ids, Plinth::CKLDTableObject& result);
  int32_t CalMatchingRows(Plinth::CKLDTableObject& ids, const std::string& column, Plinth::CKLDTableObject& result,
                          bool windowOnly);
  int32_t UpdateIndex(Plinth::CKLDTableObject& oldIds, Plinth::CKLDTableObject& newIds,
                      Plinth::CKLDTableObject& result, const std::string& column);
  int TotalRows();
  bool LoadComplete();
  void Stop();
  void WaitForLoad();
  // The window bounds and the number of blocks (diagnostics and tests).
  void Window(int& first, int& last);
  size_t BlockCount();
  int BlockRows(size_t block);

  // Sends one load progress notice (command 12639): 0, 0x42000041 or the
  // send's code.
  static int32_t NotifyLoadProgress(int rows, int32_t errorCode, const KLDQueryClientHandle& handle, bool trace,
                                    uint32_t querySN);

 private:
  int32_t Fill(dao::CCursorTable& cursor, const KLDQueryClientHandle& handle, int& loaded, uint32_t querySN);
  // Writes the cursor's current row into row `row` of the block.
  void _Load_GetRowData(CKLD175TableObjectEx* block, int row, dao::CCursorTable& cursor, size_t cols) const;
  bool Stopped();
  void SetState(int state);
  std::vector<TEValue> RowOf(Plinth::CKLDTableObject& table, int row) const;

  int m_iState = 0;
  std::shared_mutex m_stateLock;
  std::vector<CKLD175TableObjectEx*> m_vctIndexMemCollection;
  std::shared_mutex m_blockLock;
  int m_iStop = 0;
  std::shared_mutex m_stopLock;
  int m_iColCount = 0;
  std::vector<std::string> m_vctColNames;
  int m_iBlockSize = kBlockRows;
  int m_iWinFirst = 0;
  int m_iWinLast = 0;
  std::shared_mutex m_loadLock;
  int m_iKeyType = 0;
};

class CKLD175Query;

// One operation's reference on a query, given back when it goes out of scope.
class CFrameUQUnRegistGuard {
 public:
  CFrameUQUnRegistGuard(CKLD175Query* query, const std::string& name) : m_pQuery(query), m_strName(name) {}
  ~CFrameUQUnRegistGuard();
  CFrameUQUnRegistGuard(const CFrameUQUnRegistGuard&) = delete;
  CFrameUQUnRegistGuard& operator=(const CFrameUQUnRegistGuard&) = delete;

 private:
  CKLD175Query* m_pQuery;
  std::string m_strName;
};

// The query of one client window. Made with new by the queue manager and
// deleted by itself once unregistered and no operation holds it any more.
class CKLD175Query : public CKLDQuestor {
 public:
  CKLD175Query() = default;
  ~CKLD175Query() override = default;

  int32_t DoQuery(const _KLDQueryCondition& condition, const _KLDQueryBasicParas& paras,
                  Plinth::CKLDTableObject& result, AsnKLDUnifyQueryRet& ret, tagKLDIndexType indexType,
                  int flag) override;
  int32_t DoQuery(const _KLDQueryCondition& condition, const _KLDQueryBasicParas& paras, tagKLDIndexType indexType,
                  KLDQueryRetFun fun, CmdMSG* msg, std::vector<void*>* context);
  using CKLDQuestor::AddTail;
  using CKLDQuestor::Delete;
  using CKLDQuestor::DoQuery;
  using CKLDQuestor::GetIDTableFromMem;
  using CKLDQuestor::RegisteOper;
  using CKLDQuestor::Update;
  using CKLDQuestor::UpdateIndex;
  int32_t AddTail(Plinth::CKLDTableObject& table, bool notify);
  int32_t Delete(Plinth::CKLDTableObject& table, bool notify);
  int32_t Update(Plinth::CKLDTableObject& table, bool notify);
  int32_t UpdateIndex(Plinth::CKLDTableObject& table, bool notify);
  int32_t GetIDTableFromMem(const KLDQueryClientHandle& handle, int start, int count, int& outCount,
                            Plinth::CKLDTableObject& table);
  void RegisteOper(const std::string& name);
  void UnRegisteOper(const std::string& name);
  int32_t UnRegiste() override;

  CKLD175MemIndexMgr& IndexMgr() { return m_oDataMgr; }
  // Operations currently holding the query (tests).
  int OperCount();

  // Cuts the n ID columns from column first on out of a change table.
  int32_t _ConvertUserChgTblObj2PureChgTblObj(Plinth::CKLDTableObject& change, int rows,
                                              Plinth::CKLDTableObject& ids, int first);
  // Writes the IDs of the listed index rows into the temporary table (one
  // batched statement): 0, 0x4200003f or the failing row fetch's code.
  int32_t _InsertIntoTmpTable(const std::vector<int>& rows, const std::string& table);

 private:
  struct RetContext {
    KLDQueryRetFun fun = nullptr;
    CmdMSG* msg = nullptr;
    std::vector<void*>* context = nullptr;
  };

  void UnRegisteObject();
  void _DoQuery_SetParameter(const _KLDQueryCondition& condition, const _KLDQueryBasicParas& paras,
                             tagKLDIndexType indexType);
  bool ParasSet();
  int32_t FirstQuery(const RetContext& rc, tagKLDIndexType indexType, uint32_t querySN);
  int32_t FirstQuerySyn(Plinth::CKLDTableObject& out, AsnKLDUnifyQueryRet& ret, uint32_t querySN);
  int32_t LoadIndex(int& loaded, uint32_t querySN);
  int32_t QueryFirstScreen__(const RetContext& rc);
  int32_t QueryFirstScreen(Plinth::CKLDTableObject& ids, const RetContext& rc);
  int32_t QueryCurClientBufData(Plinth::CKLDTableObject& out, AsnKLDUnifyQueryRet& ret);
  int32_t SlideQuery(const RetContext& rc);
  int32_t _DoQuery_RefreshRows(int first, int last, Plinth::CKLDTableObject& out, AsnKLDUnifyQueryRet& ret);
  int32_t _DoQuery_RefreshRows(int first, int last, const RetContext& rc);
  int32_t __RefreshRows(Plinth::CKLDTableObject& out, AsnKLDUnifyQueryRet& ret, const std::vector<int>& rows);
  int32_t RefreshRows(const std::vector<int>& rows, const RetContext& rc);
  int32_t _CoolQuery(Plinth::CKLDTableObject& out, AsnKLDUnifyQueryRet& ret, Plinth::CKLDTableObject& ids,
                     bool firstScreen);
  int32_t _InsertIntoTmpTable(Plinth::CKLDTableObject& ids, const std::string& table);
  // The typed lists a bulk record binds (by address) until it has run.
  struct IdLists {
    std::list<std::vector<int32_t>> ints;
    std::list<std::vector<refl::CNumeric>> numbers;
    std::list<std::vector<std::string>> texts;
  };
  void AddIdMember(refl::CGnlClass& rec, IdLists& lists, const std::string& name, size_t col,
                   const std::vector<TEValue>& cells);
  void MakeResultTable(Plinth::CKLDTableObject& change, const std::string& column, Plinth::CKLDTableObject& result);
  int32_t NotifyUpdated(const char* fn, int line, Plinth::CKLDTableObject& result);

  CKLD175MemIndexMgr m_oDataMgr;
  KLDQueryClientHandle m_oClientHandle;
  int m_iUnregistered = 0;
  int m_iOperCount = 0;
  std::shared_mutex m_refLock;
  std::shared_mutex m_paraLock;
  int m_iParasSet = 0;
};

}  // namespace Questor
