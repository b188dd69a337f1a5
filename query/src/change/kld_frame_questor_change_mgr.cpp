// Resource-change notices to client windows and the notifier registry.
#include "kld_frame_questor_change_mgr.h"

#include <ace/Guard_T.h>

#include <mutex>
#include <shared_mutex>

#include "PlinthTrace.h"
#include "RELAYER.h"

namespace Questor {

namespace {

// Turns a table of changed rows into a message for the client window that shows the query,
// choosing the notifier by resource type. One shared manager holds a map from type name to
// notifier; its Notify calls take m_lock for reading, look the type up through Pick, fall back to
// a built-in default and hand over the table. The notifier gathers row numbers and change codes
// into one message, and NotifyClient sends it to the process named in the handle. Registration
// changes the map under the same lock, taken for writing.
void TraceText(const std::string& text) { Plinth::Trace("%s", text.c_str()); }

// Gives an empty string when the column index is negative or the row lies past the end, so callers
// can pass an unchecked FindCol result. A negative row is not tested for, so row must be 0 or
// more. The text is copied through c_str and so ends at its first zero byte.
std::string CellText(const Plinth::CKLDTableObject& table, int col, int row) {
  if (col < 0 || row >= table.GetRowCount()) return std::string();
  TEString t = table.GetCellValue(col, row).As_TEString();
  return std::string(t.c_str());
}

// The callers use type 0 for a deleted row, 1 for an updated row and 2 for an added row, and the
// client has to read the codes the same way. The new element already belongs to the message's list
// and is filled in place.
void AppendChange(AsnKLDResChangeNotify& msg, int row, int type, const std::string& extra) {
  AsnKLDResChangeData* d = msg.oResChangeList.Append();
  d->iRow = row;
  d->iChangeType = type;
  d->strExtraInfo.Set(extra);
}

}  // namespace

// Stays null until the first GetInstance call creates the object.
CKLDUnifyQueryChangeMgr_R* CKLDUnifyQueryChangeMgr_R::m_pInstance = nullptr;

// Takes the row numbers from the column that CKLD175MemIndexMgr::Delete fills. A table without
// that column counts as nothing to report and gives 0, whereas NotifyUpdate returns an error code
// when its own column is missing.
int32_t CKLDUnifyChangeNotifier::NotifyDelete(const Plinth::CKLDTableObject& change,
                                              const KLDQueryClientHandle& handle) const {
  TraceText("[CKLDUnifyChangeNotifier::NotifyDelete] : enter.");
  AsnKLDResChangeNotify msg;
  msg.iControlHandle = 0;
  int col = change.FindCol("UQ_DELETE_RESULT");
  if (col < 0) {
    TraceText("[CKLDUnifyChangeNotifier::NotifyDelete] : Delete Col couldn't be found.");
    TraceText("[CKLDUnifyChangeNotifier::NotifyDelete] : exit.");
    return 0;
  }
  std::string rows = "Rows = ";
  int n = 0;
  for (int r = 0; r < change.GetRowCount(); ++r) {
    int v = static_cast<int>(change.GetCellValue(col, r));
    // A negative number is no row position, so it enters neither the message nor the count. With
    // the values 4, -1, 7 the client hears of rows 4 and 7.
    if (v < 0) continue;
    AppendChange(msg, v, 0, std::string());
    rows += std::to_string(v) + ",";
    ++n;
  }
  TraceText("[CKLDUnifyChangeNotifier::NotifyDelete] : Delete Row count = " + std::to_string(change.GetRowCount()) +
            "." + rows);
  int32_t ret = 0;
  // With no usable row nothing is sent, and the result 0 is the same as after a successful send.
  if (n > 0) {
    msg.iControlHandle = static_cast<long long>(handle.iControlHandle);
    ret = NotifyClient(msg, handle);
  }
  TraceText("[CKLDUnifyChangeNotifier::NotifyDelete] : exit.");
  return ret;
}

int32_t CKLDUnifyChangeNotifier::NotifyUpdate(const Plinth::CKLDTableObject& change,
                                              const KLDQueryClientHandle& handle) const {
  TraceText("[CKLDUnifyChangeNotifier::NotifyUpdate] : enter.");
  AsnKLDResChangeNotify msg;
  msg.iControlHandle = 0;
  int col = change.FindCol("UQ_UPDATE_RESULT");
  if (col < 0) {
    TraceText("[CKLDUnifyChangeNotifier::NotifyUpdate] : Updated col couldn't be found.");
    TraceText("[CKLDUnifyChangeNotifier::NotifyUpdate] : exit.");
    return 0x42000038;
  }
  // This column is optional: without it the index is negative and CellText supplies empty extra
  // text.
  int fields = change.FindCol("strChangeFields");
  std::string rows = "Rows = ";
  int n = 0;
  for (int r = 0; r < change.GetRowCount(); ++r) {
    int v = static_cast<int>(change.GetCellValue(col, r));
    if (v < 0) {
      TraceText("[CKLDQueryMem::NotifyUpdate] : Update row < 0." + std::to_string(v) + ".");
      continue;
    }
    // Two row numbers meet here: v is the position reported to the client, r is the row of the
    // change table that the text is read from.
    AppendChange(msg, v, 1, CellText(change, fields, r));
    rows += std::to_string(v) + ",";
    TraceText("[CKLDQueryMem::NotifyUpdate] : update Row num = " + std::to_string(v) + ".");
    ++n;
  }
  TraceText("[CKLDQueryMem::NotifyUpdate] : update data row count = " + std::to_string(change.GetRowCount()) + "." +
            rows);
  int32_t ret = 0;
  if (n > 0) {
    msg.iControlHandle = static_cast<long long>(handle.iControlHandle);
    ret = NotifyClient(msg, handle);
  }
  TraceText("[CKLDUnifyChangeNotifier::NotifyUpdate] : exit.");
  return ret;
}

// The row numbers come from rowNos and not from a column; the table supplies just the extra text,
// entry k being looked up at row k. When rowNos is longer than the table, the surplus entries are
// still sent, with empty text.
int32_t CKLDUnifyChangeNotifier::NotifyAddTail(const std::vector<int>& rowNos, const Plinth::CKLDTableObject& change,
                                               const KLDQueryClientHandle& handle) const {
  TraceText("[CKLDUnifyChangeNotifier::NotifyAddTail] : enter.");
  AsnKLDResChangeNotify msg;
  msg.iControlHandle = 0;
  int fields = change.FindCol("strChangeFields");
  std::string rows = "Rows=";
  for (size_t k = 0; k < rowNos.size(); ++k) {
    AppendChange(msg, rowNos[k], 2, CellText(change, fields, static_cast<int>(k)));
    rows += std::to_string(rowNos[k]) + ",";
  }
  TraceText("[CKLDUnifyChangeNotifier::NotifyAddTail: Add Row = " + std::to_string(rowNos.size()) + "." + rows);
  int32_t ret = 0;
  if (!rowNos.empty()) {
    msg.iControlHandle = static_cast<long long>(handle.iControlHandle);
    ret = NotifyClient(msg, handle);
  }
  TraceText("[CKLDUnifyChangeNotifier::NotifyAddTail] : exit.");
  return ret;
}

// A failed send is traced and not repeated. Its code goes back as a signed number, which the three
// Notify methods return unchanged.
int32_t CKLDUnifyChangeNotifier::NotifyClient(AsnType& msg, const KLDQueryClientHandle& handle) const {
  TraceText("[CKLDUnifyChangeNotifier::NotifyClient] : enter.");
  uint32_t r = RELAYER::KLDSendMsg2Client(handle.iProcHandle, kCmdResChangeToClient, msg);
  if (r != 0)
    TraceText("[CKLDUnifyChangeNotifier::NotifyClient] : KLDSendMsg2Client failed as the errCode is " +
              std::to_string(r));
  TraceText("[CKLDUnifyChangeNotifier::NotifyClient] : exit.");
  return static_cast<int32_t>(r);
}

CKLDUnifyQueryChangeMgr_R* CKLDUnifyQueryChangeMgr_R::GetInstance() {
  static std::shared_mutex lock;
  {
    std::shared_lock<std::shared_mutex> r(lock);
    if (m_pInstance != nullptr) return m_pInstance;
  }
  std::unique_lock<std::shared_mutex> w(lock);
  // Tested again because two threads can both see null under the shared lock; the second one to
  // get the exclusive lock must find the first one's object instead of making another.
  if (m_pInstance == nullptr) m_pInstance = new CKLDUnifyQueryChangeMgr_R();
  return m_pInstance;
}

// A pointer stored here is later deleted by UnRegister unless RegisterShared has marked it as the
// caller's. Null may be stored: Pick then treats the type as if it had no entry.
int32_t CKLDUnifyQueryChangeMgr_R::Register(const std::string& resType, CKLDUnifyChangeNotifier* notifier) {
  TraceText("[CKLDUnifyQueryChangeMgr_R::Register] : enter.");
  TraceText("[CKLDUnifyQueryChangeMgr_R::Register] : strResType is " + resType);
  TraceText("[CKLDUnifyQueryChangeMgr_R::Register] : pNotifier is " +
            std::to_string(reinterpret_cast<uintptr_t>(notifier)));
  ACE_Write_Guard<ACE_RW_Thread_Mutex> w(m_lock);
  m_mapNotifier[resType] = notifier;
  return 0;
}

int32_t CKLDUnifyQueryChangeMgr_R::RegisterShared(const std::string& resType, CKLDUnifyChangeNotifier* notifier) {
  // Marked as the caller's before it is stored: an UnRegister between the
  // two must not destroy it.
  {
    // The braces end this guard before Register runs, since Register takes m_lock for writing
    // itself and would wait for a lock its own thread still held.
    ACE_Write_Guard<ACE_RW_Thread_Mutex> w(m_lock);
    m_setBorrowed.insert(notifier);
  }
  return Register(resType, notifier);
}

// An unknown type is no error: it is traced and gives 0, so the result does not tell whether an
// entry was removed.
int32_t CKLDUnifyQueryChangeMgr_R::UnRegister(const std::string& resType) {
  TraceText("[CKLDUnifyQueryChangeMgr_R::UnRegister] : enter.");
  TraceText("[CKLDUnifyQueryChangeMgr_R::UnRegister] : strResType is " + resType);
  ACE_Write_Guard<ACE_RW_Thread_Mutex> w(m_lock);
  auto it = m_mapNotifier.find(resType);
  if (it == m_mapNotifier.end()) {
    TraceText("The notifier may have been deleted.");
    return 0;
  }
  CKLDUnifyChangeNotifier* n = it->second;
  // Erased before the scan below, which would otherwise find this very entry and take the notifier
  // for shared.
  m_mapNotifier.erase(it);
  // A notifier shared by several types lives until its last type goes.
  bool shared = false;
  for (const auto& e : m_mapNotifier) shared = shared || e.second == n;
  // If types A and B hold one notifier, removing A still finds B's entry and keeps the object;
  // removing B finds none and deletes it, unless it is borrowed. The manager's Notify calls hold
  // the read lock to their end, so none of them is using the object at this point.
  if (!shared && m_setBorrowed.count(n) == 0) delete n;
  return 0;
}

// The caller must hold m_lock until it has finished with the returned reference, because
// UnRegister may delete the notifier once the lock is free.
const CKLDUnifyChangeNotifier& CKLDUnifyQueryChangeMgr_R::Pick(const std::string& resType, const char* foundText,
                                                               const char* defaultText) {
  auto it = m_mapNotifier.find(resType);
  if (it != m_mapNotifier.end() && it->second != nullptr) {
    TraceText(foundText);
    return *it->second;
  }
  TraceText(defaultText);
  return m_oKLDUnifyChangeNotifier;
}

int32_t CKLDUnifyQueryChangeMgr_R::NotifyAddTail(const std::string& resType, const std::vector<int>& rows,
                                                 const Plinth::CKLDTableObject& change,
                                                 const KLDQueryClientHandle& handle) {
  TraceText("[CKLDUnifyQueryChangeMgr_R::NotifyAddTail] : enter. ");
  TraceText("[CKLDUnifyQueryChangeMgr_R::NotifyAddTail] : strResType is " + resType);
  // Held during the send too, so Register and UnRegister wait for the notification to finish. A
  // notifier that called either of them from inside its notification would wait for itself.
  ACE_Read_Guard<ACE_RW_Thread_Mutex> r(m_lock);
  int32_t ret = Pick(resType, "[CKLDUnifyQueryChangeMgr_R::NotifyAddTail] : find register notify..",
                     "[CKLDUnifyQueryChangeMgr_R::NotifyAddTail] : Default m_oKLDUnifyChangeNotifier is used.")
                    .NotifyAddTail(rows, change, handle);
  TraceText("[CKLDUnifyQueryChangeMgr_R::NotifyAddTail] : exit.");
  return ret;
}

int32_t CKLDUnifyQueryChangeMgr_R::NotifyDelete(const std::string& resType, const Plinth::CKLDTableObject& change,
                                                const KLDQueryClientHandle& handle) {
  TraceText("[CKLDUnifyQueryChangeMgr_R::NotifyDelete] : enter.");
  TraceText("[CKLDUnifyQueryChangeMgr_R::NotifyDelete] : strResType is " + resType);
  ACE_Read_Guard<ACE_RW_Thread_Mutex> r(m_lock);
  // Types with no entry go to the default notifier, so a type need not be registered to have its
  // deletions reported.
  int32_t ret = Pick(resType, "[CKLDUnifyQueryChangeMgr_R::NotifyDelete] : find register notify..",
                     "[CKLDUnifyQueryChangeMgr_R::NotifyDelete] : Default m_oKLDUnifyChangeNotifier is used.")
                    .NotifyDelete(change, handle);
  TraceText("[CKLDUnifyQueryChangeMgr_R::NotifyDelete] : exit.");
  return ret;
}

int32_t CKLDUnifyQueryChangeMgr_R::NotifyUpdate(const std::string& resType, const Plinth::CKLDTableObject& change,
                                                const KLDQueryClientHandle& handle) {
  TraceText("[CKLDUnifyQueryChangeMgr_R::NotifyUpdate] : enter.");
  TraceText("[CKLDUnifyQueryChangeMgr_R::NotifyUpdate] : strResType is " + resType);
  ACE_Read_Guard<ACE_RW_Thread_Mutex> r(m_lock);
  // The result is that of the notifier picked; from the default one this includes 0x42000038 when
  // the table has no UQ_UPDATE_RESULT column.
  int32_t ret = Pick(resType, "[CKLDUnifyQueryChangeMgr_R::NotifyUpdate] : Find register notify..",
                     "[CKLDUnifyQueryChangeMgr_R::NotifyUpdate] : Default m_oKLDUnifyChangeNotifier is used.")
                    .NotifyUpdate(change, handle);
  TraceText("[CKLDUnifyQueryChangeMgr_R::NotifyUpdate] : exit.");
  return ret;
}

}  // namespace Questor
