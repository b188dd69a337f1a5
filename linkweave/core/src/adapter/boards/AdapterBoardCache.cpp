// The adapter's board cache (NE id -> slot -> board), the board domain
// checks, the bulk loads of NE, board and port data for many NEs, and the
// board query to the NE manager that also recognises main boards.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "CAsnCmd.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberInventAccessIF.h"
#include "FiberLookups.h"
#include "Fiber_TypeMapping.h"
#include "NEPMultiNECmd.h"
#include "TNFiberAdapter.h"
#include "VUDOTrace.h"
#include "qcommon.h"
#include "qinventorycp.h"

namespace {

// The cache key of a request: the slot, only for shelf -1 and a slot up to
// 65535; every other request gets a key no board has.
constexpr unsigned long kNoKey = 0xFFFFFFFFFFFFFFFFUL;
// Slot 7 with shelf -1 gives key 7. Slot 7 with shelf 2, or slot 65543 with shelf -1, gives
// kNoKey, so GetCP misses its cache for these and goes to the inventory.
unsigned long CacheKey(int shelf, unsigned long slot) { return shelf == -1 && slot <= 65535 ? slot : kNoKey; }

// Upper limit of NEs per inventory call in GetSomeResourse: 120 NEs are read as 50, 50 and 20.
constexpr size_t kBoardBatch = 50;

bool HasDomain(const TNCPInfo& b, unsigned long code) {
  return std::find(b.m_lstDomain.begin(), b.m_lstDomain.end(), code) != b.m_lstDomain.end();
}

// NE types whose boards the NE manager answers without slot: the first board
// is the main board.
bool IsFixedMainBoardNeType(int type) {
  static const int kTypes[] = {1331, 1332, 1342, 1351, 1354, 1355, 1362, 1363, 1364,
                               1367, 1370, 1371, 1372, 1373, 1374, 1375, 1382};
  return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

}  // namespace

// Looks in the cache first; on a miss it reads all boards of the NE, stores them and picks the one
// asked for, so later requests for neighbouring slots need no inventory call. On failure board is
// left unchanged.
unsigned int TNFiberAdapter::GetCP(unsigned long neID, int shelf, unsigned long slot, TNCPInfo& board) {
  const unsigned long key = CacheKey(shelf, slot);
  {
    // The lock covers only the lookup and is released before the inventory call, so a slow read
    // does not block other users of the cache. Two threads may therefore miss together and both
    // load the NE; the later one overwrites the entries of the earlier.
    ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
    auto ne = m_slotMap.find(neID);
    if (ne != m_slotMap.end()) {
      auto it = ne->second.find(key);
      if (it != ne->second.end()) {
        board = it->second;
        return 0;
      }
    }
  }
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "[TNFiberAdapter::GetCP]Failed to get the pointer of fiberInvtIf!");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  std::list<TNCPInfo> boards;
  {
    VUDO_util::TESimpleTimeGuard timing("efficiency analysis: total fiberInvtIf->GetCircuitPackInfo");
    // A failed read is only traced. Boards that were delivered all the same are still used, and an
    // empty list ends in FIBER_ERR_BOARD_NOT_FOUND below.
    if (itf->GetCircuitPackInfo(std::vector<unsigned long>{neID}, boards) != 0)
      FiberTrace(1, "[TNFiberAdapter::GetCP]Failed to get the information of slots!");
  }
  bool found = false;
  {
    ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
    for (const TNCPInfo& b : boards) {
      m_slotMap[b.m_ulNeID][b.m_ulSlotID] = b;
      // The comparison uses the slot as asked, not the cache key, so a request that can never hit
      // the cache can still be answered from the fresh list. The loop goes on after a match
      // because the remaining boards must be cached too.
      if (!found && b.m_ulSlotID == slot) {
        board = b;
        found = true;
      }
    }
  }
  if (!found) {
    FiberTrace(1, "[TNFiberAdapter::GetCP]Failed to get the information of slot! slot:ne %d slot %d !",
               static_cast<int>(neID), static_cast<int>(slot));
    return FIBER_ERR_BOARD_NOT_FOUND;
  }
  return 0;
}

// Only ever sets isSDH to true: a board outside DOMAIN_SDH and a failed lookup both leave it
// alone. The caller must set it to false beforehand, unlike with IsETHSlot and IsIFSlot.
unsigned int TNFiberAdapter::IsSDHSlot(unsigned long neID, int shelf, unsigned long slot, bool& isSDH) {
  TNCPInfo board;
  const unsigned int rc = GetCP(neID, shelf, slot, board);
  if (rc != 0) {
    FiberTrace(1, "In TNFiberAdapter::IsSDHSlot: Failed to get the information of slot! slot:ne %d slot %d !",
               static_cast<int>(neID), static_cast<int>(slot));
    return rc;
  }
  if (HasDomain(board, DOMAIN_SDH)) {
    isSDH = true;
    FiberTrace(1, "In TNFiberAdapter::IsSDHSlot: The slot: ne %d slot %d is in DOMAIN_SDH !", static_cast<int>(neID),
               static_cast<int>(slot));
  }
  return 0;
}

// The flag is cleared before the lookup, so it is false on an error as well; only the return code
// tells a board outside DOMAIN_ETH from a board that was not found.
unsigned int TNFiberAdapter::IsETHSlot(unsigned long neID, int shelf, unsigned long slot, bool& isETH) {
  isETH = false;
  TNCPInfo board;
  const unsigned int rc = GetCP(neID, shelf, slot, board);
  if (rc != 0) {
    FiberTrace(1, "In TNFiberAdapter::IsETHSlot: Failed to get the information of slot! slot:ne %d slot %d !",
               static_cast<int>(neID), static_cast<int>(slot));
    return rc;
  }
  if (HasDomain(board, DOMAIN_ETH)) {
    isETH = true;
    FiberTrace(1, "In TNFiberAdapter::IsETHSlot: The slot: ne %d slot %d is in DOMAIN_ETH !", static_cast<int>(neID),
               static_cast<int>(slot));
  }
  return 0;
}

// The test is for DOMAIN_QMR in the board's domain list. As in IsETHSlot, false with a non-zero
// return means that the board is unknown.
unsigned int TNFiberAdapter::IsIFSlot(unsigned long neID, int shelf, unsigned long slot, bool& isIF) {
  isIF = false;
  TNCPInfo board;
  const unsigned int rc = GetCP(neID, shelf, slot, board);
  if (rc != 0) {
    FiberTrace(1, "In TNFiberAdapter::IsIFSlot: Failed to get the information of slot! slot:ne %d slot %d !",
               static_cast<int>(neID), static_cast<int>(slot));
    return rc;
  }
  if (HasDomain(board, DOMAIN_QMR)) {
    isIF = true;
    FiberTrace(1, "In TNFiberAdapter::IsIFSlot: The slot: ne %d slot %d is in DOMAIN_QMR !", static_cast<int>(neID),
               static_cast<int>(slot));
  }
  return 0;
}

// Goes through the cache of GetCP; name is written only when the board was found.
unsigned int TNFiberAdapter::GetCPName(unsigned long neID, int shelf, unsigned long slot, std::string& name) {
  TNCPInfo board;
  const unsigned int rc = GetCP(neID, shelf, slot, board);
  if (rc != 0) {
    FiberTrace(1, "[TNFiberAdapter::GetCPName]Failed to get the information of slot! slot:ne %d slot %d !",
               static_cast<int>(neID), static_cast<int>(slot));
    return rc;
  }
  name = board.m_strName;
  return 0;
}

// Replaces the whole cache, so boards of NEs that are not in the list are forgotten and GetCP
// loads them again when asked. Clearing and filling happen under one lock, so no reader sees a
// half-built map.
void TNFiberAdapter::BuildCPInfoIndex(const std::list<TNCPInfo>& boards) {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutexresource);
  m_slotMap.clear();
  for (const TNCPInfo& b : boards) m_slotMap[b.m_ulNeID][b.m_ulSlotID] = b;
}

// Loads NE data, fibre-side flags and boards for all NEs ahead of the single queries. Nothing is
// returned: results of the reads are not checked, and a board missing afterwards is fetched by
// GetCP on demand.
void TNFiberAdapter::GetAllResourse(std::list<unsigned long>& neIDs) {
  neIDs.sort();
  // unique drops only neighbouring duplicates, hence the sort before it: 5, 3, 5 becomes 3, 5, 5
  // and then 3, 5. The caller's own list is changed by this.
  neIDs.unique();
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "In TNFiberAdapter::GetAllResourse: Failed to get the pointer of fiberInvtIf");
    return;
  }
  std::list<TNNEInfo> nes;
  itf->GetNeInfo(neIDs, nes);
  BuildNeInfoIndex(nes);
  // Whether fibres are made on each NE's side, all NEs in one call; an NE
  // already answered keeps its answer.
  std::map<unsigned long, bool> flags;
  itf->IsSupportCSFiber(neIDs, flags);
  AddSupportCSFiber(flags);
  std::list<TNCPInfo> boards;
  itf->GetCircuitPackInfo(std::vector<unsigned long>(neIDs.begin(), neIDs.end()), boards);
  BuildCPInfoIndex(boards);
}

// Fills the caller's maps with board names, board types and port names and leaves m_slotMap alone.
// Like GetAllResourse it sorts neIDs and removes its duplicates in place.
unsigned int TNFiberAdapter::GetSomeResourse(
    std::list<unsigned long>& neIDs, const std::list<ns_utilmib::TNCPPortIndex>& ports,
    std::map<unsigned long, std::map<unsigned long, std::pair<std::string, unsigned short>>>& slotNames,
    std::map<ns_utilmib::TNCPPortIndex, TNPortName>& portNames) {
  // Cleared before the first exit, so that after an error the caller finds no entries of an
  // earlier call.
  slotNames.clear();
  portNames.clear();
  neIDs.sort();
  neIDs.unique();
  // Comes before the interface check, so the NE names are requested even when the function then
  // returns an error.
  BuildNeName(neIDs);
  FiberInventAccessIF* itf = GetFiberInvtIf();
  if (itf == nullptr) {
    FiberTrace(1, "FiberInventAccessIF* fiberInvtIf = GET_FIBERINVENT_IF is null");
    return FIBER_ERR_NO_INVENT_ACCESS;
  }
  {
    VUDO_util::TESimpleTimeGuard timing("efficiency analysis: total fiberInvtIf->GetCircuitPackInfo");
    std::vector<unsigned long> batch;
    batch.reserve(kBoardBatch);
    auto it = neIDs.begin();
    // The inner loop moves the same iterator as the outer one, so each round continues behind the
    // last NE sent, and the final round takes the rest.
    while (it != neIDs.end()) {
      batch.clear();
      for (; it != neIDs.end() && batch.size() < kBoardBatch; ++it) batch.push_back(*it);
      FiberTrace(1, "begin GetCircuitPackInfo \n");
      std::list<TNCPInfo> boards;
      const unsigned long rc = itf->GetCircuitPackInfo(batch, boards);
      // The first failing batch ends the whole load: slotNames keeps the boards of the batches
      // before it and portNames is still empty.
      if (rc != 0) {
        FiberTrace(1, "fiberInvtIf->GetCircuitPackInfo, result: %d", static_cast<int>(rc));
        return static_cast<unsigned int>(rc);
      }
      FiberTrace(1, "end GetCircuitPackInfo \n");
      FiberTrace(1, "begin slotMap \n");
      // The type is cut to its low 16 bits to fit the map's unsigned short: 0x12345 is stored as
      // 0x2345.
      for (const TNCPInfo& b : boards)
        slotNames[b.m_ulNeID][b.m_ulSlotID] =
            std::make_pair(b.m_strName, static_cast<unsigned short>(b.m_iBoardType & 0xFFFF));
      FiberTrace(1, "end slotMap \n");
    }
  }
  VUDO_util::TESimpleTimeGuard timing("efficiency analysis: total fiberInvtIf->GetPortName");
  // The ports go out in a single call, without batches. If it fails, its code is returned although
  // slotNames is already complete.
  const unsigned long rc = itf->GetPortName(ports, portNames);
  if (rc != 0) FiberTrace(1, "fiberInvtIf->GetPortName, result: %d", static_cast<int>(rc));
  return static_cast<unsigned int>(rc);
}

// Asks the NE manager, not the cache or the inventory. A board marked as main board in the answer
// is returned at once; otherwise the rows are collected and GetCPInfo_DataQuery chooses among
// them. The board found is not stored in m_slotMap.
unsigned int TNFiberAdapter::GetCPInfo_Enhance(unsigned long neID, int shelf, unsigned int slot,
                                               const std::string& portName, TNCPInfo& board,
                                               std::map<unsigned long, int>& /*unused*/) {
  qinventorycp::QAsnGetCPDomainInfoReq req;
  req.userID = 0;
  qcommon::QAsnCPIndex* index = req.cpIndexList.Append();
  index->oneID = 0;
  index->neID = static_cast<long>(neID);
  // The shelf is an optional field of the request: -1 means that it is left out, not sent as -1.
  if (shelf != -1) index->shelfID.GetOrCreate()->Set(shelf);
  index->slotID = static_cast<long>(slot);
  if (!portName.empty()) *index->strPortName.GetOrCreate() = portName;
  VUDO_util::AsnTrace(&req);

  std::list<TNCPInfo> collected;
  // The NE proxy addresses the request to the NE's manager; an NE without
  // one answers a transport error at once.
  std::unique_ptr<NEP::CAsnMultiNECmd> cmd(NEP::CNEPHelper::New_MultiNECmdImpl(
      FIBER_CMD_GET_CP_DOMAIN_INFO, req, &qinventorycp::QAsnGetCPDomainInfoReq::cpIndexList,
      std::function<uint64_t(const qcommon::QAsnCPIndex&)>(
          [](const qcommon::QAsnCPIndex& i) { return static_cast<uint64_t>(i.neID.Value()); }),
      60));
  // A part that cannot be sent reports its error in its answer.
  cmd->Send(nullptr);
  {
    ZetoErrorCode err = 0;
    qinventorycp::QAsnGetCPDomainInfoRsp rsp;
    // The answer may come in several parts. A part with a transport error or a non-zero result is
    // skipped and the next one is read, so one good part is enough to find the board.
    while (cmd->Receive(err, &rsp)) {
      if (err != 0) {
        FiberTraceStep("send asncmd failed! error=%d", static_cast<long>(err));
        continue;
      }
      if (rsp.result.Value() != 0) {
        FiberTraceStep("rsp result have error:%d", static_cast<long>(rsp.result.Value()));
        continue;
      }
      VUDO_util::AsnTrace(&rsp);
      for (const qinventorycp::QAsnCPDomainInfo& d : rsp.cpDomainInfoList) {
        const qcommon::QAsnCPIndex& ci = *d.cpIndex;
        // Rows of sub-boards are dropped; a row counts as a board when its sub-slot is absent or
        // -1.
        if (ci.subSlotID.get() != nullptr && ci.subSlotID.get()->Value() != -1) continue;
        TNCPInfo b;
        b.m_ulNeID = static_cast<unsigned long>(ci.neID.Value());
        // An absent shelf becomes -1, the same value the caller passes for "no shelf", so the two
        // compare as equal in GetCPInfo_DataQuery.
        b.m_iShelfID = ci.shelfID.get() != nullptr ? static_cast<int>(ci.shelfID.get()->Value()) : -1;
        b.m_ulSlotID = static_cast<unsigned long>(ci.slotID.Value());
        b.m_iSubSlotID = -1;
        b.m_iBoardType = static_cast<int>(d.cpType.Value());
        b.m_strName = d.cpName.str();
        b.m_SlotTypeName = d.cpTypeName.str();
        for (const auto& dom : d.domainList) b.m_lstDomain.push_back(static_cast<unsigned long>(dom.Value()));
        bool mainBoard = false;
        if (d.poExAttrList.get() != nullptr)
          for (const qcommon::QAsnNameAndValueString& nv : *d.poExAttrList.get())
            if (nv.name.str() == "NoCheckCPType" && nv.value.str() == "mainboard") mainBoard = true;
        // The main board is accepted whatever slot was asked for and is reported with slot 0.
        // Returning here drops the rows collected so far and leaves later parts unread.
        if (mainBoard) {
          b.m_ulSlotID = 0;
          board = b;
          FiberTrace(1, "main board");
          return 0;
        }
        collected.push_back(b);
      }
      // The next part starts from an empty answer, so rows of this part cannot be mistaken for
      // rows of the next.
      rsp = qinventorycp::QAsnGetCPDomainInfoRsp();
    }
  }
  if (!collected.empty() && GetCPInfo_DataQuery(neID, shelf, slot, board, collected)) return 0;
  FiberTrace(1, "[GetCPInfo_Enhance]Failed to get the information of slot! slot:ne %d shelf %d slot %d !",
             static_cast<int>(neID), shelf, static_cast<int>(slot));
  return FIBER_ERR_BOARD_NOT_FOUND;
}

// Tests each board in turn for an exact match, a match by slot without shelf, and an NE type with
// a fixed main board. The first board to pass any test wins, so the order of the list matters: an
// earlier board can win by a later test before an exact match further down is reached.
bool TNFiberAdapter::GetCPInfo_DataQuery(unsigned long neID, int shelf, unsigned int slot, TNCPInfo& board,
                                         const std::list<TNCPInfo>& boards) {
  int neType = 0;
  bool first = true;
  for (const TNCPInfo& b : boards) {
    if (b.m_ulNeID == neID && b.m_iShelfID == shelf && b.m_ulSlotID == slot) {
      board = b;
      return true;
    }
    bool noShelf = b.m_iShelfID == -1;
    unsigned long boardSlot = b.m_ulSlotID;
    // A transmission NE's board with a shelf is compared by its combined slot
    // number when no shelf is asked for; the NE is asked for each such board.
    if (shelf == -1 && b.m_iShelfID >= 0 && IsTransNe(neID)) {
      noShelf = true;
      boardSlot = b.m_ulSlotID | (static_cast<unsigned long>(b.m_iShelfID) << 16);
    }
    // The type is fetched at most once, and not at all when the first board matches exactly.
    if (first) {
      // The NE type from the NE's manager (left 0 when it gives none).
      GetNeTypeByID(neID, neType);
      FiberTrace(1, "[GetCPInfo_Enhance]GetNeTypeByID(%d)", neType);
      first = false;
    }
    // Also lets a board reported without shelf answer a request that names one: asked for shelf 3,
    // slot 5, a row with shelf -1, slot 5 matches if the NE type supports shelves.
    if (noShelf && Fiber_TypeMapping::IsSupportShelfNeType(neType) && b.m_ulNeID == neID &&
        boardSlot == slot) {
      board = b;
      return true;
    }
    // Neither NE nor slot is compared here: for these types the board at hand is taken, with its
    // slot set to 0.
    if (IsFixedMainBoardNeType(neType)) {
      board = b;
      board.m_ulSlotID = 0;
      FiberTrace(1, "main board (hard code)");
      return true;
    }
  }
  return false;
}
