// Reports of fibre pipes to the resource service: every pipe is a shared-risk
// link group (SRLG); fibres are fixed network links that name the SRLGs they
// lie in; SRLG-to-link relations follow the pipe memberships. New SRLGs get
// their resource ids registered with the id-mapping service first.
#include <sys/time.h>

#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include "FiberDebug.h"
#include "FiberOperLog.h"
#include "FiberPipe.h"
#include "MantlePaths.h"
#include "NETPHttpMsg.h"
#include "TNSDHDataMgrIF.h"
#include "WicketIdMap.h"
#include "ZetoClock.h"

using ns_utilmib::TELinkweave;

// SRLG, link and relation messages are posted to this one path; the receiver tells them apart by
// the head that BuildReportHead fills. The methods below follow one pattern: look up resource ids,
// build a body of head plus "data", and hand it to SendRssRest.
const char* const kSrlgNotifyPath = "/rest/resource/v1/resap/action/notify";
// SendRssRest compares its path argument with this constant to decide whether a failure is
// remembered in m_iState, so id registrations have to be sent with exactly this text.
const char* const kSrlgIdMappingPath = "/rest/idmappingservice/v1/ids/actions/create";

namespace {

// Upper bound of native ids per lookup call in GetFiberNativeResMap: 2500 readable fibres make
// three calls, of 1000, 1000 and 500 ids.
constexpr size_t kNativeIdChunk = 1000;
constexpr int kSendTries = 3;
// Together with the wait below, one fibre without a resource id can hold up SendFiberPipeRelToODRS
// for about 9 seconds (3 tries of 3 seconds).
constexpr int kResIdRetries = 3;
constexpr int kResIdRetryWaitSec = 3;

// Waits on the host clock (a manual clock in tests moves when advanced).
void WaitSeconds(int seconds) {
  // The deadline is fixed once and the clock is read again in each round, so the wait ends by the
  // clock and not by the sum of the sleeps.
  const auto deadline = zeto::GetClock().Now() + std::chrono::seconds(seconds);
  for (;;) {
    const auto now = zeto::GetClock().Now();
    if (now >= deadline) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // A manual clock does not move while the thread sleeps, so it is polled every 5 ms of real
    // time. On the host clock a sleep lasts at most 200 ms and is shortened to what is left near
    // the deadline.
    std::this_thread::sleep_for(zeto::GetClock().IsManual() ? std::chrono::milliseconds(5)
                                                            : std::min(left, std::chrono::milliseconds(200)));
  }
}

// The fibre id -> pipe ids of every stored relation.
std::map<int, std::set<int>> PipesOfFibers() {
  // A fibre without a relation gets no key in the result, so callers must use find and treat a
  // miss as "in no pipe". The set folds repeated rows of the same fibre and pipe into one.
  std::vector<FiberPipeRel> rels;
  TNFiberRelPipeDBAccessDAO::GetFiberRelPipe(rels);
  std::map<int, std::set<int>> out;
  for (const FiberPipeRel& r : rels) out[r.m_iFiberId].insert(r.m_iPipeId);
  return out;
}

}  // namespace

// Pipe 12 becomes "SRLG=12". This text is both the nativeId in the messages and the key of the
// resource id maps, so registration, lookup and deletion must all build it here or ids will not be
// found again.
std::string MakeSrlgName(int pipeId) { return "SRLG=" + std::to_string(pipeId); }

// Milliseconds since the epoch as text: 1700000000 s and 123456 us give "1700000000123". If
// gettimeofday fails, the starting values stay and the result is "-1000".
std::string GetCurTimeMsStr() {
  timeval tv{};
  long long sec = -1, usec = 0;
  if (gettimeofday(&tv, nullptr) == 0) {
    sec = tv.tv_sec;
    usec = tv.tv_usec;
  }
  return std::to_string(sec * 1000 + usec / 1000);
}

void BuildPipeSrlgJson(const TEFiberPipe& pipe, std::map<std::string, std::string>& resIds, Json::Value& out) {
  const std::string native = MakeSrlgName(pipe.m_iPipeId);
  // operator[] inserts an empty string for a name the map lacks, which is why resIds is not const.
  // A pipe without a known id is therefore still reported, with an empty resId.
  out["resId"] = resIds[native];
  out["nativeId"] = native;
  out["name"] = pipe.m_strName;
  out["remark"] = pipe.m_strMemo;
  out["srlgId"] = pipe.m_iPipeId;
  out["srlgType"] = "FiberPipe";
  out["ownerId"] = 100;
}

// ---- sending ------------------------------------------------------------------------

void FiberPipeReport::SendRssRest(const Json::Value& body, const std::string& path) {
  NETP::SendHttpMsgReqStruct req("POST", path, 60);
  req.strURL = ns_mantlekit::GetIRBaseURL() + path;
  Json::StreamWriterBuilder builder;
  const std::unique_ptr<Json::StreamWriter> writer(builder.newStreamWriter());
  // Leaving here sends nothing and does not touch m_iState, so callers cannot tell this case from
  // a delivered message.
  if (writer == nullptr) {
    FiberTrace(1, "[FiberPipeReport::SendRssRest] Json::StreamWriterBuilder.newStreamWriter() return null");
    return;
  }
  std::ostringstream text;
  writer->write(body, &text);
  req.strReqBody = text.str();
  NETP::SendHttpMsgRspStruct rsp;
  // Up to three attempts follow each other without a pause, ending at the first status 200. The
  // same response object is reused, so the traces and the check below speak of the last attempt.
  for (int i = 0; i < kSendTries; ++i) {
    NETP::DirectSendTheHttpMsg(req, rsp);
    if (rsp.lStatusCode == 200) break;
  }
  FiberTrace(1, "[FiberPipeReport::SendRssRest] Report status code %s", std::to_string(rsp.result).c_str());
  FiberTrace(1, "[FiberPipeReport::SendRssRest] Report status code %d", static_cast<int>(rsp.lStatusCode));
  // A failed id registration is remembered, because an SRLG message that followed would carry ids
  // the mapping service does not hold. A failed notification leaves m_iState as it is.
  // SendSrlgEvent and SendFiberPipeRelChangeEvent read the flag before they post.
  if (rsp.lStatusCode != 200 && path == kSrlgIdMappingPath) m_iState = -1;
}

// Builds the envelope without its "data" member, which the calling body builder adds. The page
// fields are fixed at 1 whatever the total is, so the whole list travels in one message.
Json::Value FiberPipeReport::BuildReportHead(const std::string& event, size_t total, const std::string& reportClass,
                                             const std::string& reportType) {
  Json::Value head(Json::objectValue);
  head["retCode"] = "00000000";
  head["errorMsg"] = "";
  head["event"] = event;
  head["unixTimeStamp"] = GetCurTimeMsStr();
  // size_t may match none of the integer constructors of Json::Value exactly and make the call
  // ambiguous; the cast picks one.
  head["totalNum"] = static_cast<Json::UInt64>(total);
  head["pageSize"] = 1;
  head["currentPage"] = 1;
  head["reportClass"] = reportClass;
  head["coordination"] = false;
  head["ownerNativeId"] = "KordanelTolvaNMS";
  head["reportType"] = reportType;
  head["taskId"] = "KolnaInvCollectorService_0_101";
  return head;
}

// ---- resource ids ---------------------------------------------------------------------

int FiberPipeReport::GetSrlgNativeResMap(const std::vector<int>& pipeIds, std::map<std::string, std::string>& out) {
  // The result is keyed by the names from MakeSrlgName. The builders in this file ignore the
  // return code and work with whatever entries the map holds.
  std::vector<std::string> natives;
  for (int id : pipeIds) natives.push_back(MakeSrlgName(id));
  return ns_wicket::GetMapNativeID2ResID(natives, out);
}

// Resolves fibres in chunks. A failing chunk does not stop the later ones; the return value is the
// code of the last chunk that failed, or 0.
int FiberPipeReport::GetFiberNativeResMap(const std::vector<int>& fiberIds, std::map<std::string, std::string>& out) {
  int result = 0;
  std::vector<std::string> natives;
  auto flush = [&] {
    if (natives.empty()) return;
    const int rc = ns_wicket::GetMapNativeID2ResID(natives, out);
    if (rc != 0) result = rc;
    natives.clear();
  };
  for (int id : fiberIds) {
    TELinkweave f;
    // A read can return 0 without having filled in a fibre, so the id is compared as well. Without
    // that, the native id of an empty record would go into the lookup.
    if (TNSDHDataMgrIF::GetFiberbyID(id, f) != 0 || f.m_iFiberID != id) continue;
    natives.push_back(f.GetNativeID());
    if (natives.size() == kNativeIdChunk) flush();
  }
  // Sends the remainder that did not fill a chunk. With exactly 2000 fibres nothing is left and
  // flush returns at once.
  flush();
  return result;
}

// Gives a new UUID to each name that out does not hold yet, then registers the new pairs in a
// single post. Success is not returned; a failed post shows in m_iState.
void FiberPipeReport::CreateSrlgIdMappings(const std::vector<std::string>& nativeIds,
                                           std::map<std::string, std::string>& out) {
  Json::Value body(Json::objectValue);
  body["sourceTag"] = "Stockhost-FiberPipe";
  body["idMappings"] = Json::Value(Json::arrayValue);
  for (const std::string& native : nativeIds) {
    // Known ids are kept, so an SRLG does not change its resource id. The test also covers a name
    // that occurs twice in nativeIds, since the first pass has already put it into out.
    if (out.count(native) != 0) continue;
    const std::string uuid = GenerateUUID();
    if (uuid.empty()) {
      // The name stays out of both the map and the request; BuildPipeSrlgJson later reports that
      // pipe with an empty resId.
      FiberTrace(1, "[FiberPipeReport::CreateSrlgIdMappings] no UUID for %s", native.c_str());
      continue;
    }
    // Entered before the post, so the map holds the new id even when registration fails. Callers
    // have to look at m_iState before they send a message built from it.
    out[native] = uuid;
    Json::Value m(Json::objectValue);
    m["id"] = uuid;
    m["nativeId"] = native;
    body["idMappings"].append(m);
  }
  SendRssRest(body, kSrlgIdMappingPath);
}

void FiberPipeReport::GetSrlgResIdMap(const std::vector<TEFiberPipe>& pipes, std::map<std::string, std::string>& out) {
  std::vector<std::string> natives;
  for (const TEFiberPipe& p : pipes) natives.push_back(MakeSrlgName(p.m_iPipeId));
  ns_wicket::GetMapNativeID2ResID(natives, out);
  // Comparing counts works because out starts empty and gets at most one entry per name. With
  // three different pipes of which two are known, 2 < 3 leads to a registration holding just the
  // third.
  if (out.size() >= natives.size()) return;
  CreateSrlgIdMappings(natives, out);
}

// ---- SRLGs ----------------------------------------------------------------------------

Json::Value FiberPipeReport::BuildSrlgDataList(const std::vector<TEFiberPipe>& pipes) {
  std::map<std::string, std::string> resIds;
  // This may post to the id-mapping service and set m_iState, so building the list is not a pure
  // conversion. It has to come before the loop, which reads the ids from the map.
  GetSrlgResIdMap(pipes, resIds);
  Json::Value data(Json::arrayValue);
  for (const TEFiberPipe& p : pipes) {
    Json::Value o(Json::objectValue);
    BuildPipeSrlgJson(p, resIds, o);
    data.append(o);
  }
  return data;
}

Json::Value FiberPipeReport::BuildSrlgBody(const char* event, const std::vector<TEFiberPipe>& pipes) {
  Json::Value body = BuildSrlgReportHead(event, pipes.size());
  body["data"] = BuildSrlgDataList(pipes);
  return body;
}

Json::Value FiberPipeReport::BuildSrlgAddBody(const std::vector<TEFiberPipe>& pipes) {
  return BuildSrlgBody("ADD", pipes);
}

Json::Value FiberPipeReport::BuildSrlgUpdateBody(const std::vector<TEFiberPipe>& pipes) {
  return BuildSrlgBody("UPDATE", pipes);
}

// The body is an argument and so is complete before this function starts. The order matters:
// building an add or update body may register ids, and the test of m_iState must see the outcome.
void FiberPipeReport::SendSrlgEvent(const char* who, const Json::Value& body) {
  if (m_iState != 0) {
    FiberTrace(1, "%s", who);
    return;
  }
  SendRssRest(body, kSrlgNotifyPath);
}

void FiberPipeReport::SendFiberPipeAddEvent(const std::vector<TEFiberPipe>& pipes) {
  // Stops before the body is built, so an empty list causes neither an id lookup nor a post.
  if (pipes.empty()) return;
  SendSrlgEvent("[FiberPipeReport::SendFiberPipeAddEvent] add the fiberpipe to ODRS failed.", BuildSrlgAddBody(pipes));
}

void FiberPipeReport::SendFiberPipeUpdateEvent(const std::vector<TEFiberPipe>& pipes) {
  if (pipes.empty()) return;
  SendSrlgEvent("[FiberPipeReport::SendFiberPipeUpdateEvent] modify the fiberpipe to ODRS failed.",
                BuildSrlgUpdateBody(pipes));
}

Json::Value FiberPipeReport::BuildSrlgDeleteData(const std::vector<int>& pipeIds) {
  std::map<std::string, std::string> resIds;
  GetSrlgNativeResMap(pipeIds, resIds);
  Json::Value data(Json::arrayValue);
  // The entries come from the lookup result, not from pipeIds, and no id is created for a pipe
  // about to go. The map orders them as text, so "SRLG=10" comes before "SRLG=9".
  for (const auto& e : resIds) {
    Json::Value o(Json::objectValue);
    o["nativeId"] = e.first;
    o["resId"] = e.second;
    data.append(o);
  }
  return data;
}

Json::Value FiberPipeReport::BuildSrlgDeleteBody(const std::vector<int>& pipeIds) {
  Json::Value body = BuildSrlgReportHead("DELETE", pipeIds.size());
  body["data"] = BuildSrlgDeleteData(pipeIds);
  return body;
}

void FiberPipeReport::SendFiberPipeDeleteEvent(const std::vector<int>& pipeIds) {
  if (pipeIds.empty()) return;
  // Building a delete body registers no ids, so the post does not depend on m_iState, unlike the
  // add and update events.
  SendRssRest(BuildSrlgDeleteBody(pipeIds), kSrlgNotifyPath);
}

// ---- links ----------------------------------------------------------------------------

Json::Value FiberPipeReport::BuildLinkJson(const std::pair<std::string, std::string>& link,
                                           const std::set<int>& pipeIds) {
  Json::Value o(Json::objectValue);
  // The pair is (native id, resource id), as SendFiberPipeRelToODRS builds the keys of the
  // LinkMap.
  o["id"] = link.second;
  o["nativeId"] = link.first;
  // A link in no pipe is sent with an empty text instead of an array, so the message still states
  // that the link has no SRLGs.
  if (pipeIds.empty()) {
    o["refSRLGList"] = "";
    return o;
  }
  std::map<std::string, std::string> srlgs;
  // One lookup is made per link with pipes, so a map of 50 such links costs 50 calls.
  GetSrlgNativeResMap(std::vector<int>(pipeIds.begin(), pipeIds.end()), srlgs);
  Json::Value refs(Json::arrayValue);
  // The resource service reads each entry as a quoted text.
  for (const auto& s : srlgs) refs.append("\"" + s.second + "\"");
  o["refSRLGList"] = refs;
  return o;
}

Json::Value FiberPipeReport::BuildLinkUpdateData(const LinkMap& links) {
  Json::Value data(Json::arrayValue);
  for (const auto& e : links) data.append(BuildLinkJson(e.first, e.second));
  return data;
}

Json::Value FiberPipeReport::BuildLinkUpdateBody(const LinkMap& links) {
  Json::Value body = BuildLinkReportHead("UPDATE", links.size());
  body["data"] = BuildLinkUpdateData(links);
  return body;
}

void FiberPipeReport::SendFiberPipeRelChangeEvent(const LinkMap& links) {
  if (links.empty()) return;
  const Json::Value body = BuildLinkUpdateBody(links);
  // Building a link body registers no ids, so a value other than 0 here comes from an earlier
  // registration that failed on the same report object.
  if (m_iState != 0) {
    FiberTrace(1, "[FiberPipeReport::SendFiberPipeRelChangeEvent] modify the fiberpipe relation to ODRS failed.");
    return;
  }
  SendRssRest(body, kSrlgNotifyPath);
}

// Reports for each readable fibre the complete set of pipes it now lies in, not a difference. The
// relations are read from the database, so a change must be stored before this is called.
void SendFiberPipeRelToODRS(FiberPipeReport& report, const std::vector<int>& fiberIds) {
  FiberTrace(1, "[SendFiberPipeRelToODRS] the fiberIdList size:%lu", static_cast<unsigned long>(fiberIds.size()));
  const std::map<int, std::set<int>> pipesOf = PipesOfFibers();
  std::map<std::string, std::string> resIds;
  // One bulk lookup covers most fibres cheaply; the slow loop below is left for those it gave no
  // id.
  report.GetFiberNativeResMap(fiberIds, resIds);
  FiberPipeReport::LinkMap links;
  for (int id : fiberIds) {
    TELinkweave f;
    if (TNSDHDataMgrIF::GetFiberbyID(id, f) != 0 || f.m_iFiberID != id) {
      FiberTrace(1, "[SendFiberPipeRelToODRS] get fiber info failed. fiberId:%d", id);
      continue;
    }
    const std::string native = f.GetNativeID();
    std::string res = resIds.count(native) != 0 ? resIds[native] : std::string();
    // Waits first and asks afterwards, and ends as soon as an id arrives. The waits add up over
    // the fibres: three that never get an id take about 27 seconds.
    for (int i = 0; res.empty() && i < kResIdRetries; ++i) {
      WaitSeconds(kResIdRetryWaitSec);
      ns_wicket::GetResIDByNativeID(native, res);
    }
    auto p = pipesOf.find(id);
    // A fibre whose id is still empty after the retries is reported all the same. One without
    // relations gets an empty set, which BuildLinkJson turns into an empty refSRLGList. A repeated
    // fibre id lands on the same key.
    links[{native, res}] = p != pipesOf.end() ? p->second : std::set<int>();
  }
  FiberTrace(1, "[SendFiberPipeRelToODRS] the needReportFiberPipeRel size:%lu",
             static_cast<unsigned long>(links.size()));
  report.SendFiberPipeRelChangeEvent(links);
}

// ---- relations ------------------------------------------------------------------------

Json::Value FiberPipeReport::BuildEventDataList(const std::vector<int>& pipeIds, const std::vector<int>& fiberIds) {
  std::map<std::string, std::string> srlgs, fibers;
  GetSrlgNativeResMap(pipeIds, srlgs);
  GetFiberNativeResMap(fiberIds, fibers);
  // Null, as opposed to an empty array, tells BuildSrlgLinkBody to leave "data" out of the
  // message.
  if (fibers.empty()) return Json::Value();
  Json::Value data(Json::arrayValue);
  // Every SRLG is paired with every fibre: 2 SRLGs and 3 fibres give 6 relation entries.
  for (const auto& s : srlgs)
    for (const auto& f : fibers) {
      Json::Value o(Json::objectValue);
      o["srcClassName"] = "SRLG";
      o["srcExtAttr"] = s.first;
      o["srcInstanceId"] = s.second;
      o["dstClassName"] = "FixedNetworkLink";
      o["dstExtAttr"] = f.first;
      o["dstInstanceId"] = f.second;
      data.append(o);
    }
  FiberTrace(1, "[FiberPipeReport::BuildEventDataList] relation size: %d", static_cast<int>(data.size()));
  return data;
}

Json::Value FiberPipeReport::BuildSrlgLinkBody(const char* event, const std::vector<int>& pipeIds,
                                               const std::vector<int>& fiberIds) {
  // With an empty side the body stays the JSON null value (and is posted).
  if (pipeIds.empty() || fiberIds.empty()) return Json::Value();
  Json::Value body = BuildRelationReportHead(event, pipeIds.size() * fiberIds.size());
  Json::Value data = BuildEventDataList(pipeIds, fiberIds);
  if (!data.isNull()) body["data"] = data;
  return body;
}

Json::Value FiberPipeReport::BuildSrlgLinkAddBody(const std::vector<int>& pipeIds, const std::vector<int>& fiberIds) {
  return BuildSrlgLinkBody("ADD", pipeIds, fiberIds);
}

Json::Value FiberPipeReport::BuildSrlgLinkDeleteBody(const std::vector<int>& pipeIds,
                                                     const std::vector<int>& fiberIds) {
  return BuildSrlgLinkBody("DELETE", pipeIds, fiberIds);
}

void FiberPipeReport::SendSrlgLinkAddEvent(const std::vector<int>& pipeIds, const std::vector<int>& fiberIds) {
  SendRssRest(BuildSrlgLinkAddBody(pipeIds, fiberIds), kSrlgNotifyPath);
}

void FiberPipeReport::SendSrlgLinkDeleteEvent(const std::vector<int>& pipeIds, const std::vector<int>& fiberIds) {
  // Pipe id 0 at the front stops the whole message, whatever ids follow it.
  if (!pipeIds.empty() && pipeIds.front() == 0) return;
  SendRssRest(BuildSrlgLinkDeleteBody(pipeIds, fiberIds), kSrlgNotifyPath);
}

void FiberPipeReport::AddFiber2PipeReport(const std::vector<int>& fiberIds, int pipeId) {
  // The link update takes the pipes from the stored relations while the relation message uses
  // pipeId directly, so the new relation must already be stored for the two to agree.
  SendFiberPipeRelToODRS(*this, fiberIds);
  SendSrlgLinkAddEvent(std::vector<int>{pipeId}, fiberIds);
}
