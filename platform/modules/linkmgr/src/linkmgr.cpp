// The host module "linkmgr": LinkInventAccessIF answered from the host
// inventory's link table.
#include <algorithm>

#include "HostInvStore.h"
#include "HostModule.h"
#include "LinkInventAccessIF.h"
#include "ZetoHostLog.h"

namespace {

// Answers link queries and edits from the ns_hostinv store. Nothing is cached: the three lookups
// each fetch the whole link list and scan it in memory, so their cost grows with the inventory.
// Store faults pass through Fail, which logs them and returns the code. It casts through unsigned
// int first so that a negative code is not sign-extended: -1 becomes 0xFFFFFFFF even where
// unsigned long has 64 bits. A link that is not found yields LIA_ERR_LINK_NOT_FOUND without a log
// entry.
unsigned long Fail(int rc, const char* what) {
  ZetoHostLog(ZETO_HLOG_ERROR, "linkmgr", "%s failed, ErrorCode: 0x%08X", what, static_cast<unsigned int>(rc));
  return static_cast<unsigned long>(static_cast<unsigned int>(rc));
}

void FillEnd(const ns_utilmib::TNCPPortIndex& idx, ns_utilmib::CLinkPortIndex& end) {
  end.Init();
  end.m_ulNeID = idx.m_ulNeID;
  end.m_ulOneID = idx.m_ulOneID;
  end.m_ulPortNo = idx.m_ulPortID;
  end.m_iTopNo = idx.m_iSubSlotID;
  end.m_strClass = "PP";
  // ONE 5, NE 12, slot 3, port 1 gives "ONE=5,NE=12,SL=3,PP=1"; with ONE 0 the first part is
  // dropped and the name starts at "NE=12".
  end.m_strFDN = (idx.m_ulOneID != 0 ? "ONE=" + std::to_string(idx.m_ulOneID) + "," : std::string()) +
                 "NE=" + std::to_string(idx.m_ulNeID) + ",SL=" + std::to_string(idx.m_ulSlotID) +
                 ",PP=" + std::to_string(idx.m_ulPortID);
}

class LinkInventAccessImpl : public LinkInventAccessIF {
 public:
  unsigned long SetLinkStyle(unsigned int userID, const std::list<int>&, int lineStyle, int lineWidth,
                             int lineDirection, const std::list<unsigned long long>& linkIDs, VUDO_util::TETaskContext*,
                             ZetoGnlTask*) override {
    std::list<unsigned long> ids(linkIDs.begin(), linkIDs.end());
    int rc = ns_hostinv::SetLinkStyle(ids, lineStyle, lineWidth, lineDirection);
    if (rc != 0) return Fail(rc, "SetLinkStyle");
    // The logged size counts the ids asked for, unknown ones included, not the links changed.
    ZetoHostLog(ZETO_HLOG_INFO, "linkmgr", "user %u set the style of %zu links to %d/%d/%d", userID, ids.size(),
                lineStyle, lineWidth, lineDirection);
    return 0;
  }

  unsigned long GetLinkIDsByBoard(unsigned long neID, int shelf, unsigned long slot, int subSlot,
                                  std::vector<unsigned long long>& linkIDs) override {
    std::list<ns_hostinv::HostLink> links;
    int rc = ns_hostinv::GetLinks(links);
    if (rc != 0) return Fail(rc, "GetLinkIDsByBoard");
    bool anySub = subSlot == -1 || static_cast<unsigned int>(subSlot) == 0xFFFFFFFFu;
    // Shelf -1 matches any shelf, while NE and slot must be equal.
    auto on = [&](const ns_utilmib::TNCPPortIndex& e) {
      return e.m_ulNeID == neID && (shelf == -1 || e.m_iShelfID == shelf) && e.m_ulSlotID == slot &&
             (anySub || e.m_iSubSlotID == subSlot);
    };
    // Both ends are tested in one condition, so a link that starts and ends on this board is
    // appended once. No match leaves linkIDs as it was and still answers 0.
    for (const auto& l : links)
      if (on(l.src) || on(l.snk)) linkIDs.push_back(l.linkID);
    return 0;
  }

  unsigned long DeleteLinksByIDs(const std::vector<unsigned long long>& linkIDs) override {
    int rc = ns_hostinv::DeleteLinks(std::list<unsigned long>(linkIDs.begin(), linkIDs.end()));
    return rc == 0 ? 0 : Fail(rc, "DeleteLinksByIDs");
  }

  unsigned long GetLinkInternalID(const std::string& nativeID, unsigned long long& linkID) override {
    std::list<ns_hostinv::HostLink> links;
    int rc = ns_hostinv::GetLinks(links);
    if (rc != 0) return Fail(rc, "GetLinkInternalID");
    for (const auto& l : links)
      if (l.nativeID == nativeID) {
        // Written only on a match; the caller's linkID keeps its value on either error.
        linkID = l.linkID;
        return 0;
      }
    return LIA_ERR_LINK_NOT_FOUND;
  }

  unsigned long GetLinkInfo(unsigned long long linkID, ns_utilmib::CLinkMgrModel& link) override {
    std::list<ns_hostinv::HostLink> links;
    int rc = ns_hostinv::GetLinks(links);
    if (rc != 0) return Fail(rc, "GetLinkInfo");
    for (const auto& l : links) {
      if (l.linkID != linkID) continue;
      // Reset only once the link is found, so a failed lookup leaves the caller's record untouched
      // and a reused record carries nothing over.
      link.Init();
      link.m_strLinkID = l.nativeID;
      link.m_strLinkName = l.name;
      link.m_usLinkType = static_cast<unsigned short>(l.linkType);
      link.m_usDirection = static_cast<unsigned short>(l.direction);
      FillEnd(l.src, link.m_srcPort);
      FillEnd(l.snk, link.m_dstPort);
      link.m_ulSrcPortID = l.src.m_ulPortID;
      link.m_ulDstPortID = l.snk.m_ulPortID;
      return 0;
    }
    return LIA_ERR_LINK_NOT_FOUND;
  }
};

class LinkMgrModule : public ns_hostinv::HostModuleObject {
 public:
  LinkMgrModule() : HostModuleObject("linkmgr", 4102, true) { AddInterface(new LinkInventAccessImpl()); }
};

LinkMgrModule g_module;

}  // namespace
