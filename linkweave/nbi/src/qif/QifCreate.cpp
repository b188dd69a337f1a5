// QIF fibre creation: 2621583 (error information only) and 11537777 (with
// the full end information of every created fibre), and the converters of
// that information.

#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "AsnFiberRecord.h"
#include "DBBackupGuard.h"
#include "FiberCaller.h"
#include "FiberCmdHandlers.h"
#include "FiberConvert.h"
#include "FiberCreate.h"
#include "FiberDebug.h"
#include "FiberEndKey.h"
#include "FiberQif.h"
#include "TNFiberAdapter.h"
#include "VUDOMutexOperNE.h"
#include "VUDOTaskContext.h"
#include "VUDOTrace.h"
#include "ZetoTask.h"
#include "facade/FiberSharedHelpers.h"
#include "qcommon.h"
#include "qinventorycp.h"
#include "qinventoryfiber.h"
#include "qinventoryne.h"
#include "qinventoryport.h"

using ns_utilmib::TELinkweave;

namespace {

constexpr unsigned short kNeTypeFlagged = 1894;  // 0x766: an NE whose first flag byte is set

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

qcommon::QAsnErrInfo* AppendError(qcommon::QAsnErrInfoReturn& errors) { return errors.errList.GetOrCreate()->Append(); }

// The detail records one NM creation item carries; freed with the item.
struct ItemDetails {
  std::unique_ptr<TNNEInfo> srcNe{new TNNEInfo()}, snkNe{new TNNEInfo()};
  std::unique_ptr<TNCPInfo> srcBoard{new TNCPInfo()}, snkBoard{new TNCPInfo()};
  std::unique_ptr<TNCPPort> srcPort{new TNCPPort()}, snkPort{new TNCPPort()};
  void Attach(FiberCreateItem& item) {
    item.m_pSrcNe = srcNe.get();
    item.m_pSnkNe = snkNe.get();
    item.m_pSrcBoard = srcBoard.get();
    item.m_pSnkBoard = snkBoard.get();
    item.m_pSrcPort = srcPort.get();
    item.m_pSnkPort = snkPort.get();
  }
};

// The NE, board and port records of both ends of a created fibre, where
// the creation left them empty.
void FillEndDetails(const TELinkweave& f, ItemDetails& d) {
  const ns_utilmib::TNCPPortIndex ends[2] = {f.GetSrcPort(), f.GetSnkPort()};
  TNNEInfo* nes[2] = {d.srcNe.get(), d.snkNe.get()};
  TNCPInfo* boards[2] = {d.srcBoard.get(), d.snkBoard.get()};
  TNCPPort* ports[2] = {d.srcPort.get(), d.snkPort.get()};
  for (int i = 0; i < 2; ++i) {
    if (nes[i]->m_ulNeID == 0) TNFiberAdapter::GetNE(ends[i].m_ulNeID, *nes[i]);
    if (boards[i]->m_ulNeID == 0)
      TNFiberAdapter::GetCPInfo(ends[i].m_ulNeID, ends[i].m_iShelfID, ends[i].m_ulSlotID, *boards[i]);
    if (ports[i]->m_index.m_ulNeID == 0) TNFiberAdapter::GetPort(ends[i], *ports[i], false);
  }
}

}  // namespace

void TENVList2QAsnNVSList(const ns_utilmib::TENVList& list, qcommon::QAsnNVSList& out) {
  if (out.size() != 0) out = qcommon::QAsnNVSList();
  for (const auto& [name, value] : list) {
    qcommon::QAsnNameAndValueString* nv = out.Append();
    nv->name = name;
    nv->value = value;
  }
}

void TENVAttr2AsnNVS(const ns_utilmib::TENVList& list, const std::string& name, asnfiber::AsnNVSList& out) {
  std::string value;
  if (!list.GetStrAttrib(name, value)) return;
  asnfiber::AsnNameAndValueString* nv = out.Append();
  nv->name = name;
  nv->value = value;
}

void TNNEInfo2QAsnNEInfo(const TNNEInfo& ne, qinventoryne::QAsnNEInfo& msg) {
  msg.oneID = static_cast<long long>(ne.m_ulOneID);
  msg.neID = static_cast<long long>(ne.m_ulNeID);
  msg.phyID = static_cast<long long>(ne.m_ulThirdID);
  msg.name = ne.m_strName;
  msg.neType = static_cast<long long>(ne.m_ucFlag1 != 0 ? kNeTypeFlagged : ne.m_usNeType);
  if (ne.m_usCode != 0) *msg.configState.GetOrCreate() = static_cast<long long>(ne.m_usCode);
  if (!ne.m_strText.empty()) *msg.address.GetOrCreate() = ne.m_strText;
  *msg.preconfig.GetOrCreate() = static_cast<long long>(ne.m_ucFlag2);
  if (!ne.m_lstDomain.empty()) {
    qcommon::QAsnTinyIntList* domains = msg.domainList.GetOrCreate();
    for (unsigned long d : ne.m_lstDomain) *domains->Append() = static_cast<long long>(d);
  }
}

void TNCPInfo2QAsnCPDomainInfo(const TNCPInfo& board, qinventorycp::QAsnCPDomainInfo& msg) {
  qcommon::QAsnCPIndex& index = *msg.cpIndex;
  index.oneID = static_cast<long long>(board.m_ulOneID);
  index.neID = static_cast<long long>(board.m_ulNeID);
  index.slotID = static_cast<long long>(board.m_ulSlotID);
  if (board.m_iShelfID != -1) *index.shelfID.GetOrCreate() = static_cast<long long>(board.m_iShelfID);
  if (board.m_iSubSlotID != -1) *index.subSlotID.GetOrCreate() = static_cast<long long>(board.m_iSubSlotID);
  msg.cpType = static_cast<long long>(board.m_iBoardType);
  msg.cpName = board.m_strName;
  msg.cpTypeName = board.m_SlotTypeName;
  for (unsigned long d : board.m_lstDomain) *msg.domainList.Append() = static_cast<long long>(d);
}

void TNCPPort2QAsnPortInfo(const TNCPPort& port, qinventoryport::QAsnPortInfo& msg) {
  TNCPPortIndex2QAsnPortIndex(port.m_index, port.m_index.m_ulOneID, *msg.portIndex);
  msg.type = static_cast<long long>(port.m_iPortType);
  msg.name = port.m_strPortName;
  msg.level = static_cast<long long>(port.m_uiLevel);
  msg.isSupFiber = static_cast<long long>(port.m_usUseState);
  if (port.m_uiNumber1 != 0xFFFFFFFFu)
    *msg.administrativeState.GetOrCreate() = static_cast<long long>(static_cast<int>(port.m_uiNumber1));
  if (port.m_uiNumber2 != 0xFFFFFFFFu)
    *msg.opertionState.GetOrCreate() = static_cast<long long>(static_cast<int>(port.m_uiNumber2));
  if (!port.m_strFDN.empty()) *msg.poFDN.GetOrCreate() = port.m_strFDN;
  if (!port.m_strText5.empty()) *msg.poSpeed.GetOrCreate() = port.m_strText5;
  // A port still holding the defaults (signal 255, direction 1) carries no
  // attribute list.
  if (port.m_ucSignalKind == 255 && port.m_ucFiberDir == 1 && port.m_ucCode4 == 0) return;
  ns_utilmib::TENVList attrs;
  attrs.SetIntAttrib("portLevel", static_cast<long>(port.m_uiLevel));
  attrs.SetIntAttrib("signalType", port.m_ucSignalKind);
  attrs.SetIntAttrib("portFiberDir", port.m_ucFiberDir);
  attrs.SetIntAttrib("is_tdd", static_cast<long>(port.m_uiNumber3));
  TENVList2QAsnNVSList(attrs, *msg.exAttribList.GetOrCreate());
}

void QifCreateFibers(qinventoryfiber::QAsnCreateFibersReq& req, qcommon::QAsnErrInfoReturn& errors,
                     qinventoryfiber::QAsnFiberFullInfoList* details, ZetoGnlTask* task, std::list<int>* createdIds) {
  BAKKREL::DBBackupGuard backup(FIBER_BACKUP_GUARD_NAME);
  if (backup.IsBlocked()) {
    errors.result = static_cast<long long>(FIBER_ERR_DB_BACKUP);
    FiberTrace(1, "[QifCreateFibers]DBBackUp running[%d]", static_cast<int>(FIBER_ERR_DB_BACKUP));
    errors.errList.GetOrCreate();
    for (const qinventoryfiber::QAsnFiberInfo& msg : req.fiberInfoList) {
      TELinkweave fiber;
      QAsnFiber2FiberData(msg, fiber);
      qcommon::QAsnErrInfo* e = AppendError(errors);
      *e->objID.Append() = static_cast<long long>(fiber.m_iFiberID);
      *e->objName.GetOrCreate() = fiber.GetUniqueString();
      e->errCode = static_cast<long long>(FIBER_ERR_DB_BACKUP);
    }
    return;
  }
  std::string taskFlag, sourceText;
  if (req.taskflag) {
    taskFlag = req.taskflag.get()->str();
    if (Contains(taskFlag, "nemove")) {
      taskFlag = "nm-fibermgr";
      sourceText = "nemove";
    }
  }
  VUDO_util::TETaskContext context(task);
  context.SetTaskFlag("Nml_Fiber_Task_Flag", taskFlag);
  FiberTrace(2, "[OnQifCreateFibers]fibers num=%d", static_cast<int>(req.fiberInfoList.size()));

  // A user's fibres are built by that user, whatever the messages name.
  const lwcaller::Caller caller = lwcaller::Of(task);
  const std::string builder = lwcaller::UserNameOf(caller);
  std::list<FiberCreateItem> items;
  std::map<int, int> ipRequests;
  std::list<uint64_t> neIds;
  const uint32_t operateOn = static_cast<uint32_t>(static_cast<long long>(req.operateOn));
  for (const qinventoryfiber::QAsnFiberInfo& msg : req.fiberInfoList) {
    FiberCreateItem item;
    QAsnFiber2FiberData(msg, item.m_fiber);
    if (caller.kind == lwcaller::CallerKind::kUser) {
      item.m_fiber.m_strBuildUser = builder;
      if (item.m_fiber.m_strMaintainUser.empty()) item.m_fiber.m_strMaintainUser = builder;
    }
    item.m_uiOperateOn = operateOn;
    item.m_ucFlag = 1;
    item.m_strTaskFlag = taskFlag;
    neIds.push_back(static_cast<uint64_t>(item.m_fiber.m_llSrcNeID));
    neIds.push_back(static_cast<uint64_t>(item.m_fiber.m_llSnkNeID));
    items.push_back(item);
    if (Contains(taskFlag, "nm-fibermgr") || !msg.exAttribList) continue;
    for (const qcommon::QAsnNameAndValueString& nv : *msg.exAttribList.get()) {
      if (nv.name.str() != "bSupportIPAlloc") continue;
      const std::string value = nv.value.str();
      ipRequests[static_cast<int>(static_cast<long long>(msg.fiberPhyID))] = Str2Int(value);
      FiberTrace(3, "mapFiberSupportIP. first:%d, seconed:%s", static_cast<int>(static_cast<long long>(msg.fiberPhyID)),
                 value.c_str());
    }
  }

  VUDO_util::TEMutexOperNEGuard neGuard(neIds, !req.mutexFlag);
  if (neGuard.GetErrorCode() != 0) {
    errors.result = static_cast<long long>(static_cast<unsigned int>(neGuard.GetErrorCode()));
    return;
  }
  std::list<ItemDetails> owned;
  if (details != nullptr)
    for (FiberCreateItem& item : items) {
      owned.emplace_back();
      owned.back().Attach(item);
    }

  std::list<BulkFiberResult> results;
  std::list<int> ids;
  uint64_t rc = 0;
  {
    TNAdapterGuard adapter;
    rc = CreateBulkFiber(items, ipRequests, results, ids, sourceText);
  }
  if (rc != 0) FiberTrace(1, "IN OnQifCreateFibers: Call CreateBulkFiber failed, result: %d", static_cast<int>(rc));
  errors.errList.GetOrCreate();
  errors.result = static_cast<long long>(static_cast<unsigned int>(rc));
  for (const BulkFiberResult& r : results) {
    qcommon::QAsnErrInfo* e = AppendError(errors);
    e->errCode = static_cast<long long>(static_cast<unsigned int>(r.m_iResult));
    if (details != nullptr) {
      for (long key : r.m_vecKeyID) *e->objID.Append() = static_cast<long long>(key);
      *e->objName.GetOrCreate() = r.m_strText4;
    } else {
      *e->objID.Append() = static_cast<long long>(r.m_iFiberID);
      *e->objName.GetOrCreate() = r.m_strText1;
    }
    *e->strOperDesc.GetOrCreate() = r.m_strTag;
  }
  if (createdIds != nullptr) createdIds->insert(createdIds->end(), ids.begin(), ids.end());
  for (const FiberCreateItem& item : items)
    for (const BulkFiberResult& r : results)
      if (r.m_iFiberID == item.m_fiber.m_iFiberID) {
        if (r.m_iResult != 0)
          FiberTrace(2, "[OnQifCreateFibers]fiberNmae=%s,iRet=%d", item.m_fiber.toString().c_str(), r.m_iResult);
        break;
      }
  if (details == nullptr) return;
  auto own = owned.begin();
  for (const FiberCreateItem& item : items) {
    ItemDetails& d = *own++;
    if (item.m_ullResult != 0) continue;
    FillEndDetails(item.m_fiber, d);
    qinventoryfiber::QAsnFiberFullInfo* full = details->Append();
    Fiber2QAsnFiberTemplate(item.m_fiber, full->fiberInfo.get(), 0);
    TNNEInfo2QAsnNEInfo(*d.srcNe, *full->srcNEInfo.GetOrCreate());
    TNNEInfo2QAsnNEInfo(*d.snkNe, *full->snkNEInfo.GetOrCreate());
    TNCPInfo2QAsnCPDomainInfo(*d.srcBoard, *full->srcCPInfo.GetOrCreate());
    TNCPInfo2QAsnCPDomainInfo(*d.snkBoard, *full->snkCPInfo.GetOrCreate());
    TNCPPort2QAsnPortInfo(*d.srcPort, *full->srcPortInfo.GetOrCreate());
    TNCPPort2QAsnPortInfo(*d.snkPort, *full->snkPortInfo.GetOrCreate());
  }
}

namespace {

// The caller of a creation: a server process, or a user with the command's
// right who manages both ends of every requested fibre. 0, or the refusal
// (the answer then carries it and nothing is created).
uint32_t CheckCreator(const qinventoryfiber::QAsnCreateFibersReq& req, ZetoGnlTask* task) {
  std::set<uint64_t> ends;
  for (const qinventoryfiber::QAsnFiberInfo& msg : req.fiberInfoList) {
    TELinkweave f;
    QAsnFiber2FiberData(msg, f);
    VUDO_fiber::CollectFiberEndNeIDs(ends, f);
  }
  return lwcaller::Check(task, lwcaller::CallerNeed::kRight, ends);
}

}  // namespace

void OnQifCreateFibers(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnCreateFibersReq*>(reqIn);
  auto* rsp = dynamic_cast<qcommon::QAsnErrInfoReturn*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  if (const uint32_t refused = CheckCreator(*req, task); refused != 0) {
    FiberTrace(1, "[OnQifCreateFibers] CheckTokenValid failed.");
    rsp->result = static_cast<long long>(refused);
    return;
  }
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  QifCreateFibers(*req, *rsp, nullptr, task, nullptr);
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}

void OnQifNMCreateFibers(AsnType* reqIn, AsnType* rspIn, ZetoGnlTask* task) {
  auto* req = dynamic_cast<qinventoryfiber::QAsnCreateFibersReq*>(reqIn);
  auto* rsp = dynamic_cast<qinventoryfiber::QAsnNMCreateFibersRsp*>(rspIn);
  if (req == nullptr || rsp == nullptr) return;
  if (const uint32_t refused = CheckCreator(*req, task); refused != 0) {
    FiberTrace(1, "[OnQifNMCreateFibers] CheckTokenValid failed.");
    rsp->result->result = static_cast<long long>(refused);
    return;
  }
  VUDO_util::AsnTrace(req, GetFiberDebugInterface());
  rsp->succFiberInfoList.reset(new qinventoryfiber::QAsnFiberFullInfoList());
  QifCreateFibers(*req, *rsp->result, rsp->succFiberInfoList.get(), task, nullptr);
  VUDO_util::AsnTrace(rsp, GetFiberDebugInterface());
}

uint32_t CheckQifCreator(const qinventoryfiber::QAsnCreateFibersReq& req, ZetoGnlTask* task) {
  return CheckCreator(req, task);
}
