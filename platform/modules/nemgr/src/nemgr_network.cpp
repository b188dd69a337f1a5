// The network an NE-manager process is started with (NEMGR_NETWORK): its
// GNEs and NEs, read from a JSON file and stored in one transaction.
//
//   {"gnes": [{"groupID": 0, "gneID": 3145729, "address": "127.48.0.1", "port": 16200,
//              "commuProtType": 1, "linkTest": false, "recycleTest": true}],
//    "nes":  [{"neID": 3145730, "tid": "ADM-Belmont", "logicID": 3145730, "devType": 21,
//              "protocolType": 3, "version": 86245376, "gneID": 3145729, "groupID": 0}]}
// An NE's optional groupID (default 0) is stored with its row; NEs are
// registered and reached through their GNE's connection of group 0.
#include <arpa/inet.h>
#include <json/json.h>

#include <fstream>
#include <set>
#include <utility>

#include "NemgrModule.h"
#include "NemgrRows.h"
#include "ZetoHostLog.h"
#include "udao.h"

namespace {

// Reads the integer member `key` into `out` and tells whether it lies in lo..hi, both ends
// included. A missing or null member passes only when not required, and then `out` is left alone,
// so the caller's initial value is the default. `v` has to be an object, which is why callers test
// isObject() first.
bool Number(const Json::Value& v, const char* key, long long lo, long long hi, long long& out, bool required = true) {
  const Json::Value& m = v[key];
  if (m.isNull() && !required) return true;
  if (!m.isIntegral()) return false;
  out = m.asInt64();
  // `out` is already overwritten when the range test fails, so it is of use only after a true
  // return.
  return out >= lo && out <= hi;
}

// A missing or null flag counts as read and keeps the value the new row was constructed with; a
// number or a string such as "true" is refused.
bool Flag(const Json::Value& v, const char* key, bool& out) {
  const Json::Value& m = v[key];
  if (m.isNull()) return true;
  if (!m.isBool()) return false;
  out = m.asBool();
  return true;
}

// Takes a required string of 1 to `max` bytes without control characters. The length is in bytes,
// so a name in UTF-8 may hold fewer than `max` characters.
bool Text(const Json::Value& v, const char* key, size_t max, std::string& out) {
  const Json::Value& m = v[key];
  if (!m.isString()) return false;
  out = m.asString();
  // The cast matters where char is signed: bytes from 0x80 up would be negative there and be taken
  // for control characters.
  for (char c : out)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return !out.empty() && out.size() <= max;
}

// Reads the file into rows; an empty `why` when every row reads.
void Read(const std::string& path, std::vector<NemgrGne>& gnes, std::vector<NemgrNe>& nes, std::string& why) {
  std::ifstream in(path);
  if (!in) {
    why = "cannot be read";
    return;
  }
  Json::Value doc;
  Json::CharReaderBuilder b;
  if (!Json::parseFromStream(b, in, &doc, &why) || !doc.isObject()) {
    // Valid JSON of another kind, such as [], parses without an error text, yet `why` must not
    // stay empty since the caller detects failure by it.
    if (why.empty()) why = "is no JSON object";
    return;
  }
  const Json::Value& g = doc["gnes"];
  const Json::Value& n = doc["nes"];
  // A missing list passes and has size 0, so a file may carry only GNEs or only NEs.
  if ((!g.isNull() && !g.isArray()) || (!n.isNull() && !n.isArray())) {
    why = "\"gnes\" and \"nes\" are no lists";
    return;
  }
  std::set<std::pair<uint32_t, uint32_t>> gneKeys;
  for (Json::ArrayIndex i = 0; i < g.size(); ++i) {
    const Json::Value& e = g[i];
    NemgrGne gne;
    long long group = 0, id = 0, port = 0, type = 0;
    in_addr a{};
    // The order counts: members are looked up only once `e` is known to be an object, and
    // inet_pton needs the address Text has filled in. A host name is refused; `a` itself is not
    // used further.
    if (!e.isObject() || !Number(e, "groupID", 0, 0x7FFFFFFF, group, false) ||
        !Number(e, "gneID", 1, 0xFFFFFFFFll, id) || !Text(e, "address", 64, gne.address) ||
        inet_pton(AF_INET, gne.address.c_str(), &a) != 1 || !Number(e, "port", 1, 65535, port) ||
        !Number(e, "commuProtType", 0, 0x7FFFFFFF, type) || !Flag(e, "linkTest", gne.linkTest) ||
        !Flag(e, "recycleTest", gne.recycleTest)) {
      why = "GNE " + std::to_string(i + 1) + " does not read (groupID, gneID, IPv4 address, port, commuProtType)";
      return;
    }
    // The ranges checked above make these narrowing casts lossless.
    gne.groupId = static_cast<uint32_t>(group);
    gne.gneId = static_cast<uint32_t>(id);
    gne.port = static_cast<int>(port);
    gne.commuProtType = static_cast<int>(type);
    // The key is the pair, so GNE 5 may be listed in group 0 and again in group 1, but not twice
    // in group 0.
    if (!gneKeys.insert({gne.groupId, gne.gneId}).second) {
      why = "GNE " + std::to_string(gne.gneId) + " is listed twice";
      return;
    }
    gnes.push_back(gne);
  }
  std::set<uint32_t> neKeys;
  for (Json::ArrayIndex i = 0; i < n.size(); ++i) {
    const Json::Value& e = n[i];
    NemgrNe ne;
    long long id = 0, logic = 0, dev = 0, proto = 0, version = 0, gne = 0, group = 0;
    // logicID, version, gneID and groupID may be left out and are then 0. The gneID is not looked
    // up among the GNEs read above.
    if (!e.isObject() || !Number(e, "neID", 1, 0xFFFFFFFFll, id) || !Text(e, "tid", 64, ne.tid) ||
        !Number(e, "logicID", 0, 0xFFFFFFFFll, logic, false) || !Number(e, "devType", 1, 0xFFFFFFFFll, dev) ||
        !Number(e, "protocolType", 0, 0x7FFFFFFF, proto) || !Number(e, "version", 0, 0xFFFFFFFFll, version, false) ||
        !Number(e, "gneID", 0, 0xFFFFFFFFll, gne, false) || !Number(e, "groupID", 0, 0x7FFFFFFF, group, false)) {
      why = "NE " + std::to_string(i + 1) + " does not read (neID, tid, devType, protocolType, groupID)";
      return;
    }
    ne.neId = static_cast<uint32_t>(id);
    ne.logicId = static_cast<uint32_t>(logic);
    ne.devType = static_cast<uint32_t>(dev);
    ne.protocolType = static_cast<int>(proto);
    ne.version = static_cast<uint64_t>(version);
    ne.gneId = static_cast<uint32_t>(gne);
    ne.groupId = static_cast<uint32_t>(group);
    // Unlike a GNE, an NE is identified by its neID alone; a different groupID does not make it
    // another NE.
    if (!neKeys.insert(ne.neId).second) {
      why = "NE " + std::to_string(ne.neId) + " is listed twice";
      return;
    }
    nes.push_back(ne);
  }
}

}  // namespace

namespace nemgr {

// Returns 0, ERR_BAD_REQUEST when the file does not read, or 0x45400001 when the database fails.
// The whole file is checked before the transaction starts, so one bad row keeps the good rows
// before it out too.
int ImportNetwork(const std::string& path) {
  std::vector<NemgrGne> gnes;
  std::vector<NemgrNe> nes;
  std::string why;
  Read(path, gnes, nes, why);
  if (!why.empty()) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "the network file %s %s: nothing of it is stored", path.c_str(), why.c_str());
    return ERR_BAD_REQUEST;
  }
  // The keys already stored decide below between insert and update for a GNE, and between insert
  // and skip for an NE.
  std::set<std::pair<uint32_t, uint32_t>> storedGnes;
  for (const NemgrGne& g : GetGneList()) storedGnes.insert({g.groupId, g.gneId});
  std::set<uint32_t> storedNes;
  for (const NemgrNe& n : GetNeList()) storedNes.insert(n.neId);

  dao::CSqlSession s;
  dao::CExecStatus st = s.BeginTransaction();
  int added = 0;
  // Shared exit of each database step: logs the failed step's own message, then rolls back, so
  // rows written earlier in the transaction are undone.
  auto fail = [&](const dao::CExecStatus& failed, const char* what) {
    ZetoHostLog(ZETO_HLOG_WARN, "nemgr", "the network file %s was not stored: %s failed: %s", path.c_str(), what,
                failed.GetErrMsg().c_str());
    s.Rollback();
    return 0x45400001;
  };
  if (st.GetErrCode() != 0) return fail(st, "starting a transaction");
  for (const NemgrGne& g : gnes) {
    const dao::CParamSet p = GneRow(g);
    const bool stored = storedGnes.count({g.groupId, g.gneId}) != 0;
    st = stored ? s.Update("NemgrDAO::UpdateGne__ExecSql", p) : s.Insert("NemgrDAO::AddGne__ExecSql", p);
    if (st.GetErrCode() != 0) return fail(st, "storing a GNE");
  }
  for (const NemgrNe& n : nes) {
    // A stored NE keeps its row even if the file differs, whereas a stored GNE is updated.
    // Importing an edited file again thus changes a GNE's port but not an NE's tid.
    if (storedNes.count(n.neId) != 0) continue;
    // As read from the file: not preconfigured, not logged in, uncompressed.
    st = s.Insert("NemgrDAO::AddNe__ExecSql", NeRow(n));
    if (st.GetErrCode() != 0) return fail(st, "storing an NE");
    ++added;
  }
  st = s.Commit();
  if (st.GetErrCode() != 0) return fail(st, "committing");
  // Updated GNEs count as stored: a file of 2 GNEs and 5 NEs, 3 of them known, logs 2 GNEs stored
  // and 2 of its 5 NEs added.
  ZetoHostLog(ZETO_HLOG_INFO, "nemgr", "network file %s: %zu GNEs stored, %d of its %zu NEs added", path.c_str(),
              gnes.size(), added, nes.size());
  return 0;
}

}  // namespace nemgr
