// The in-memory row index of a windowed query: blocks of ID rows in result
// order, loaded once from the index statement and kept current by appends,
// deletions and ID changes.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include "AsnCodec.h"
#include "PlinthTrace.h"
#include "RELAYER.h"
#include "TESqlManager.h"
#include "kld_frame_questor_175_query.h"
#include "questorutils.h"

namespace Questor {

namespace {

// Keeps the ID rows of a query in result order as a list of blocks, and answers for positions in
// that list. Load runs the index statement and Fill stores the rows block by block, so finished
// blocks can be read while later ones are fetched. AddTail, Delete and UpdateIndex are refused
// until the load is complete. A row's number is the sum of the sizes of the blocks before it plus
// its place in its own block. Blocks and window, load state, stop flag and running load have a
// lock each.
uint32_t BlockKind(int keyType, size_t cols) {
  if (keyType == 0) return 0;
  if (keyType == 1 && cols == 1) return 1;
  return 3;
}

}  // namespace

// The manager owns its blocks. No lock is taken, so loading and reading must have ended before the
// object is destroyed.
CKLD175MemIndexMgr::~CKLD175MemIndexMgr() {
  for (auto* b : m_vctIndexMemCollection) delete b;
}

// Load sets 1 while it runs, 2 after success and 0 after a failed or stopped fill.
void CKLD175MemIndexMgr::SetState(int state) {
  std::unique_lock<std::shared_mutex> lock(m_stateLock);
  m_iState = state;
}

bool CKLD175MemIndexMgr::LoadComplete() {
  std::shared_lock<std::shared_mutex> lock(m_stateLock);
  return m_iState == 2;
}

// Just raises a flag, which Fill reads before starting a block; a block already begun is still
// fetched and stored.
void CKLD175MemIndexMgr::Stop() {
  std::unique_lock<std::shared_mutex> lock(m_stopLock);
  m_iStop = 1;
}

bool CKLD175MemIndexMgr::Stopped() {
  std::shared_lock<std::shared_mutex> lock(m_stopLock);
  return m_iStop != 0;
}

// Load holds this lock for the whole of Fill, so getting it means that no fill is running. It says
// nothing about success, and returns at once if no load has begun.
void CKLD175MemIndexMgr::WaitForLoad() {
  std::unique_lock<std::shared_mutex> lock(m_loadLock);
}

// Summed on each call, because block sizes change with appends and deletions. During a load it
// counts the blocks stored so far.
int CKLD175MemIndexMgr::TotalRows() {
  std::shared_lock<std::shared_mutex> lock(m_blockLock);
  int total = 0;
  for (auto* b : m_vctIndexMemCollection) total += b->GetRowCount();
  return total;
}

void CKLD175MemIndexMgr::Window(int& first, int& last) {
  std::shared_lock<std::shared_mutex> lock(m_blockLock);
  first = m_iWinFirst;
  last = m_iWinLast;
}

size_t CKLD175MemIndexMgr::BlockCount() {
  std::shared_lock<std::shared_mutex> lock(m_blockLock);
  return m_vctIndexMemCollection.size();
}

// Gives -1 for a block number past the end, which keeps it apart from 0 for an existing empty
// block.
int CKLD175MemIndexMgr::BlockRows(size_t block) {
  std::shared_lock<std::shared_mutex> lock(m_blockLock);
  return block < m_vctIndexMemCollection.size() ? m_vctIndexMemCollection[block]->GetRowCount() : -1;
}

// The key is the whole row in column order, so a table passed in must have its columns in the
// order of the index columns.
std::vector<TEValue> CKLD175MemIndexMgr::RowOf(Plinth::CKLDTableObject& table, int row) const {
  std::vector<TEValue> key;
  for (int c = 0; c < table.GetColCount(); ++c) key.push_back(table.GetCellValue(c, row));
  return key;
}

int32_t CKLD175MemIndexMgr::NotifyLoadProgress(int rows, int32_t errorCode, const KLDQueryClientHandle& handle,
                                               bool trace, uint32_t querySN) {
  AsnKLDQuerySlipTableProgress msg;
  msg.oClientHandle->iProcID = handle.iProcID;
  msg.oClientHandle->iProcHandle = handle.iProcHandle;
  msg.oClientHandle->iDeskID = handle.iDeskID;
  msg.oClientHandle->iControlHandle = static_cast<long long>(handle.iControlHandle);
  msg.iProgress = rows;
  msg.iErrorCode = errorCode;
  // The query number is an optional field; it is created when there is a number to send and
  // otherwise stays absent.
  if (querySN != kNoQuerySN) *msg.iQuerySN.GetOrCreate() = static_cast<long long>(querySN);
  std::string bytes;
  // A trial encoding with a size limit; its bytes are not sent, since the send below takes the
  // message itself. Here 0 means failure, the reverse of the send's result.
  if (AsnEncode(msg, bytes, 100000) == 0) {
    TraceText("[NotifyLoadProgress] : AsnEncode failed.");
    return kErrProgressEncode;
  }
  uint32_t r = RELAYER::KLDSendMsg2Client(handle.iProcHandle, kCmdLoadProgress, msg);
  if (r != 0) {
    TraceText("[NotifyLoadProgress] : KLDAsynSendMsg failed.");
    return static_cast<int32_t>(r);
  }
  if (trace) TraceFmt("[UQNotifyLoadProgress] : Notify Load----Loaded Num= %d", rows);
  return 0;
}

// Returns the database error before any state changes if the statement fails. Otherwise it sets up
// columns and window, marks the load as running, fills the blocks and records the outcome.
int32_t CKLD175MemIndexMgr::Load(const std::string& indexSql, const std::vector<std::string>& colNames,
                                 const KLDQueryClientHandle& handle, int keyType, int firstScreenRows, int& loaded,
                                 uint32_t querySN) {
  Plinth::TESqlManager mgr(nullptr);  // a session of its own, closed with it
  m_iKeyType = keyType;
  dao::CCursorTable cursor;
  int rc = KLDExecReadSQL(mgr, cursor, indexSql);
  if (rc != 0) {
    TraceText("[CKLD175MemIndexMgr::Load] : Exec sql faile.sql=" + indexSql + ".");
    return rc;
  }
  {
    std::unique_lock<std::shared_mutex> lock(m_blockLock);
    m_iColCount = static_cast<int>(colNames.size());
    m_vctColNames = colNames;
    m_iWinFirst = 0;
    // The window includes both ends: a first screen of 80 rows gives 0 to 79.
    m_iWinLast = firstScreenRows - 1;
  }
  SetState(1);
  int32_t ret = 0;
  {
    // Taken for Fill alone and freed by the braces, as this is the lock WaitForLoad waits on.
    std::unique_lock<std::shared_mutex> lock(m_loadLock);
    ret = Fill(cursor, handle, loaded, querySN);
  }
  SetState(ret == 0 ? 2 : 0);
  return ret;
}

// With a block size of 1000, a result of 2500 rows gives blocks of 1000, 1000 and 500. A result of
// exactly 2000 gives a third block with no rows, because the end shows up at the next fetch;
// readers must therefore cope with empty blocks.
int32_t CKLD175MemIndexMgr::Fill(dao::CCursorTable& cursor, const KLDQueryClientHandle& handle, int& loaded,
                                 uint32_t querySN) {
  loaded = 0;
  int total = 0, countdown = 10;
  int32_t lastNotice = 0;
  size_t cols = cursor.GetColumnCount();
  uint32_t kind = BlockKind(m_iKeyType, m_vctColNames.size());
  for (;;) {
    // Blocks stored before the stop remain in the list, while loaded stays 0.
    if (Stopped()) return kErrLoadStopped;
    auto* block = new CKLD175TableObjectEx(m_vctColNames, kind);
    block->Initialize(m_iBlockSize);
    int rows = 0;
    bool end = false;
    while (rows < m_iBlockSize) {
      if (!cursor.FetchNextRow()) {
        end = true;
        break;
      }
      _Load_GetRowData(block, rows, cursor, cols);
      ++rows;
      ++total;
    }
    // The block was set up with its full number of rows; those the cursor did not fill are cut
    // off, so that GetRowCount counts real rows.
    if (end && rows < m_iBlockSize) block->DeleteRow(rows, m_iBlockSize - rows);
    // An empty result stores no block and sends no progress notice, but still counts as a
    // successful load.
    if (total == 0) {
      delete block;
      return 0;
    }
    block->BuildIndex();
    {
      // The lock covers just the push. Until then the block is known to this thread alone, so
      // fetching and indexing need no lock.
      std::unique_lock<std::shared_mutex> lock(m_blockLock);
      m_vctIndexMemCollection.push_back(block);
    }
    // True after the first block, and once more when the result fills exactly one block and an
    // empty one follows. The block lock is free during the pause, so the rows already stored can
    // be read.
    if (total <= m_iBlockSize) {
      TraceText("[CKLD175MemIndexMgr::_Load_DataIntoMem] : sleep 1 second.");
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    if (end) {
      // A failed end notice is traced and does not turn the load into a failure.
      if (NotifyLoadProgress(total, kLoadEnded, handle, true, querySN) != 0)
        TraceText("[CKLD175MemIndexMgr::_Load_DataIntoMem] : progress notify error.");
      loaded = total;
      return 0;
    }
    // Sends a running total after every tenth block, that is after blocks 10, 20 and so on.
    if (--countdown == 0) {
      lastNotice = NotifyLoadProgress(total, kLoadRunning, handle, true, querySN);
      countdown = 10;
    }
    // The last notice's result is kept, so after a failure this trace repeats for each block until
    // a later notice succeeds.
    if (lastNotice != 0) TraceText("[CKLD175MemIndexMgr::_Load_DataIntoMem] : progress notify error.");
  }
}

void CKLD175MemIndexMgr::_Load_GetRowData(CKLD175TableObjectEx* block, int row, dao::CCursorTable& cursor,
                                          size_t cols) const {
  if (block == nullptr) {
    TraceText("[CKLD175MemIndexMgr::_Load_GetRowData] : pKLDTblObjEx == NULL.");
    return;
  }
  // Columns the cursor does not deliver are left unfilled: with three index columns and two cursor
  // columns, the third is skipped.
  for (int c = 0; c < m_iColCount; ++c)
    if (static_cast<size_t>(c) < cols) block->LoadCell(c, row, cursor);
}

// Copies rows first to last, both included. With no block at all it gives -2 and leaves the
// table's rows alone; a first row past the end gives 0 and an emptied table.
int32_t CKLD175MemIndexMgr::GetData(int first, int last, Plinth::CKLDTableObject& table, bool setWindow) {
  std::shared_lock<std::shared_mutex> lock(m_blockLock);
  if (setWindow) {
    m_iWinFirst = first;
    m_iWinLast = last;
  }
  if (m_vctIndexMemCollection.empty()) {
    TraceText("[CKLD175MemIndexMgr::_GetData_GetKLDTableObjectExByRowNumber] : return null, size = 0.");
    TraceText("[CKLD175MemIndexMgr::GetData] : can not get pKLDTblObjExFrom");
    return -2;
  }
  while (table.GetRowCount() > 0) table.DeleteRow(0, table.GetRowCount());
  size_t block = 0;
  int start = 0;
  // Sizes have to be added up, since blocks do not stay at the block size; dividing the row number
  // would find the wrong block. The test also passes over empty blocks.
  for (; block < m_vctIndexMemCollection.size(); ++block) {
    int n = m_vctIndexMemCollection[block]->GetRowCount();
    if (start <= first && first < start + n) break;
    start += n;
  }
  if (block == m_vctIndexMemCollection.size()) {
    TraceText("[CKLD175MemIndexMgr::_GetData_GetKLDTableObjectExByRowNumber] : return null. totalcount(" +
              std::to_string(start) + " ) < row index(" + std::to_string(first) + ") error.");
    return 0;
  }
  int want = last - first + 1;
  if (want <= 0) return 0;
  int cols = table.GetColCount();
  int out = 0;
  // Applies to the first block alone and is reset to 0 for the next ones. With two blocks of 1000
  // rows, rows 1995 to 2004 start in the second block at offset 995, and the five rows that exist
  // are copied.
  int offset = first - start;
  for (; block < m_vctIndexMemCollection.size() && out < want; ++block, offset = 0) {
    auto* b = m_vctIndexMemCollection[block];
    int n = b->GetRowCount();
    for (int r = offset; r < n && out < want; ++r, ++out) {
      table.AddRow(1);
      for (int c = 0; c < cols && c < m_iColCount; ++c) table.SetCellValue(c, out, b->GetCellValue(c, r));
    }
  }
  if (out < want) TraceText("[CKLD175MemIndexMgr::_GetData_SetData] : the last one is less than 80");
  return 0;
}

// Gives -1 until the load is complete. On success the new row numbers are added to rowNos, highest
// first.
int32_t CKLD175MemIndexMgr::AddTail(Plinth::CKLDTableObject& ids, std::vector<int>& rowNos) {
  if (!LoadComplete()) {
    TraceText("[CKLD175MemIndexMgr::AddTail] : not  loading complete, cannot add tail");
    return -1;
  }
  std::unique_lock<std::shared_mutex> lock(m_blockLock);
  if (ids.GetColCount() != m_iColCount) {
    TraceText("[CKLD175MemIndexMgr::_AddTail_AddTail] : col count(" + std::to_string(m_iColCount) +
              " ) != oKLDTblObj.colcount(" + std::to_string(ids.GetColCount()) + ") error.");
    return kErrBadArgument;
  }
  int r = ids.GetRowCount();
  if (r == 0) return 0;
  // An empty result left no block behind, so the first append has to create one.
  if (m_vctIndexMemCollection.empty())
    m_vctIndexMemCollection.push_back(
        new CKLD175TableObjectEx(m_vctColNames, BlockKind(m_iKeyType, m_vctColNames.size())));
  auto* last = m_vctIndexMemCollection.back();
  // New rows always join the last block, which may thereby grow past the block size.
  for (int i = 0; i < r; ++i) last->AddRow(RowOf(ids, i));
  last->BuildIndex();
  int total = 0;
  for (auto* b : m_vctIndexMemCollection) total += b->GetRowCount();
  // With 12 rows after adding 2, this yields 11 and then 10.
  for (int i = 1; i <= r; ++i) rowNos.push_back(total - i);
  // Moves the window to the end and keeps its width. A window of 0 to 79 with 105 rows becomes 25
  // to 104; with just 50 rows it stays 0 to 79, so that the first row does not turn negative.
  int w = m_iWinLast - m_iWinFirst;
  m_iWinLast = total - 1 >= w ? total - 1 : w;
  m_iWinFirst = m_iWinLast - w;
  return 0;
}

// Removes the first row that matches each key and writes its number into the same row of result.
// Unknown keys are traced and their result cells left as they were.
int32_t CKLD175MemIndexMgr::Delete(Plinth::CKLDTableObject& ids, Plinth::CKLDTableObject& result) {
  if (!LoadComplete()) {
    TraceText("[CKLD175MemIndexMgr::Delete] : not  loading complete, cannot add delete");
    return -1;
  }
  std::unique_lock<std::shared_mutex> lock(m_blockLock);
  if (ids.GetColCount() != m_iColCount) {
    TraceText("[CKLD175MemIndexMgr::_Delete_Del] : col count(" + std::to_string(m_iColCount) +
              " ) != oKLdTblObj.colcount(" + std::to_string(ids.GetColCount()) + ") error.");
    return kErrBadArgument;
  }
  if (m_vctIndexMemCollection.empty()) {
    TraceText("[CKLD175MemIndexMgr::_Delete_Del] : m_vctIndexMemCollection.size() = 0 error.");
    return -3;
  }
  int resCol = result.FindCol("UQ_DELETE_RESULT");
  for (int r = 0; r < ids.GetRowCount(); ++r) {
    std::vector<TEValue> key = RowOf(ids, r);
    int start = 0;
    bool found = false;
    for (auto* b : m_vctIndexMemCollection) {
      int row = -1;
      int n = b->GetRowCount();
      if (b->DeleteRowByKey(key, row) == 0) {
        // Numbers refer to the list as it stands at that moment: deleting the rows first numbered
        // 3 and 5, in that order, reports 3 and then 4.
        if (resCol >= 0 && r < result.GetRowCount()) result.SetCellValue(resCol, r, TEValue(start + row));
        found = true;
        break;
      }
      start += n;
    }
    if (!found) TraceText("[CKLD175MemIndexMgr::_Delete_Del] : no such data error.");
  }
  return 0;
}

// Looks up the number of each key but records it only if it lies inside the window, whatever
// windowOnly says; that flag merely limits which blocks are searched. It can also be used while a
// load is running.
int32_t CKLD175MemIndexMgr::CalMatchingRows(Plinth::CKLDTableObject& ids, const std::string& column,
                                            Plinth::CKLDTableObject& result, bool windowOnly) {
  std::shared_lock<std::shared_mutex> lock(m_blockLock);
  int resCol = result.FindCol(column.c_str());
  for (int r = 0; r < ids.GetRowCount(); ++r) {
    if (ids.GetRowEx(r) == nullptr) {
      TraceText("[CKLD175MemIndexMgr::_CalMatchingRows] : pRowData = NULL. iRow = " + std::to_string(r));
      continue;
    }
    std::vector<TEValue> key = RowOf(ids, r);
    int start = 0, pos = -1;
    for (auto* b : m_vctIndexMemCollection) {
      int n = b->GetRowCount();
      // With a window of 80 to 159 and blocks of 100 rows, blocks 0 and 1 overlap it. Block 2
      // starts at 200, so the search ends before it.
      bool overlaps = start + n > m_iWinFirst && start <= m_iWinLast;
      if (!windowOnly || overlaps) {
        int row = b->FindRow(key, 0, n);
        if (row >= 0) {
          pos = start + row;
          break;
        }
      }
      start += n;
      if (windowOnly && start > m_iWinLast) break;
    }
    if (pos >= 0 && pos >= m_iWinFirst && pos <= m_iWinLast) {
      if (resCol >= 0 && r < result.GetRowCount()) result.SetCellValue(resCol, r, TEValue(pos));
    } else {
      TraceText("[CKLD175MemIndexMgr::_Cal_CalUpdatedRows] : no such data error.");
    }
  }
  return 0;
}

// Row r of oldIds is replaced by row r of newIds, and the entry keeps its place in the order.
// Having no blocks gives 0 here, whereas Delete returns -3.
int32_t CKLD175MemIndexMgr::UpdateIndex(Plinth::CKLDTableObject& oldIds, Plinth::CKLDTableObject& newIds,
                                        Plinth::CKLDTableObject& result, const std::string& column) {
  if (!LoadComplete()) {
    TraceText("[CKLD175MemIndexMgr::UpdateIndex] : not  loading complete, cannot update index");
    return -1;
  }
  std::unique_lock<std::shared_mutex> lock(m_blockLock);
  // Comes before the shape checks, so an empty oldIds gives 0 even if newIds has rows.
  if (oldIds.GetRowCount() == 0) return 0;
  if (oldIds.GetRowCount() != newIds.GetRowCount()) {
    TraceFmt("[CKLD175MemIndexMgr::UpdateIndex] : updated index count is %d,new index count is %d",
             oldIds.GetRowCount(), newIds.GetRowCount());
    return kErrBadArgument;
  }
  if (oldIds.GetColCount() != m_iColCount) {
    TraceFmt("[CKLD175MemIndexMgr::UpdateIndex] : col count( %d ) != update col count( %d ) error.", m_iColCount,
             oldIds.GetColCount());
    return kErrBadArgument;
  }
  if (newIds.GetColCount() != m_iColCount) {
    TraceFmt("[CKLD175MemIndexMgr::UpdateIndex] : col count( %d ) != new col count( %d ) error.", m_iColCount,
             newIds.GetColCount());
    return kErrBadArgument;
  }
  if (m_vctIndexMemCollection.empty()) return 0;
  int resCol = result.FindCol(column.c_str());
  for (int r = 0; r < oldIds.GetRowCount(); ++r) {
    std::vector<TEValue> key = RowOf(oldIds, r);
    int start = 0;
    bool found = false;
    for (auto* b : m_vctIndexMemCollection) {
      int n = b->GetRowCount();
      int row = b->FindRow(key, 0, n);
      if (row >= 0) {
        for (int c = 0; c < m_iColCount; ++c) b->SetCellValue(c, row, newIds.GetCellValue(c, r));
        // Rebuilt inside the loop, so the next key is looked up in a block whose index fits its
        // cells. Pairs thus take effect one after another, and a later pair can match a row that
        // an earlier one has just changed.
        b->BuildIndex();
        if (resCol >= 0 && r < result.GetRowCount()) result.SetCellValue(resCol, r, TEValue(start + row));
        found = true;
        break;
      }
      start += n;
    }
    if (!found) TraceText("[CKLD175MemIndexMgr::_UpdateIndex] : no such data.");
  }
  return 0;
}

}  // namespace Questor
