// The query database control's query and change operations.
#include <mutex>
#include <sstream>

#include "MessageHandlers.h"
#include "PlinthTrace.h"
#include "ZetoProcess.h"
#include "kld_frame_questor_175_mgr.h"
#include "kld_frame_questor_175_query.h"
#include "kld_frame_questor_dbctrl.h"
#include "questorutils.h"

namespace Questor {

namespace {

// Passes query and change requests on to the CKLD175QuestorMgr instance, and handles changed rows
// in two ways. DataChangeNotify encodes a table of changes as a message and sends it to the task
// named by this constant. UQDataChgNotify sorts such a table into additions, deletions, updates
// and index changes by its iResult column and applies them through the manager. Send failures and
// failures of the sorted requests are traced, not returned.
constexpr uint8_t kQuestorTaskMgr = 231;
// The command code under which DataChangeNotify sends its message; the receiving task must know
// the same number.
constexpr uint32_t kCmdMemChg = 12653;

}  // namespace

// Runs the query with the result going into out and ret. The two unnamed int parameters are
// ignored, so whatever callers pass there has no effect.
int CKLDUnifyQueryDBCtrl::DoQuery(const _KLDQueryCondition& cond, const _KLDQueryBasicParas& paras, int,
                                  Plinth::CKLDTableObject& out, AsnKLDUnifyQueryRet& ret, int,
                                  tagKLDIndexType indexType, int& flag) {
  TraceText("query begin");
  // The manager works on this copy, so the caller's own condition object is not the one handed
  // over.
  _KLDQueryCondition copy = cond;
  int r = CKLD175QuestorMgr::GetInstance()->DoQuery(copy, paras, out, ret, indexType, flag);
  TraceText("query end");
  TraceText("-----------\n");
  return r;
}

// This form has no result table: fun, msg and context go to the manager instead. Here too the
// unnamed int parameters have no effect.
int CKLDUnifyQueryDBCtrl::DoQuery(const _KLDQueryCondition& cond, const _KLDQueryBasicParas& paras,
                                  KLDQueryRetFun fun, CmdMSG* msg, int, int, tagKLDIndexType indexType,
                                  std::vector<void*>* context) {
  TraceText("query begin");
  _KLDQueryCondition copy = cond;
  int r = CKLD175QuestorMgr::GetInstance()->DoQuery(copy, paras, indexType, fun, msg, context);
  TraceText("query end");
  TraceText("-----------\n");
  return r;
}

// Addresses the rows by resource type, and handle may be null, as UQDataChgNotify shows. The
// overloads below address one query through its handle.
int CKLDUnifyQueryDBCtrl::AddTail(const std::string& resType, Plinth::CKLDTableObject& table, bool notify,
                                  const KLDQueryClientHandle* handle) {
  return CKLD175QuestorMgr::GetInstance()->AddTail(resType, table, notify, handle);
}

int CKLDUnifyQueryDBCtrl::AddTail(const KLDQueryClientHandle& handle, Plinth::CKLDTableObject& table) {
  return CKLD175QuestorMgr::GetInstance()->AddTail(handle, table);
}

int CKLDUnifyQueryDBCtrl::AddTail(const KLDQueryClientHandle& handle, const std::list<TEValue>& values) {
  return CKLD175QuestorMgr::GetInstance()->AddTail(handle, values);
}

// Wraps the integers as TEValue in the same order and goes through the list overload, so both
// forms take one path in the manager.
int CKLDUnifyQueryDBCtrl::AddTail(const KLDQueryClientHandle& handle, const std::vector<int>& values) {
  std::list<TEValue> list;
  for (int v : values) list.emplace_back(v);
  return AddTail(handle, list);
}

int CKLDUnifyQueryDBCtrl::GetIDTableFromMem(const KLDQueryClientHandle& handle, int start, int count, int& outCount,
                                            Plinth::CKLDTableObject& table) {
  return CKLD175QuestorMgr::GetInstance()->GetIDTableFromMem(handle, start, count, outCount, table);
}

void CKLDUnifyQueryDBCtrl::RegisterGarbageClearFunc(const KLDQueryClientHandle& handle, KLDGarbageClearFun fun,
                                                    void* context) {
  CKLD175QuestorMgr::GetInstance()->RegisterGarbageClearFunc(handle, fun, context);
}

// Takes fun by reference and context by pointer, so that the manager can hand values back through
// them.
void CKLDUnifyQueryDBCtrl::UnregisterGarbageClearFunc(const KLDQueryClientHandle& handle, KLDGarbageClearFun& fun,
                                                      void** context) {
  CKLD175QuestorMgr::GetInstance()->UnregisterGarbageClearFunc(handle, fun, context);
}

// Writes name, type code and text for every cell, so a receiver can read a row without a separate
// column header. Rows and cells keep the order of the table, and the result is 0 in every case.
int CKLDUnifyQueryDBCtrl::EncodeTbl2AsnMemChgNotify(const Plinth::CKLDTableObject& table, const std::string& resType,
                                                    bool notify, AsnKLDMemTableChgNotify& msg) {
  msg.strResType.Set(resType);
  msg.bIsNotify = notify;
  // The list is created even for a table with no rows; it is then present but empty. A list the
  // message held before is replaced.
  msg.poLstDataTable.reset(new AsnMemCellDataLstLst());
  for (int r = 0; r < table.GetRowCount(); ++r) {
    AsnMemCellDataLst* row = msg.poLstDataTable.get()->Append();
    for (int c = 0; c < table.GetColCount(); ++c) {
      AsnMemCellData* cell = row->Append();
      const char* name = table.GetColName(c);
      // Column names can be null, and building a string from a null pointer is undefined, hence
      // the empty text instead.
      cell->strName.Set(name != nullptr ? name : "");
      const TEValue& v = table.GetCellValue(c, r);
      cell->iValueType = v.TypeCode();
      cell->octCellValue.Set(v.As_TEString());
    }
  }
  return 0;
}

// Returns nothing, so a caller cannot tell whether the message went out; a missing handler and a
// failed send show up in the trace alone.
void CKLDUnifyQueryDBCtrl::DataChangeNotify(const Plinth::CKLDTableObject& table, const std::string& resType,
                                            bool notify) {
  AsnKLDMemTableChgNotify msg;
  EncodeTbl2AsnMemChgNotify(table, resType, notify, msg);
  BasicMessageHandler* handler = getMessageHandler();
  if (handler == nullptr) {
    TraceText("[CKLDUnifyQueryDBCtrl::DataChangeNotify] getMessageHandler() return nullptr");
    return;
  }
  uint32_t r = handler->SendDFWBCMsg(kCmdMemChg, msg, ZetoGetProcId(), kQuestorTaskMgr);
  if (r != 0)
    TraceText("[CKLDUnifyQueryDBCtrl::DataChangeNotify] : process SendDFWBCMsg failed.errorcode=" +
              std::to_string(r) + ".");
}

// Splits the table by kind of change and applies one batch per kind. Rows with an unknown kind are
// traced and dropped while the rest go on.
void CKLDUnifyQueryDBCtrl::UQDataChgNotify(Plinth::CKLDTableObject& table, const std::string& resType, bool notify) {
  TraceText("oDataTable.GetColCount():" + std::to_string(table.GetColCount()));
  Plinth::CKLDTableObject add, del, upd, key;
  // Maps a target column to its source column, because columns without a name are left out. With
  // source names "a", "" and "iResult" it holds 0 and 2, so target column 1 is filled from source
  // column 2.
  std::vector<int> cols;
  for (int c = 0; c < table.GetColCount(); ++c) {
    const char* name = table.GetColName(c);
    if (name == nullptr || *name == '\0') {
      TraceText("[CKLDUnifyQueryDBCtrl::UQDataChgNotify] : GetColName NULL!" + std::to_string(c));
      continue;
    }
    TraceText(name);
    // The four tables get the same columns in the same order, so the single map in cols serves
    // whichever one a row goes to.
    for (auto* t : {&add, &del, &upd, &key}) t->AddCol(name);
    cols.push_back(c);
  }
  // Looked up once for the whole table. If the column is missing, each row gets kind -1 and
  // nothing is applied.
  int resultCol = table.FindCol("iResult");
  for (int r = 0; r < table.GetRowCount(); ++r) {
    // Tested before any cell is read, so that a row without data is skipped.
    if (table.GetRowEx(r) == nullptr) {
      TraceText("[CKLDUnifyQueryDBCtrl::UQDataChgNotify] : pTmpRowVec is null, row: " + std::to_string(r) + ".");
      continue;
    }
    int kind = resultCol < 0 ? -1 : static_cast<int>(table.GetCellValue(resultCol, r));
    // The codes are 2 for an addition, 0 for a deletion, 1 for an update and 3 for an index
    // change. The first three match the change types sent to clients.
    Plinth::CKLDTableObject* target = kind == 2 ? &add : kind == 0 ? &del : kind == 1 ? &upd : kind == 3 ? &key : nullptr;
    if (target == nullptr) {
      TraceText("[CKLDUnifyQueryDBCtrl::UQDataChgNotify] : chg type error.type=" + std::to_string(kind) + ".");
      continue;
    }
    target->AddRow(1);
    // AddRow appends, so the row to fill is the last one of the target, whose number differs from
    // r as soon as kinds are mixed.
    int o = target->GetRowCount() - 1;
    if (target->GetRow(o) == nullptr) {
      static const char* const kNoRow[] = {
          "[CKLDUnifyQueryDBCtrl::UQDataChgNotify] : oAddTable.GetRow is null, row: ",
          "[CKLDUnifyQueryDBCtrl::UQDataChgNotify] : oDelTable.GetRow is null, row: ",
          "[CKLDUnifyQueryDBCtrl::UQDataChgNotify] : oUpdTable.GetRow is null, row: ",
          "[CKLDUnifyQueryDBCtrl::UQDataChgNotify] : oUpdateIndexTable.GetRow is null, row: ",
      };
      // The numbers follow the order of the texts in kNoRow; a change to one needs the same change
      // to the other.
      const int which = target == &add ? 0 : target == &del ? 1 : target == &upd ? 2 : 3;
      TraceText(kNoRow[which] + std::to_string(r) + ".");
      continue;
    }
    for (size_t k = 0; k < cols.size(); ++k)
      target->SetCellValue(static_cast<int>(k), o, table.GetCellValue(cols[k], r));
  }
  TraceText("[CKLDUnifyQueryDBCtrl::UQDataChgNotify] : ResType=" + resType + ".");
  auto* mgr = CKLD175QuestorMgr::GetInstance();
  // Batches run in a fixed order: additions, deletions, updates, index changes. A deletion that
  // stands before an addition in the source table is therefore still applied after it. Empty
  // batches are skipped, and a failed batch does not hold back the later ones.
  if (add.GetRowCount() > 0) {
    int r = mgr->AddTail(resType, add, notify, nullptr);
    if (r != 0)
      TraceText("[CKLDUnifyQueryDBCtrl::UQDataChgNotify] : process add req failed.errorcode=" + std::to_string(r) +
                ".");
  }
  if (del.GetRowCount() > 0) {
    int r = mgr->Delete(resType, del, notify);
    if (r != 0)
      TraceText("[CKLDUnifyQueryDBCtrl::UQDataChgNotify] : process del req failed.errorcode=" + std::to_string(r) +
                ".");
  }
  if (upd.GetRowCount() > 0) {
    int r = mgr->Update(resType, upd, notify);
    if (r != 0)
      TraceText("[CKLDUnifyQueryDBCtrl::UQDataChgNotify] : process update req failed.errorcode=" +
                std::to_string(r) + ".");
  }
  // Last in the order, so the rows added, deleted or updated by this same call have already been
  // handed to the manager.
  if (key.GetRowCount() > 0) {
    int r = mgr->UpdateIndex(resType, key, notify);
    if (r != 0)
      TraceText("[CKLDUnifyQueryDBCtrl::UQDataChgNotify] : process update index req failed.errorcode=" +
                std::to_string(r) + ".");
  }
}

}  // namespace Questor
