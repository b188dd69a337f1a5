#pragma once
// Fibre pipes: the pipe manager's whole-map reads, user filters and bulk
// stores, the reports that keep the resource service's shared-risk link
// groups (SRLGs, one per pipe) and their links current, and the pipe message.
// Codes are 0 for success.

#include <json/json.h>

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FiberPipeDBAccess.h"
#include "UtilMibLinkweave.h"

namespace asnfiber {
class AsnFiberPipe;
}

constexpr unsigned int FIBER_ERR_PIPE_NO_NEW_FIBER = 0x42008130;  // no (pipe, fibre) pair is new
constexpr unsigned int FIBER_PIPE_BATCH = 200;                    // pipes per batch statement

using PipeFiberMap = std::map<TEFiberPipe, std::vector<ns_utilmib::TELinkweave>>;
using PipeFiberListMap = std::map<TEFiberPipe, std::list<ns_utilmib::TELinkweave>>;
// A pipe's unique id -> the fibre items an import file lists for it.
using PipeItemMap = std::map<std::string, std::vector<std::string>>;
// NE id -> NE id (the logical and physical NE id maps of the script files).
using NeIdMap = std::map<uint64_t, uint64_t>;
// Fills an NE id map: 0, or the code of the failed read.
using NeIdMapSource = std::function<unsigned long(NeIdMap&)>;

// Adds the fibre ids of the pipe to the set, under the pipe manager's
// mutex; nothing when they cannot be read.
void GetFiberIdByPipeId(int pipeId, std::set<int>& ids);

// ---- pipe manager work without its lock (the script import holds it) -------------

// Every pipe with its cached fibres (a pipe without fibres: empty vector),
// relations read once. A pipe whose fibres cannot be read is left out and
// its code answered.
uint32_t GetAllPipeAndFiberNoGuard(PipeFiberMap& out);
// Keeps in every pipe the fibres the user may see (administrators keep all).
void GetFiberPipeByDomain(PipeFiberMap& map, uint32_t userID);
void FilterPipeFiberListByDomain(PipeFiberListMap& map, uint32_t userID);
// Stores pipes that carry their ids, FIBER_PIPE_BATCH per statement, all
// statements in one transaction: a failing statement answers its code and
// leaves none of the pipes stored.
uint32_t CreateBatchPipe(const std::vector<TEFiberPipe>& pipes);
// One statement; more than FIBER_PIPE_BATCH pipes: FIBER_ERR_DB.
uint32_t CreateBatchPipe_200(const std::vector<TEFiberPipe>& pipes);

class FiberPipeReport;
// Relates imported pipes to the fibres their items name, recounts the pipes
// and reports their fibres (script import; the caller holds the manager's
// mutex). Without items only the counts are refreshed. Each pipe's
// items read the physical -> logical NE id map afresh from `logical`.
uint32_t CreateImportFiberRelPipe(FiberPipeReport& report, const std::vector<TEFiberPipe>& pipes,
                                  const PipeItemMap& items, const NeIdMapSource& logical);

// The pipe message: id, name, build time (UTC), build person, memo, fibre
// count; the unique id is not carried.
void TEFiberPipe2AsnFiberPipe(asnfiber::AsnFiberPipe& msg, const TEFiberPipe& pipe);

// ---- reports to the resource service --------------------------------------------

// "SRLG=<pipe id>".
std::string MakeSrlgName(int pipeId);
// Milliseconds since the epoch in decimal.
std::string GetCurTimeMsStr();
// The SRLG object of a pipe: "resId" (the map's entry for its native id,
// "" when none: the entry is then made empty), "nativeId", "name", "remark",
// "srlgId", "srlgType" "FiberPipe", "ownerId" 100.
void BuildPipeSrlgJson(const TEFiberPipe& pipe, std::map<std::string, std::string>& resIds, Json::Value& out);

extern const char* const kSrlgNotifyPath;     // "/rest/resource/v1/resap/action/notify"
extern const char* const kSrlgIdMappingPath;  // "/rest/idmappingservice/v1/ids/actions/create"

// One object per command or import run. A failed id-mapping registration
// sets the state to -1; from then on the SRLG add/update and link update
// notifications of the object are not sent (deletes and relations still are).
// Every request is synchronous on the caller's thread; a failed notification
// is logged and never changes the caller's result.
class FiberPipeReport {
 public:
  // (fibre native id, fibre resource id) -> ids of the pipes the fibre lies in.
  using LinkMap = std::map<std::pair<std::string, std::string>, std::set<int>>;

  int m_iState = 0;

  // POSTs the body to the IR base URL + path, up to 3 sends while the status
  // is not 200. A registration that still fails sets the state to -1.
  void SendRssRest(const Json::Value& body, const std::string& path);

  // SRLG ADD / UPDATE of the pipes (new SRLGs get id mappings first).
  void SendFiberPipeAddEvent(const std::vector<TEFiberPipe>& pipes);
  void SendFiberPipeUpdateEvent(const std::vector<TEFiberPipe>& pipes);
  // SRLG DELETE of the pipes that have resource ids.
  void SendFiberPipeDeleteEvent(const std::vector<int>& pipeIds);
  // FixedNetworkLink UPDATE of a link map.
  void SendFiberPipeRelChangeEvent(const LinkMap& links);
  // SrlgHasLinks ADD / DELETE for every (pipe, fibre) pair that has resource
  // ids. Nothing is sent when either list is empty.
  void SendSrlgLinkAddEvent(const std::vector<int>& pipeIds, const std::vector<int>& fiberIds);
  void SendSrlgLinkDeleteEvent(const std::vector<int>& pipeIds, const std::vector<int>& fiberIds);
  // After fibres joined one pipe: their link update, then the relations.
  void AddFiber2PipeReport(const std::vector<int>& fiberIds, int pipeId);

  // Resource ids of the pipes' SRLG native ids (ids without one absent).
  int GetSrlgNativeResMap(const std::vector<int>& pipeIds, std::map<std::string, std::string>& out);
  // Resource ids of the cached fibres' native ids, asked 1000 at a time.
  int GetFiberNativeResMap(const std::vector<int>& fiberIds, std::map<std::string, std::string>& out);
  // Resource ids of the pipes' SRLGs; those without one are registered.
  void GetSrlgResIdMap(const std::vector<TEFiberPipe>& pipes, std::map<std::string, std::string>& out);
  // New UUIDs for the native ids the map lacks, posted as one registration.
  void CreateSrlgIdMappings(const std::vector<std::string>& nativeIds, std::map<std::string, std::string>& out);

  // The bodies of the notifications (head and "data") and their data.
  Json::Value BuildSrlgAddBody(const std::vector<TEFiberPipe>& pipes);
  Json::Value BuildSrlgUpdateBody(const std::vector<TEFiberPipe>& pipes);
  Json::Value BuildSrlgDataList(const std::vector<TEFiberPipe>& pipes);
  Json::Value BuildSrlgDeleteBody(const std::vector<int>& pipeIds);
  Json::Value BuildSrlgDeleteData(const std::vector<int>& pipeIds);
  Json::Value BuildLinkUpdateBody(const LinkMap& links);
  Json::Value BuildLinkUpdateData(const LinkMap& links);
  // One FixedNetworkLink object: the fibre's ids and the SRLGs of its pipes.
  Json::Value BuildLinkJson(const std::pair<std::string, std::string>& link, const std::set<int>& pipeIds);
  Json::Value BuildSrlgLinkAddBody(const std::vector<int>& pipeIds, const std::vector<int>& fiberIds);
  Json::Value BuildSrlgLinkDeleteBody(const std::vector<int>& pipeIds, const std::vector<int>& fiberIds);
  // The SrlgHasLinks objects of every (SRLG, fibre) pair; null when no fibre
  // has a resource id.
  Json::Value BuildEventDataList(const std::vector<int>& pipeIds, const std::vector<int>& fiberIds);

  static Json::Value BuildReportHead(const std::string& event, size_t total, const std::string& reportClass,
                                     const std::string& reportType);
  static Json::Value BuildSrlgReportHead(const std::string& event, size_t total) {
    return BuildReportHead(event, total, "SRLG", "Resource");
  }
  static Json::Value BuildLinkReportHead(const std::string& event, size_t total) {
    return BuildReportHead(event, total, "FixedNetworkLink", "Resource");
  }
  static Json::Value BuildRelationReportHead(const std::string& event, size_t total) {
    return BuildReportHead(event, total, "SrlgHasLinks", "Relation");
  }

 private:
  void SendSrlgEvent(const char* who, const Json::Value& body);
  Json::Value BuildSrlgBody(const char* event, const std::vector<TEFiberPipe>& pipes);
  Json::Value BuildSrlgLinkBody(const char* event, const std::vector<int>& pipeIds, const std::vector<int>& fiberIds);
};

// FixedNetworkLink UPDATE of the fibres, each with the SRLGs it now lies in
// (cached fibres only; a fibre without a resource id is asked for it three
// more times, 3 s apart on the host clock).
void SendFiberPipeRelToODRS(FiberPipeReport& report, const std::vector<int>& fiberIds);
