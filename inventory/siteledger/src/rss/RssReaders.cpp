// The readers of rooms, racks, frames and NEs: the page form of the three
// listing commands, the NE-location form with the strict send, and the
// all-NE path. All three follow their pages through one loop (ReadListing),
// so a long read keeps a flat stack and every reader stops alike on a
// listing that does not end.
#include <cstdlib>
#include <memory>
#include <sstream>

#include "CHttpClient.h"
#include "JsonUtils.h"
#include "MantlePaths.h"
#include "PlinthPaging.h"
#include "RssAccess.h"
#include "SatchelCaller.h"
#include "WicketIdMap.h"
#include "ZetoCommonDBUtility.h"

// Reads rooms, racks, frames and NEs from a REST inventory page by page and turns the JSON objects
// into ledger records. Each reader hands ReadListing a step for one page; the loop keeps the
// markers and stops at the first nonzero result, so what earlier pages added stays in the
// containers the step fills. Racks must be read before frames, because a frame takes its room and
// rack names from the rack map and leaves a relation on the rack it finds there.
// GetPhyLocInfoByNeNativeId runs the strict readers in the order rooms, racks, NEs, frames, or
// takes the all-NE path when no groups are given and all NEs are wanted.
void SiteLog(int level, const char* fmt, ...);

namespace siteledger {
namespace {

// A member as text: strings as they are, numbers and booleans written out.
bool Text(const Json::Value& o, const char* name, std::string& out) {
  // isObject() comes first because isMember() raises an error on a value that is neither an object
  // nor null. Where the result is false, out is not touched, and the record readers count on that
  // to keep a field's default.
  if (!o.isObject() || !o.isMember(name)) return false;
  const Json::Value& v = o[name];
  if (v.isString()) {
    out = v.asString();
    return true;
  }
  // JsonCpp counts a real without a fraction as integral, so 3.0 is written as "3". The isInt64()
  // test picks the signed or the unsigned form, so 18446744073709551615 is written in full instead
  // of failing in asInt64().
  if (v.isIntegral() || v.isBool()) {
    out = v.isBool() ? (v.asBool() ? "true" : "false")
                     : (v.isInt64() ? std::to_string(v.asInt64()) : std::to_string(v.asUInt64()));
    return true;
  }
  if (v.isDouble()) {
    // The stream keeps its default precision of six significant digits, so 3.14159265 becomes
    // "3.14159".
    std::ostringstream s;
    s << v.asDouble();
    out = s.str();
    return true;
  }
  return false;
}
// Drops the result of Text: s starts empty and stays so for an absent, null, array or object
// member. A caller that must tell an absent member from an empty text has to call Text itself, as
// the page-form ParseRackInfo does for refRoomNativeId.
std::string TextOr(const Json::Value& o, const char* name) {
  std::string s;
  Text(o, name, s);
  return s;
}
// A member that is a JSON number as an integer; any other value leaves the
// field as it was.
bool Int(const Json::Value& o, const char* name, int32_t& out) {
  if (!o.isObject() || !o.isMember(name)) return false;
  const Json::Value& v = o[name];
  // The range test must come before asInt(), which raises an error for a number that does not fit:
  // 3000000000 returns false here. A fraction inside the range passes and is cut, so 2.5 gives 2.
  // Booleans are turned away by name so that true never becomes 1.
  if (v.isBool() || !v.isNumeric() || !v.isConvertibleTo(Json::intValue)) return false;
  out = v.asInt();
  return true;
}
// Leading decimal digits of a text member; 0 when absent or not a number.
int32_t LeadingNumber(const Json::Value& o, const char* name) {
  std::string s;
  // Text takes strings and JSON numbers alike, so a frameId of 7 and one of "7" both give 7.
  // strtol stops at the first character that is no digit: "3/1" gives 3 and "a3" gives 0.
  if (!Text(o, name, s)) return 0;
  return static_cast<int32_t>(std::strtol(s.c_str(), nullptr, 10));
}
// Tests presence only: a member that is there with the value null passes, and the later Text or
// Int then leaves its field alone. A list entry that is no object, such as a bare string, gives
// false instead of an error.
bool HasAll(const Json::Value& o, std::initializer_list<const char*> names) {
  if (!o.isObject()) return false;
  for (const char* n : names)
    if (!o.isMember(n)) return false;
  return true;
}
const Json::Value& Objects(const Json::Value& page) {
  // The empty array is static because a reference to it is returned; a caller can then loop over
  // the result without a test. In the other case the reference points into page, so page has to
  // outlive the loop.
  static const Json::Value none(Json::arrayValue);
  const Json::Value& l = page["objList"];
  return l.isArray() ? l : none;
}
// Reads a listing page by page. page(marker, truncated, next) reads the page
// asked for with marker ("" the first), hands its objects on and tells
// whether more follow and with which marker; its nonzero result ends the read
// with that result. A page that says more follow without a marker ends the
// read after it. A listing that hands out a marker a second time, or has not
// ended after Plinth::MaxListingPages() pages, is not read on: the read
// fails with stopCode, the reader's code for a page it cannot use.
template <class Page>
int ReadListing(const char* reader, const std::string& first, int stopCode, Page page) {
  Plinth::PageMarkers paging(first);
  for (;;) {
    // Both values start afresh for each page, so a marker or a truncated flag of the page before
    // can't reach After().
    bool truncated = false;
    std::string next;
    const int rc = page(paging.Marker(), truncated, next);
    if (rc != 0) return rc;
    const Plinth::PageMarkers::Step step = paging.After(truncated, next);
    switch (step) {
      case Plinth::PageMarkers::Step::kNext:
        break;
      case Plinth::PageMarkers::Step::kEnd:
      case Plinth::PageMarkers::Step::kNoMarker:
        return 0;
      // The break above leaves only the switch and so goes on to the next page. Whatever is not
      // one of the three steps above counts as a refusal, so a new Step value would end the read
      // here until it gets a case of its own.
      default:
        SiteLog(1, "[%s] %s (page %d, marker %s); the read fails", reader, Plinth::PageMarkers::Why(step),
                paging.Pages(), next.c_str());
        return stopCode;
    }
  }
}
std::string PageUrl(const std::string& url, const std::string& marker) {
  // Joins with "&", so url must already hold a query string, as the "?limit=1000" of the strict
  // readers does.
  return marker.empty() ? url : url + "&marker=" + marker;
}
// The filter as JSON text; without a writer `noWriter` is traced and ok is false.
std::string Written(const Json::Value& v, const char* noWriter, bool& ok) {
  Json::StreamWriterBuilder b;
  std::unique_ptr<Json::StreamWriter> w(b.newStreamWriter());
  // ok carries the outcome apart from the text, so a caller does not have to judge by an empty
  // string whether the filter was written.
  ok = static_cast<bool>(w);
  if (!w) {
    SiteLog(2, "%s", noWriter);
    return "";
  }
  std::ostringstream out;
  w->write(v, &out);
  return out.str();
}
Json::Value OwnerCond() {
  Json::Value c(Json::objectValue);
  c["name"] = "ownerId";
  c["operator"] = "equal";
  c["value"] = 100;
  return c;
}
// Builds the condition for the NE and frame queries. For member "nativeId" and the values "NE=5"
// and "NE=6", filter.simple holds two entries, the "in" condition with both values and the owner
// condition, and filter.logOp "and" demands both.
Json::Value InFilter(const char* member, const std::vector<std::string>& values) {
  Json::Value in(Json::objectValue);
  in["name"] = member;
  in["operator"] = "in";
  // Set to an array at once, because append() alone would leave the value null for an empty list.
  in["value"] = Json::Value(Json::arrayValue);
  for (const std::string& v : values) in["value"].append(v);
  Json::Value f(Json::objectValue);
  f["filter"]["simple"].append(in);
  f["filter"]["simple"].append(OwnerCond());
  f["filter"]["logOp"] = "and";
  return f;
}
std::string Base() { return ns_mantlekit::GetIRBaseURL() + kResourcePathPrefix; }

// ---- Page form -------------------------------------------------------------

void ReadRoom(const Json::Value& o, CInventorySiteInfo& r) {
  // Both forms share this part. The results of Text are dropped on purpose, since a missing member
  // leaves the field at its default. The floor members are left to the callers, which treat an
  // unreadable value differently.
  Text(o, "name", r.strName);
  Text(o, "site", r.strSiteName);
  Text(o, "country", r.strCountry);
  Text(o, "province", r.strProvince);
  Text(o, "city", r.strCity);
  Text(o, "location", r.strLocation);
  Text(o, "remark", r.strMemo);
  Text(o, "roomNumber", r.strRoomId);
}

void ReadRack(const Json::Value& o, CInventoryRackInfo& r) {
  Text(o, "name", r.strName);
  Text(o, "roomName", r.strSiteName);
  Text(o, "type", r.strType);
  Int(o, "height", r.iHeight);
  Int(o, "width", r.iWidth);
  Int(o, "depth", r.iDepth);
  Int(o, "voltage", r.iVoltage);
  Text(o, "powerBoxType", r.strPowerType);
  Text(o, "remark", r.strMemo);
  Int(o, "shelfAmount", r.iShelfNumber);
  Int(o, "accumulatorCount", r.iAccumulator);
  Int(o, "hasInnerAccumulator", r.iInnerAccumulator);
  Int(o, "hasInnerMDF", r.iInnerMDF);
  Int(o, "hasInnerPower", r.iInnerPower);
  Int(o, "hasInnerTransport", r.iInnerTransport);
  // No member of the listing supplies these two ids. LinkShelfPageForm copies the -1 of iRackId
  // into the frame and its relation; frames and racks are matched by the native id that keys the
  // map.
  r.iRackId = -1;
  r.iSiteId = -1;
}

// A reader of the page form and its two failure traces.
struct PageReader {
  const char* name;     // "ParseSiteInfo"
  const char* label;    // label of the request
  // failed and badBody go to SiteLog as format strings. failed must take exactly one int and
  // badBody exactly one C string, or the variable arguments are misread.
  const char* failed;   // "[<reader>] failed: %d"
  const char* badBody;  // "[<reader>] failed! rspBody %s"
};
const PageReader kSitePages{"ParseSiteInfo", "get SiteInfo from ODRS", "[ParseSiteInfo] failed: %d",
                            "[ParseSiteInfo] failed! rspBody %s"};
const PageReader kRackPages{"ParseRackInfo", "get RackInfo from ODRS", "[ParseRackInfo] failed: %d",
                            "[ParseRackInfo] failed! rspBody %s"};
const PageReader kShelfPages{"ParseShelfInfo", "get ShelfInfo from ODRS", "[ParseShelfInfo] failed: %d",
                             "[ParseShelfInfo] failed! rspBody %s"};

// Parses a page body of the page form; -1 when it is no page.
int PageBody(const NETP::SendHttpMsgRspStruct& rsp, Json::Value& page, const PageReader& reader) {
  // The order matters: empty() catches null and {}, and isObject() must hold before isMember() may
  // be asked. Only the body is judged, so a send that brought no usable body ends in -1 as well.
  if (JsonUtils::ParseToJson(page, rsp.strRspBody) != 0 || page.empty() || !page.isObject() ||
      !page.isMember("objList") || !page.isMember("isTruncated")) {
    SiteLog(1, reader.badBody, rsp.strRspBody.c_str());
    return -1;
  }
  return 0;
}

// More follow only for a JSON boolean true; the marker only as a JSON string.
void NextPageForm(const Json::Value& page, bool& truncated, std::string& marker) {
  const Json::Value& t = page["isTruncated"];
  const Json::Value& m = page["marker"];
  truncated = t.isBool() && t.asBool();
  marker = m.isString() ? m.asString() : std::string();
}

// Reads a listing of the page form from `first` on: parse(rsp, page) reads
// one page; its nonzero result, traced with the reader's "failed" line, ends
// the read with that result.
template <class Parse>
int ReadPages(const std::string& url, const std::string& first, const PageReader& reader, Parse parse) {
  return ReadListing(reader.name, first, -1, [&](const std::string& marker, bool& truncated, std::string& next) {
    NETP::SendHttpMsgRspStruct rsp;
    INV_COMMON::SendRssRest("GET", reader.label, PageUrl(url, marker), rsp);
    Json::Value page;
    // The same rsp and page serve the whole pass: parse fills page from the body, and the marker
    // is taken from it afterwards.
    const int rc = parse(rsp, page);
    if (rc != 0) {
      SiteLog(1, reader.failed, rc);
      return rc;
    }
    // Runs only after parse gave 0, so page is an object with an isTruncated member. The marker
    // may still be missing; the lookup then yields a null value and next becomes empty.
    NextPageForm(page, truncated, next);
    return 0;
  });
}

// s.iNeId and s.iShelfNo must be set before the call, because the relation copies them. A frame
// whose rack is not in the map returns without rack names, and the caller still keeps it.
void LinkShelfPageForm(const Json::Value& o, CInventoryShelfInfo& s, RackMap& racks) {
  auto it = racks.find(TextOr(o, "refHolderRackNativeId"));
  if (it == racks.end()) return;
  // Taken by reference, so the relation added below lands in the map's own rack and goes out with
  // it later.
  CInventoryRackInfo& rack = it->second;
  s.strRackName = rack.strName;
  s.strSiteName = rack.strSiteName;
  s.iSiteRoomId = rack.iRoomId;
  s.iRackId = rack.iRackId;
  CRackAndShelfRelation rel;
  rel.m_iRackId = rack.iRackId;
  rel.m_iDevId = s.iNeId;
  rel.m_iShelfNo = s.iShelfNo;
  rel.m_strDevName = TextOr(o, "name");
  rack.m_lstRackAndShelfRelation.push_back(rel);
}

}  // namespace

int ParseSiteInfo(const NETP::SendHttpMsgRspStruct& rsp, Json::Value& page, std::list<CInventorySiteInfo>& rooms) {
  if (PageBody(rsp, page, kSitePages) != 0) return -1;
  for (const Json::Value& o : Objects(page)) {
    CInventorySiteInfo r;
    ReadRoom(o, r);
    Int(o, "cableArrange", r.iCableArrage);
    // A nonzero result stores -1, which keeps an unreadable value apart from a real 0. The strict
    // ParseSiteInfo uses Int instead and leaves the field at its default.
    if (InvGetJsonValue(r.iHaveFloor, o, "defendStaticFloor") != 0) r.iHaveFloor = -1;
    Int(o, "floorHeight", r.iFoorHeight);
    if (InvGetJsonValue(r.iFoorHeight, o, "floorHeight") != 0) r.iFoorHeight = -1;
    rooms.push_back(r);
  }
  return 0;
}

int ParseRackInfo(const NETP::SendHttpMsgRspStruct& rsp, Json::Value& page, RackMap& racks) {
  if (PageBody(rsp, page, kRackPages) != 0) return -1;
  for (const Json::Value& o : Objects(page)) {
    CInventoryRackInfo r;
    ReadRack(o, r);
    std::string ref;
    // Text and not TextOr, so that a rack without a room reference skips RoomIdOfNativeId and
    // keeps the default iRoomId.
    if (Text(o, "refRoomNativeId", ref)) r.iRoomId = RoomIdOfNativeId(ref);
    // Keyed by native id because frames name their rack by refHolderRackNativeId. A second object
    // with the same nativeId replaces the first.
    racks[TextOr(o, "nativeId")] = r;
  }
  return 0;
}

int ParseShelfInfo(const NETP::SendHttpMsgRspStruct& rsp, Json::Value& page, std::list<CInventoryShelfInfo>& shelves,
                   RackMap& racks) {
  if (PageBody(rsp, page, kShelfPages) != 0) return -1;
  for (const Json::Value& o : Objects(page)) {
    CInventoryShelfInfo s;
    std::string ne;
    if (Text(o, "neNativeId", ne)) s.iNeId = NativeIdNumber(ne);
    Int(o, "posInRack", s.iPosInRack);
    Text(o, "remark", s.strMemo);
    Text(o, "posInRackDesc", s.strPosInRackDesc);
    s.iShelfNo = LeadingNumber(o, "frameId");
    Text(o, "name", s.strNeName);
    // Must follow the reads of neNativeId and frameId, whose numbers go into the relation, and
    // come before push_back, which stores a copy of s as it is then.
    LinkShelfPageForm(o, s, racks);
    shelves.push_back(s);
  }
  return 0;
}

// Fits the page parser to ReadPages. rooms is captured by reference, so all pages add to one list,
// and a nonempty marker starts the read at that page instead of the first.
int GetRoomInfoWithMarker(const std::string& url, const std::string& marker, std::list<CInventorySiteInfo>& rooms) {
  return ReadPages(url, marker, kSitePages, [&](const NETP::SendHttpMsgRspStruct& rsp, Json::Value& page) {
    return ParseSiteInfo(rsp, page, rooms);
  });
}

int GetRackInfoWithMarker(const std::string& url, const std::string& marker, RackMap& racks) {
  return ReadPages(url, marker, kRackPages, [&](const NETP::SendHttpMsgRspStruct& rsp, Json::Value& page) {
    return ParseRackInfo(rsp, page, racks);
  });
}

int GetShelfInfoWithMarker(const std::string& url, const std::string& marker, std::list<CInventoryShelfInfo>& shelves,
                           RackMap& racks) {
  return ReadPages(url, marker, kShelfPages, [&](const NETP::SendHttpMsgRspStruct& rsp, Json::Value& page) {
    return ParseShelfInfo(rsp, page, shelves, racks);
  });
}

// Rooms of the pages read before a failure stay in rooms, so a caller must go by the return code
// and not by whether the list is empty.
int GetRoomInfoFromODRS(std::list<CInventorySiteInfo>& rooms) {
  const std::string url = GetOdrsQueryUrl("/rest/resource/v3/instances/objects/Room");
  const int rc = GetRoomInfoWithMarker(url, "", rooms);
  if (rc != 0) SiteLog(1, "[GetRoomInfoWithMarker] failed: %d, url: %s", rc, url.c_str());
  return rc;
}

namespace {

// The racks, then the frames linked to them.
int ReadRacksAndShelves(RackMap& racks, std::list<CInventoryShelfInfo>& shelves) {
  int rc = GetRackInfoWithMarker(GetOdrsQueryUrl("/rest/resource/v3/instances/objects/Rack"), "", racks);
  // Frames are not asked for after a failed rack read: they would be matched against an incomplete
  // map and lose their rack and room names.
  if (rc != 0) {
    SiteLog(1, "[GetRackInfoWithMarker] failed: %d", rc);
    return rc;
  }
  rc = GetShelfInfoWithMarker(GetOdrsQueryUrl("/rest/resource/v3/instances/objects/FixedNetworkFrame"), "", shelves,
                              racks);
  if (rc != 0) SiteLog(1, "[GetShelfInfoWithMarker] failed: %d", rc);
  return rc;
}

}  // namespace

int GetRackInfoFromODRS(std::list<CInventoryRackInfo>& out) {
  RackMap racks;
  // The frames are read although only racks are returned, because linking them is what fills each
  // rack's m_lstRackAndShelfRelation. The frame list itself is dropped.
  std::list<CInventoryShelfInfo> scratch;
  const int rc = ReadRacksAndShelves(racks, scratch);
  if (rc != 0) return rc;
  // The racks are copied only after both reads succeeded, so out is untouched on failure.
  for (const auto& kv : racks) out.push_back(kv.second);
  return 0;
}

int GetShelfInfoFromODRS(std::list<CInventoryShelfInfo>& shelves) {
  // The racks serve only to link the frames and are dropped at the end. shelves is filled
  // directly, so after a failure on a later page it holds the frames of the pages before.
  RackMap racks;
  return ReadRacksAndShelves(racks, shelves);
}

// ---- NE-location form --------------------------------------------------------

namespace {

// A reader of the NE-location form: its request label and its traces.
struct Reader {
  const char* name;         // "ParseSiteInfo"
  const char* label;        // label of the request
  // sendFailed and parseFailed are used as format strings with an int first and a C string second,
  // and must keep that order. notPage and noMember are printed through "%s" and take no arguments.
  const char* sendFailed;   // "... QCMD_SEND_HTTPMSG <what> failed %d, rsp %s"
  const char* parseFailed;  // "... Parse <what> buffer to json_object failed, lStatusCode:%d, rsp %s"
  const char* notPage;      // "... jsonRsp is empty!"
  const char* noMember;     // "... Response not contain member"
};
const Reader kSite{"ParseSiteInfo",
                   "use this url to get SiteInfo from New Inventory",
                   "[ParseSiteInfo] QCMD_SEND_HTTPMSG Site failed %d, rsp %s",
                   "[ParseSiteInfo] Parse site buffer to json_object failed, lStatusCode:%d, rsp %s",
                   "[ParseSiteInfo] jsonRsp is empty!",
                   "[ParseSiteInfo] Response not contain member"};
const Reader kRack{"ParseRackInfo",
                   "use this url to get RackInfo from New Inventory",
                   "[ParseRackInfo] QCMD_SEND_HTTPMSG Rack failed %d, rsp %s",
                   "[ParseRackInfo] Parse rack buffer to json_object failed, lStatusCode:%d, rsp %s",
                   "[ParseRackInfo] jsonRsp is empty!",
                   "[ParseRackInfo] Response not contain member"};
const Reader kNe{"ParseNeInfo",
                 "use this url to get NeInfo by NeNativeId from New Inventory",
                 "[ParseNeInfo] QCMD_SEND_HTTPMSG Ne failed %d, rsp %s",
                 "[ParseNeInfo] Parse ne buffer to json_object failed, lStatusCode:%d, rsp %s",
                 "[ParseNeInfo] jsonRsp is empty!",
                 "[ParseNeInfo] Response not contain member"};
const Reader kShelf{"ParseShelfInfo",
                    "use this url to get ShelfInfo by NeNativeId from New Inventory",
                    "[ParseShelfInfo] QCMD_SEND_HTTPMSG shelf failed %d, rsp %s",
                    "[ParseShelfInfo] Parse shelf buffer to json_object failed, lStatusCode:%d, rsp %s",
                    "[ParseShelfInfo] jsonRsp is empty!",
                    "[ParseShelfInfo] Response not contain member"};

// One send of a page; 0 with the page, or the reader's code.
int StrictSend(const Reader& r, const std::string& url, Json::Value& page) {
  NETP::SendHttpMsgReqStruct req("GET", r.label, 60);
  req.strURL = url;
  SiteLog(2, "[%s] require parameters url %s", r.name, url.c_str());
  // Has to be set before the send, since the limit travels with the request.
  req.maxRspBodyBytes = kMaxRssBodyBytes;
  NETP::SendHttpMsgRspStruct rsp;
  NETP::DirectSendTheHttpMsg(req, rsp);
  // Tested before the result is mapped and before the body is traced or parsed. An oversized
  // answer gets RSS_ERR_PAGE, the same code as a body that is no page.
  if (rsp.result == HTTP_RESULT_TOO_LARGE) {
    SiteLog(2, "[%s] body longer than %zu bytes refused", r.name, kMaxRssBodyBytes);
    return static_cast<int>(RSS_ERR_PAGE);
  }
  SiteLog(2, "[%s] response result %s", r.name, rsp.strRspBody.c_str());
  const unsigned long code = NETP::GetRetCodeByHttpRspResult(static_cast<int>(rsp.result), RSS_ERR_SEND);
  if (code != 0) {
    SiteLog(2, r.sendFailed, static_cast<int>(code), rsp.strRspBody.c_str());
    return static_cast<int>(code);
  }
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  if (!reader) {
    SiteLog(2, "[%s] Json::CharReaderBuilder.newCharReader() return null", r.name);
    return -1;
  }
  std::string errs;
  const std::string& body = rsp.strRspBody;
  // The body is parsed only for status 200, so another success status such as 204 fails too. errs
  // is looked at besides the parser's own result, so a body accepted with messages is still
  // refused.
  if (rsp.lStatusCode != 200 || !reader->parse(body.data(), body.data() + body.size(), &page, &errs) || !errs.empty()) {
    SiteLog(2, r.parseFailed, static_cast<int>(rsp.lStatusCode), body.c_str());
    return static_cast<int>(RSS_ERR_PAGE);
  }
  // A body of [] or {} is valid JSON and ends here. An objList that is present but no array
  // passes; Objects() then yields no entries and the paging members still count.
  if (page.empty() || !page.isObject() || !page.isMember("objList") || !page.isMember("isTruncated")) {
    SiteLog(2, "%s", r.notPage);
    return static_cast<int>(RSS_ERR_PAGE);
  }
  return 0;
}

// More follow for a true boolean or a nonzero number; the marker as text.
void NextStrict(const Json::Value& page, bool& truncated, std::string& marker) {
  const Json::Value& t = page["isTruncated"];
  // False is the starting value, so an isTruncated that is text or null ends the listing.
  truncated = false;
  if (t.isBool())
    truncated = t.asBool();
  else if (t.isNumeric())
    truncated = t.asDouble() != 0;
  // Cleared first because Text leaves its output alone when the member is absent. A numeric marker
  // is accepted here, 17 becoming "17", while NextPageForm would drop it.
  marker.clear();
  Text(page, "marker", marker);
}

// need names the members an object must have before each is called with it. An object lacking one
// is traced and skipped without failing the page, so each may count on their presence but not on
// their type.
template <class Each>
int ReadStrict(const Reader& r, const std::string& url, const std::string& first,
               std::initializer_list<const char*> need, Each each) {
  // need is captured by reference and views an array that lives only until the caller's full
  // expression ends. That is enough because ReadListing runs all pages before it returns.
  return ReadListing(r.name, first, static_cast<int>(RSS_ERR_PAGE),
                     [&](const std::string& marker, bool& truncated, std::string& next) {
                       Json::Value page;
                       const int rc = StrictSend(r, PageUrl(url, marker), page);
                       if (rc != 0) return rc;
                       for (const Json::Value& o : Objects(page)) {
                         if (!HasAll(o, need)) {
                           SiteLog(2, "%s", r.noMember);
                           continue;
                         }
                         each(o);
                       }
                       NextStrict(page, truncated, next);
                       return 0;
                     });
}

// The two traces of a shelf linked to its rack, by the reader that links it.
struct ShelfLinkTraces {
  // Both are format strings: siteName takes one C string, roomAndNe takes the room id and then the
  // NE id, both int.
  const char* siteName;   // "... shelfInfo.strSiteName is %s"
  const char* roomAndNe;  // "... shelfInfo.iSiteRoomId is %d,neId is %d"
};
const ShelfLinkTraces kParseShelfLink{"[ParseShelfInfo] shelfInfo.strSiteName is %s",
                                      "[ParseShelfInfo] shelfInfo.iSiteRoomId is %d,neId is %d"};
const ShelfLinkTraces kMatchShelfLink{"[MatchShelfInfo2NE] shelfInfo.strSiteName is %s",
                                      "[MatchShelfInfo2NE] shelfInfo.iSiteRoomId is %d,neId is %d"};

void LinkShelfNeForm(const Json::Value& o, CInventoryShelfInfo& s, RackMap& racks, const std::string& neName,
                     const ShelfLinkTraces& traces) {
  // Like LinkShelfPageForm, but the device name comes from the caller, who looked it up in the NE
  // listing, and s.iRackId is left as it was. s.iNeId must be set before the call.
  auto it = racks.find(TextOr(o, "refHolderRackNativeId"));
  if (it == racks.end()) return;
  CInventoryRackInfo& rack = it->second;
  s.strSiteName = rack.strSiteName;
  s.strRackName = rack.strName;
  s.iSiteRoomId = rack.iRoomId;
  CRackAndShelfRelation rel;
  // This form has no numeric rack id and records no shelf number in the relation.
  // ShelfRelationsToText writes an m_iShelfNo of -1 as "--".
  rel.m_iRackId = -1;
  rel.m_iDevId = s.iNeId;
  rel.m_iShelfNo = -1;
  rel.m_strDevName = neName;
  rack.m_lstRackAndShelfRelation.push_back(rel);
  SiteLog(2, traces.siteName, s.strSiteName.c_str());
  SiteLog(2, traces.roomAndNe, s.iSiteRoomId, s.iNeId);
}

// The id after "NE=" when the rest is all digits; 0 otherwise.
int32_t NeIdOfNeForm(const std::string& text) {
  // The prefix may stand anywhere in the text and at + 3 steps over it: "NE=123" gives 123.
  // "NE=12/3" gives 0, because strtol stops at the slash and *end is then not the terminator.
  const size_t at = text.find("NE=");
  if (at == std::string::npos) return 0;
  const std::string rest = text.substr(at + 3);
  if (rest.empty()) return 0;
  char* end = nullptr;
  const long n = std::strtol(rest.c_str(), &end, 10);
  return *end == '\0' ? static_cast<int32_t>(n) : 0;
}

}  // namespace

int ParseSiteInfo(RoomMap& rooms, const std::string& marker, std::string url) {
  // An empty url stands for the default listing. A caller's own url is used unchanged and must
  // carry a query string, since markers are added with "&".
  if (url.empty()) url = Base() + "Room" + "?limit=1000" + "&" + GetOwnerCondition();
  return ReadStrict(kSite, url, marker, {"resId", "nativeId"}, [&](const Json::Value& o) {
    CInventorySiteInfo r;
    ReadRoom(o, r);
    Int(o, "cableArrange", r.iCableArrage);
    Int(o, "defendStaticFloor", r.iHaveFloor);
    Int(o, "floorHeight", r.iFoorHeight);
    // The room id racks refer to: the number in the room's native id.
    const std::string native = TextOr(o, "nativeId");
    r.iSiteId = RoomIdOfNativeId(native);
    // Keyed by native id so that ParseRackInfo can find the room by a rack's refRoomNativeId. A
    // repeated native id replaces the earlier room.
    rooms[native] = r;
  });
}

int ParseRackInfo(RackMap& racks, RoomMap& rooms, const std::string& marker, std::string url) {
  if (url.empty()) url = Base() + "Rack" + "?limit=1000" + "&" + GetOwnerCondition();
  return ReadStrict(kRack, url, marker, {"resId", "nativeId", "name"}, [&](const Json::Value& o) {
    CInventoryRackInfo r;
    ReadRack(o, r);
    const std::string ref = TextOr(o, "refRoomNativeId");
    auto room = rooms.find(ref);
    // rooms must already be filled by ParseSiteInfo. The rack gets its room id only when the room
    // is in the map; the page form takes the number from the reference without such a test.
    if (room != rooms.end()) {
      CSiteAndRackRelation rel;
      rel.m_iResType = 1;
      rel.m_strRackName = r.strName;
      rel.m_iSiteId = -1;
      rel.m_iRackId = -1;
      // Goes into the room held by the map, so the rooms may be copied out only after the racks
      // have been read.
      room->second.m_lstSiteAndRackRelation.push_back(rel);
      r.iRoomId = RoomIdOfNativeId(ref);
    }
    racks[TextOr(o, "nativeId")] = r;
  });
}

int ParseNeInfo(const NeGroup& group, std::list<NeBatch>& batches, const std::string& marker, std::string url) {
  if (url.empty()) {
    bool ok = false;
    const std::string filter = Written(InFilter("nativeId", group),
                                       "[ParseNeInfo] Json::StreamWriterBuilder.newStreamWriter() return null", ok);
    if (!ok) return -1;
    // The selector and the filter are JSON, whose quotes, brackets and braces can't stand raw in a
    // query string, so both are URL-encoded.
    url = Base() + "FixedNetworkElement" +
          "?limit=1000&content-selector=" + ns_wicket::UrlEncode("[\"resId\",\"nativeId\",\"name\"]") +
          "&condition=" + ns_wicket::UrlEncode(filter);
  }
  return ReadStrict(kNe, url, marker, {"resId", "nativeId", "name"}, [&](const Json::Value& o) {
    // Keeps a batch to 50 NEs, which bounds the id list of the later frame query. From an empty
    // list, 120 distinct NEs give batches of 50, 50 and 20. A last batch with room left, including
    // an empty one set up by the caller, is filled first.
    if (batches.empty() || batches.back().size() >= 50) batches.emplace_back();
    // The order of the pair matters: ParseShelfInfo queries by first, the resId, and takes second
    // as the device name.
    batches.back()[TextOr(o, "nativeId")] = {TextOr(o, "resId"), TextOr(o, "name")};
  });
}

int ParseShelfInfo(std::list<CInventoryShelfInfo>& shelves, RackMap& racks, const std::string& marker, std::string url,
                   const NeBatch& batch) {
  if (url.empty()) {
    std::vector<std::string> resIds;
    // The filter asks by the parents' resId, while the answer names the NE by native id. The batch
    // holds both and so connects question and answer.
    for (const auto& kv : batch) resIds.push_back(kv.second.first);
    bool ok = false;
    const std::string filter = Written(InFilter("refParentNE", resIds),
                                       "[ParseShelfInfo] Json::StreamWriterBuilder.newStreamWriter() return null", ok);
    if (!ok) return -1;
    url = Base() + "FixedNetworkFrame" + "?limit=1000&condition=" + ns_wicket::UrlEncode(filter);
  }
  return ReadStrict(kShelf, url, marker, {"resId", "nativeId", "name", "neNativeId"}, [&](const Json::Value& o) {
    CInventoryShelfInfo s;
    s.iRackId = -1;
    const std::string ne = TextOr(o, "neNativeId");
    s.iNeId = NeIdOfNeForm(ne);
    Text(o, "name", s.strNeName);
    Int(o, "posInRack", s.iPosInRack);
    Text(o, "posInRackDesc", s.strPosInRackDesc);
    Text(o, "description", s.strMemo);
    s.iShelfNo = LeadingNumber(o, "frameId");
    auto it = batch.find(ne);
    // A frame whose NE is not in the batch is still kept; only the device name in its relation is
    // empty. s.strNeName comes from the frame's own name and is not affected.
    const std::string neName = it == batch.end() ? std::string() : it->second.second;
    LinkShelfNeForm(o, s, racks, neName, kParseShelfLink);
    shelves.push_back(s);
  });
}

// ---- All-NE path ---------------------------------------------------------------

namespace {

template <class Each>
int ReadNeRest(const std::string& type, const std::string& selector, const char* failTrace, const std::string& first,
               Each each) {
  // failTrace also serves as the reader name in the loop's trace, so a listing that does not end
  // is reported under the same text.
  return ReadListing(failTrace, first, -1, [&](const std::string& marker, bool& truncated, std::string& next) {
    const std::string url = GetRssQueryUrl(type, marker) + "&content-selector=" + ns_wicket::UrlEncode(selector);
    NETP::SendHttpMsgRspStruct rsp;
    SendRssRest(url, rsp);
    Json::Value page;
    // ParseNERestRsp supplies page, truncated and next in one call, so this path needs no separate
    // step to find the next marker.
    if (ParseNERestRsp(rsp, truncated, next, page) != 0) {
      SiteLog(1, "%s", failTrace);
      return -1;
    }
    return each(page);
  });
}

}  // namespace

int ParseAllNEInfo(const Json::Value& page, std::map<std::string, std::string>& nes) {
  // A native id seen again overwrites the name stored before, so the last page wins.
  for (const Json::Value& o : Objects(page)) nes[TextOr(o, "nativeId")] = TextOr(o, "name");
  return 0;
}

int MatchShelfInfo2NE(const std::map<std::string, std::string>& nes, RackMap& racks, const Json::Value& page,
                      std::list<CInventoryShelfInfo>& shelves) {
  for (const Json::Value& o : Objects(page)) {
    CInventoryShelfInfo s;
    const std::string ne = TextOr(o, "neNativeId");
    s.iNeId = NativeIdNumber(ne);
    Int(o, "posInRack", s.iPosInRack);
    Text(o, "remark", s.strMemo);
    Text(o, "posInRackDesc", s.strPosInRackDesc);
    s.iShelfNo = LeadingNumber(o, "frameId");
    auto it = nes.find(ne);
    // The name comes from the NE map because the selector for frames does not ask for one. For an
    // unknown NE strNeName keeps its default, and the relation gets that same value.
    if (it != nes.end()) s.strNeName = it->second;
    LinkShelfNeForm(o, s, racks, s.strNeName, kMatchShelfLink);
    shelves.push_back(s);
  }
  return 0;
}

// The selector lists exactly the members ParseAllNEInfo reads; a further member read there has to
// be added here as well.
int GetAllNEInfoFromRSS(std::map<std::string, std::string>& nes, const std::string& marker) {
  return ReadNeRest("FixedNetworkElement", "[\"nativeId\",\"name\"]", "[GetAllNEInfoFromRSS] CheckRestRsp failed",
                    marker, [&](const Json::Value& page) { return ParseAllNEInfo(page, nes); });
}

// nes must be complete before this call, since each frame looks up its name as its page arrives.
// The selector and the members read by MatchShelfInfo2NE have to be changed together.
int GetAllShelfInfoFromRSS(const std::map<std::string, std::string>& nes, RackMap& racks, const std::string& marker,
                           std::list<CInventoryShelfInfo>& shelves) {
  return ReadNeRest("FixedNetworkFrame",
                    "[\"neNativeId\",\"posInRack\",\"refHolderRackNativeId\",\"frameId\",\"posInRackDesc\",\"remark\"]",
                    "[GetAllShelfInfoFromRSS] CheckRestRsp failed", marker,
                    [&](const Json::Value& page) { return MatchShelfInfo2NE(nes, racks, page, shelves); });
}

int GetAllShelfInfo(std::list<CInventoryShelfInfo>& shelves, RackMap& racks) {
  std::map<std::string, std::string> nes;
  int rc = GetAllNEInfoFromRSS(nes, "");
  if (rc != 0) {
    SiteLog(1, "[GetAllShelfInfo] GetAllNEInfoFromRSS failed");
    return rc;
  }
  SiteLog(1, "[ParseAllShelfInfo]the NE size is %d", static_cast<int>(nes.size()));
  rc = GetAllShelfInfoFromRSS(nes, racks, "", shelves);
  if (rc != 0) SiteLog(1, "[GetAllShelfInfo] GetAllShelfInfoFromRSS failed");
  return rc;
}

// ---- NE physical location --------------------------------------------------------

std::vector<NeGroup> GetNeGroupByUserRight(uint32_t userId, const std::set<uint32_t>& ids, bool& allNes) {
  std::vector<NeGroup> groups;
  const bool admin = ZetoCommonDBUtility::isAdmin(userId);
  // A server process that names no user asks for itself.
  const bool server = userId == 0 && ns_satchel::CallerOf().kind == ns_satchel::CallerKind::kServer;
  // An empty result has two meanings that only allNes tells apart: true means no restriction,
  // false means no NE at all. Callers must pass both on together.
  allNes = (admin || server) && ids.empty();
  if (allNes) return groups;
  std::list<uint32_t> taken;
  // User 0 (a server process) and administrators take the ids unchecked.
  if (admin || server) {
    taken.assign(ids.begin(), ids.end());
  } else {
    const int rc = ZetoCommonDBUtility::ZetoGetMngDevice(userId, &ids, &taken, 0, false);
    // Here 1 is the success code, unlike the 0 used elsewhere in these readers. A user with no
    // permitted NE leaves with allNes false, so the empty result can't be taken for all NEs.
    if (rc != 1 || taken.empty()) {
      SiteLog(2, "Judge ne user right failed!");
      return groups;
    }
  }
  for (uint32_t id : taken) {
    // Caps a group at 100 ids, so 250 ids give groups of 100, 100 and 50. Each group becomes one
    // NE query.
    if (groups.empty() || groups.back().size() >= 100) groups.emplace_back();
    // This text is compared with nativeId in the filter of ParseNeInfo, and NeIdOfNeForm turns the
    // same form back into the number.
    groups.back().push_back("NE=" + std::to_string(id));
  }
  return groups;
}

int GetPhyLocInfoByNeNativeId(const std::vector<NeGroup>& groups, bool allNes, std::list<CInventoryShelfInfo>& shelves,
                              std::list<CInventorySiteInfo>& rooms, std::list<CInventoryRackInfo>& racks) {
  RoomMap roomMap;
  int rc = ParseSiteInfo(roomMap, "", "");
  if (rc != 0) return rc;
  RackMap rackMap;
  rc = ParseRackInfo(rackMap, roomMap, "", "");
  if (rc != 0) return rc;
  // Without groups and without allNes, no frame is read, but the rooms and racks are still handed
  // out.
  if (groups.empty()) {
    if (allNes) {
      rc = GetAllShelfInfo(shelves, rackMap);
      if (rc != 0) {
        SiteLog(1, "[GetPhyLocInfoByNeNativeId] GetAllShelfInfo failed");
        return rc;
      }
    }
  } else {
    std::list<NeBatch> batches;
    for (const NeGroup& g : groups) {
      // Starts a fresh batch for each group, so NEs of two groups never share one. A full group of
      // 100 NEs ends up as two batches of 50.
      batches.emplace_back();
      rc = ParseNeInfo(g, batches, "", "");
      if (rc != 0) return rc;
    }
    for (const NeBatch& b : batches) {
      // A group for which no NE came back leaves its batch empty; a frame query with an empty id
      // list is avoided.
      if (b.empty()) continue;
      rc = ParseShelfInfo(shelves, rackMap, "", "", b);
      if (rc != 0) return rc;
    }
  }
  // Copied last because reading racks adds relations to the rooms and reading frames adds
  // relations to the racks. On an early return rooms and racks are untouched, while shelves may
  // already hold frames.
  for (const auto& kv : roomMap) rooms.push_back(kv.second);
  for (const auto& kv : rackMap) racks.push_back(kv.second);
  return 0;
}

}  // namespace siteledger
