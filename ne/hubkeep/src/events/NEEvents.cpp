// NE create, transfer and delete announcements of the NE managers: the owner
// caches follow them and the clients hear of them (0x227007, 0x227008).
#include <ace/Guard_T.h>

#include "CAsnCmd.h"
#include "HubkeepClients.h"
#include "HubkeepCommands.h"
#include "HubkeepFrame.h"
#include "HubkeepModule.h"
#include "HubkeepNemgrInfo.h"
#include "HubkeepNemgrState.h"
#include "HubkeepOwnerCache.h"
#include "NETPIsQuery.h"
#include "PlinthTrace.h"
#include "TEAsnEventParam.h"
#include "TEEventMgr.h"

namespace Hubkeep {

namespace {

using asn_frame::AsnDevIDListOfNEMgr;

// Order and duplicates are kept. An id sent as 0xFFFFFFFE becomes 0xFFFFFFFFFFFFFFFE, so cache
// lookups must use the sign-extended form.
DevIDList IdsOf(const AsnDevIDListOfNEMgr& msg) {
  DevIDList ids;
  // Message ids are 32-bit INTEGERs, sign-extended to the 64-bit NE id.
  for (const AsnInt& v : msg.devIDList)
    ids.push_back(static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v.Value()))));
  return ids;
}

// Type and handle are cut to 16 bits each, the width CProcID is built from here.
CProcID OwnerOf(const asn_frame::AsnFrameProcID& p) {
  return CProcID(static_cast<uint16_t>(p.procType.Value()), static_cast<uint16_t>(p.procHandle.Value()));
}

// Reads every NE manager's equivalent-NE number from the IS service before a
// created or deleted NE is handled; a failure is traced only.
void RefreshEquNENum() {
  // Without an event manager the IS service is not asked at all.
  if (TEEventMgr::Instance() == nullptr) return;
  std::vector<NETP::CNEMgrEquNE> nums;
  unsigned long rc = GetNEMgrEquNENum(nums, 0, 0);
  if (rc != 0) Plinth::TraceError(rc, "fail to update the equivalent NeNum, err: %d", static_cast<int>(rc));
}

}  // namespace

// Each id is followed by a comma, the last one too: 5 and 9 give "[5,9,]", an empty list "[]". The
// text is used for traces.
std::string NeListText(const std::vector<uint64_t>& ids) {
  std::string s = "[";
  for (uint64_t id : ids) s += std::to_string(id) + ",";
  return s + "]";
}

// The callers here hold the read lock of the client list while this copies it into targets. The
// command is given up through Destroy, not delete.
void BroadcastToClients(uint32_t cmdCode, const AsnType& msg, const std::vector<CProcID>& clients) {
  std::list<CProcID> targets(clients.begin(), clients.end());
  auto* cmd = new CAsnBcastCmd(cmdCode, &msg, targets, 60, 0);
  cmd->Send(nullptr);  // not awaited: a failed send is not reported
  cmd->Destroy();
}

// An unknown event id gives -1. Creation and deletion refresh the equivalent-NE numbers first,
// even if the parameter then proves null or undecodable; a transfer does not refresh them.
int TENEMgrEventHandler::ReceiveEvent(unsigned int eventId, unsigned long, TEAsnEventParam* param) {
  switch (eventId) {
    case EVT_NEMGR_STARTUP:
      return OnNEMgrStartup(param);
    case EVT_NE_CREATED:
      RefreshEquNENum();
      return CreateNE(param);
    case EVT_NE_TRANSFERRED:
      return TransferNE(param);
    case EVT_NE_DELETED:
      RefreshEquNENum();
      return DeleteNE(param);
    default:
      return static_cast<int>(0xFFFFFFFF);
  }
}

// Whatever non-zero value GetAsnEvent gives becomes the one code ERR_DECODE_EVENT. param must not
// be null; the callers check it first.
uint32_t TENEMgrEventHandler::DecodeNEEvent(TEAsnEventParam* param, AsnDevIDListOfNEMgr& msg) {
  return param->GetAsnEvent(msg) == 0 ? 0 : ERR_DECODE_EVENT;
}

// A null parameter or an undecodable message is dropped with 0, so the dispatcher cannot tell it
// from a handled event.
int TENEMgrEventHandler::CreateNE(TEAsnEventParam* param) {
  Plinth::Trace("in  CreateNE");
  if (param == nullptr) return 0;
  AsnDevIDListOfNEMgr msg;
  if (DecodeNEEvent(param, msg) != 0) return 0;
  // Taken before the caches are touched and held until after the broadcast. If the lock cannot be
  // had, the method returns 0 with neither caches nor clients informed.
  ACE_READ_GUARD_RETURN(ACE_RW_Thread_Mutex, guard, MCClientListLock(), 0);
  DevIDList ids = IdsOf(msg);
  // Misses are expired for each new id even when the message names no owner.
  for (uint64_t id : ids) TNEOwnerMissTime::Instance()->ExpireMiss(id);
  if (msg.snkProcID.get() == nullptr) {
    Plinth::Trace("CreateNE, NULL == event.snkProcID");
  } else {
    CProcID owner = OwnerOf(*msg.snkProcID.get());
    TNEOwnerCache::Instance()->AddNEOwner(ids, owner);
    DevOwnerCatcheFromDB::Instance()->AddNEOwner(ids, owner);
    Plinth::Trace("CreateNE, AddNEOwner to proc(%d,%d),nelist:%s ", owner.GetProcType(), owner.GetHandle(),
                  NeListText(ids).c_str());
  }
  // The clients get the message as it came, also when it carries no owner and the caches were left
  // alone.
  BroadcastToClients(CMD_NOTIFY_NE_OWNER, msg, MCClientList());
  return 0;
}

int TENEMgrEventHandler::TransferNE(TEAsnEventParam* param) {
  if (param == nullptr) return 0;
  AsnDevIDListOfNEMgr msg;
  if (DecodeNEEvent(param, msg) == 0) HandleTransNeMsg(msg);
  return 0;
}

int TENEMgrEventHandler::DeleteNE(TEAsnEventParam* param) {
  if (param == nullptr) return 0;
  AsnDevIDListOfNEMgr msg;
  if (DecodeNEEvent(param, msg) == 0) HandleDelNeMsg(msg);
  return 0;
}

// Unlike CreateNE, this updates both caches before it takes the client lock: if the lock fails,
// the new owner stays recorded and only the broadcast is skipped. Without an owner in the message
// the caches keep the old one, but the clients are still told.
int HandleTransNeMsg(const AsnDevIDListOfNEMgr& msg) {
  if (msg.snkProcID.get() == nullptr) {
    Plinth::Trace("HandleTransNeMsg, NULL == devIdList.snkProcID");
  } else {
    CProcID owner = OwnerOf(*msg.snkProcID.get());
    DevIDList ids = IdsOf(msg);
    TNEOwnerCache::Instance()->AddNEOwner(ids, owner);
    DevOwnerCatcheFromDB::Instance()->AddNEOwner(ids, owner);
    Plinth::Trace("HandleTransNeMsg, AddNEOwner to proc(%d,%d),nelist:%s ", owner.GetProcType(), owner.GetHandle(),
                  NeListText(ids).c_str());
  }
  ACE_READ_GUARD_RETURN(ACE_RW_Thread_Mutex, guard, MCClientListLock(), 0);
  BroadcastToClients(CMD_NOTIFY_NE_OWNER, msg, MCClientList());
  return 0;
}

// Only the ids matter here; an owner in the message is not looked at. Both caches drop the ids
// before the broadcast, so a client that reacts at once meets the updated caches.
int HandleDelNeMsg(const AsnDevIDListOfNEMgr& msg) {
  Plinth::Trace("in  HandleDelNeMsg");
  DevIDList ids = IdsOf(msg);
  TNEOwnerCache::Instance()->DelNEOwner(ids);
  DevOwnerCatcheFromDB::Instance()->DelNEOwner(ids);
  Plinth::Trace("HandleDelNeMsg, DelNEOwner  nelist:%s", NeListText(ids).c_str());
  ACE_READ_GUARD_RETURN(ACE_RW_Thread_Mutex, guard, MCClientListLock(), 0);
  BroadcastToClients(CMD_NOTIFY_NE_DELETED, msg, MCClientList());
  return 0;
}

}  // namespace Hubkeep
