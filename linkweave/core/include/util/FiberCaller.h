#pragma once
// Who sent a fibre command and whether it may be served: the process's one
// caller check (SatchelCaller.h: nobody, a user, a server process) with the
// refusal codes the fibre commands answer, the NEs the ends of fibres stand
// for in the rights model, and the user that operation logs and created
// records name (the token's, never one a client's request names).

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "FiberEndKey.h"
#include "SatchelCaller.h"
#include "SatchelRight.h"
#include "UtilMibLinkweave.h"

class ZetoGnlTask;
struct ZetoRight;

namespace lwcaller {

using ns_satchel::Caller;
using ns_satchel::CallerKind;
using ns_satchel::CallerNeed;

// The refusal of the caller check (nobody, no right, an NE not managed).
constexpr uint32_t kRefused = ns_satchel::SATCHEL_ERR_NO_RIGHT;
// The holder of object locks taken by server processes: above every user id.
constexpr uint64_t kServerHolder = 0x100000000ull;

// The caller of the request the task serves (the current message of the
// thread without a task).
Caller Of(ZetoGnlTask* task);

// 0 when the request the task serves may be served as `need` asks, `nes`
// the NEs it touches (see CollectFiberEndNeIDs). Otherwise `nobody` when the
// request has no valid user or service token, else kRefused (the refusal of
// a user is in the operation log). The caller is left in `caller` when given.
uint32_t Check(ZetoGnlTask* task, CallerNeed need, const std::set<uint64_t>& nes = {}, uint32_t nobody = kRefused,
               Caller* caller = nullptr);

// A command's right check (CheckRightCross, given the task and no message:
// 0x42000042 for a task serving no request, 0x42005079 when refused), then
// the caller check, which refuses with that code what the right check lets
// pass (a client message without a token, a token that does not verify).
// The caller is left in `caller` when given.
uint32_t CheckRight(ZetoGnlTask* task, Caller* caller = nullptr);

// The user operation logs and created records name: the token's user; 0
// (the system) for a server process or nobody.
uint32_t UserOf(const Caller& caller);
// The user an operation log names: the one the request names when a server
// process sends it, else the token's (a client cannot have another user
// named).
uint32_t LogUserOf(const Caller& caller, long long requestUser);
// That user's name ("" for none, or when the user directory does not know it).
std::string UserNameOf(const Caller& caller);

// Adds the key of an end given by its ONE and NE ids: its ONE id when it
// has one, else its NE id (the rule of CollectFiberEndNeIDs, which adds both
// ends of a fibre record).
void AddEnd(long long oneID, long long neID, std::set<uint64_t>& nes);

// Keeps the ids of the fibres the caller may see, in their order: all of
// them for a server process or an administrator, else those whose ends the
// user manages; none for nobody.
void KeepVisible(const Caller& caller, std::vector<int>& fiberIDs);

// The same for fibre records (a list or vector of TELinkweave), in place.
template <class Fibers>
void KeepVisibleFibres(const Caller& caller, Fibers& fibers) {
  if (caller.kind == CallerKind::kServer) return;
  std::vector<int> ids;
  for (const ns_utilmib::TELinkweave& f : fibers) ids.push_back(f.m_iFiberID);
  KeepVisible(caller, ids);
  const std::set<int> keep(ids.begin(), ids.end());
  fibers.erase(std::remove_if(fibers.begin(), fibers.end(),
                              [&](const ns_utilmib::TELinkweave& f) { return keep.count(f.m_iFiberID) == 0; }),
               fibers.end());
}

// 0 when the current user manages every id of the set (ONE or NE ids); the
// managed-NE split's code, or kRefused when some are not managed.
uint32_t ManagesAll(const std::set<uint64_t>& ids);

// The same for a known caller (all of them for a server process): 0, the
// user directory's code when it cannot be read, or kRefused.
uint32_t ManagesAll(const Caller& caller, const std::set<uint64_t>& ids);

// 0 when the token grants every right of the list (a user's per-NE command
// rights), else kRefused: also for an empty list or a failed check.
uint32_t TokenGrantsAll(const std::string& token, const std::vector<ZetoRight>& rights);

// The end keys of all fibres of a list (CollectFiberEndNeIDs per fibre).
template <class Fibers>
std::set<uint64_t> EndsOf(const Fibers& fibers) {
  std::set<uint64_t> nes;
  for (const ns_utilmib::TELinkweave& f : fibers) VUDO_fiber::CollectFiberEndNeIDs(nes, f);
  return nes;
}

}  // namespace lwcaller
