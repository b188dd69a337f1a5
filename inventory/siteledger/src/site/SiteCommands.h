#pragma once
#include <set>
// Command handlers of the module and the frame they share.
#include <shared_mutex>

#include "OnAsnCmdRecvLog.h"
#include "Siteledger.h"
#include "asnglobal.h"
#include "qcommon.h"

class AsnType;
class ZetoGnlTask;

namespace siteledger {

typedef void (*Handler)(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

// The module-wide writer locks.
struct Locks {
  std::shared_mutex site, rackList, rack, id;
};
Locks& ModuleLocks();

// Holds a lock for writing; Held() is false when it could not be taken.
class WriteLock {
 public:
  explicit WriteLock(std::shared_mutex& m);
  ~WriteLock();
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  bool Held() const { return m_held; }

 private:
  std::shared_mutex& m_m;
  bool m_held = false;
};

// The user a record of the caller belongs to: the token's user for a user's
// request; a server process's request names its user itself.
int32_t CallerUserId(int32_t requestUserId);

// The caller check of the writing commands: 0 when the caller of the task's
// request is a server process, or a user holding the command's right who
// manages every NE of `nes`; else the refusal code.
uint32_t CheckWriter(ZetoGnlTask* task, const std::set<uint64_t>& nes = {});

// Progress of item i (from 1) of n through the current task context.
void ItemProgress(size_t i, size_t n);
// True when there is a current task context and it is not cancelled.
bool TaskGoesOn();

void OnCreateSite(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnDelSite(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnModifySite(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnSetSiteMarker(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQuerySite(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnCreateSiteForScript(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetRoomName(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnImportRoomName(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQueryRackList(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQueryRackNotInSite(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQueryRackType(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAddRackList(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnDelRackList(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnCreateRack(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnDelRack(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnModifyRack(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnSetRackMarker(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnCreateRackForScript(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQueryRackWindow(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAddShelf(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnDelShelf(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQueryShelfPos(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQueryUninstallShelf(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnModifyShelfPosDes(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnImportSubShelf(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetRackInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetAllRooms(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetAllCabinets(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetSubshelves(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetPhyLocInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetNeSiteInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

// The overall code of a response.
inline void SetCode(AsnErrInfoReturn* r, uint32_t code) {
  if (r != nullptr) *r->result.GetOrCreate() = code;
}
inline void SetCode(qcommon::QAsnSingleReturn* r, uint32_t code) {
  if (r != nullptr) *r->retCode.GetOrCreate() = static_cast<int>(code);
}
inline void SetCode(AsnSingleReturn* r, uint32_t code) {
  if (r != nullptr) *r->retCode.GetOrCreate() = code;
}

}  // namespace siteledger
