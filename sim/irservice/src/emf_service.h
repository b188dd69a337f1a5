#pragma once
// The filter-query side of the stand-in resource and topology services: the
// topology views, nodes (tree nodes), links and object states, the product
// names and the network elements that the NM module's REST agent reads and
// changes, each a table of JSON objects. See emf_service.cpp.

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace simir {

struct Request {
  std::string method, uri, path, rawQuery, body;  // uri: as received, still encoded
  std::map<std::string, std::string> query;
  Json::Value json;                        // the body parsed, null when empty
  Json::Value headers{Json::objectValue};  // name → value
};

struct Reply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  // Declares this many more bytes than it sends and closes the connection.
  size_t truncateBy = 0;
};

// Fills the tables from a network description (the sample-network format).
void EmfLoad(const Json::Value& doc);
// Keeps the request in the request log (the last 500, /sim/ paths aside).
void EmfRecord(const Request& req);
// Empties the request log and restores the tables as loaded.
void EmfReset();
// Answers the request when it is one of this side's; false otherwise.
bool EmfHandle(const Request& req, Reply& reply);
// The network elements matching the filter query of a request (its
// "conditions" and "content-selector" parameters); false with a reply
// when the parameters are not usable.
bool EmfNetworkElements(const Request& req, Json::Value& objList, Reply& reply);
// The topology links of a filter query, as above.
bool EmfLinks(const Request& req, Json::Value& dataList, Reply& reply);

std::string WriteJson(const Json::Value& v);
// A 200 answer with the JSON document.
void Json200(Reply& reply, const Json::Value& v);
// Dotted IPv4 text and its value (host order); false when it is not one.
bool ParseIp(const std::string& text, uint32_t& out);
std::string IpText(uint32_t v);

// The pools of a JSON array, each with its "id" and what `read(value, pool,
// error)` takes from it: false, with the reason in error, when the body is no
// array or `read` refuses a pool.
template <class Pool, class Read>
bool ReadPools(const Json::Value& body, std::vector<Pool>& pools, std::string& error, Read read) {
  if (!body.isArray()) {
    error = "an array of pools is expected";
    return false;
  }
  for (const Json::Value& v : body) {
    Pool p;
    p.id = v.get("id", "").asString();
    if (!read(v, p, error)) return false;
    pools.push_back(p);
  }
  return true;
}

}  // namespace simir
