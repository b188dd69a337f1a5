#pragma once
// One command to the NE managers of a list of resources: the request's list
// is split by the process that owns each element's NE (NEP::GetDevOwner, from
// the management centre), and one copy of the request holding that owner's
// elements goes to each owner, all sent together. Receive hands out one answer
// per owner, in the order the owners were first met; its CAsnPhyCmdBlockRef
// names the sub-command (GetAsnReqPtr: that owner's request).
//
// Elements whose NE has no known owner form one sub-command that goes
// nowhere: it is not sent, and its answer reports ZETO_ERR_NO_ROUTE at once.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "CAsnCmd.h"
#include "NEP.h"

namespace NEP {

// The sub-command of elements without an owner: never sent, so that its
// answer comes at once instead of after the time-out.
class CAsnUnroutedCmd : public CAsnPhyCmd {
 public:
  using CAsnPhyCmd::CAsnPhyCmd;
  int Send(ZetoTask*) override { return ZETO_ERR_NO_ROUTE; }
};

// Header only: the users link the message transport (libasncmd).
class CAsnMultiNECmd : public CAsnCmd {
 public:
  CAsnMultiNECmd() = default;
  int Send(ZetoTask* task) override { return m_pack.Send(task); }
  bool Receive(ZetoErrorCode& err, AsnType* rsp) override {
    CAsnPhyCmdBlockRef* ref = nullptr;
    return Receive(err, rsp, ref);
  }
  using CAsnCmd::Receive;
  bool Receive(ZetoErrorCode& err, AsnType* rsp, CAsnPhyCmdBlockRef*& ref) {
    if (!m_pack.Receive(err, rsp, ref)) return false;
    if (ref != nullptr && ref->UserCmdNo() < m_known.size() && !m_known[ref->UserCmdNo()]) err = ZETO_ERR_NO_ROUTE;
    return true;
  }
  // Number of sub-commands.
  size_t Count() const { return m_pack.Count(); }

  // Building: a sub-command to the owner with its request (kept here).
  void AddPart(unsigned long cmdCode, std::shared_ptr<AsnType> req, const CProcID& owner, bool ownerKnown,
               int timeoutSec, unsigned char taskMgrId) {
    const uint32_t index = static_cast<uint32_t>(m_reqs.size());
    CAsnPhyCmd* part = ownerKnown ? new CAsnPhyCmd(cmdCode, req.get(), owner, timeoutSec, taskMgrId)
                                  : new CAsnUnroutedCmd(cmdCode, req.get(), owner, timeoutSec, taskMgrId);
    m_pack.AddCmd(part, index);
    m_reqs.push_back(std::move(req));
    m_known.push_back(ownerKnown);
  }

 private:
  std::vector<std::shared_ptr<AsnType>> m_reqs;
  std::vector<bool> m_known;
  CAsnPackCmd m_pack;
};

class CNEPHelper {
 public:
  // `list` names the request's list member, `neOf` gives an element's NE id.
  // The request itself is not kept. Null when the list is empty; destroy
  // the command with Destroy().
  template <class Req, class List, class Elem>
  static CAsnMultiNECmd* New_MultiNECmdImpl(unsigned long cmdCode, const Req& req, List Req::*list,
                                            const std::function<uint64_t(const Elem&)>& neOf, int timeoutSec,
                                            unsigned char taskMgrId = 0) {
    const List& all = req.*list;
    if (all.size() == 0) return nullptr;
    std::vector<CProcID> owners;  // first-met order; CProcID() for elements without an owner
    std::vector<std::shared_ptr<Req>> parts;
    std::map<uint64_t, size_t> partOfNe;
    for (const Elem& e : all) {
      const uint64_t ne = neOf(e);
      auto at = partOfNe.find(ne);
      if (at == partOfNe.end()) {
        CProcID owner;
        if (GetDevOwner(owner, ne) != 0 || owner.GetProcType() == 0) owner = CProcID();
        size_t index = owners.size();
        for (size_t i = 0; i < owners.size(); ++i)
          if (owners[i] == owner) index = i;
        if (index == owners.size()) {
          owners.push_back(owner);
          parts.push_back(std::make_shared<Req>(req));
          (parts.back().get()->*list).Clear();
        }
        at = partOfNe.emplace(ne, index).first;
      }
      (parts[at->second].get()->*list).Append(e);
    }
    auto* cmd = new CAsnMultiNECmd();
    for (size_t i = 0; i < parts.size(); ++i)
      cmd->AddPart(cmdCode, parts[i], owners[i], owners[i].GetProcType() != 0, timeoutSec, taskMgrId);
    return cmd;
  }
};

}  // namespace NEP
