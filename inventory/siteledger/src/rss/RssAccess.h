#pragma once
// Reading rooms, racks, frames and NEs from the resource service below the
// IR base URL: sending, URL builders, page checks and the readers that turn
// pages into the module's records. Nothing read is cached or stored.
#include <json/json.h>

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "NETPHttpMsg.h"
#include "Siteledger.h"

// A shelf (frame) as the resource service places it in a rack.
class CInventoryShelfInfo {
 public:
  int32_t iNeId = 0;
  std::string strNeName;
  int32_t iSiteRoomId = 0;
  std::string strSiteName;
  int32_t iRackId = 0;
  std::string strRackName;
  int32_t iPosInRack = 0;
  int32_t iShelfNo = 0;
  std::string strMemo;
  std::string strPosInRackDesc;
};

namespace siteledger {

// Codes of the readers.
enum : uint32_t {
  RSS_ERR_PAGE = 0xb00001a,   // status not 200, body not JSON, or not a page
  RSS_ERR_SEND = 0x41032196,  // the request got no answer
};

// Bodies above this size are refused (the body is dropped and the read fails).
constexpr size_t kMaxRssBodyBytes = 64u << 20;

extern const char* const kResourcePathPrefix;

// "NE=<id>" native ids of at most 100 NEs.
using NeGroup = std::vector<std::string>;
// Native id to (resource id, name), at most 50 NEs.
using NeBatch = std::map<std::string, std::pair<std::string, std::string>>;
using RoomMap = std::map<std::string, CInventorySiteInfo>;
using RackMap = std::map<std::string, CInventoryRackInfo>;

// Number after the first "=" (-1 without "="), 0 for a text of 41 characters
// when forRoom is set.
int32_t NativeIdNumber(const std::string& text);
int32_t RoomIdOfNativeId(const std::string& text);
}  // namespace siteledger

namespace INV_COMMON {
// Up to three sends while the status is not 200; rsp holds the last.
void SendRssRest(const std::string& method, const std::string& label, const std::string& url,
                 NETP::SendHttpMsgRspStruct& rsp);
}  // namespace INV_COMMON

// One GET of a URL relative to the IR base URL.
void SendRssRest(const std::string& relativeUrl, NETP::SendHttpMsgRspStruct& rsp);
std::string GetOwnerCondition();
std::string GetRssQueryUrl(const std::string& type, const std::string& marker);
std::string GetOdrsQueryUrl(const std::string& path);
int ParseNERestRsp(const NETP::SendHttpMsgRspStruct& rsp, bool& truncated, std::string& marker, Json::Value& value);
int InvGetJsonValue(int& target, const Json::Value& value, const std::string& member);

namespace siteledger {

// The page form: all rooms, racks (with their shelves) and shelves.
int GetRoomInfoFromODRS(std::list<CInventorySiteInfo>& rooms);
int GetRackInfoFromODRS(std::list<CInventoryRackInfo>& racks);
int GetShelfInfoFromODRS(std::list<CInventoryShelfInfo>& shelves);
// One page and the pages after it, from `marker` on ("" the first).
int GetRoomInfoWithMarker(const std::string& url, const std::string& marker, std::list<CInventorySiteInfo>& rooms);
int GetRackInfoWithMarker(const std::string& url, const std::string& marker, RackMap& racks);
int GetShelfInfoWithMarker(const std::string& url, const std::string& marker, std::list<CInventoryShelfInfo>& shelves,
                           RackMap& racks);
// A page body to records; -1 when the body is no page.
int ParseSiteInfo(const NETP::SendHttpMsgRspStruct& rsp, Json::Value& page, std::list<CInventorySiteInfo>& rooms);
int ParseRackInfo(const NETP::SendHttpMsgRspStruct& rsp, Json::Value& page, RackMap& racks);
int ParseShelfInfo(const NETP::SendHttpMsgRspStruct& rsp, Json::Value& page, std::list<CInventoryShelfInfo>& shelves,
                   RackMap& racks);

// The NE-location form (an empty URL: built for the first page).
int ParseSiteInfo(RoomMap& rooms, const std::string& marker, std::string url);
int ParseRackInfo(RackMap& racks, RoomMap& rooms, const std::string& marker, std::string url);
int ParseNeInfo(const NeGroup& group, std::list<NeBatch>& batches, const std::string& marker, std::string url);
int ParseShelfInfo(std::list<CInventoryShelfInfo>& shelves, RackMap& racks, const std::string& marker, std::string url,
                   const NeBatch& batch);
// The all-NE path.
int GetAllShelfInfo(std::list<CInventoryShelfInfo>& shelves, RackMap& racks);
int GetAllNEInfoFromRSS(std::map<std::string, std::string>& nes, const std::string& marker);
int GetAllShelfInfoFromRSS(const std::map<std::string, std::string>& nes, RackMap& racks, const std::string& marker,
                           std::list<CInventoryShelfInfo>& shelves);
int ParseAllNEInfo(const Json::Value& page, std::map<std::string, std::string>& nes);
int MatchShelfInfo2NE(const std::map<std::string, std::string>& nes, RackMap& racks, const Json::Value& page,
                      std::list<CInventoryShelfInfo>& shelves);

// NE groups of the NEs of `ids` the user manages (administrator: all asked);
// no id named: all the NEs the user manages. `allNes` is set when no id is
// named by the administrator or by a server process naming no user (user
// 0): every NE, and no group.
std::vector<NeGroup> GetNeGroupByUserRight(uint32_t userId, const std::set<uint32_t>& ids, bool& allNes);
int GetPhyLocInfoByNeNativeId(const std::vector<NeGroup>& groups, bool allNes, std::list<CInventoryShelfInfo>& shelves,
                              std::list<CInventorySiteInfo>& rooms, std::list<CInventoryRackInfo>& racks);

}  // namespace siteledger
