/*
 * Keeps one engine per module name in a process-wide map and turns each database call into a named
 * catalogue statement, run in a session opened for that call on the engine's database. Params
 * binds the values, Check turns a failed statement into a log line and COMMDB_ERR_DB, and ReadNode
 * decodes node rows. Subnet reads go through ReadAllSubmaps, which loads the whole table and works
 * out the ancestors, so subtrees and lookups by id are then answered from memory. g_lock guards
 * the map and the default module name, but not the fields of an engine.
 */
#include "CEmfCommDBEngine.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "DaoCatalogue.h"
#include "DaoSession.h"
#include "ZetoHostLog.h"

const char* const COMMDB_ROOT_SUBMAP = "S102";

namespace {

// The object's own address is passed before the object is constructed, so the callee may use it as
// an address only and must not read through it.
dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_catalogue(dao::CataloguePathBesideModule(&g_catalogue,
                                                                                                     "sql/commdb.xml"));

const char* const kLog = "commdb";
// More subnet levels than this mean a cycle in the parent ids.
constexpr size_t kMaxDepth = 256;

std::mutex g_lock;
// Allocated once and never freed, so the map stays usable while other static objects are destroyed
// at exit. Callers hold g_lock.
std::map<std::string, std::unique_ptr<CEmfCommDBEngine>>& Engines() {
  static auto* m = new std::map<std::string, std::unique_ptr<CEmfCommDBEngine>>();
  return *m;
}
std::string& DefaultName() {
  static auto* n = new std::string("emfcommdb");
  return *n;
}

// Collects named statement parameters; each call returns the object, so calls chain. Set() hands
// out a reference into the object, so a temporary Params is good only until the end of the full
// expression that uses it.
class Params {
 public:
  template <class T>
  Params& operator()(const std::string& name, const T& v) {
    m_set.Set(name, dao::detail::ToParamValue(v));
    return *this;
  }
  const dao::CParamSet& Set() const { return m_set; }

 private:
  dao::CParamSet m_set;
};

int Check(const dao::CExecStatus& st, const char* what) {
  if (st.IsOK()) return 0;
  ZetoHostLog(ZETO_HLOG_ERROR, kLog, "%s failed: %s", what, st.GetErrMsg().c_str());
  return COMMDB_ERR_DB;
}

// Columns are taken by position: a statement read through here must select subnet id, NE id, FDN,
// label and origin in that order. The NE id passes through 64 bits because ids above 2147483647 do
// not fit a signed 32-bit value.
NodeStruct ReadNode(dao::CExecResult& r) {
  NodeStruct n;
  int64_t ne = 0, origin = 0;
  r >> n.strParentSubmapID >> ne >> n.strFDN >> n.strLabel >> origin;
  n.uiDevID = static_cast<uint32_t>(ne);
  n.mapProperty["Origin"] = origin != 0 ? "1" : "0";
  return n;
}

// The ancestors of a subnet, the root first; false on a cycle.
bool Ancestors(const std::map<std::string, SubmapStruct>& all, const std::string& id, std::list<std::string>& out) {
  out.clear();
  auto at = all.find(id);
  // Climbs parent by parent, pushing to the front: for S202 under S201 under S102, the list goes
  // from {S201} to {S102, S201}. A parent id without a row of its own is still listed and ends the
  // climb.
  for (size_t depth = 0; at != all.end() && !at->second.strParentSubmapID.empty(); ++depth) {
    // 256 ancestors still pass; a 257th returns false, with out left partly filled.
    if (depth == kMaxDepth) return false;
    out.push_front(at->second.strParentSubmapID);
    at = all.find(at->second.strParentSubmapID);
  }
  return true;
}

}  // namespace

CEmfCommDBEngine* CEmfCommDBEngine::Instance(const std::string& moduleName) {
  std::lock_guard<std::mutex> l(g_lock);
  // A new name gets an empty slot here, which is filled under the same lock, so no other caller
  // sees it null.
  auto& e = Engines()[moduleName];
  if (!e) e.reset(new CEmfCommDBEngine(moduleName));
  return e.get();
}

std::string CEmfCommDBEngine::GetModuleName() {
  std::lock_guard<std::mutex> l(g_lock);
  return DefaultName();
}

void CEmfCommDBEngine::SetModuleName(const std::string& name) {
  std::lock_guard<std::mutex> l(g_lock);
  DefaultName() = name;
}

bool CEmfCommDBEngine::Exists(const std::string& moduleName) {
  std::lock_guard<std::mutex> l(g_lock);
  return Engines().count(moduleName) != 0;
}

void CEmfCommDBEngine::Destroy() {
  // Declared before the lock guard, so it is destroyed after it: the engine is deleted once g_lock
  // is released. No member may be touched after that.
  std::unique_ptr<CEmfCommDBEngine> self;
  std::lock_guard<std::mutex> l(g_lock);
  auto it = Engines().find(m_name);
  if (it != Engines().end() && it->second.get() == this) {
    self = std::move(it->second);
    Engines().erase(it);
  }
}

int CEmfCommDBEngine::CreateTables() {
  dao::CSqlSession s(m_db);
  return Check(s.ExecAnySql("CEmfCommDBEngineDAO::CreateTables__ExecSql", dao::no_param),
               "creating the topology tables");
}

int CEmfCommDBEngine::PutSubmap(const SubmapStruct& submap) {
  // Only a subnet that is its own parent is caught here. A longer loop, such as A under B under A,
  // is stored and makes later subnet reads fail.
  if (submap.strSubmapID.empty() || submap.strSubmapID == submap.strParentSubmapID) return COMMDB_ERR_PARAM;
  dao::CSqlSession s(m_db);
  Params p;
  p("submapID", submap.strSubmapID)("parentID", submap.strParentSubmapID)("label", submap.strLabel)(
      "viewID", static_cast<int64_t>(submap.iViewID))("nativeID", submap.strNativeID);
  return Check(s.ExecAnySql("CEmfCommDBEngineDAO::PutSubmap__ExecSql", p.Set()), "writing a subnet");
}

int CEmfCommDBEngine::PutNode(const NodeStruct& node) {
  // An NE id of 0 is accepted; only the subnet id and the FDN must be filled.
  if (node.strParentSubmapID.empty() || node.strFDN.empty()) return COMMDB_ERR_PARAM;
  // A missing "Origin", or any value other than "1", is stored as 0.
  auto origin = node.mapProperty.find("Origin");
  dao::CSqlSession s(m_db);
  Params p;
  p("submapID", node.strParentSubmapID)("neID", static_cast<int64_t>(node.uiDevID))("fdn", node.strFDN)(
      "label", node.strLabel)("origin",
                              static_cast<int64_t>(origin != node.mapProperty.end() && origin->second == "1"));
  return Check(s.ExecAnySql("CEmfCommDBEngineDAO::PutNode__ExecSql", p.Set()), "writing a node");
}

int CEmfCommDBEngine::DeleteNodesOfNE(uint32_t devId) {
  dao::CSqlSession s(m_db);
  return Check(s.ExecAnySql("CEmfCommDBEngineDAO::DeleteNodesOfNE__ExecSql",
                            Params()("neID", static_cast<int64_t>(devId)).Set()),
               "deleting the nodes of an NE");
}

int CEmfCommDBEngine::AdpDevID2FDN(uint32_t devId, std::string& fdn) {
  dao::CSqlSession s(m_db);
  dao::CExecResult r;
  int rc = Check(
      s.Select("CEmfCommDBEngineDAO::GetFDNOfNE__ExecSql", Params()("neID", static_cast<int64_t>(devId)).Set(), r),
      "reading the FDN of an NE");
  if (rc != 0) return rc;
  // The first row decides the result, so the preference for the origin node rests on the
  // statement's row order. On failure fdn keeps its old value.
  if (!r.FetchNextRow()) return COMMDB_ERR_NOT_FOUND;
  r >> fdn;
  while (r.FetchNextRow()) {
  }
  return 0;
}

int CEmfCommDBEngine::GetNodesByFDN(const std::list<std::string>& fdns, std::list<NodeStruct>& nodes) {
  // Returns before a session is opened, so the statement is never run with an empty list.
  if (fdns.empty()) return 0;
  dao::CSqlSession s(m_db);
  dao::CExecResult r;
  int rc = Check(s.Select("CEmfCommDBEngineDAO::GetNodesByFDN__ExecSql", Params()("fdns", fdns).Set(), r),
                 "reading nodes by FDN");
  if (rc != 0) return rc;
  // Counts the rows added by this call, not the length of the list, which may already hold nodes.
  int n = 0;
  while (r.FetchNextRow()) {
    nodes.push_back(ReadNode(r));
    ++n;
  }
  return n;
}

int CEmfCommDBEngine::ReadAllSubmaps(std::map<std::string, SubmapStruct>& all) {
  dao::CSqlSession s(m_db);
  dao::CExecResult r;
  int rc = Check(s.Select("CEmfCommDBEngineDAO::GetAllSubmaps__ExecSql", dao::no_param, r), "reading the subnets");
  while (rc == 0 && r.FetchNextRow()) {
    SubmapStruct m;
    int64_t view = 0;
    r >> m.strSubmapID >> m.strParentSubmapID >> m.strLabel >> view >> m.strNativeID;
    m.iViewID = static_cast<int32_t>(view);
    all[m.strSubmapID] = m;
  }
  if (rc != 0) return rc;
  // Runs only after all rows are loaded, since a row may come before its parent's. One cycle
  // anywhere fails the whole read, even for a caller interested in another branch.
  for (auto& kv : all)
    if (!Ancestors(all, kv.first, kv.second.lstParentSubmapID)) {
      ZetoHostLog(ZETO_HLOG_ERROR, kLog, "the parents of subnet %s form a cycle", kv.first.c_str());
      return COMMDB_ERR_DB;
    }
  return 0;
}

int CEmfCommDBEngine::GetALLChildsByParentSubmapIDRecursive(const std::string& submapId, std::list<NodeStruct>& nodes,
                                                            std::list<SubmapStruct>& submaps) {
  std::map<std::string, SubmapStruct> all;
  int rc = ReadAllSubmaps(all);
  if (rc != 0) return rc;
  if (all.count(submapId) == 0) return COMMDB_ERR_NOT_FOUND;
  // Holds pointers into all, which must not change from here on.
  std::multimap<std::string, const SubmapStruct*> children;
  for (const auto& kv : all) children.emplace(kv.second.strParentSubmapID, &kv.second);
  // Breadth first: parents come before their children.
  std::list<std::string> subtree{submapId};
  // The list grows while it is walked, which std::list allows without invalidating the iterator.
  // From S102 with children S201 and S203, and S202 under S201, it becomes S102, S201, S203, S202.
  // The walk ends because ReadAllSubmaps has already refused cycles.
  for (auto level = subtree.begin(); level != subtree.end(); ++level) {
    auto range = children.equal_range(*level);
    for (auto c = range.first; c != range.second; ++c) {
      // The starting subnet is in subtree, so its nodes are read, but it is not added to submaps.
      submaps.push_back(*c->second);
      subtree.push_back(c->second->strSubmapID);
    }
  }
  dao::CSqlSession s(m_db);
  dao::CExecResult r;
  // By now submaps is already filled, so a caller that gets an error here still finds the subnets
  // appended.
  rc = Check(s.Select("CEmfCommDBEngineDAO::GetNodesOfSubmaps__ExecSql", Params()("ids", subtree).Set(), r),
             "reading the nodes of subnets");
  while (rc == 0 && r.FetchNextRow()) nodes.push_back(ReadNode(r));
  return rc;
}

int CEmfCommDBEngine::GetSubmapsByID(const std::list<std::string>& submapIds,
                                     std::map<std::string, SubmapStruct>& submaps) {
  std::map<std::string, SubmapStruct> all;
  int rc = ReadAllSubmaps(all);
  if (rc != 0) return rc;
  int n = 0;
  for (const std::string& id : submapIds) {
    auto at = all.find(id);
    // An id listed twice, or already in the caller's map, is neither overwritten nor counted.
    if (at == all.end() || submaps.count(id) != 0) continue;
    submaps[id] = at->second;
    ++n;
  }
  return n;
}
