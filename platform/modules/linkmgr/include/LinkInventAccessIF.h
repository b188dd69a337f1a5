#pragma once
// The link interface of the host module "linkmgr": links that are not fibres
// of this server (links of other managers), their styles, the links on a
// board, and their deletion. Fetched through
// ModuleMgr::GetModuleInterface("linkmgr", "LinkInventAccessIF", 0x8010188).
// Every operation answers 0 on success or a non-zero code.

#include <list>
#include <string>
#include <vector>

#include "ModuleMgr.h"
#include "UtilMibLinkModel.h"

class ZetoGnlTask;
namespace VUDO_util {
class TETaskContext;
}

constexpr uint64_t LINKINVENTACCESS_IF_VERSION = 0x8010188;
// The link asked for is not in the inventory.
constexpr unsigned long LIA_ERR_LINK_NOT_FOUND = 0x4F000020;

class LinkInventAccessIF : public ModuleInterface {
 public:
  LinkInventAccessIF() : ModuleInterface("LinkInventAccessIF", LINKINVENTACCESS_IF_VERSION) {}

  // Gives the links their line style, width and direction. flags holds one 0
  // (callers pass it so); context and task may be null. Unknown ids are
  // skipped.
  virtual unsigned long SetLinkStyle(unsigned int userID, const std::list<int>& flags, int lineStyle, int lineWidth,
                                     int lineDirection, const std::list<unsigned long long>& linkIDs,
                                     VUDO_util::TETaskContext* context, ZetoGnlTask* task) = 0;
  // The ids of the links with an end on the board (sub-slot 0xFFFFFFFF or
  // -1: the board and its sub-boards), appended.
  virtual unsigned long GetLinkIDsByBoard(unsigned long neID, int shelf, unsigned long slot, int subSlot,
                                          std::vector<unsigned long long>& linkIDs) = 0;
  // Deletes the links; unknown ids are skipped.
  virtual unsigned long DeleteLinksByIDs(const std::vector<unsigned long long>& linkIDs) = 0;
  // The internal id of a link known by its native id ("LINK=12").
  virtual unsigned long GetLinkInternalID(const std::string& nativeID, unsigned long long& linkID) = 0;
  // The link's record with its two ends.
  virtual unsigned long GetLinkInfo(unsigned long long linkID, ns_utilmib::CLinkMgrModel& link) = 0;
};
