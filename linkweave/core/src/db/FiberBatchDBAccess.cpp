// Many fibre rows at once: batch insertion in statements of 300 rows, reads
// by an id list, and the batch deletion of rows, relations and cached fibres.
#include <algorithm>

#include "FiberDBAccess.h"
#include "FiberDbCommon.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberPipeDBAccess.h"
#include "PlinthDb.h"
#include "SDHDataManager.h"
#include "TNLockMgr.h"
#include "VUDOTrace.h"
#include "ZetoProcess.h"

using fiberdb::kInventoryDB;
using ns_utilmib::TELinkweave;

namespace {

constexpr int kFiberType = 1;
constexpr int kJumperType = 2;
constexpr int kRootWrite = 0x14;

// The rows of the fibres as one parameter set: every column a list, one
// element per fibre, so that the generated insert writes them in one unit.
dao::CParamSet RowsParams(const std::list<TELinkweave>& fibers) {
  const dao::CRecordLayout<TEFiberPO>& layout = dao::CRecordTraits<TEFiberPO>::Layout();
  const std::vector<std::string> fields = layout.FieldNames();
  std::vector<std::vector<dao::CDbValue>> columns(fields.size());
  for (auto& c : columns) c.reserve(fibers.size());
  for (const TELinkweave& f : fibers) {
    TEFiberPO po;
    Linkweave2FiberPO(f, po);
    layout.EachValue(po, [&columns](size_t i, dao::CDbValue v) { columns[i].push_back(std::move(v)); });
  }
  dao::CParamSet p;
  p.Reserve(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) p.Set(fields[i], dao::CParamValue::List(std::move(columns[i])));
  p.SetRecord(layout.ClassName(), fields);
  return p;
}

}  // namespace

uint32_t TNFiberDBAccess::CreateFixNumFiber(const std::list<TELinkweave>& fibers) {
  if (fibers.empty()) {
    VUDO_util::TETrace("Record is empty when create batch fiber!");
    return 0;
  }
  if (fibers.size() == 1) {
    VUDO_util::TETrace("Only single record  when create batch fiber!");
    return CreateFiber(fibers.front());
  }
  if (ZetoIsExit()) return FIBER_ERR_DB;
  FiberTrace(3, "[TNFiberDBAccess::CreateFixNumFiber] %u fibres in one statement",
             static_cast<unsigned>(fibers.size()));
  dao::CSqlSession s(kInventoryDB);
  dao::CExecStatus st = impl_dao::CSqlSession_Impl::RunNamed(
      s, impl_dao::OP_INSERT, "TNFiberDBAccessDAO::CreateFixNumFiber__WrapSql", RowsParams(fibers), nullptr);
  return fiberdb::Eval(st, "TNFiberDBAccess::CreateBatchFiber");
}

// The statements of the chunks run on this thread's connection to the
// inventory database, inside the transaction of the session opened here:
// they are stored together or not at all.
uint32_t TNFiberDBAccess::CreateBatchFiber(const std::list<TELinkweave>& fibers) {
  if (fibers.size() <= kBatchRows) return CreateFixNumFiber(fibers);
  dao::CSqlSession s(kInventoryDB);
  dao::CExecStatus st = s.BeginTransaction();
  if (!st.IsOK()) return fiberdb::Eval(st, "TNFiberDBAccess::CreateBatchFiber begin");
  std::list<TELinkweave> chunk;
  uint32_t rc = 0;
  for (auto it = fibers.begin(); rc == 0 && it != fibers.end(); ++it) {
    chunk.push_back(*it);
    if (chunk.size() < kBatchRows && std::next(it) != fibers.end()) continue;
    rc = CreateFixNumFiber(chunk);
    // A full chunk's failure is traced; the final, shorter chunk's is not.
    if (rc != 0 && chunk.size() == kBatchRows)
      VUDO_util::TETrace("[TNFiberDBAccess::CreateBatchFiber]CreateFixNumFiber Failed,error=%d", static_cast<int>(rc));
    chunk.clear();
  }
  if (rc == 0) {
    st = s.Commit();
    if (!st.IsOK()) rc = fiberdb::Eval(st, "TNFiberDBAccess::CreateBatchFiber commit");
  } else {
    s.Rollback();
  }
  VUDO_util::TETrace("[TNFiberDBAccess::CreateBatchFiber]error=%d", static_cast<int>(rc));
  return rc;
}

// As above: the deletions of the helpers run inside this session's
// transaction.
uint32_t TNFiberDBAccess::DeleteFibersAndRelations(const std::list<int>& ids, bool mustExist, bool* relationsFailed) {
  if (relationsFailed != nullptr) *relationsFailed = false;
  if (ids.empty()) return 0;
  dao::CSqlSession s(kInventoryDB);
  dao::CExecStatus st = s.BeginTransaction();
  if (!st.IsOK()) return fiberdb::Eval(st, "TNFiberDBAccess::DeleteFibersAndRelations begin");
  uint32_t rc = mustExist && ids.size() == 1 ? DeleteFiberRecord(ids.front()) : DeleteFiberByIDList(ids);
  if (rc != 0) {
    FiberTraceStep("[TNFiberDBAccess::DeleteFibersAndRelations] the fibre rows were not deleted", static_cast<long>(rc));
  } else {
    rc = DeleteFiberPipeRelByFiber(ids);
    if (rc != 0 && relationsFailed != nullptr) *relationsFailed = true;
    if (rc != 0)
      FiberTraceStep("[TNFiberDBAccess::DeleteFibersAndRelations] the pipe relations were not deleted",
                     static_cast<long>(rc));
  }
  if (rc == 0) {
    st = s.Commit();
    if (!st.IsOK()) rc = fiberdb::Eval(st, "TNFiberDBAccess::DeleteFibersAndRelations commit");
  } else {
    s.Rollback();
  }
  return rc;
}

int TNFiberDBAccess::GenIDCondition(const std::vector<int>& ids, std::string& condition,
                                    const IDTempTableGuard& guard) {
  return BuildFiberIDCondition(ids, condition, guard);
}

uint32_t TNFiberDBAccess::GetFiberByID(const std::vector<int>& ids, std::list<TELinkweave>& out) {
  if (ids.empty()) return 0;
  dao::CSqlSession s(kInventoryDB);
  IDTempTableGuard guard(&s, ids);
  // A query over a table that could not be made would find nothing and
  // report success; the failure is answered instead.
  if (guard.m_iResult != 0) {
    FiberTraceStep("TNFiberDBAccess::GetFiberByID temporary id table failed", static_cast<long>(guard.m_iResult));
    return guard.m_iResult;
  }
  std::string cond;
  GenIDCondition(ids, cond, guard);
  if (cond.empty()) return FIBER_ERR_DB;
  if (!guard.m_strTableName.empty()) VUDO_util::TETrace("TNFiberDBAccess::GetFiberByID condition = %s", cond.c_str());
  const uint32_t rc = GetFiberInfoByCondition(cond, out, s);
  if (rc != 0)
    VUDO_util::TETrace("in TNFiberDBAccess::GetFiberByID call GetFiberInfoByCondition failed error=%d",
                       static_cast<int>(rc));
  return rc;
}

uint32_t TNFiberDBAccess::DeleteBatchFibe(const std::list<int>& ids) {
  TNGuardRoot jumpers(kJumperType, kRootWrite);
  if (jumpers.m_iResult != 0) return static_cast<uint32_t>(jumpers.m_iResult);
  const uint32_t rc = DeleteFibersAndRelations(ids);
  if (rc != 0) {
    VUDO_util::TETrace("[TNFiberDBAccess::DeleteBatchFibe]Fail to deleting the fibers!");
    return rc;
  }
  TNGuardRoot fibres(kFiberType, kRootWrite);
  if (fibres.m_iResult != 0) return static_cast<uint32_t>(fibres.m_iResult);
  std::vector<int> sorted(ids.begin(), ids.end());
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  for (int id : sorted) pSDHDataManager->RemoveNode(id, SDHDataManager::TYPE_FIBER);
  return 0;
}

uint32_t TNFiberDBAccess::DeleteBatchFibe(const std::list<TELinkweave>& fibers) {
  std::list<int> ids;
  for (const TELinkweave& f : fibers) ids.push_back(f.m_iFiberID);
  return DeleteBatchFibe(ids);
}
