// Used addresses from the resource service: NE addresses and LSR IDs of all
// NEs and the port addresses of each range, page by page; the start-up wait;
// and the clearing of a port the service knows no address for.
#include <json/json.h>

#include <chrono>
#include <memory>
#include <ctime>
#include <thread>

#include "CIpAllocDBAccessMgr.h"
#include "CIpPoolMgr.h"
#include "DaoSession.h"
#include "IpAllocErrors.h"
#include "IpAllocRestAgent.h"
#include "IpAllocUtil.h"
#include "MantlePaths.h"
#include "NETPHttpMsg.h"
#include "PlinthPaging.h"
#include "WicketIdMap.h"
#include "ZetoClock.h"
#include "ZetoProcess.h"

namespace {
const char* const kNePath = "/rest/resource/v3/instances/objects/FixedNetworkElement";
const char* const kLtpPath = "/rest/resource/v3/instances/objects/FixedNetworkLTP";
constexpr int kPageTries = 3;
constexpr int kPauseSeconds = 5;  // after a failed page read and between start-up tries
// The start-up wait ends after an hour of tries: a service that never answers
// leaves the stored addresses as they are and the load goes on.
constexpr int kWaitTries = 720;

// An empty indentation puts the whole value on one line without padding, which keeps the query
// short once it is percent-encoded.
std::string Compact(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}

Json::Value Term(const char* name, const char* op) {
  Json::Value t(Json::objectValue);
  t["name"] = name;
  t["operator"] = op;
  return t;
}
// Adds the operand to the form above, which serves operators such as "not null" that compare with
// nothing. The JSON type follows V: ownerId is sent as the number 100, a port's nativeId as a
// quoted text.
template <class V>
Json::Value Term(const char* name, const char* op, const V& value) {
  Json::Value t = Term(name, op);
  t["value"] = value;
  return t;
}

// Names the attributes the answer should carry. The text has no leading "&" while Paging and
// Condition start with one, so the selector has to come first in a query.
std::string Selector(std::initializer_list<const char*> names) {
  Json::Value a(Json::arrayValue);
  for (const char* n : names) a.append(n);
  return "content-selector=" + ns_wicket::UrlEncode(Compact(a));
}

// An empty marker means the first page and leaves the parameter out; otherwise the marker of the
// previous answer says where to go on.
std::string Paging(const std::string& marker) {
  std::string q = "&limit=1000";
  if (!marker.empty()) q += "&marker=" + marker;
  return q;
}

std::string Condition(const Json::Value& filter) {
  Json::Value c(Json::objectValue);
  c["filter"] = filter;
  return "&condition=" + ns_wicket::UrlEncode(Compact(c));
}

// Reads a page answer: 0 with the marker and the flag, or -1 (and the line).
// `unreadable` is the line written for a body that is no JSON (with the body).
int ReadPage(const std::string& body, Json::Value& root, std::string& marker, bool& truncated,
             const char* unreadable) {
  // Cleared before anything can fail, so a page that cannot be read does not leave the flag of an
  // earlier one behind.
  truncated = false;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(body);
  if (!Json::parseFromStream(b, in, &root, &errs)) {
    IpAllocLog(unreadable, body.c_str());
    return IPALLOC_RSS_FAILED;
  }
  // A flag or marker that has no boolean or text value (an array, an
  // object, a text flag) cannot be read and fails the page as well.
  if (!root.isObject() || root.empty() || !root["objList"].isArray() || !root.isMember("isTruncated") ||
      !root["isTruncated"].isConvertibleTo(Json::booleanValue) ||
      (root.isMember("marker") && !root["marker"].isConvertibleTo(Json::stringValue))) {
    IpAllocLog("[QuerySyncResource::CheckRestRsp] jsonRsp format error, rspBody:%s", body.c_str());
    return IPALLOC_RSS_FAILED;
  }
  // A page without a marker leaves the caller's value alone, which is the marker the page was
  // asked with. If such a page is still truncated, NextPage is given that old marker again, or an
  // empty one after the first page, and stops the listing.
  if (root.isMember("marker")) marker = root["marker"].asString();
  truncated = root["isTruncated"].asBool();
  return 0;
}

// The text of a member (a number or flag as its text); empty when absent,
// for an array or object, and for an element that is no object (asking
// either for its text or a member would throw).
std::string TextOf(const Json::Value& obj, const char* name) {
  if (!obj.isObject()) return std::string();
  const Json::Value& v = obj[name];
  return v.isConvertibleTo(Json::stringValue) ? v.asString() : std::string();
}
}  // namespace


// Sleeps in slices of 5 ms so that a request to exit ends the wait early. The return is therefore
// no proof that the full time has passed.
void CIpPoolMgr::Pause(int seconds) {
  const auto deadline = zeto::GetClock().Now() + std::chrono::seconds(seconds);
  while (zeto::GetClock().Now() < deadline && !ZetoIsExit()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The filter reads: (ipAddress not null or IP.devLsrId not null) and ownerId equal 100. The "or"
// pair needs a group of its own in "complex" because a group has one logOp; the second group has a
// single term and goes without.
std::string CIpPoolMgr::BuildQueryNECondition(const std::string& marker) {
  Json::Value first(Json::objectValue);
  first["logOp"] = "or";
  first["simple"].append(Term("ipAddress", "not null"));
  first["simple"].append(Term("IP.devLsrId", "not null"));
  Json::Value second(Json::objectValue);
  second["simple"].append(Term("ownerId", "equal", 100));
  Json::Value filter(Json::objectValue);
  filter["logOp"] = "and";
  filter["complex"].append(first);
  filter["complex"].append(second);
  return Selector({"ipAddress", "nativeId", "IP.devLsrId"}) + Paging(marker) + Condition(filter);
}

// Lets the service pick the ports by address: the operand of "ip range" is the first and the last
// address joined by "|". ParseRangeLtpInfo relies on this when it gives the range's ID to the
// addresses it reads.
std::string CIpPoolMgr::BuildQueryLtpRangeCondition(const CIPRangeDtlInfo& range, const std::string& marker) {
  Json::Value filter(Json::objectValue);
  filter["logOp"] = "and";
  filter["simple"].append(
      Term("IP.addrv4", "ip range", converUINTToIP(range.m_dwInitIP) + "|" + converUINTToIP(range.m_dwEndIP)));
  filter["simple"].append(Term("ownerId", "equal", 100));
  filter["simple"].append(Term("portType", "not equal", 65562));
  return Selector({"nativeId", "IP.addrv4"}) + Paging(marker) + Condition(filter);
}

// Asks for one port by its nativeId, so there is no paging, and ParseLtpInfo reads the answer
// without looking for a marker or flag.
void CIpPoolMgr::BuildQueryLtpCondition(const std::string& portFdn, std::string& query) {
  Json::StreamWriterBuilder b;
  std::unique_ptr<Json::StreamWriter> writer(b.newStreamWriter());
  if (writer == nullptr) {
    IpAllocLog("[CIpPoolMgr::BuildQueryLtpCondition] Json::StreamWriterBuilder.newStreamWriter() return null");
    return;
  }
  Json::Value filter(Json::objectValue);
  filter["logOp"] = "and";
  filter["simple"].append(Term("nativeId", "equal", portFdn));
  filter["simple"].append(Term("ownerId", "equal", 100));
  query = Selector({"nativeId", "IP.addrv4"}) + Condition(filter);
}

// Success here means the HTTP status alone; the body is left for the Parse methods to check.
int CIpPoolMgr::SendQueryReq(const std::string& path, const std::string& query, NETP::SendHttpMsgRspStruct& rsp,
                             long seconds) {
  NETP::SendHttpMsgReqStruct req("GET", path, seconds);
  req.strURL = ns_mantlekit::GetIRBaseURL() + path + "?" + query;
  NETP::DirectSendTheHttpMsg(req, rsp);
  if (!rsp.IsSucceedStatusCode()) {
    IpAllocLog("[CIpPoolMgr::SendQueryReq]Query from rss error.url: %s, retcode: %d", path.c_str(),
               static_cast<int>(rsp.lStatusCode));
    return IPALLOC_RSS_FAILED;
  }
  return 0;
}

// An NE can give more than its LSR record: AddNeIPFromJson runs first, so an NE without a usable
// LSR ID still has its other address considered. An object without nativeId is skipped, since a
// record could not be tied to its owner.
int CIpPoolMgr::ParseNEInfo(const NETP::SendHttpMsgRspStruct& rsp, std::string& marker, bool& truncated,
                            std::vector<CAllocIPInfo>& out) {
  Json::Value root;
  if (ReadPage(rsp.strRspBody, root, marker, truncated,
               "[CIpPoolMgr::ParseNEInfo]Parse buffer to jsonRsp failed,rspBody %s") != 0) return IPALLOC_RSS_FAILED;
  for (const Json::Value& obj : root["objList"]) {
    const std::string fdn = TextOf(obj, "nativeId");
    if (fdn.empty()) continue;
    AddNeIPFromJson(obj, fdn, out);
    const std::string lsr = TextOf(obj, "IP.devLsrId");
    if (lsr.empty()) continue;
    const uint32_t ip = converIPToUINT(lsr);
    if (ip == 0) continue;
    CAllocIPInfo rec;
    GetDevIDFromFDN(fdn, rec.m_dwDevID);
    rec.m_dwIP = ip;
    rec.m_strResFDN = fdn;
    // Both parsers store 3 here; m_iUsage tells an LSR ID (2) from a port address (1).
    rec.m_iIPConf = 3;
    rec.m_iUsage = 2;
    out.push_back(rec);
  }
  return 0;
}

// The query selects just nativeId and address, so the range ID and netmask are copied from the
// range that was asked about. An object lacking either text is skipped and the rest of the page
// still counts.
int CIpPoolMgr::ParseRangeLtpInfo(const CIPRangeDtlInfo& range, const NETP::SendHttpMsgRspStruct& rsp,
                                  std::string& marker, bool& truncated, std::vector<CAllocIPInfo>& out) {
  Json::Value root;
  if (ReadPage(rsp.strRspBody, root, marker, truncated,
               "[CIpPoolMgr::ParseNEInfo]Parse buffer to jsonRsp failed,rspBody %s") != 0) return IPALLOC_RSS_FAILED;
  // Taken once, so the records of a page carry the same update time.
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  for (const Json::Value& obj : root["objList"]) {
    const std::string fdn = TextOf(obj, "nativeId"), ip = TextOf(obj, "IP.addrv4");
    if (fdn.empty() || ip.empty()) continue;
    CAllocIPInfo rec;
    rec.m_iRangeID = range.m_iRangeID;
    rec.m_dwIP = converIPToUINT(ip);
    rec.m_dwNetmask = range.m_dwNetmask;
    GetDevIDFromFDN(fdn, rec.m_dwDevID);
    rec.m_strResFDN = fdn;
    rec.m_iIPConf = 3;
    rec.m_iUsage = 1;
    rec.m_lUpdateTime = now;
    out.push_back(rec);
  }
  return 0;
}

// The marker goes in as the page to ask for and comes out as the page that follows. A failed send
// is tried again after a pause; an answer that arrived but cannot be read is returned as a failure
// at once. Three failed sends cost three pauses, 15 seconds, besides the requests themselves.
int CIpPoolMgr::GetNEIPFromRSS(std::string& marker, bool& truncated, std::vector<CAllocIPInfo>& out) {
  for (int attempt = 0; attempt < kPageTries; ++attempt) {
    NETP::SendHttpMsgRspStruct rsp;
    if (SendQueryReq(kNePath, BuildQueryNECondition(marker), rsp, IpAllocRestAgent::kServiceSeconds) == 0)
      return ParseNEInfo(rsp, marker, truncated, out);
    Pause(kPauseSeconds);
  }
  return IPALLOC_RSS_FAILED;
}

int CIpPoolMgr::GetLtpIPFromRSS(const CIPRangeDtlInfo& range, std::string& marker, bool& truncated,
                                std::vector<CAllocIPInfo>& out) {
  for (int attempt = 0; attempt < kPageTries; ++attempt) {
    NETP::SendHttpMsgRspStruct rsp;
    if (SendQueryReq(kLtpPath, BuildQueryLtpRangeCondition(range, marker), rsp, IpAllocRestAgent::kServiceSeconds) == 0)
      return ParseRangeLtpInfo(range, rsp, marker, truncated, out);
    Pause(kPauseSeconds);
  }
  return IPALLOC_RSS_FAILED;
}

namespace {
// What a page's paging asks for: 0 to read on with paging.Marker(), 1 when
// the listing is complete, or the error that stops it (logged here): a page
// that asks for more without a marker or with one handed out before
// (IPALLOC_ERR_PAGE_NO_MARKER: asking on would fetch pages already read),
// or a listing that has not ended within the page cap (IPALLOC_RSS_FAILED).
uint32_t NextPage(Plinth::PageMarkers& paging, bool truncated, const std::string& marker, const char* who) {
  const Plinth::PageMarkers::Step step = paging.After(truncated, marker);
  if (step == Plinth::PageMarkers::Step::kNext) return 0;
  if (step == Plinth::PageMarkers::Step::kEnd) return 1;
  const bool cap = step == Plinth::PageMarkers::Step::kTooMany;
  // The cast turns IPALLOC_RSS_FAILED, which is -1, into 0xFFFFFFFF, so it cannot be taken for the
  // answers 0 and 1.
  const uint32_t rc =
      cap ? static_cast<uint32_t>(IPALLOC_RSS_FAILED) : static_cast<uint32_t>(IPALLOC_ERR_PAGE_NO_MARKER);
  IpAllocErr(std::string("[CIpPoolMgr::") + who + "]" + Plinth::PageMarkers::Why(step) + " after " +
                 std::to_string(paging.Pages()) + " pages, paging stopped",
             rc);
  return rc;
}
}  // namespace

// A page is handed to the database before the next is asked for, so memory holds one page at a
// time, and a later failure does not undo the pages before it.
uint32_t CIpPoolMgr::SyncNeIp(const std::vector<CIPRangeDtlInfo>& ranges) {
  Plinth::PageMarkers paging;
  for (;;) {
    std::vector<CAllocIPInfo> page;
    bool truncated = false;
    std::string marker = paging.Marker();
    const int rc = GetNEIPFromRSS(marker, truncated, page);
    if (rc != 0) {
      IpAllocErr("[CIpPoolMgr::SyncNeIp]GetNEIPFromRSS failed.", rc);
      return static_cast<uint32_t>(rc);
    }
    // A false result skips the insert but not the paging: later pages may still hold addresses
    // that belong to a range.
    if (VerifyAndFillByRange(ranges, page)) {
      const uint32_t src = InsertUsedNEIPToDB(page);
      if (src != 0) {
        IpAllocErr("[CIpPoolMgr::SyncNeIp]InsertUsedNEIPToDB failed.", src);
        return src;
      }
    }
    // Without the flag the marker is withheld, because after the last page the variable may still
    // hold the marker this page was asked with.
    const uint32_t next = NextPage(paging, truncated, truncated ? marker : std::string(), "SyncNeIp");
    if (next == 1) return 0;
    if (next != 0) return next;
  }
}

// Follows the loop of SyncNeIp without the range check, since the query already limits the ports
// to this range.
uint32_t CIpPoolMgr::SyncLtpIp(const CIPRangeDtlInfo& range) {
  Plinth::PageMarkers paging;
  for (;;) {
    std::vector<CAllocIPInfo> page;
    bool truncated = false;
    std::string marker = paging.Marker();
    const int rc = GetLtpIPFromRSS(range, marker, truncated, page);
    if (rc != 0) {
      IpAllocErr("[CIpPoolMgr::SyncLtpIp]GetLtpIPFromRSS failed.", rc);
      return static_cast<uint32_t>(rc);
    }
    const uint32_t src = InsertUsedLtpIPToDB(page);
    if (src != 0) {
      IpAllocErr("[CIpPoolMgr::SyncLtpIp]InsertUsedLtpIPToDB failed.", src);
      return src;
    }
    const uint32_t next = NextPage(paging, truncated, truncated ? marker : std::string(), "SyncLtpIp");
    if (next == 1) return 0;
    if (next != 0) return next;
  }
}

// Stops at the first range that fails; the ranges after it are not asked for. An empty list gives
// 0.
uint32_t CIpPoolMgr::SyncAllLtpIp(const std::vector<CIPRangeDtlInfo>& ranges) {
  for (const CIPRangeDtlInfo& r : ranges) {
    const uint32_t rc = SyncLtpIp(r);
    if (rc != 0) return rc;
  }
  return 0;
}

uint32_t CIpPoolMgr::SyncUsedIPFromRSS(const std::vector<CIPRangeDtlInfo>& ranges) {
  const uint32_t rc = SyncNeIp(ranges);
  if (rc != 0) return rc;
  return SyncAllLtpIp(ranges);
}

// Sends the first-page query of the NE sync and looks only at whether it succeeds; the addresses
// in the answer are dropped. 720 tries with pauses of 5 seconds make 3600 seconds, plus the time
// the requests take.
uint32_t CIpPoolMgr::WaitForRSS() {
  for (int attempt = 0; attempt < kWaitTries; ++attempt) {
    // Leads to the error return below, so a wait cut short by an exit request reports the same
    // code as a service that stayed silent.
    if (ZetoIsExit()) break;
    NETP::SendHttpMsgRspStruct rsp;
    if (SendQueryReq(kNePath, BuildQueryNECondition(""), rsp) == 0) return 0;
    Pause(kPauseSeconds);
  }
  IpAllocErr("[CIpPoolMgr::WaitForRSS]the resource service did not answer", IPALLOC_ERR_RSS_UNREACHABLE);
  return IPALLOC_ERR_RSS_UNREACHABLE;
}

// A return of 0 with ip untouched means that the service answered and gave no address for the
// port; VerifyAndClearIpInfo depends on this differing from a failure. If several objects carry an
// address, the last one is kept.
int CIpPoolMgr::ParseLtpInfo(const NETP::SendHttpMsgRspStruct& rsp, std::string& ip) {
  Json::Value root;
  Json::CharReaderBuilder b;
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  if (reader == nullptr) {
    IpAllocLog("[CIpPoolMgr::ParseLtpInfo] Json::CharReaderBuilder.newCharReader() return null");
    return IPALLOC_RSS_FAILED;
  }
  std::string errs;
  const char* text = rsp.strRspBody.data();
  if (!reader->parse(text, text + rsp.strRspBody.size(), &root, &errs) || !errs.empty()) {
    IpAllocLog("[CIpPoolMgr::ParseLtpInfo]Parse buffer to jsonRsp failed,rspBody %s", rsp.strRspBody.c_str());
    return IPALLOC_RSS_FAILED;
  }
  if (!root.isObject() || root.empty() || !root["objList"].isArray()) {
    IpAllocLog("[QuerySyncResource::ParseLtpInfo] jsonRsp format error, rspBody:%s", rsp.strRspBody.c_str());
    return IPALLOC_RSS_FAILED;
  }
  IpAllocLogLevel(3, "[QuerySyncResource::ParseLtpInfo] rspBody:%s", rsp.strRspBody.c_str());
  for (const Json::Value& obj : root["objList"]) {
    const std::string fdn = TextOf(obj, "nativeId"), addr = TextOf(obj, "IP.addrv4");
    if (!fdn.empty() && !addr.empty()) ip = addr;
  }
  return 0;
}

// One send without a retry. ip is written only when the answer holds an address, so the caller has
// to pass it in empty.
int CIpPoolMgr::GetLtpIPByNativeId(const std::string& portFdn, std::string& ip) {
  std::string query;
  BuildQueryLtpCondition(portFdn, query);
  NETP::SendHttpMsgRspStruct rsp;
  if (SendQueryReq(kLtpPath, query, rsp) != 0) return IPALLOC_RSS_FAILED;
  return ParseLtpInfo(rsp, ip);
}

// Deletes only after a successful answer without an address. A failed query returns early: taking
// it for "no address" would remove the record of an address that may be in use.
void CIpPoolMgr::VerifyAndClearIpInfo(const std::string& portFdn) {
  std::string ip;
  const int rc = GetLtpIPByNativeId(portFdn, ip);
  if (rc != 0) {
    IpAllocErr("[CIpPoolMgr::VerifyAndClearIpInfo] get port ip from ODRS failed!", rc);
    return;
  }
  if (!ip.empty()) return;
  IpAllocLog("[CIpPoolMgr::VerifyAndClearIpInfo]delete unused ip,fdn:%s , ip:%s", portFdn.c_str(), ip.c_str());
  // Opened after the service has answered, so this session is not held open during the request.
  dao::CSqlSession session("MCDB");
  CIpAllocDBAccessMgr db(&session);
  const uint32_t drc = db.DeleteIPByIpFDN(portFdn);
  if (drc != 0) IpAllocErr("[CIpPoolMgr::VerifyAndClearIpInfo]DeleteIPByIpFDN fail", drc);
}
