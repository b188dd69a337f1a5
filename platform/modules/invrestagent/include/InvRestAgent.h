#pragma once
// The inventory REST agents: the inventory's client of the resource and
// topology services (topology links and nodes, NE names and addresses, link
// states and link attributes), and the reader of their answers.
//
// Requests go to the base URL given with SetBaseURL, else to the IR base URL
// of the deployment file (ns_mantlekit::GetIRBaseURL). Bodies are JSON; the
// formats are described in platform/modules/README.md. Every call answers 0 on
// success or a non-zero code: an HTTP client result (1..99), the HTTP status
// of a refused request (400..599), or one of the codes below.

#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HostInvRecords.h"

class AsnTopoStatusInfoReq;
class AsnEmsObjResp;
class AsnMapIfUpdateLinkPropertyReq;

// A node of the topology.
class NodeStruct {
 public:
  std::string m_strNodeID;    // the topology's own id
  std::string m_strParentID;  // the sub-map it is drawn in ("S102")
  std::string m_strNativeID;  // "NE=<id>"
  std::string m_strLabel;
  int m_iType = 0;
  unsigned long m_ulDevID = 0;
  std::string m_strIP;
  std::map<std::string, std::string> m_mapProperty;  // "PLABEL": the label shown on the map
};

namespace NsInvRestAgent {

// No base URL is configured.
constexpr int INVREST_ERR_NO_BASE_URL = 0x4F000050;
// The answer is not the JSON the request expects.
constexpr int INVREST_ERR_BAD_ANSWER = 0x4F000051;
// A node or device the service does not know.
constexpr int INVREST_ERR_NOT_FOUND = 0x4F000052;

// Shared by both agents: base URL and one HTTP exchange.
class InvRestBase {
 public:
  InvRestBase();
  virtual ~InvRestBase();
  InvRestBase(const InvRestBase&) = delete;
  InvRestBase& operator=(const InvRestBase&) = delete;

  // "http://host:port" or "https://host:port"; empty: the IR base URL.
  void SetBaseURL(const std::string& url);
  std::string GetBaseURL();

 protected:
  // Sends a request (verb: CHttpRequest's HTTPOPERATIONTYPE) and keeps the
  // answer's body: 0 for a 2xx answer, the status for another, the client's
  // result when nothing came back.
  int Exchange(int verb, const std::string& path, const std::string& body, std::string& answer);

 private:
  std::mutex m_mutex;
  std::string m_strBaseURL;
};

class InvEmfRestAgent : public InvRestBase {
 public:
  // The resource and topology paths, in this order: product names, NE
  // instances, topology views, links, nodes, sub-map nodes, recursive sub-map
  // nodes, states. The default constructor uses the standard paths.
  InvEmfRestAgent();
  explicit InvEmfRestAgent(const std::vector<std::string>& paths);

  // The one agent of the process, made on first use.
  static InvEmfRestAgent& Instance();

  // The topology nodes matching every condition: a map from a node field
  // ("topoId", "origin", "nativeId") to a JSON array of condition objects
  // {"operator": n, "condVal": [..]} (1 equal to one of the values, 3 begins
  // with, 4 does not contain). Appends the matches.
  int GetQueryNodes(const std::map<std::string, std::string>& condMap, std::list<NodeStruct>& nodes);

  // The physical links of a topology view.
  int GetPhyLinksByViewID(int viewID, std::list<LinkStruct>& links);
  // The nodes under a topology object (a sub-map "S<id>"), recursively.
  int GetNodesBySubmapIDRecursive(const std::string& objID, std::list<NodeStruct>& nodes);
  // The nodes of the native ids the resource service knows, by native id.
  int GetNodesByNativeID(const std::list<std::string>& nativeIDs, std::map<std::string, NodeStruct>& nodes);
  // The device id of an NE address; INVREST_ERR_NOT_FOUND when unknown.
  int GetDevIDByDevIP(const std::string& ip, unsigned long& devID);
  // The addresses of the devices (an empty list: of every device); a device
  // without an address reads "NOIP".
  int GetDevIPByDevID(const std::list<unsigned long>& devIDs, std::map<unsigned long, std::string>& ips);
  // The name of a device; INVREST_ERR_NOT_FOUND when unknown.
  int GetDevName(unsigned long devID, std::string& name);
  // Reports object states to the topology; the answer lists the objects the
  // topology refused.
  int TopoUpdateState(const AsnTopoStatusInfoReq& req, AsnEmsObjResp& rsp);

 private:
  std::vector<std::string> m_paths;
};

class InvAsnRestAgent : public InvRestBase {
 public:
  // Resource paths (NEs, NE deletion, links, link deletion) and the topology
  // link path.
  InvAsnRestAgent();
  InvAsnRestAgent(const std::vector<std::string>& resourcePaths, const std::string& topoLinkPath);

  // Link attributes (style, width, direction, label) to the topology and to
  // the resource service; the JSON answer comes back in answer.
  int ModifyLinkTopoAttr(const AsnMapIfUpdateLinkPropertyReq& req, std::string& answer);
  int ModifyLinkEAMAttr(const AsnMapIfUpdateLinkPropertyReq& req, std::string& answer);

 private:
  std::vector<std::string> m_resourcePaths;
  std::string m_strTopoLinkPath;
};

// Reads the answers of InvAsnRestAgent: {"retCode": <text>, "failed": [...]}.
class InvAsnRestAgentRspHandler {
 public:
  // The result texts in this order: success, partial success, failure,
  // exception.
  InvAsnRestAgentRspHandler();
  explicit InvAsnRestAgentRspHandler(const std::vector<std::string>& resultTexts);

  // 0 for success, 1 partial success, 2 failure, 3 exception; -1 for an
  // answer that is not one of these. Failed links are logged.
  int HandleRestTopoRsp(const std::string& answer);
  int HandleRestResouceRsp(const std::string& answer);

 private:
  int Handle(const char* side, const std::string& answer);
  std::vector<std::string> m_texts;
};

}  // namespace NsInvRestAgent
