// The node, board and port names of one fibre end, for the rename rules.

#include <list>
#include <map>
#include <string>

#include "FiberDebug.h"
#include "FiberInvRestAgent.h"
#include "FiberQif.h"
#include "InvRestAgent.h"
#include "StrUID.h"
#include "TNFiberAdapter.h"

namespace {
// Resolves the node, board and port names of one fibre end. An id above 3145727 goes through
// TNFiberAdapter in the order NE name, board, port, and the first error ends the lookup with the
// names found so far kept. Other ids are looked up in the inventory by native id and yield a node
// name alone.
constexpr unsigned long kMaxNodeId = 0x2FFFFF;  // ids above are NEs
}

unsigned int GetSingleFiberInfo(ns_utilmib::TNCPPortIndex& end, std::string& nodeName, std::string& boardName,
                                std::string& portName, std::map<unsigned long, int>& boardCache) {
  nodeName.clear();
  boardName.clear();
  portName.clear();
  if (end.m_ulNeID > kMaxNodeId) {
    unsigned int rc = TNFiberAdapter::GetNeName(end.m_ulNeID, nodeName);
    if (rc != 0) return rc;
    TNCPInfo board;
    rc = TNFiberAdapter::GetCPInfo_Enhance(end.m_ulNeID, end.m_iShelfID, static_cast<unsigned int>(end.m_ulSlotID),
                                           end.m_strCliName, board, boardCache);
    if (rc != 0) return rc;
    boardName = board.m_SlotTypeName;  // the board's type name
    // The caller's end takes over the board's slot id, so GetPort below works on the updated index
    // and the caller sees the change too.
    end.m_ulSlotID = board.m_ulSlotID;
    TNCPPort port;
    rc = TNFiberAdapter::GetPort(end, port, false);
    if (rc == 0) portName = port.m_strPortName;
    return rc;
  }
  Plinth::StrUIDFactory factory;
  factory.Append("NE", static_cast<long>(end.m_ulNeID));
  const std::string nativeId = factory.GetStr();
  std::map<std::string, NodeStruct> nodes;
  GetInvEmfRestAgent().GetNodesByNativeID({nativeId}, nodes);
  auto node = nodes.find(nativeId);
  if (node != nodes.end())
    nodeName = node->second.m_strLabel;
  else
    FiberTrace(3, "[GetSingleFiberInfo]mpNode is null,neID=%d", static_cast<int>(end.m_ulNeID));
  // An unknown node still returns 0, with all three names empty.
  return 0;
}
