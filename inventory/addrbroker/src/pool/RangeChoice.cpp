// The candidate ranges of an allocation by the subnets of its NEs, and the
// order in which they are tried.
#include <algorithm>

#include "CIpPoolMgr.h"

namespace {

// A range carrying this subnet id passes the index lookups below for whatever NE asks, once its
// m_isAutoAlloc fits, and SortRangesBySubnet puts it behind the other ranges.
const char* const kRootSubnet = "S102";

bool HoldsAny(const CIPRangeDtlInfo& r, const std::list<std::string>& ids) {
  for (const std::string& id : ids)
    if (r.m_setSubnet.count(id) != 0) return true;
  return false;
}

bool Shares(const CIPRangeDtlInfo& a, const CIPRangeDtlInfo& b) {
  for (const std::string& s : a.m_setSubnet)
    if (b.m_setSubnet.count(s) != 0) return true;
  return false;
}

bool Has(const std::vector<uint32_t>& nes, uint32_t ne) { return std::find(nes.begin(), nes.end(), ne) != nes.end(); }

constexpr uint32_t kNoRangeSubnet = 0x4200509B;

// The subnet ids of a range: the resolved set, else its stored texts.
std::list<std::string> SubnetsOf(const CIPRangeDtlInfo& r) {
  if (!r.m_setSubnet.empty()) return std::list<std::string>(r.m_setSubnet.begin(), r.m_setSubnet.end());
  std::list<std::string> texts;
  r.GetSubnetList(texts);
  return texts;
}

}  // namespace

// Asks GetSubnetContents once for the subnets of all ranges together, then deals the result out to
// the ranges in ascending m_iRangeID. Both output vectors are appended to, not cleared, and a
// range can enter one, both or neither.
uint32_t CIpPoolMgr::BuildRangeSubnetIndex(const std::vector<CIPRangeDtlInfo>& ranges, std::vector<RangeSubnets>& index,
                                           std::vector<RangeChildSubnets>& children) {
  std::vector<const CIPRangeDtlInfo*> byId;
  std::vector<std::string> all;
  for (const CIPRangeDtlInfo& r : ranges) {
    byId.push_back(&r);
    for (const std::string& s : SubnetsOf(r)) all.push_back(s);
  }
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  std::map<std::string, std::vector<uint32_t>> nes;
  std::map<std::string, std::vector<std::string>> subs;
  // The return code is held back until the end, so contents delivered along with a failure are
  // still entered in the index.
  const int rc = GetSubnetContents(std::list<std::string>(all.begin(), all.end()), nes, subs);
  // Sorting pointers leaves the caller's vector as it is. Ranges with equal ids keep their input
  // order.
  std::stable_sort(byId.begin(), byId.end(),
                   [](const CIPRangeDtlInfo* a, const CIPRangeDtlInfo* b) { return a->m_iRangeID < b->m_iRangeID; });
  bool any = false;
  for (const CIPRangeDtlInfo* r : byId) {
    RangeSubnets e;
    RangeChildSubnets c;
    for (const std::string& s : SubnetsOf(*r)) {
      auto n = nes.find(s);
      if (n != nes.end()) e.neBySubnet[s] = n->second;
      auto k = subs.find(s);
      if (k != subs.end()) c.children.insert(c.children.end(), k->second.begin(), k->second.end());
    }
    c.children.erase(std::unique(c.children.begin(), c.children.end()), c.children.end());
    if (!e.neBySubnet.empty()) {
      e.range = *r;
      index.push_back(std::move(e));
      any = true;
    }
    if (!c.children.empty()) {
      c.range = *r;
      children.push_back(std::move(c));
    }
  }
  if (rc != 0) return static_cast<uint32_t>(rc);
  // Child subnets alone do not count: without an index entry the result is kNoRangeSubnet, even if
  // children was filled.
  return any ? 0u : kNoRangeSubnet;
}

// Tests m_setSubnet alone, without the fall-back to the stored texts in SubnetsOf, so a range with
// an empty set is not picked. The sort covers all of out, including what the caller had already
// put there.
void CIpPoolMgr::GetRangesBySubnets(std::vector<CIPRangeDtlInfo>& out, const std::vector<CIPRangeDtlInfo>& ranges,
                                    const std::list<std::string>& subnets) {
  for (const CIPRangeDtlInfo& r : ranges)
    if (HoldsAny(r, subnets)) out.push_back(r);
  SortRangesBySubnet(out);
}

void CIpPoolMgr::GetLinkRangesBySubnets(std::vector<CIPRangeDtlInfo>& out, const std::vector<CIPRangeDtlInfo>& ranges,
                                        const std::list<std::string>& src, const std::list<std::string>& dst) {
  for (const CIPRangeDtlInfo& r : ranges)
    if (HoldsAny(r, src) && HoldsAny(r, dst)) out.push_back(r);
  SortRangesBySubnet(out);
}

void CIpPoolMgr::GetLsrRangesByIndex(std::vector<CIPRangeDtlInfo>& out, const CPortIPInfo& req,
                                     const std::vector<RangeSubnets>& index, bool oneId) {
  const uint32_t neId = oneId ? ReplaceByOneID(req.m_dwNeID) : req.m_dwNeID;
  for (const RangeSubnets& e : index) {
    // The link lookup takes ranges with the value 1 instead, so one index serves both lookups
    // without overlap.
    if (e.range.m_isAutoAlloc != 2) continue;
    bool take = e.neBySubnet.count(kRootSubnet) != 0;
    for (auto it = e.neBySubnet.begin(); !take && it != e.neBySubnet.end(); ++it) take = Has(it->second, neId);
    if (take) out.push_back(e.range);
  }
}

void CIpPoolMgr::GetLinkRangesByIndex(std::vector<CIPRangeDtlInfo>& out, const CLinkAllocIPInfo& link,
                                      const std::vector<RangeSubnets>& index, bool oneId) {
  uint32_t src = link.m_oSrcPort.m_dwNeID, dst = link.m_oDstPort.m_dwNeID;
  if (oneId) {
    src = ReplaceByOneID(src);
    dst = ReplaceByOneID(dst);
  }
  for (const RangeSubnets& e : index) {
    if (e.range.m_isAutoAlloc != 1) continue;
    // This test comes first, so m_isOnlyCrossSubnet has no effect on a range with the root subnet.
    if (e.neBySubnet.count(kRootSubnet) != 0) {
      out.push_back(e.range);
      continue;
    }
    // Say subnet A holds NEs 1 and 2, and subnet B holds 2 and 3. Link 1-3 is taken, its source
    // found in A and its destination in B. Link 1-2 is refused when m_isOnlyCrossSubnet is set,
    // since A holds both ends, and taken when it is 0.
    bool srcFound = false, dstFound = false, refused = false;
    for (const auto& kv : e.neBySubnet) {
      const bool s = Has(kv.second, src), d = Has(kv.second, dst);
      if (e.range.m_isOnlyCrossSubnet != 0 && s && d) {
        refused = true;
        break;
      }
      srcFound = srcFound || s;
      dstFound = dstFound || d;
    }
    if (!refused && srcFound && dstFound) out.push_back(e.range);
  }
}

void CIpPoolMgr::SortRangesBySubnet(std::vector<CIPRangeDtlInfo>& ranges) {
  if (ranges.size() == 1) return;
  std::vector<CIPRangeDtlInfo> rest, root;
  for (CIPRangeDtlInfo& r : ranges) (r.m_setSubnet.count(kRootSubnet) != 0 ? root : rest).push_back(std::move(r));
  // Each position receives the end of a chain: b moves on when a later range shares a subnet with
  // the current b, not with rest[i]. With the sets {x}, {x,y}, {y} the first pass steps from 0 to
  // 1 to 2 and swaps the outer two, and the second pass swaps the last two, giving {y}, {x},
  // {x,y}.
  for (size_t i = 0; i + 1 < rest.size(); ++i) {
    if (rest[i].m_setSubnet.empty()) continue;
    size_t b = i;
    for (size_t j = i + 1; j < rest.size(); ++j)
      if (Shares(rest[j], rest[b])) b = j;
    std::swap(rest[i], rest[b]);
  }
  // Root ranges are ordered by ascending end address and appended last, so ranges bound to other
  // subnets come before them.
  for (size_t i = 0; i < root.size(); ++i) {
    size_t m = i;
    for (size_t j = i + 1; j < root.size(); ++j)
      if (root[j].m_dwEndIP < root[m].m_dwEndIP) m = j;
    std::swap(root[i], root[m]);
  }
  rest.insert(rest.end(), std::make_move_iterator(root.begin()), std::make_move_iterator(root.end()));
  ranges = std::move(rest);
}
