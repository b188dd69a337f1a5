#pragma once
// The common topology database engine of a module: one object per module
// name, naming the database its statements go to ("MCDB" unless set). Made
// on the first Instance call for the name, released by Destroy.
//
// The topology is a tree of subnets (submaps, ids "S<number>", the root
// "S102") held in tbl_TopoSubmap, and the nodes by which subnets show NEs in
// tbl_TopoNode: one node per NE and showing subnet, whose property "Origin"
// is "1" in the subnet where the NE has its origin and "0" where the subnet
// only shows it. Every read asks the database afresh.
//
// Results: 0 (or the number of records where stated); negative on failure:
// COMMDB_ERR_DB when a statement fails, COMMDB_ERR_NOT_FOUND for an NE or
// subnet the tables do not hold, COMMDB_ERR_PARAM for unusable input.

#include <cstdint>
#include <list>
#include <map>
#include <string>

constexpr int COMMDB_ERR_DB = -1;
constexpr int COMMDB_ERR_NOT_FOUND = -2;
constexpr int COMMDB_ERR_PARAM = -3;

// The id of the root subnet.
extern const char* const COMMDB_ROOT_SUBMAP;

// One node: the subnet that shows the NE, the NE, its FDN ("NE=<id>") and
// label, and its properties ("Origin").
struct NodeStruct {
  std::string strParentSubmapID;
  uint32_t uiDevID = 0;
  std::string strFDN;
  std::string strLabel;
  std::map<std::string, std::string> mapProperty;
};

// One subnet: its parent (empty for the root), id, label, view id, native id
// and the ids of all its ancestors, the root first.
struct SubmapStruct {
  std::string strParentSubmapID;
  std::string strSubmapID;
  std::string strLabel;
  int32_t iViewID = 101;
  std::string strNativeID;
  std::list<std::string> lstParentSubmapID;
};

class CEmfCommDBEngine {
 public:
  // The engine of the module name (made when there is none). Never null.
  static CEmfCommDBEngine* Instance(const std::string& moduleName);
  // The module name engines are made for when the caller names none: the
  // one given to SetModuleName, else "emfcommdb".
  static std::string GetModuleName();
  static void SetModuleName(const std::string& name);
  // Whether an engine of that name exists.
  static bool Exists(const std::string& moduleName);

  const std::string& Name() const { return m_name; }
  const std::string& DbName() const { return m_db; }
  void SetDbName(const std::string& db) { m_db = db; }
  // Releases this engine; the pointer is invalid afterwards.
  void Destroy();

  // Creates the tables in the engine's database when missing.
  int CreateTables();
  // Writes (or replaces) a subnet; its parent must be empty for the root and
  // is otherwise taken as it is. The ancestor list is not stored.
  int PutSubmap(const SubmapStruct& submap);
  // Writes (or replaces) the node of an NE in a subnet; "Origin" "1" marks
  // the NE's origin subnet.
  int PutNode(const NodeStruct& node);
  // Removes every node of the NE.
  int DeleteNodesOfNE(uint32_t devId);

  // The FDN of an NE the topology shows (that of its origin node first);
  // COMMDB_ERR_NOT_FOUND when no subnet shows it.
  int AdpDevID2FDN(uint32_t devId, std::string& fdn);
  // The nodes of the NEs with those FDNs (appended), by FDN and subnet id;
  // the number of nodes found.
  int GetNodesByFDN(const std::list<std::string>& fdns, std::list<NodeStruct>& nodes);
  // Every subnet below the subnet (at any depth, parents before children)
  // and every node shown by the subnet or one of them (appended); 0, or
  // COMMDB_ERR_NOT_FOUND when the subnet is not in the tables.
  int GetALLChildsByParentSubmapIDRecursive(const std::string& submapId, std::list<NodeStruct>& nodes,
                                            std::list<SubmapStruct>& submaps);
  // The subnets of those ids that the tables hold, with their ancestors
  // (keyed by id); the number found.
  int GetSubmapsByID(const std::list<std::string>& submapIds, std::map<std::string, SubmapStruct>& submaps);

 private:
  explicit CEmfCommDBEngine(std::string name) : m_name(std::move(name)) {}
  int ReadAllSubmaps(std::map<std::string, SubmapStruct>& all);
  std::string m_name;
  std::string m_db = "MCDB";
};
