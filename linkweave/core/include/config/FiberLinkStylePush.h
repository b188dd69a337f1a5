#pragma once
// The link style of a list of fibres pushed to their topology links (command
// 11535407): the rights on the elements at the fibres' ends are checked per
// chunk of 1000 fibres, the links go out in requests of at most 100.

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

#include "AsnFiberNeSide.h"
#include "Fiber_TypeMapping.h"

class AsnMapIfUpdateLinkPropertyReq;
class AsnLinkPropertyList;
namespace NsInvRestAgent {
class InvAsnRestAgent;
}

// Items handled and items failed of a configuration command.
struct FiberCfgCounter {
  uint32_t m_uiItems = 0;
  uint32_t m_uiFailed = 0;
};

// The request and response of the command and the caller's user id.
struct LinkStyleReqRspPair {
  asnfiber::AsnSetFiberLinkStyleReq m_req;
  asnfiber::AsnSetFiberLinkStyleRsp m_rsp;
  int m_iUserId = 0;
};

constexpr unsigned int FIBER_ERR_PART_FAILED = 0x42008121;    // only some items failed

// The services the push uses; the defaults are the rights service and the
// topology and resource services behind the REST agent.
struct LinkStylePushServices {
  // (elements asked, managed out, not managed out) -> 0 or the rights code.
  std::function<int32_t(const std::set<uint64_t>&, std::set<uint64_t>&, std::set<uint64_t>&)> managedNE;
  // Sends one request of links; counts one item, and one failure when the
  // topology or the resource service refused it.
  std::function<void(const AsnMapIfUpdateLinkPropertyReq&, FiberCfgCounter&)> send;
  static LinkStylePushServices& Get();
};

// Appends the link-property item of a fibre: its topology link id, the
// style's line type and width, its direction unless -1, view 101.
void BuildLinkStyleItem(int fiberId, const FiberLinkStyle& style, AsnLinkPropertyList& list);

void SetLineStyleByChunks(const std::vector<int>& fiberIds, LinkStyleReqRspPair& pair, FiberCfgCounter& counter);
void SetLineStyleBatch(const std::vector<int>& fiberIds, LinkStyleReqRspPair& pair, FiberCfgCounter& counter);

// The link-property request to the topology (the style of its attributes)
// and to the resource service through the agent; one item, one failure when
// either refused.
void UpdateLinkPropertyToRes(const AsnMapIfUpdateLinkPropertyReq& req, FiberCfgCounter& counter,
                             NsInvRestAgent::InvAsnRestAgent& agent);
// The module's agent for link properties.
NsInvRestAgent::InvAsnRestAgent& GetLinkPropertyRestAgent();
