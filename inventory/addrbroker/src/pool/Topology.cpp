// Subnets and NEs for the range choice: the origin subnets of an NE and
// their ancestors, the NE managers' one-ids, the contents of subnets, and
// the conversions between subnet ids and subnet paths.
#include <algorithm>
#include <functional>
#include <memory>

#include "CIpPoolMgr.h"
#include "InvEmfRestAgent.h"
#include "IpAllocUtil.h"
#include "NEP.h"
#include "NEPMultiNECmd.h"
#include "qinventoryne.h"

namespace {

const char* const kRoot = "S102";
constexpr uint64_t kGetNeInfoCmd = 2621458;
constexpr int kNoSuitableRange = 0x4200509C;

CEmfCommDBEngine* Engine() { return CEmfCommDBEngine::Instance(CEmfCommDBEngine::GetModuleName()); }

// Keeps empty pieces: "a;;b" gives "a", "" and "b", and an empty text gives one empty piece.
// Levels and GetSubnetIDsByPaths filter them, each by its own rule.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(sep, start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// The non-empty levels of a path.
std::vector<std::string> Levels(const std::string& path) {
  // Leading, trailing and doubled separators vanish: "/R//A/" gives "R" and "A", and "/" gives
  // nothing.
  std::vector<std::string> out;
  for (std::string& l : Split(path, '/'))
    if (!l.empty()) out.push_back(std::move(l));
  return out;
}

// An "S" followed by at least one digit: "S7" passes, "S" and "Site" do not. ResolveRangeSubnets
// uses it to tell an ID the topology lacks from a path of one level.
bool IsSubmapIdText(const std::string& t) {
  return t.size() > 1 && t[0] == 'S' &&
         std::all_of(t.begin() + 1, t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Every subnet record below the root; a failure is logged with `what` and
// leaves what the engine gave.
std::list<SubmapStruct> RecordsBelowRoot(const char* what) {
  std::list<NodeStruct> nodes;
  std::list<SubmapStruct> records;
  const int rc = Engine()->GetALLChildsByParentSubmapIDRecursive(kRoot, nodes, records);
  if (rc < 0) IpAllocLog("%s::EmfGetALLChildsByParentSubmapIDRecursive failed %d!", what, rc);
  return records;
}

// Climbs from the subnet to the root by parent ID and puts each label in front. With S5 "B" under
// S4 "A" under a root labelled "R", the result is "R/A/B". byId points into records, which
// therefore has to outlive the climb.
std::string PathOf(const std::string& id, const std::list<SubmapStruct>& records) {
  std::map<std::string, const SubmapStruct*> byId;
  for (const SubmapStruct& r : records) byId.emplace(r.strSubmapID, &r);
  std::list<std::string> labels;
  std::string current = id;
  // A chain without a loop uses a record once at most, so more steps than records means that the
  // parents form a loop. The bound ends it, and the check below then gives an empty path, as it
  // does for an unknown ID.
  for (size_t guard = 0; current != kRoot && guard <= records.size(); ++guard) {
    auto at = byId.find(current);
    if (at == byId.end()) break;
    labels.push_front(at->second->strLabel);
    current = at->second->strParentSubmapID;
  }
  if (current != kRoot) return "";
  std::map<std::string, UMINV_util::SubmapStruct> root;
  // The root's label is not among the records and is asked for separately. If none comes back, the
  // path starts with the level below the root, and the path of the root itself is empty.
  const unsigned long rc = UMINV_util::InvEmfRestAgent::GetSubmapsBySubmapID({kRoot}, root);
  if (rc != 0) IpAllocLog("GetSubnetPathByID::GetSubmapsBySubmapID failed %d!", static_cast<int>(rc));
  if (!root.empty()) {
    labels.push_front(root.begin()->second.strLabel);
    IpAllocLog("GetSubnetPathByID::GetSubmapsBySubmapID submap size %d!", static_cast<int>(root.size()));
  }
  std::string path;
  for (const std::string& l : labels) path += (path.empty() ? "" : "/") + l;
  return path;
}

}  // namespace

// The list changes its meaning on the way: GetSubmapIDByDevID fills in the subnets that hold the
// NE, then GetParentSubnetsByNet replaces them by their ancestors. A return of 0 can come with an
// empty list, for instance when no record belongs to view 101; GetLsrRangesForNE tests for that.
int CIpPoolMgr::GetParentSubnetsByNE(uint32_t neId, std::list<std::string>& subnets, bool oneId) {
  if (oneId) neId = ReplaceByOneID(neId);
  const int rc = GetSubmapIDByDevID(neId, subnets);
  if (rc < 0) {
    IpAllocLog("EmfGetSubmapIDByDev netID = %lu, result = %d", static_cast<unsigned long>(neId), rc);
    return -1;
  }
  const int prc = GetParentSubnetsByNet(subnets);
  if (prc != 0) {
    IpAllocLog("GetParentSubnetsByNet netID = %lu result = %d", static_cast<unsigned long>(neId), prc);
    return -1;
  }
  return 0;
}

// Keeps the given ID when the NE is not reported or its m_ulOneID is 0. An error from GetNeInfo is
// only logged, because records may have arrived all the same.
uint32_t CIpPoolMgr::ReplaceByOneID(uint32_t neId) {
  std::list<CIpNeInfo> infos;
  const int rc = GetNeInfo({neId}, infos);
  if (rc != 0) IpAllocLog("GetNeInfo result= %d!", rc);
  for (const CIpNeInfo& i : infos)
    if (i.m_ulOneID != 0 && i.m_ulNeID == neId) neId = static_cast<uint32_t>(i.m_ulOneID);
  return neId;
}

int CIpPoolMgr::GetSubmapIDByDevID(uint32_t neId, std::list<std::string>& subnets) {
  CEmfCommDBEngine* engine = Engine();
  // The FDN look-up's own result is not examined: an NE without one has no
  // node under the FDN it leaves.
  std::string fdn;
  engine->AdpDevID2FDN(neId, fdn);
  std::list<NodeStruct> nodes;
  const int rc = engine->GetNodesByFDN({fdn}, nodes);
  if (rc < 0 || nodes.empty()) {
    IpAllocLog("[CIpPoolMgr::GetSubmapIDByDevID] netID = %lu, result = %d", static_cast<unsigned long>(neId), rc);
    return -1;
  }
  IpAllocLogLevel(3, "[CIpPoolMgr::GetSubmapIDByDevID] fdn:%s, lstNode size:%d", fdn.c_str(),
                  static_cast<int>(nodes.size()));
  for (const NodeStruct& n : nodes) {
    // Of the NE's nodes, just those whose Origin property is "1" give a parent. Without one the
    // list stays as it was and the result is still 0.
    auto origin = n.mapProperty.find("Origin");
    if (origin == n.mapProperty.end() || origin->second != "1") continue;
    IpAllocLogLevel(3, "[CIpPoolMgr::GetSubmapIDByDevID] strParentSubmapID=%s", n.strParentSubmapID.c_str());
    subnets.push_back(n.strParentSubmapID);
  }
  return 0;
}

// The list is replaced by the ancestors that the view-101 records of its
// subnets list, in the key order of the records.
int CIpPoolMgr::GetParentSubnetsByNet(std::list<std::string>& subnets) {
  std::map<std::string, UMINV_util::SubmapStruct> records;
  const unsigned long rc = UMINV_util::InvEmfRestAgent::GetBulkSubmapInfo(subnets, records);
  if (rc != 0) {
    IpAllocLog("GetBulkSubmapInfo result = %d", static_cast<int>(rc));
    return -1;
  }
  // The list is the query's input as well as the result, so it is cleared only once the query has
  // succeeded; on failure the caller keeps the IDs it passed. An ancestor shared by two records is
  // listed twice.
  subnets.clear();
  for (const auto& kv : records) {
    IpAllocLog("allParentSubnets key = %s, iViewID = %d", kv.first.c_str(), kv.second.iViewID);
    if (kv.second.iViewID != 101) continue;
    for (const std::string& id : kv.second.lstParentSubmapID) {
      IpAllocLog("tmpIterator = %s", id.c_str());
      subnets.push_back(id);
    }
  }
  return 0;
}

// An empty neIds asks about the NEs that NEP::GetNEIDList names. Records are appended to out, also
// from answers that report an error, so a non-zero return does not mean that out is empty.
int CIpPoolMgr::GetNeInfo(const std::list<uint32_t>& neIds, std::list<CIpNeInfo>& out) {
  std::vector<uint64_t> ids(neIds.begin(), neIds.end());
  if (ids.empty()) {
    const int rc = NEP::GetNEIDList(ids);
    if (rc != 0) IpAllocErr("GetNeInfo NEP::GetNEIDList failed.", rc);
  }
  if (ids.empty()) {
    IpAllocLog("GetNeInfo nelist is empty! return succeed");
    return 0;
  }
  qinventoryne::QAsnGetNEInfoReq req;
  req.userID.Set(0);
  req.emsID.Set(0);
  for (uint64_t id : ids) req.neList.Append()->Set(static_cast<long long>(id));
  qinventoryne::QAsnNEInfoTemplate* tpl = req.attrTemplate.GetOrCreate();
  tpl->name.GetOrCreate();
  tpl->preconfig.GetOrCreate();
  tpl->configState.GetOrCreate();
  tpl->address.GetOrCreate();
  tpl->domainList.GetOrCreate();
  std::function<uint64_t(const AsnTinyInt&)> neOf = [](const AsnTinyInt& v) {
    return static_cast<uint64_t>(v.Value());
  };
  // The deleter releases the command through Destroy on each way out of the method. The last
  // argument grows with the list: 30 plus one per NE, so 200 NEs give 230.
  std::unique_ptr<NEP::CAsnMultiNECmd, void (*)(NEP::CAsnMultiNECmd*)> cmd(
      NEP::CNEPHelper::New_MultiNECmdImpl(kGetNeInfoCmd, req, &qinventoryne::QAsnGetNEInfoReq::neList, neOf,
                                          30 + static_cast<int>(ids.size())),
      [](NEP::CAsnMultiNECmd* c) { c->Destroy(); });
  if (!cmd) return 0;
  cmd->Send(nullptr);
  int last = 0;
  // One pass per answer, until Receive returns false. An answer with a failure code is skipped
  // without reading its body, and the loop goes on to the next.
  for (;;) {
    qinventoryne::QAsnGetNEInfoRsp rsp;
    ZetoErrorCode code = 0;
    if (!cmd->Receive(code, &rsp)) break;
    last = static_cast<int>(code);
    if (code != 0) {
      IpAllocErr("GetNeInfo asncmd send failed!", code);
      continue;
    }
    const int result = static_cast<int>(rsp.result->result.Value());
    if (result != 0) {
      last = result;
      IpAllocErr("GetNeInfo nemgr have error!", result);
      // An error answer may still list NEs; these are kept, and the answer is passed over only
      // when its list is empty.
      if (rsp.neInfoList.IsEmpty()) continue;
    }
    for (AsnListNode* n = rsp.neInfoList.FirstNode(); n != nullptr; n = n->next) {
      const auto* q = static_cast<const qinventoryne::QAsnNEInfo*>(n->data);
      CIpNeInfo i;
      i.m_ulNeID = static_cast<uint64_t>(q->neID.Value());
      i.m_ulPhyID = static_cast<uint64_t>(q->phyID.Value());
      i.m_ulOneID = static_cast<uint64_t>(q->oneID.Value());
      i.m_usConfigState = q->configState ? static_cast<uint16_t>(q->configState->Value()) : 0;
      i.m_bVirtual = q->neType.Value() == 1894;
      // A missing preconfig counts as preconfigured; it takes a value of 0 that is present to give
      // false.
      i.m_bPreconfig = !(q->preconfig && q->preconfig->Value() == 0);
      i.m_strName = q->name.str();
      i.m_usNeType = static_cast<uint16_t>(q->neType.Value());
      if (q->domainList)
        for (AsnListNode* d = q->domainList->FirstNode(); d != nullptr; d = d->next)
          i.m_lstDomain.push_back(static_cast<const AsnTinyInt*>(d->data)->Value());
      if (q->address) i.m_strAddress = q->address->str();
      out.push_back(i);
    }
  }
  return last;
}

// Covers the whole subtree of a subnet: nes gets the NE IDs in it, children the IDs of the subnets
// below. The root is not expanded and gets an empty entry in nes, while another subnet without NEs
// adds no entry, so an empty list there stands for the root. A failed look-up is logged and the
// next subnet follows.
int CIpPoolMgr::GetSubnetContents(const std::list<std::string>& subnets,
                                  std::map<std::string, std::vector<uint32_t>>& nes,
                                  std::map<std::string, std::vector<std::string>>& children) {
  for (const std::string& id : subnets) {
    if (id == kRoot) {
      nes[kRoot].clear();
      continue;
    }
    std::list<NodeStruct> nodes;
    std::list<SubmapStruct> records;
    const int rc = Engine()->GetALLChildsByParentSubmapIDRecursive(id, nodes, records);
    if (rc < 0)
      IpAllocLog("EmfGetALLChildsByParentSubmapIDRecursive failed %d!", rc);
    else
      IpAllocLog("EmfGetALLChildsByParentSubmapIDRecursive ne size %d, submap size %d!", static_cast<int>(nodes.size()),
                 static_cast<int>(records.size()));
    std::vector<uint32_t> ids;
    for (const NodeStruct& n : nodes) ids.push_back(n.uiDevID);
    // std::unique drops neighbours only, hence the sort first. An NE that has several nodes in the
    // subtree is then listed once.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (!ids.empty()) nes[id] = std::move(ids);
    std::vector<std::string> subs;
    for (const SubmapStruct& r : records) subs.push_back(r.strSubmapID);
    std::sort(subs.begin(), subs.end());
    subs.erase(std::unique(subs.begin(), subs.end()), subs.end());
    if (!subs.empty()) children[id] = std::move(subs);
  }
  return 0;
}

void CIpPoolMgr::GetLsrRangesForNE(const std::vector<CIPRangeDtlInfo>& ranges, CPortIPInfo& req,
                                   std::vector<CIPRangeDtlInfo>& out) {
  std::list<std::string> subnets;
  if (GetParentSubnetsByNE(req.m_dwNeID, subnets, true) == 0 && !subnets.empty()) {
    GetRangesBySubnets(out, ranges, subnets);
    return;
  }
  req.m_iAllocErrCode = kNoSuitableRange;
  IpAllocLog("do not find the parentSubnets!!%s", req.m_strFDN.c_str());
}

// Gives the two ancestor lists sorted, so that they can be compared in one pass; it does not
// intersect them itself. Both NEs are looked up even if the first fails, so the log shows both
// results.
uint32_t CIpPoolMgr::GetCommonSubnets(uint32_t srcNe, uint32_t dstNe, std::list<std::string>& src,
                                      std::list<std::string>& dst, bool oneId) {
  const int a = GetParentSubnetsByNE(srcNe, src, oneId);
  const int b = GetParentSubnetsByNE(dstNe, dst, oneId);
  if (a != 0 || b != 0) {
    IpAllocLog("[CIpPoolMgr::GetCommonSubnets]GetParentSubnetsByNE failed NeID(%ld, %ld) result(%lu,%lu)",
               static_cast<long>(srcNe), static_cast<long>(dstNe), static_cast<unsigned long>(static_cast<uint32_t>(a)),
               static_cast<unsigned long>(static_cast<uint32_t>(b)));
    return 0xFFFFFFFF;
  }
  src.sort();
  dst.sort();
  IpAllocLog("[CIpPoolMgr::GetCommonSubnets] size(%lu, %lu)", static_cast<unsigned long>(src.size()),
             static_cast<unsigned long>(dst.size()));
  return 0;
}

// Turns "R/A;R/B" into "S4;S7;" when those are the IDs of the two subnets, with a ";" after each.
// A path without a match adds nothing.
std::string CIpPoolMgr::GetSubnetIDsByPaths(const std::string& paths) {
  std::vector<std::string> pieces = Split(paths, ';');
  std::vector<std::string> wanted;
  for (size_t i = 0; i < pieces.size(); ++i)
    if (!pieces[i].empty() || i + 1 == pieces.size()) wanted.push_back(pieces[i]);
  const std::list<SubmapStruct> records = RecordsBelowRoot("GetSubnetPathByID");
  std::list<std::string> ids;
  for (const std::string& p : wanted) {
    // A text without "/" stands for the root. The paths after it are not looked up, while IDs
    // found before it stay in the result.
    if (!p.empty() && p.find('/') == std::string::npos) {
      ids.push_back(kRoot);
      break;
    }
    GetSubnetIDByPath(p, ids, records);
  }
  std::string out;
  for (const std::string& id : ids) out += id + ";";
  return out;
}

// Walks down one level at a time. The first level is not compared but taken to be the root. A
// label may repeat in different branches, so all matches of a level are kept as parents: for
// "R/A/B" with both S4 and S9 labelled "A", a "B" under either is accepted, and the first in
// record order is returned. Fewer than two levels add nothing, so callers deal with the root
// themselves.
void CIpPoolMgr::GetSubnetIDByPath(const std::string& path, std::list<std::string>& out,
                                   const std::list<SubmapStruct>& records) {
  const std::vector<std::string> levels = Levels(path);
  if (levels.size() < 2) return;
  std::set<std::string> parents{kRoot};
  for (size_t l = 1; l < levels.size(); ++l) {
    std::set<std::string> next;
    for (const SubmapStruct& r : records) {
      if (r.strLabel != levels[l] || parents.count(r.strParentSubmapID) == 0) continue;
      if (l + 1 == levels.size()) {
        out.push_back(r.strSubmapID);
        return;
      }
      next.insert(r.strSubmapID);
    }
    parents = std::move(next);
  }
}

std::string CIpPoolMgr::GetSubnetPathByID(const std::string& id) {
  // The root needs no tree: the climb in PathOf is over before it starts, so an empty list will
  // do.
  return PathOf(id, id == kRoot ? std::list<SubmapStruct>() : RecordsBelowRoot("GetSubnetPathByID"));
}

// Replaces the subnet texts of the ranges, which may be IDs or paths, by subnet IDs. A range whose
// set is empty first takes its texts from GetSubnetList. The topology is then read once for all
// ranges, or not at all when no subnet other than the root's ID is named.
void CIpPoolMgr::ResolveRangeSubnets(std::vector<CIPRangeDtlInfo>& ranges) {
  bool needTree = false;
  for (CIPRangeDtlInfo& r : ranges) {
    if (r.m_setSubnet.empty()) {
      std::list<std::string> texts;
      r.GetSubnetList(texts);
      r.m_setSubnet.insert(texts.begin(), texts.end());
    }
    for (const std::string& s : r.m_setSubnet) needTree = needTree || s != kRoot;
  }
  if (!needTree) return;
  const std::list<SubmapStruct> records = RecordsBelowRoot("ResolveRangeSubnets");
  std::set<std::string> known{kRoot};
  for (const SubmapStruct& r : records) known.insert(r.strSubmapID);
  for (CIPRangeDtlInfo& r : ranges) {
    std::set<std::string> ids;
    for (const std::string& text : r.m_setSubnet) {
      if (known.count(text) != 0) {
        ids.insert(text);
      } else if (text.find('/') != std::string::npos) {
        // "/<root>" and "<root>/" name the root itself.
        if (Levels(text).size() == 1) {
          ids.insert(kRoot);
          continue;
        }
        std::list<std::string> found;
        GetSubnetIDByPath(text, found, records);
        if (found.empty())
          IpAllocLog("[ResolveRangeSubnets] range %d: no subnet has the path %s", r.m_iRangeID, text.c_str());
        ids.insert(found.begin(), found.end());
      } else if (!IsSubmapIdText(text) && !text.empty()) {
        ids.insert(kRoot);  // a path of one level: the root
      } else {
        // Reached by an empty text or by one shaped like an ID that is not known. It is dropped,
        // so a range can end with fewer subnets or with none.
        IpAllocLog("[ResolveRangeSubnets] range %d: subnet %s is not in the topology", r.m_iRangeID, text.c_str());
      }
    }
    r.m_setSubnet = std::move(ids);
  }
}
