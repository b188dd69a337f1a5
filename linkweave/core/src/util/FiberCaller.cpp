#include "FiberCaller.h"

#include "CmdMSG.h"
#include "FiberDebug.h"
#include "FiberEndKey.h"
#include "FiberRights.h"
#include "MantleCheckAccess.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoTask.h"

namespace lwcaller {

namespace {

CmdMSG* RequestOf(ZetoGnlTask* task) { return task != nullptr ? task->GetCurReqMsg() : ZetoMsgCurrent(); }

}  // namespace

Caller Of(ZetoGnlTask* task) {
  CmdMSG* m = RequestOf(task);
  return m != nullptr ? ns_satchel::CallerOf(m) : Caller();
}

uint32_t Check(ZetoGnlTask* task, CallerNeed need, const std::set<uint64_t>& nes, uint32_t nobody, Caller* caller) {
  CmdMSG* m = RequestOf(task);
  const Caller c = m != nullptr ? ns_satchel::CallerOf(m) : Caller();
  if (caller != nullptr) *caller = c;
  if (m == nullptr) {
    FiberTrace(1, "[lwcaller::Check] no request to check");
    return nobody;
  }
  const uint32_t rc = ns_satchel::CheckCaller(c, m->m_ulCmdCode, need, nes);
  if (rc == 0) return 0;
  FiberTrace(1, "[lwcaller::Check] command %u refused: 0x%x", static_cast<unsigned>(m->m_ulCmdCode),
             static_cast<unsigned>(rc));
  return c.kind == CallerKind::kNone ? nobody : ns_satchel::AsRightCheckRefusal(rc);
}

uint32_t UserOf(const Caller& caller) { return caller.kind == CallerKind::kUser ? caller.userId : 0; }

uint32_t CheckRight(ZetoGnlTask* task, Caller* caller) {
  const uint32_t rc = ns_satchel::CheckRightCross(task, nullptr);
  return rc != 0 ? rc : Check(task, CallerNeed::kRight, {}, kRefused, caller);
}

uint32_t LogUserOf(const Caller& caller, long long requestUser) {
  return caller.kind == CallerKind::kServer ? static_cast<uint32_t>(requestUser) : UserOf(caller);
}

std::string UserNameOf(const Caller& caller) {
  std::string name;
  if (caller.kind != CallerKind::kUser) return name;
  if (ZetoCommonDBUtility::ZetoGetUserName(caller.userId, name) != 1) name.clear();
  return name;
}

uint32_t ManagesAll(const std::set<uint64_t>& ids) {
  std::set<uint64_t> managed;
  std::set<uint64_t> spare;
  const int32_t rc = ns_satchel::UMGetManagedNE(ids, managed, spare);
  if (rc != 0) return static_cast<uint32_t>(rc);
  return managed.size() < ids.size() ? kRefused : 0;
}

uint32_t ManagesAll(const Caller& caller, const std::set<uint64_t>& ids) {
  std::set<uint64_t> managed;
  const int32_t rc = ns_satchel::ManagedNEsOf(caller, ids, managed);
  if (rc != 0) return static_cast<uint32_t>(rc);
  return managed.size() < ids.size() ? kRefused : 0;
}

uint32_t TokenGrantsAll(const std::string& token, const std::vector<ZetoRight>& rights) {
  if (rights.empty()) return kRefused;
  std::vector<int> results;
  const int rc = ns_mantlekit::ZETOCheckAccess::checkAccess(token, rights, results);
  FiberTrace(3, "manageResults size: %d", static_cast<int>(results.size()));
  if (rc != 0 || results.empty()) return kRefused;
  for (int r : results)
    if (r == 0) return kRefused;
  return 0;
}

void KeepVisible(const Caller& caller, std::vector<int>& fiberIDs) {
  if (caller.kind == CallerKind::kServer) return;
  if (caller.kind != CallerKind::kUser) {
    fiberIDs.clear();
    return;
  }
  FilterFiberByUserRight(caller.userId, fiberIDs);  // administrators keep all
}

void AddEnd(long long oneID, long long neID, std::set<uint64_t>& nes) {
  nes.insert(static_cast<uint64_t>(lwend::Key(oneID, neID)));
}

}  // namespace lwcaller
