// Markers, serial numbers and rack placements of deleted resources. These
// statements live only in the catalogue, so they run by id in both modes.
#include <vector>

#include "DaoTrace.h"
#include "GarnerInternal.h"
#include "InventoryEngines.h"
#include "PlinthDb.h"
#include "TESqlManager.h"

namespace VUDO_invda {

namespace {

// Runs a statement by id; a failure's status is logged with the operation's
// context text.
uint64_t RunById(dao::CSqlSession* s, const std::string& id, const dao::CParamSet& p, const char* context) {
  dao::CExecResult r;
  const uint64_t rc = detail::Run(s, id, p, "", &r, true);
  Plinth::GetDBErrCode(r, context);
  return rc;
}

int RunDelete(const char* op, CInventoryDbEngine* e, const std::string& id, const dao::CParamSet& p,
                   const char* context, const char* failText, int level, int line) {
  OrigFuncTraceGuard guard(__FILE__, op);
  uint64_t rc = RunById(e->GetDBConn(), id, p, context);
  if (rc != 0) detail::ImplError(level, failText, static_cast<int64_t>(rc), line);
  return static_cast<int>(rc);
}

// The one int parameter of a statement.
dao::CParamSet One(int32_t v) {
  dao::CParamSet p;
  p.SetUnnamed(detail::Num(v));
  return p;
}

dao::CParamSet Keys(std::initializer_list<std::pair<const char*, int32_t>> keys) {
  dao::CParamSet p;
  for (const auto& k : keys) p.Set(k.first, detail::Num(k.second));
  return p;
}

// The context of the erases of one resource or of all of an NE's.
const char* const kEraseContext = "Execute delete usermarker for table";

using KeyList = std::vector<std::pair<const char*, int32_t>>;

// Updates the texts given in the user's temporary table, then stores a given
// marker for the user through the engine's procedure.
int UpdateMark(CInventoryDbEngine* e, const std::string& stmtBase, const KeyList& keys, const std::string* marker,
                    const std::string* memo, const std::string* alias, const char* proc, int procLevel,
                    const char* context) {
  OrigFuncTraceGuard guard(__FILE__, "UpdateUsermark");
  const int branch = (marker ? 1 : 0) + (memo ? 2 : 0) + (alias ? 4 : 0);
  dao::CParamSet p;
  for (const auto& k : keys) p.Set(k.first, detail::Num(k.second));
  p.Set("in_GetTempTableName", detail::Txt(e->GetTempTableName()));
  if (marker) p.Set("pstrUserMark", detail::Txt(*marker));
  if (memo) p.Set("pstrMemo", detail::Txt(*memo));
  if (alias) p.Set("pstrAlias", detail::Txt(*alias));
  uint64_t rc = RunById(e->GetDBConn(), stmtBase + std::to_string(branch), p, context);
  if (rc != 0) {
    detail::ImplError(1, "Update temp table", static_cast<int64_t>(rc), __LINE__);
    return static_cast<int>(rc);
  }
  if (marker == nullptr) return 0;
  dao::CParamSet pp;
  pp.Set("iUserID", detail::Num(static_cast<int32_t>(e->GetUserID())));
  // The key numbers, the marker, then the port domain number of a port.
  for (const auto& k : keys)
    if (std::string(k.first) != "iPortDomainNo") pp.Set(k.first, detail::Num(k.second));
  pp.Set("pstrUserMark", detail::Txt(*marker));
  for (const auto& k : keys)
    if (std::string(k.first) == "iPortDomainNo") pp.Set(k.first, detail::Num(k.second));
  Plinth::TESqlManager mgr(e->GetDBConn());
  dao::CExecStatus st = impl_dao::CSqlSession_Impl::ExecStoredProc(*mgr.Session(), proc, pp);
  int64_t code = Plinth::GetDBErrCode(st, context);
  if (code == 0 && !st.IsOK()) code = static_cast<int64_t>(INVDA_ERR_GENERAL);
  if (code != 0) detail::ImplError(procLevel, "Update usermarker", code, __LINE__);
  return static_cast<int>(code);
}

}  // namespace

int CInventoryNEDBEngine::UpdateUsermark(int32_t devId, const std::string* marker, const std::string* memo) {
  return UpdateMark(this, "VUDO_invda::CInventoryNEDBEngineDAO::UpdateUsermark_2__WrapSql__branch_",
                    {{"iDevID", devId}}, marker, memo, nullptr, "p_UpdateNEUserMarker", 1,
                    "Execute update usermarker for NE temp table");
}

int CInventoryShelfDBEngine::UpdateUsermark(int32_t devId, int32_t shelfId, const std::string* marker,
                                                 const std::string* memo, const std::string* alias) {
  return UpdateMark(this, "VUDO_invda::CInventoryShelfDBEngineDAO::UpdateUsermark_4__WrapSql__branch_",
                    {{"iDevID", devId}, {"iShelfID", shelfId}}, marker, memo, alias, "p_UpdateShelfUserMarker", 3,
                    "Execute update usermarker for shelf temp table");
}

int CInventoryShelfDBEngine::UpdateSeriNo(int32_t devId, int32_t shelfId, int32_t posShelfNo, std::string serialNo,
                                               dao::CSqlSession& session) {
  OrigFuncTraceGuard guard(__FILE__, "UpdateSeriNo");
  dao::CParamSet p;
  p.Set("iDevID", detail::Num(devId));
  p.Set("iShelfId", detail::Num(shelfId));
  p.Set("in_GetTempTableName", detail::Txt(GetTempTableName()));
  p.Set("strSerioNo", detail::Txt(serialNo));
  std::string id = "VUDO_invda::CInventoryShelfDBEngineDAO::UpdateSeriNo__WrapSql__branch_0";
  if (posShelfNo != -1) {
    p.Set("iPosShelfNo", detail::Num(posShelfNo));
    id = "VUDO_invda::CInventoryShelfDBEngineDAO::UpdateSeriNo__WrapSql__branch_1";
  }
  uint64_t rc = RunById(&session, id, p, "Execute update usermarker for NE temp table");
  if (rc != 0) detail::ImplError(1, "Update temp table", static_cast<int64_t>(rc), __LINE__);
  return static_cast<int>(rc);
}

int CInventoryBoardDBEngine::UpdateUsermark(int32_t devId, int32_t shelfId, int32_t slotId,
                                                 const std::string* marker, const std::string* memo) {
  return UpdateMark(this, "VUDO_invda::CInventoryBoardDBEngineDAO::UpdateUsermark__WrapSql__branch_",
                    {{"iDevID", devId}, {"iShelfID", shelfId}, {"iSlotID", slotId}}, marker, memo, nullptr,
                    "p_UpdateBoardUserMarker", 1, "Execute update usermarker for board temp table");
}

int CInventorySubBoardDBEngine::UpdateUsermark(int32_t devId, int32_t shelfId, int32_t slotId, int32_t subSlotId,
                                                    const std::string* marker, const std::string* memo) {
  return UpdateMark(this, "VUDO_invda::CInventorySubBoardDBEngineDAO::UpdateUsermark_5__WrapSql__branch_",
                    {{"iDevID", devId}, {"iShelfID", shelfId}, {"iSlotID", slotId}, {"iSubSlotID", subSlotId}}, marker,
                    memo, nullptr, "p_UpdateSubBoardUserMarker", 3,
                    "Execute update usermarker for subboard temp table");
}

int CInventoryPortDBEngine::UpdateUsermark(int32_t devId, int32_t shelfId, int32_t slotId, int32_t subSlotId,
                                                int32_t portId, const std::string* marker, const std::string* memo,
                                                int32_t portDomainNo) {
  return UpdateMark(this, "VUDO_invda::CInventoryPortDBEngineDAO::UpdateUsermark_3__WrapSql__branch_",
                    {{"iDevID", devId},
                     {"iShelfID", shelfId},
                     {"iSlotID", slotId},
                     {"iSubSlotID", subSlotId},
                     {"iPortID", portId},
                     {"iPortDomainNo", portDomainNo}},
                    marker, memo, nullptr, "p_UpdateInvPortUserMarker", 1,
                    "Execute update usermarker for InvPort temp table");
}

int CInventoryRackDBEngine::DelNEInRack(int32_t devId) {
  return RunDelete("DelNEInRack", this, "VUDO_invda::CInventoryRackDBEngineDAO::DelNEInRack__WrapSql", One(devId),
                   "Execute delete ne From Rack", "Delete  tbl_inventory_PostionofShelf table", 1, __LINE__);
}

int CInventoryRackDBEngine::DelShlefInRack(int32_t devId, int32_t shelfId) {
  return RunDelete("DelShlefInRack", this, "VUDO_invda::CInventoryRackDBEngineDAO::DelShlefInRack__WrapSql",
                   Keys({{"iDevID", devId}, {"iShelfID", shelfId}}), "Execute delete shelf From Rack",
                   "Delete  tbl_inventory_PostionofShelf table", 1, __LINE__);
}

int CInventoryRackDBEngine::DelNM(int32_t nmId) {
  return RunDelete("DelNM", this, "VUDO_invda::CInventoryRackDBEngineDAO::DelNM__WrapSql", One(nmId),
                   "Execute delete NM From SITE", "Delete  tbl_relation_siterack table", 1, __LINE__);
}

int CInventoryNEDBEngine::EraseUsermark(int32_t devId) {
  return RunDelete("EraseUsermark", this, "VUDO_invda::CInventoryNEDBEngineDAO::EraseUsermark_2__WrapSql", One(devId),
                   "Execute delete usermarker for NE table", "Delete usermarker table", 3, __LINE__);
}

int CInventoryNEDBEngine::EraseNeSeriNo(int32_t devId) {
  return RunDelete("EraseNeSeriNo", this, "VUDO_invda::CInventoryNEDBEngineDAO::EraseNeSeriNo__WrapSql", One(devId),
                   "Execute delete NeSerioNo for NESERIONO table", "Delete NeSerioNo table", 1, __LINE__);
}

int CInventoryShelfDBEngine::EraseUsermark(int32_t devId, int32_t shelfId, const std::string& scope) {
  const std::string id = "VUDO_invda::CInventoryShelfDBEngineDAO::EraseUsermark_4__WrapSql__branch_";
  if (scope == "ne")
    return RunDelete("EraseUsermark", this, id + "1", One(devId), kEraseContext, "Delete usermarker table", 1,
                     __LINE__);
  return RunDelete("EraseUsermark", this, id + "0", Keys({{"iDevID", devId}, {"iShelfID", shelfId}}), kEraseContext,
                   "Delete usermarker table", 1, __LINE__);
}

int CInventoryBoardDBEngine::EraseUsermark(int32_t devId, int32_t shelfId, int32_t slotId,
                                                const std::string& scope) {
  const std::string id = "VUDO_invda::CInventoryBoardDBEngineDAO::EraseUsermark__WrapSql__branch_";
  if (scope == "ne")
    return RunDelete("EraseUsermark", this, id + "1", One(devId), kEraseContext, "Delete usermarker table", 1,
                     __LINE__);
  return RunDelete("EraseUsermark", this, id + "0",
                   Keys({{"iDevID", devId}, {"iShelfID", shelfId}, {"iSlotID", slotId}}), kEraseContext,
                   "Delete usermarker table", 1, __LINE__);
}

int CInventorySubBoardDBEngine::EraseUsermark(int32_t devId, int32_t shelfId, int32_t slotId, int32_t subSlotId,
                                                   const std::string& scope) {
  const std::string id = "VUDO_invda::CInventorySubBoardDBEngineDAO::EraseUsermark_5__WrapSql__branch_";
  if (scope == "ne")
    return RunDelete("EraseUsermark", this, id + "1", One(devId), kEraseContext, "Delete usermarker table", 1,
                     __LINE__);
  return RunDelete("EraseUsermark", this, id + "0",
                   Keys({{"iDevID", devId}, {"iShelfID", shelfId}, {"iSlotID", slotId}, {"iSubSlotID", subSlotId}}),
                   kEraseContext, "Delete usermarker table", 1, __LINE__);
}

int CInventoryPortDBEngine::EraseUsermark(int32_t devId, int32_t shelfId, int32_t slotId, int32_t subSlotId,
                                               int32_t portId, const std::string& scope) {
  const std::string id = "VUDO_invda::CInventoryPortDBEngineDAO::EraseUsermark_3__WrapSql__branch_";
  const char* fail = "CInventoryPortDBEngine::EraseUsermark of Delete usermarker table";
  if (scope == "ne") return RunDelete("EraseUsermark", this, id + "1", One(devId), kEraseContext, fail, 1, __LINE__);
  return RunDelete("EraseUsermark", this, id + "0",
                   Keys({{"iDevID", devId},
                         {"iShelfID", shelfId},
                         {"iSlotID", slotId},
                         {"iSubSlotID", subSlotId},
                         {"iPortID", portId}}),
                   kEraseContext, fail, 1, __LINE__);
}

}  // namespace VUDO_invda
