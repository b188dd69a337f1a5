// Markers, serial numbers and rack placements of deleted resources. These
// statements live only in the catalogue, so they run by id in both modes.
#include "GarnerInternal.h"
#include "InventoryEngines.h"
#include "PlinthDb.h"

namespace VUDO_invda {

namespace {

uint64_t RunDelete(CInventoryDbEngine* e, const std::string& id, const dao::CParamSet& p, const char* failText,
                   int level, int line) {
  uint64_t rc = detail::Run(e->GetDBConn(), id, p, "", nullptr, true);
  if (rc != 0) detail::ImplError(level, failText, static_cast<int64_t>(rc), line);
  return rc;
}

dao::CParamSet Keys(std::initializer_list<std::pair<const char*, int32_t>> keys) {
  dao::CParamSet p;
  for (const auto& k : keys) p.Set(k.first, detail::Num(k.second));
  return p;
}

}  // namespace

uint64_t CInventoryRackDBEngine::DelNEInRack(int32_t devId) {
  return RunDelete(this, "VUDO_invda::CInventoryRackDBEngineDAO::DelNEInRack__WrapSql", Keys({{"iDevID", devId}}),
                   "Delete  tbl_inventory_PostionofShelf table", 1, __LINE__);
}

uint64_t CInventoryRackDBEngine::DelShlefInRack(int32_t devId, int32_t shelfId) {
  return RunDelete(this, "VUDO_invda::CInventoryRackDBEngineDAO::DelShlefInRack__WrapSql",
                   Keys({{"iDevID", devId}, {"iShelfID", shelfId}}), "Delete  tbl_inventory_PostionofShelf table", 1,
                   __LINE__);
}

uint64_t CInventoryRackDBEngine::DelNM(int32_t nmId) {
  return RunDelete(this, "VUDO_invda::CInventoryRackDBEngineDAO::DelNM__WrapSql", Keys({{"iNMID", nmId}}),
                   "Delete  tbl_relation_siterack table", 1, __LINE__);
}

uint64_t CInventoryNEDBEngine::EraseUsermark(int32_t devId) {
  return RunDelete(this, "VUDO_invda::CInventoryNEDBEngineDAO::EraseUsermark_2__WrapSql", Keys({{"iDevID", devId}}),
                   "Delete usermarker table", 3, __LINE__);
}

uint64_t CInventoryNEDBEngine::EraseNeSeriNo(int32_t devId) {
  return RunDelete(this, "VUDO_invda::CInventoryNEDBEngineDAO::EraseNeSeriNo__WrapSql", Keys({{"iDevID", devId}}),
                   "Delete NeSerioNo table", 1, __LINE__);
}

uint64_t CInventoryShelfDBEngine::EraseUsermark(int32_t devId, int32_t shelfId, const std::string& scope) {
  const std::string id = "VUDO_invda::CInventoryShelfDBEngineDAO::EraseUsermark_4__WrapSql__branch_";
  if (scope == "ne") return RunDelete(this, id + "1", Keys({{"iDevID", devId}}), "Delete usermarker table", 1, __LINE__);
  return RunDelete(this, id + "0", Keys({{"iDevID", devId}, {"iShelfID", shelfId}}), "Delete usermarker table", 1,
                   __LINE__);
}

uint64_t CInventoryBoardDBEngine::EraseUsermark(int32_t devId, int32_t shelfId, int32_t slotId,
                                                const std::string& scope) {
  const std::string id = "VUDO_invda::CInventoryBoardDBEngineDAO::EraseUsermark__WrapSql__branch_";
  if (scope == "ne") return RunDelete(this, id + "1", Keys({{"iDevID", devId}}), "Delete usermarker table", 1, __LINE__);
  return RunDelete(this, id + "0", Keys({{"iDevID", devId}, {"iShelfID", shelfId}, {"iSlotID", slotId}}),
                   "Delete usermarker table", 1, __LINE__);
}

uint64_t CInventorySubBoardDBEngine::EraseUsermark(int32_t devId, int32_t shelfId, int32_t slotId, int32_t subSlotId,
                                                   const std::string& scope) {
  const std::string id = "VUDO_invda::CInventorySubBoardDBEngineDAO::EraseUsermark_5__WrapSql__branch_";
  if (scope == "ne") return RunDelete(this, id + "1", Keys({{"iDevID", devId}}), "Delete usermarker table", 1, __LINE__);
  return RunDelete(this, id + "0",
                   Keys({{"iDevID", devId}, {"iShelfID", shelfId}, {"iSlotID", slotId}, {"iSubSlotID", subSlotId}}),
                   "Delete usermarker table", 1, __LINE__);
}

uint64_t CInventoryPortDBEngine::EraseUsermark(int32_t devId, int32_t shelfId, int32_t slotId, int32_t subSlotId,
                                               int32_t portId, const std::string& scope) {
  const std::string id = "VUDO_invda::CInventoryPortDBEngineDAO::EraseUsermark_3__WrapSql__branch_";
  const char* fail = "CInventoryPortDBEngine::EraseUsermark of Delete usermarker table";
  if (scope == "ne") return RunDelete(this, id + "1", Keys({{"iDevID", devId}}), fail, 1, __LINE__);
  return RunDelete(this, id + "0",
                   Keys({{"iDevID", devId},
                         {"iShelfID", shelfId},
                         {"iSlotID", slotId},
                         {"iSubSlotID", subSlotId},
                         {"iPortID", portId}}),
                   fail, 1, __LINE__);
}

}  // namespace VUDO_invda
