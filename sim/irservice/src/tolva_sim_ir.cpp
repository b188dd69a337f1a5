// tolva-sim-ir: a stand-in for the resource and topology services that the
// inventory REST agents talk to. It serves the NEs, ONE shelves and links of a
// network description (the sample-network format) and records what it is told
// (object states, link attributes), which GET /sim/state shows.
//
//   tolva-sim-ir --port N --network FILE.json [--cert PEM --key PEM]
//                [--upstream https://HOST:PORT [--upstream-ca PEM]]
//                [--uam-roles FILE]
//
// With --upstream it is the platform's gateway as well: a request it does not
// serve goes on to that service (the management centre) and its answer back.
// With --uam-roles it serves the user-access management service's role
// directory and users' roles from that table file (uam_service.h).
// Listens on 127.0.0.1 only (HTTPS when given a certificate and key); ends on
// SIGTERM or SIGINT.
//
// Resource objects: GET /rest/resource/v3/instances/objects/{Type} pages the
// objects of a type ("limit", "marker", "condition" with "equal"/"in"
// conditions and "logOp" "and", "content-selector"), answering "objList",
// "isTruncated" and "marker". NEs ("FixedNetworkElement") come from the
// network; PUT /sim/resources/{Type} (a JSON array) replaces the objects of a
// type. PUT /sim/fault {"type", "mode", "page"} makes the page of that number
// (0 first; -1 every page; "call": n only the n-th GET) of a type answer badly: "status500" (a good page
// with status 500), "text" (not JSON), "array" (a JSON array),
// "objListObject", "truncatedNoMarker", "stringFlags" ("isTruncated" "true"
// and a numeric marker), "junkElement" (the number 7 before the page's
// objects), "numericFlags" ("isTruncated" as the number 0 or 1
// and a numeric marker), "sameMarker" (the marker of the first page again). GET /sim/requests counts the GETs per type
// and lists the "in" conditions of the last 200 ("queries"); PUT /sim/reset drops faults and counts
// (and restores the filter-query tables and empties the request log).
//
// The filter queries of the topology and resource services, NE creation,
// change and deletion, and the request log: emf_service.cpp.

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/String.h>
#include <Poco/URI.h>
#include <json/json.h>
#include <signal.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "emf_service.h"
#include "uam_service.h"
#include "fixednetwork_objects.h"
#include "idmapping_service.h"
#include "ippool_service.h"
#include "resourcepool_service.h"
#include "SimHttpServer.h"

namespace {

// One NE as the two node queries answer it, filled by addNode in Load and turned into JSON by
// NodeJson. An empty ip means the network description gave none.
struct Node {
  unsigned long devID = 0;
  std::string label, ip;
  int type = 0;
};

// A node of the topology query: NEs and ONEs with their sub-map and label.
struct TopoNode {
  // The nativeID carries its kind as a prefix, "NE=7" or "ONE=7". The parentID is "S102" for
  // top-level NEs and ONEs, and "S" plus the ONE's number for a shelf.
  std::string nativeID, parentID, label;
};
// Keeps load order: first the NEs, then each ONE followed by its own shelves. The tsnodes query
// answers in this order.
std::vector<TopoNode> g_topo;

// The attributes written through the topology path and the resource path are kept apart, so
// /sim/state can show what each side was told.
struct Link {
  std::string id, name;
  int type = 310, direction = 1;
  Json::Value src, snk;
  // They start as empty objects and not as null, so /sim/state prints {} for a link that was not
  // changed.
  Json::Value topoAttrs{Json::objectValue}, resourceAttrs{Json::objectValue};
};

// Guards the tables below once the server runs. Load fills them before the server starts and so
// takes no lock. The handler takes it after the other services have declined a request and gives
// it up before forwarding.
std::mutex g_mutex;
// Keyed by devID, so a repeated neID in the description overwrites the earlier node here, while
// g_objects and g_topo keep both entries.
std::map<unsigned long, Node> g_nodes;
std::map<std::string, Link> g_links;
// The last status sent per link id, stored as it came.
Json::Value g_states(Json::objectValue);

// Resource objects per type, their faults and the GETs counted per type.
std::map<std::string, std::vector<Json::Value>> g_objects;
// One fault is held per type, and a later PUT /sim/fault for that type replaces it. Both page and
// call must match before it acts.
struct Fault {
  std::string mode;
  long page = -1;
  unsigned call = 0;  // when set: only the GET of that number (from 1)
};
std::map<std::string, Fault> g_faults;
// Raised at the start of each GET of objects, so GETs refused with 400 count too. Fault.call is
// compared with this number.
std::map<std::string, unsigned> g_gets;
// The "in" conditions of the last GETs of objects (at most 200 kept).
std::vector<Json::Value> g_queries;

// An empty indentation makes the writer put the whole document on one line.
std::string Write(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// Fills the node, link, topology and object tables. When the file is missing, is not JSON or is
// not a JSON object, it returns false with error set, before any table is touched.
bool Load(const std::string& path, std::string& error) {
  std::ifstream in(path);
  Json::CharReaderBuilder b;
  Json::Value doc;
  std::string errs;
  if (!in || !Json::parseFromStream(b, in, &doc, &errs) || !doc.isObject()) {
    error = "cannot read " + path + " " + errs;
    return false;
  }
  simir::EmfLoad(doc);
  simir::IpPoolLoadNetworkSubnets(doc["subnets"]);
  const Json::Value& types = doc["neTypes"];
  g_objects.clear();
  // Serves top-level NEs and ONE shelves alike, entering each both as a resource object and as a
  // Node. The caller adds the topology entry, because the parent differs between the two.
  auto addNode = [&](const Json::Value& n) {
    Json::Value ne(Json::objectValue);
    ne["resId"] = "res-NE=" + std::to_string(n["neID"].asUInt64());
    ne["nativeId"] = "NE=" + std::to_string(n["neID"].asUInt64());
    ne["name"] = n["name"].asString();
    // The same owner that Passes assumes for an object without an ownerId; change both together.
    ne["ownerId"] = 100;
    g_objects["FixedNetworkElement"].push_back(ne);
    Node node;
    node.devID = n["neID"].asUInt64();
    node.label = n["name"].asString();
    node.ip = n.get("ip", "").asString();
    // A type name not found in neTypes gives 0: the lookup on the const value yields null, and
    // get() on null returns its default.
    node.type = types[n["type"].asString()].get("neType", 0).asInt();
    g_nodes[node.devID] = node;
  };
  g_topo.clear();
  for (const auto& n : doc["nes"]) {
    addNode(n);
    g_topo.push_back({"NE=" + std::to_string(n["neID"].asUInt64()), "S102", n["name"].asString()});
  }
  // A ONE itself goes into g_topo alone, so the recursive query and the instances query do not
  // list it, only its shelves. A shelf of oneID 7 gets the parent "S7".
  for (const auto& o : doc["ones"]) {
    g_topo.push_back({"ONE=" + std::to_string(o["oneID"].asUInt64()), "S102", o["name"].asString()});
    for (const auto& s : o["shelves"]) {
      addNode(s);
      g_topo.push_back({"NE=" + std::to_string(s["neID"].asUInt64()), "S" + std::to_string(o["oneID"].asUInt64()),
                        s["name"].asString()});
    }
  }
  for (const auto& l : doc["links"]) {
    Link link;
    // Without a nativeID the id is built from the number: linkID 12 becomes "LINK=12". This id is
    // the key that the link and state PUTs must use.
    link.id = l.get("nativeID", "LINK=" + std::to_string(l["linkID"].asUInt64())).asString();
    link.name = l["name"].asString();
    link.type = l.get("linkType", 310).asInt();
    link.direction = l.get("direction", 1).asInt();
    // The ends are kept as the description writes them; End converts them when a query answers.
    link.src = l["src"];
    link.snk = l["snk"];
    g_links[link.id] = link;
  }
  return true;
}

// The id uses the bare number, "S102-7" for devID 7, while the tsnodes query answers "S102-NE=7"
// for the same top-level NE. Shelves get the parent "S102" here too, although g_topo puts them
// under their ONE.
Json::Value NodeJson(const Node& n) {
  Json::Value v(Json::objectValue);
  v["id"] = "S102-" + std::to_string(n.devID);
  v["parentId"] = "S102";
  v["nativeId"] = "NE=" + std::to_string(n.devID);
  v["label"] = n.label;
  v["type"] = n.type;
  // The cast names one Json::Value constructor; a plain unsigned long can be ambiguous where
  // Json::UInt64 is a different type.
  v["devId"] = static_cast<Json::UInt64>(n.devID);
  v["ip"] = n.ip;
  return v;
}

// Changes the description's spelling (oneID, neID) to the service's (oneId, neId). A missing
// member, or an end that is null, gives 0.
Json::Value End(const Json::Value& e) {
  Json::Value v(Json::objectValue);
  v["oneId"] = e.get("oneID", 0).asUInt64();
  v["neId"] = e.get("neID", 0).asUInt64();
  v["slot"] = e.get("slot", 0).asUInt64();
  v["port"] = e.get("port", 0).asUInt64();
  return v;
}

// Empty items are dropped and duplicates merge, so "1,,2,1" gives {1, 2}; spaces are kept. Empty
// text gives an empty set, which the instances query takes as "parameter not given".
std::set<std::string> SplitList(const std::string& text) {
  std::set<std::string> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ','))
    if (!item.empty()) out.insert(item);
  return out;
}

// Applies link attributes to one side; the answer in the agents' format.
Json::Value ApplyLinks(const Json::Value& body, bool topology) {
  Json::Value failed(Json::arrayValue);
  unsigned done = 0;
  // A body without "links" runs the loop zero times. An unknown link is noted in failed and the
  // remaining links are still applied.
  for (const auto& e : body["links"]) {
    auto it = g_links.find(e.get("linkId", "").asString());
    if (it == g_links.end()) {
      Json::Value f(Json::objectValue);
      f["linkId"] = e.get("linkId", "").asString();
      f["reason"] = "no such link";
      failed.append(f);
      continue;
    }
    // This must stay a reference: the loop below writes straight into the entry in g_links.
    Json::Value& attrs = topology ? it->second.topoAttrs : it->second.resourceAttrs;
    // New attributes are merged into the old ones: a key sent again is overwritten, a key not sent
    // stays. linkId only finds the link and is not stored.
    for (const auto& key : e.getMemberNames())
      if (key != "linkId") attrs[key] = e[key];
    ++done;
  }
  Json::Value answer(Json::objectValue);
  // With three links of which one is unknown, done is 2 and the code is PART_SUCCESS; with all
  // unknown it is FAILED. An empty list has no failure and counts as SUCCESS. The HTTP status is
  // 200 in each case.
  answer["retCode"] = failed.empty() ? "RET_CODE_SUCCESS" : done > 0 ? "RET_CODE_PART_SUCCESS" : "RET_CODE_FAILED";
  answer["failed"] = failed;
  return answer;
}

// The service behind the gateway: https://host:port, and the file of the
// authority its certificate is signed by.
std::string g_upstream, g_upstreamCa;

// Sends the request on and waits for the full answer. The body comes as a parameter because
// handleRequest has already drained the request's stream.
void Forward(Poco::Net::HTTPServerRequest& req, const std::string& body, Poco::Net::HTTPServerResponse& rsp) {
  try {
    const Poco::URI up(g_upstream);
    std::unique_ptr<Poco::Net::HTTPClientSession> session;
    if (up.getScheme() == "https") {
      Poco::Net::Context::Ptr ctx = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", "", g_upstreamCa,
                                                           Poco::Net::Context::VERIFY_RELAXED);
      session.reset(new Poco::Net::HTTPSClientSession(up.getHost(), up.getPort(), ctx));
    } else {
      session.reset(new Poco::Net::HTTPClientSession(up.getHost(), up.getPort()));
    }
    // A service that stays silent for 60 seconds makes Poco throw, which ends in the 502 below.
    session->setTimeout(Poco::Timespan(60, 0));
    Poco::Net::HTTPRequest out(req.getMethod(), req.getURI(), Poco::Net::HTTPMessage::HTTP_1_1);
    // These four headers describe the connection to this process, not the one to the upstream.
    // Host and length are set anew below, and the body goes out whole, so a chunked
    // transfer-encoding would no longer be true. Names are lowered because header names ignore
    // case.
    for (const auto& h : req) {
      const std::string name = Poco::toLower(h.first);
      if (name != "host" && name != "content-length" && name != "connection" && name != "transfer-encoding")
        out.add(h.first, h.second);
    }
    out.setHost(up.getHost(), up.getPort());
    out.setContentLength(static_cast<std::streamsize>(body.size()));
    session->sendRequest(out) << body;
    Poco::Net::HTTPResponse answer;
    std::istream& in = session->receiveResponse(answer);
    // The answer is collected first so that its length is known; a chunked answer therefore leaves
    // here with a fixed length.
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    rsp.setStatus(answer.getStatus());
    // Status, content type and body are passed back; the answer's other headers are not copied.
    if (answer.has("Content-Type")) rsp.setContentType(answer.getContentType());
    rsp.setContentLength(static_cast<std::streamsize>(text.size()));
    rsp.send() << text;
  } catch (const Poco::Exception& e) {
    // Reached when the connection is refused, times out or fails in TLS. The caller gets 502 with
    // a fixed text, and the detail goes to stderr.
    const std::string text = "{\"message\": \"the service behind the gateway does not answer\"}";
    std::fprintf(stderr, "tolva-sim-ir: %s %s: %s\n", req.getMethod().c_str(), req.getURI().c_str(),
                 e.displayText().c_str());
    rsp.setStatus(Poco::Net::HTTPResponse::HTTP_BAD_GATEWAY);
    rsp.setContentType("application/json");
    rsp.setContentLength(static_cast<std::streamsize>(text.size()));
    rsp.send() << text;
  }
}

// Factory makes a new one for each request, so it holds no state; what must last between requests
// is in the globals above. Routing goes first to the linked-in services, then to the paths served
// here under g_mutex, and last to the upstream or a 404.
class Handler : public Poco::Net::HTTPRequestHandler {
 public:
  void handleRequest(Poco::Net::HTTPServerRequest& req, Poco::Net::HTTPServerResponse& rsp) override {
    Poco::URI uri(req.getURI());
    std::map<std::string, std::string> query;
    // When a parameter is repeated, the last value wins.
    for (const auto& kv : uri.getQueryParameters()) query[kv.first] = kv.second;
    std::string text;
    // Poco reports an unknown length as -1, which passes both tests, so a chunked body is read as
    // well.
    if (req.getContentLength() != 0 && req.getContentLength() < (1 << 20)) {
      std::ostringstream all;
      all << req.stream().rdbuf();
      text = all.str();
    }
    Json::Value body;
    // An empty text leaves body null, and the get() calls further down then return their defaults.
    // A non-empty body must be JSON for every path, including those that would be forwarded.
    if (!text.empty()) {
      Json::CharReaderBuilder b;
      std::string errs;
      std::istringstream in(text);
      if (!Json::parseFromStream(b, in, &body, &errs)) return Send(rsp, 400, Error("body is not JSON"));
    }
    const std::string& path = uri.getPath();
    const std::string& method = req.getMethod();
    simir::Request r;
    r.method = method;
    r.uri = req.getURI();
    r.path = path;
    r.rawQuery = uri.getRawQuery();
    r.query = query;
    r.body = text;
    r.json = body;
    for (const auto& h : req) r.headers[h.first] = h.second;
    // Comes before the routing, so it sees a request whichever service answers it. A body that
    // does not parse has already been refused above.
    simir::EmfRecord(r);
    simir::Reply reply;
    // The first service that returns true has filled the reply and ends the request, so this order
    // decides who answers a path that two of them would accept. g_mutex is not held during these
    // calls.
    if (simir::IdMappingHandle(r, reply)) return Send(rsp, reply);
    if (simir::EmfHandle(r, reply)) return Send(rsp, reply);
    if (simir::IpPoolHandle(r, reply)) return Send(rsp, reply);
    if (simir::ResourcePoolHandle(r, reply)) return Send(rsp, reply);
    if (simir::UamHandle(r, reply)) return Send(rsp, reply);
    // Held until the answer is sent, so an answer built from several tables is consistent. Objects
    // relies on it and does not lock by itself.
    std::unique_lock<std::mutex> lock(g_mutex);
    static const std::string kObjects = "/rest/resource/v3/instances/objects/";
    if (method == "GET" && path.compare(0, kObjects.size(), kObjects) == 0)
      return Objects(rsp, path.substr(kObjects.size()), query);
    static const std::string kSimRes = "/sim/resources/";
    if (method == "PUT" && path.compare(0, kSimRes.size(), kSimRes) == 0) {
      if (!body.isArray()) return Send(rsp, 400, Error("an array of objects is expected"));
      // Creates the type if it is new. The list is replaced whole, so an empty array removes all
      // objects set for the type. Replacing "FixedNetworkElement" leaves g_nodes and g_topo as
      // they were.
      std::vector<Json::Value>& list = g_objects[path.substr(kSimRes.size())];
      list.assign(body.begin(), body.end());
      return Send(rsp, 200, Json::Value(Json::objectValue));
    }
    if (method == "PUT" && path == "/sim/fault") {
      // Missing fields default to every page and every call. An empty mode matches none of the
      // branches in Objects, so sending one turns the fault for that type off.
      Fault f;
      f.mode = body.get("mode", "").asString();
      f.page = body.get("page", -1).asInt();
      f.call = body.get("call", 0).asUInt();
      g_faults[body.get("type", "").asString()] = f;
      return Send(rsp, 200, Json::Value(Json::objectValue));
    }
    // Object states, link attributes and the objects set through /sim/resources are not cleared
    // here.
    if (method == "PUT" && path == "/sim/reset") {
      simir::EmfReset();
      simir::IpPoolReset();
      simir::ResourcePoolReset();
      g_faults.clear();
      g_gets.clear();
      g_queries.clear();
      return Send(rsp, 200, Json::Value(Json::objectValue));
    }
    if (method == "GET" && path == "/sim/requests") {
      Json::Value a(Json::objectValue);
      for (const auto& kv : g_gets) a[kv.first] = kv.second;
      a["queries"] = Json::Value(Json::arrayValue);
      for (const auto& q : g_queries) a["queries"].append(q);
      return Send(rsp, 200, a);
    }
    if (method == "GET" && path == "/rest/topology/v3/links") {
      Json::Value links(Json::arrayValue);
      Json::Value dataList(Json::arrayValue);
      // Without "view-id": the filter query of the links table as well.
      const bool filtered = query.count("view-id") == 0;
      // A false result means the reply already holds the answer to send.
      if (filtered && !simir::EmfLinks(r, dataList, reply)) return Send(rsp, reply);
      // Indexing adds the key when it is absent, so filtered has to be worked out before this
      // line. A view other than 101 gets an empty list and no error.
      if (query["view-id"] == "101")
        for (const auto& l : g_links) {
          Json::Value v(Json::objectValue);
          v["linkId"] = l.second.id;
          // A "label" set through the topology PUT replaces the loaded name here; one set through
          // the resource PUT does not.
          v["name"] = l.second.topoAttrs.get("label", l.second.name).asString();
          v["type"] = l.second.type;
          v["direction"] = l.second.direction;
          v["src"] = End(l.second.src);
          v["snk"] = End(l.second.snk);
          links.append(v);
        }
      Json::Value a(Json::objectValue);
      a["links"] = links;
      if (filtered) a["dataList"] = dataList;
      return Send(rsp, 200, a);
    }
    if (method == "POST" && path == "/rest/topology/v3/tsnodes/query") {
      // Conditions on "nativeId": operator 3 begins with, 4 does not contain;
      // "topoId" and "origin" must name view 101 and origin 1 when given.
      const Json::Value& conds = body["conditions"];
      // Every value of every condition on the field must hold, and a field without conditions is
      // accepted. With operator 3, "NE=" keeps "NE=7" and drops "ONE=7"; with operator 4 it drops
      // both, since "ONE=7" contains "NE=". Operators other than 1, 3 and 4 do not restrict.
      auto accepted = [&](const char* field, const Json::Value& value) {
        for (const auto& c : conds[field]) {
          int op = c.get("operator", 0).asInt();
          for (const auto& want : c["condVal"]) {
            if (op == 1 && want != value) return false;
            if (op == 3 && value.asString().compare(0, want.asString().size(), want.asString()) != 0) return false;
            if (op == 4 && value.asString().find(want.asString()) != std::string::npos) return false;
          }
        }
        return true;
      };
      Json::Value nodes(Json::arrayValue);
      for (const auto& t : g_topo) {
        // The first two checks do not depend on the node, so a wrong topoId or origin empties the
        // whole answer. Values compare with their JSON type: the string "101" does not equal the
        // number 101.
        if (!accepted("topoId", Json::Value(101)) || !accepted("origin", Json::Value(1)) ||
            !accepted("nativeId", Json::Value(t.nativeID)))
          continue;
        Json::Value v(Json::objectValue);
        v["id"] = t.parentID + "-" + t.nativeID;
        v["parentId"] = t.parentID;
        v["nativeId"] = t.nativeID;
        v["label"] = t.label;
        v["properties"]["PLABEL"] = t.label;
        nodes.append(v);
      }
      Json::Value a(Json::objectValue);
      a["nodes"] = nodes;
      return Send(rsp, 200, a);
    }
    // Only the submap "S102" has content; another id gives an empty list. The answer is flat, in
    // devID order, with shelves beside top-level NEs.
    if (method == "POST" && path == "/rest/topology/v3/tsnodes/query-recursive") {
      Json::Value nodes(Json::arrayValue);
      if (body.get("submapId", "").asString() == "S102")
        for (const auto& n : g_nodes) nodes.append(NodeJson(n.second));
      Json::Value a(Json::objectValue);
      a["nodes"] = nodes;
      return Send(rsp, 200, a);
    }
    if (method == "GET" && path == "/rest/resource/v1/networkelements/instances") {
      // The three lists are alternatives: a node named by any of them is listed, and once only.
      // Ids that match nothing are left out of the answer without an error.
      std::set<std::string> natives = SplitList(query["native-ids"]), ips = SplitList(query["ips"]),
                            ids = SplitList(query["dev-ids"]);
      bool all = natives.empty() && ips.empty() && ids.empty();
      // Without those parameters: the filter query of the NE table as well.
      Json::Value objList(Json::arrayValue);
      if (all && !simir::EmfNetworkElements(r, objList, reply)) return Send(rsp, reply);
      Json::Value nes(Json::arrayValue);
      for (const auto& n : g_nodes) {
        const Node& node = n.second;
        if (all || natives.count("NE=" + std::to_string(node.devID)) || (!node.ip.empty() && ips.count(node.ip)) ||
            ids.count(std::to_string(node.devID)))
          nes.append(NodeJson(node));
      }
      Json::Value a(Json::objectValue);
      a["nes"] = nes;
      if (all) a["objList"] = objList;
      return Send(rsp, 200, a);
    }
    if (method == "PUT" && path == "/rest/topology/v3/states") {
      Json::Value failed(Json::arrayValue);
      // Only links can take a state. An unknown id gets its own 404 entry while the HTTP status
      // stays 200, and the other states are still stored; returnCode is 1 as soon as one fails.
      for (const auto& s : body["states"]) {
        std::string id = s.get("objId", "").asString();
        if (g_links.count(id) == 0) {
          Json::Value f(Json::objectValue);
          f["objId"] = id;
          f["ret"] = 404;
          f["errInfo"] = "no such object";
          failed.append(f);
          continue;
        }
        g_states[id] = s["status"];
      }
      Json::Value a(Json::objectValue);
      a["returnCode"] = failed.empty() ? 0 : 1;
      a["failed"] = failed;
      return Send(rsp, 200, a);
    }
    if (method == "PUT" && path == "/rest/topology/v3/links") return Send(rsp, 200, ApplyLinks(body, true));
    if (method == "PUT" && path == "/rest/resource/v2/links") return Send(rsp, 200, ApplyLinks(body, false));
    if (method == "GET" && path == "/sim/state") {
      Json::Value a(Json::objectValue), links(Json::objectValue);
      // Lists every link, changed or not, while "states" has only the ids that were set.
      for (const auto& l : g_links) {
        Json::Value v(Json::objectValue);
        v["topology"] = l.second.topoAttrs;
        v["resource"] = l.second.resourceAttrs;
        links[l.first] = v;
      }
      a["states"] = g_states;
      a["links"] = links;
      return Send(rsp, 200, a);
    }
    // Forward can wait up to a minute for the upstream. Keeping the lock would stall the other
    // requests for that time, and block for good an upstream that needs an answer from here first.
    lock.unlock();
    // As the platform's gateway: what the stand-in does not serve goes to
    // the service behind it (the management centre), headers and body as
    // they came.
    if (!g_upstream.empty()) return Forward(req, text, rsp);
    Send(rsp, 404, Error("no resource " + method + " " + path));
  }

 private:
  // Whether an object passes one condition of a filter.
  static bool Passes(const Json::Value& o, const Json::Value& c) {
    const std::string name = c.get("name", "").asString();
    const std::string op = c.get("operator", "").asString();
    const Json::Value& want = c["value"];
    // An object without an ownerId counts as owned by 100, so objects put in without one still
    // pass an owner filter for 100. Any other missing member is null and fails both operators.
    Json::Value have = o.isMember(name) ? o[name] : (name == "ownerId" ? Json::Value(100) : Json::Value());
    // No conversion between types: the string "100" does not equal the number 100.
    if (op == "equal" && want.isString()) return have.isString() && want.asString() == have.asString();
    if (op == "equal") return want.isIntegral() && have.isIntegral() && want.asInt64() == have.asInt64();
    // Works on string members only; a number does not pass, even when it is in the list.
    if (op == "in") {
      if (!want.isArray() || !have.isString()) return false;
      for (const auto& w : want)
        if (w.isString() && w.asString() == have.asString()) return true;
      return false;
    }
    // An unknown operator rejects the object instead of being ignored.
    return false;
  }

  // Runs with g_mutex held. The query map is not const because reading an absent parameter with []
  // adds it as an empty string.
  void Objects(Poco::Net::HTTPServerResponse& rsp, const std::string& type, std::map<std::string, std::string>& query) {
    ++g_gets[type];
    Json::Value filter, selector;
    Json::CharReaderBuilder b;
    std::string errs;
    if (!query["condition"].empty()) {
      std::istringstream in(query["condition"]);
      if (!Json::parseFromStream(b, in, &filter, &errs) || !filter.isObject())
        return Send(rsp, 400, Error("condition is not a JSON object"));
    }
    if (!query["content-selector"].empty()) {
      std::istringstream in(query["content-selector"]);
      if (!Json::parseFromStream(b, in, &selector, &errs) || !selector.isArray())
        return Send(rsp, 400, Error("content-selector is not a JSON array"));
    }
    // Without a condition the filter is null, and [] turns it into an object with null members, so
    // simple is then empty.
    const Json::Value& simple = filter["filter"]["simple"];
    if (simple.size() > 1 && filter["filter"].get("logOp", "").asString() != "and")
      return Send(rsp, 400, Error("several conditions need logOp and"));
    bool owner = false;
    // Keeps the type and the "in" conditions alone, for example {"type": T, "nativeId": ["NE=1"]}.
    // It is stored before the owner check, so GETs refused for lacking an owner show up in
    // /sim/requests.
    Json::Value seen(Json::objectValue);
    seen["type"] = type;
    for (const auto& c : simple) {
      if (c.get("name", "").asString() == "ownerId") owner = true;
      if (c.get("operator", "").asString() == "in") seen[c.get("name", "").asString()] = c["value"];
    }
    // The oldest entry goes before the new one is added, which keeps the list at 200.
    if (g_queries.size() >= 200) g_queries.erase(g_queries.begin());
    g_queries.push_back(seen);
    // A lookup of objects by their native ids needs no owner condition.
    const bool byNativeId = simple.size() == 1 && simple[0].get("name", "").asString() == "nativeId" &&
                            (simple[0].get("operator", "").asString() == "equal" ||
                             simple[0].get("operator", "").asString() == "in");
    // Nor a lookup of objects by their resource ids.
    const bool byResId = simple.size() == 1 && simple[0].get("name", "").asString() == "resId" &&
                         simple[0].get("operator", "").asString() == "in";
    // For a nested filter the fixednetwork functions take over both the owner check and, further
    // down, the matching; the simple list is then not used for either.
    const bool nested = simir::FixedNetworkNested(type, filter["filter"]);
    if (nested) owner = simir::FixedNetworkHasOwner(filter["filter"]);
    if (!owner && !byNativeId && !byResId) return Send(rsp, 400, Error("no owner condition"));
    // atol gives 0 for a missing or non-numeric limit, so those get 1000, as does a value above
    // 1000.
    long limit = std::atol(query["limit"].c_str());
    if (limit <= 0 || limit > 1000) limit = 1000;
    size_t start = 0;
    const std::string& marker = query["marker"];
    if (!marker.empty()) {
      if (marker.compare(0, 2, "m-") != 0) return Send(rsp, 400, Error("unknown marker"));
      // A marker is an offset into the filtered hits: "m-200" starts at the 201st. It therefore
      // fits only a repeat of the same condition over unchanged objects.
      start = static_cast<size_t>(std::atol(marker.c_str() + 2));
    }
    // The links the inventory process created and registered with the
    // id-mapping service are resource objects too (after those set here).
    std::vector<Json::Value> objects = g_objects[type];
    if (type == "FixedNetworkLink") {
      std::set<std::string> known;
      for (const auto& o : objects) known.insert(o.get("nativeId", "").asString());
      // insert() reports false for a nativeId already present, so an object set here wins over a
      // registered one with the same id.
      for (Json::Value& o : simir::IdMappedObjects("Stockhost"))
        if (known.insert(o["nativeId"].asString()).second) objects.push_back(std::move(o));
    }
    // Holds pointers into objects, which must not grow or be reordered from here on.
    std::vector<const Json::Value*> hits;
    for (const auto& o : objects) {
      bool pass = true;
      if (nested)
        pass = simir::FixedNetworkMatches(filter["filter"], o);
      else
        for (const auto& c : simple) pass = pass && Passes(o, c);
      if (pass) hits.push_back(&o);
    }
    Json::Value page(Json::objectValue);
    page["objList"] = Json::Value(Json::arrayValue);
    // A start beyond the last hit gives an empty page.
    for (size_t i = start; i < hits.size() && i < start + static_cast<size_t>(limit); ++i) {
      if (selector.isArray() && selector.size() > 0) {
        Json::Value v(Json::objectValue);
        // Members the object lacks are left out and not sent as null. An empty selector array
        // means whole objects.
        for (const auto& m : selector)
          if (hits[i]->isMember(m.asString())) v[m.asString()] = (*hits[i])[m.asString()];
        page["objList"].append(v);
      } else {
        page["objList"].append(*hits[i]);
      }
    }
    // With 250 hits and a limit of 100, the pages carry "m-100", then "m-200", and the third has
    // no marker because 300 < 250 is false.
    const bool more = start + static_cast<size_t>(limit) < hits.size();
    page["isTruncated"] = more;
    if (more) page["marker"] = "m-" + std::to_string(start + static_cast<size_t>(limit));
    auto f = g_faults.find(type);
    // Start 200 with limit 100 is page 2. The number is right as long as the client keeps the same
    // limit from page to page.
    const long pageNo = static_cast<long>(start / static_cast<size_t>(limit));
    // The counter was raised on entry, so the first GET of a type is call 1.
    if (f != g_faults.end() && (f->second.page < 0 || f->second.page == pageNo) &&
        (f->second.call == 0 || f->second.call == g_gets[type])) {
      const std::string& mode = f->second.mode;
      // The first three modes send their own answer and return; the ones after them alter the
      // page, which still goes out with status 200.
      if (mode == "status500") return Send(rsp, 500, page);
      if (mode == "text") return SendText(rsp, 200, "this is no JSON");
      if (mode == "array") return Send(rsp, 200, Json::Value(Json::arrayValue));
      if (mode == "objListObject") page["objList"] = Json::Value(Json::objectValue);
      if (mode == "truncatedNoMarker") {
        page["isTruncated"] = true;
        page.removeMember("marker");
      }
      if (mode == "sameMarker") {
        page["isTruncated"] = true;
        // The first page answers "m-0", which leads back to itself, and a later page repeats the
        // marker it was asked with. A client that just follows markers would not come to an end.
        page["marker"] = marker.empty() ? std::string("m-0") : marker;
      }
      if (mode == "stringFlags") {
        page["isTruncated"] = "true";
        // The marker is set on the last page too, where a good page has none.
        page["marker"] = 12;
      }
      if (mode == "junkElement") {
        Json::Value list(Json::arrayValue);
        list.append(7);
        for (const Json::Value& o : page["objList"]) list.append(o);
        page["objList"] = list;
      }
      if (mode == "numericFlags") {
        // The value stays right and only its type changes, from true or false to 1 or 0.
        page["isTruncated"] = page["isTruncated"].asBool() ? 1 : 0;
        page["marker"] = 12;
      }
    }
    Send(rsp, 200, page);
  }

  // With truncateBy above 0 the header promises more bytes than the body has: 100 bytes and
  // truncateBy 20 announce 120, so the client sees an answer cut short.
  static void Send(Poco::Net::HTTPServerResponse& rsp, const simir::Reply& reply) {
    rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(reply.status));
    rsp.setContentType(reply.contentType);
    rsp.setContentLength(static_cast<std::streamsize>(reply.body.size() + reply.truncateBy));
    // The connection must close after a short body; kept open, it would leave the client waiting
    // for the missing bytes.
    if (reply.truncateBy > 0) rsp.setKeepAlive(false);
    std::ostream& out = rsp.send();
    out << reply.body;
    out.flush();
  }

  static void SendText(Poco::Net::HTTPServerResponse& rsp, int status, const std::string& out) {
    rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    rsp.setContentType("text/plain");
    rsp.setContentLength(static_cast<std::streamsize>(out.size()));
    rsp.send() << out;
  }

  static Json::Value Error(const std::string& text) {
    Json::Value e(Json::objectValue);
    e["error"] = text;
    return e;
  }
  // The document is written out first because the length must be set before send() puts the
  // headers on the wire.
  static void Send(Poco::Net::HTTPServerResponse& rsp, int status, const Json::Value& body) {
    std::string out = Write(body);
    rsp.setStatus(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(status));
    rsp.setContentType("application/json");
    rsp.setContentLength(static_cast<std::streamsize>(out.size()));
    rsp.send() << out;
  }
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
 public:
  // Poco takes ownership of the handler and deletes it after the request.
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override {
    return new Handler();
  }
};

}  // namespace

int main(int argc, char** argv) {
  int port = 0;
  std::string file, cert, key;
  // Options are read as name and value pairs. An unknown name is skipped with its value, and a
  // last argument without a partner is ignored.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--port") == 0) port = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--network") == 0) file = argv[i + 1];
    if (std::strcmp(argv[i], "--cert") == 0) cert = argv[i + 1];
    if (std::strcmp(argv[i], "--key") == 0) key = argv[i + 1];
    if (std::strcmp(argv[i], "--upstream") == 0) g_upstream = argv[i + 1];
    if (std::strcmp(argv[i], "--upstream-ca") == 0) g_upstreamCa = argv[i + 1];
    if (std::strcmp(argv[i], "--uam-roles") == 0) simir::UamSetRolesFile(argv[i + 1]);
  }
  // atoi gives 0 for text that is not a number, so that also ends here. Exit code 2 means wrong
  // usage, 1 a failed load or start.
  if (port < 1 || port > 65535 || file.empty()) {
    std::fprintf(stderr,
                 "usage: tolva-sim-ir --port N --network FILE.json [--cert PEM --key PEM] "
                 "[--upstream https://HOST:PORT [--upstream-ca PEM]] [--uam-roles FILE]\n");
    return 2;
  }
  std::string error;
  if (!Load(file, error)) {
    std::fprintf(stderr, "tolva-sim-ir: %s\n", error.c_str());
    return 1;
  }
  // The signals are blocked before any server thread exists, since new threads inherit the mask.
  // Otherwise a signal could be delivered to one of them and end the process by default action
  // instead of waking sigwait.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  try {
    const Poco::Net::SocketAddress address("127.0.0.1", static_cast<Poco::UInt16>(port));
    std::unique_ptr<Poco::Net::ServerSocket> socket;
    // HTTPS needs both files; with only one of them given the socket is plain.
    if (!cert.empty() && !key.empty()) {
      Poco::Net::initializeSSL();
      Poco::Net::Context::Ptr ctx =
          new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, key, cert, "", Poco::Net::Context::VERIFY_NONE);
      socket.reset(new Poco::Net::SecureServerSocket(address, 64, ctx));
    } else {
      socket.reset(new Poco::Net::ServerSocket(address));
    }
    tolva_sim::SimHttpServer server(new Factory(), *socket);
    server.start();
    std::printf("tolva-sim-ir listening on 127.0.0.1:%d with %zu nodes and %zu links\n", port, g_nodes.size(),
                g_links.size());
    // stdout is buffered when it is a pipe, and the main thread now sleeps in sigwait; without the
    // flush, a program waiting for this line would not see it.
    std::fflush(stdout);
    int sig = 0;
    // Blocks until SIGTERM or SIGINT. Leaving the block then destroys the server before the socket
    // it was given, the reverse of their declaration.
    sigwait(&set, &sig);
  } catch (const Poco::Exception& e) {
    std::fprintf(stderr, "tolva-sim-ir: %s\n", e.displayText().c_str());
    return 1;
  }
  return 0;
}
