// The subnet columns of NE and shelf tables, from the topology's nodes.
#include <cstdlib>
#include <map>

#include "GarnerInternal.h"
#include "InvRestAgent.h"
#include "InventoryDbEngineImpl.h"
#include "ManagerDevTempTableGuard.h"
#include "StrUID.h"
#include "TESqlManager.h"

namespace VUDO_invda {

using detail::Txt;

namespace {

// Fills the two subnet columns of the engine's temporary table from topology nodes. SubnetFill
// runs two passes, each of which builds a node condition, fetches the nodes through the REST
// agent, loads them into a work table, updates the temporary table by a join and drops the work
// table. Both passes use the same work table name, so the drop has to succeed before the next pass
// can create it again. The order of the passes also matters, since the second one works on what
// the first has written. Database kind 2 takes a shortcut without the topology.
void MakeCondition(const char* prefix, std::map<std::string, std::string>& cond, std::list<NodeStruct>& nodes) {
  // SubnetFill hands the same map and list to both passes, so entries of the first pass must not
  // survive into the second.
  cond.clear();
  nodes.clear();
  cond["topoId"] = R"([{"operator": 1, "condVal": [101]}])";
  cond["origin"] = R"([{"operator": 1, "condVal": [1]}])";
  // The prefix is pasted into JSON without escaping, so it must hold no quote or backslash. With
  // "ONE=" the value becomes [{"operator": 3, "condVal": ["ONE="]}, {"operator": 4, "condVal":
  // [","]}].
  cond["nativeId"] =
      std::string(R"([{"operator": 3, "condVal": [")") + prefix + R"("]}, {"operator": 4, "condVal": [","]}])";
}

}  // namespace

// Has the same signature as MakeSelectNeCondition, because SubnetFill stores either one as a
// member pointer in its passes.
void CInventoryDbEngineImpl::MakeSelectOneCondition(std::map<std::string, std::string>& cond,
                                                    std::list<NodeStruct>& nodes) {
  MakeCondition("ONE=", cond, nodes);
}

void CInventoryDbEngineImpl::MakeSelectNeCondition(std::map<std::string, std::string>& cond,
                                                   std::list<NodeStruct>& nodes) {
  MakeCondition("NE=", cond, nodes);
}

// Creates the table, collects the usable nodes in three parallel lists and inserts them with one
// statement. After a return of 0 the table exists, possibly empty, and the caller has to drop it.
uint64_t CInventoryDbEngineImpl::InsertDataIntoTmpTable(const std::string& table, std::list<NodeStruct>& nodes) {
  dao::CSqlSession* s = m_pSession;
  const int kind = detail::DbKind();
  const std::string label = (kind == 3 || kind == 4) ? "varchar(765)" : "nvarchar(765)";
  dao::CParamSet cp;
  cp.Set("strSubMapTemp", Txt(table));
  uint64_t rc = detail::Run(s, "VUDO_invda::CInventoryDbEngineImpl_DAO::InsertDataIntoTmpTable_createTmpSql", cp,
                            "create table " + table + " (neid varchar(255) NULL,label " + label +
                                " NOT NULL,Submapid decimal(15,0) NOT NULL)",
                            nullptr, true);
  if (rc != 0) {
    detail::Dbg(1, "InsertDataIntoTmpTable:create submap temp table failed! %d", static_cast<int>(rc));
    return rc;
  }
  std::vector<dao::CDbValue> ids, labels, parents;
  for (const NodeStruct& n : nodes) {
    // The first character of the parent id is skipped and the rest read as a decimal number: "P12"
    // gives 12. An id of one character or none gives 0.
    long parent = n.m_strParentID.size() > 1 ? std::strtol(n.m_strParentID.c_str() + 1, nullptr, 10) : 0;
    Plinth::StrUIDParser parser;
    if (!parser.Parse(n.m_strNativeID.c_str())) {
      detail::Dbg(1, "strNodeID Parse Failed");
      // A node that cannot be parsed is left out, and the rest are still loaded.
      continue;
    }
    std::string value;
    parser.SetCurToFirst();
    // ONE is looked for before NE, so it wins in an id that carries both. The cursor is set back
    // before the second search, and a node with neither key is skipped.
    if (!parser.GetValue(value, "ONE", 0)) {
      parser.SetCurToFirst();
      if (!parser.GetValue(value, "NE", 0)) continue;
    }
    auto p = n.m_mapProperty.find("PLABEL");
    // The three lists are extended together, after the last skip, so that one index means the same
    // node in each of them.
    ids.push_back(dao::CDbValue::Text(value));
    labels.push_back(dao::CDbValue::Text(p == n.m_mapProperty.end() ? std::string() : p->second));
    parents.push_back(dao::CDbValue::Int(parent));
  }
  // With no usable node the table stays empty, and the caller's update then matches no row.
  if (ids.empty()) return 0;
  dao::CParamSet ip;
  ip.Set("tableName", Txt(table));
  ip.Set("nodeIds", dao::CParamValue::List(ids));
  ip.Set("labels", dao::CParamValue::List(labels));
  ip.Set("parentIds", dao::CParamValue::List(parents));
  rc = detail::Run(s, "VUDO_invda::CInventoryDbEngineImpl_DAO::InsertDataIntoTmpTableSql", ip, "", nullptr, true);
  if (rc != 0) detail::ImplError(1, "InsertDataIntoTmpTable end! ", static_cast<int64_t>(rc), __LINE__);
  return rc;
}

namespace {

// The joined update of one pass; `match` is the match of a row t and a node v
// on our servers, `where` the clause of the other kinds.
std::string UpdateText(const std::string& t, const std::string& s, const char* col1, const char* col2,
                       const std::string& match, const char* where, int kind) {
  if (kind == 3 || kind == 4) {
    std::string m = match;
    // Puts the table name in place of the alias: for table tmp1, "t.iDevId" becomes "tmp1.iDevId".
    // The search resumes behind the inserted name, so a name that itself contains "t." is not
    // replaced again. A match text must hold "t." only as the alias.
    for (size_t at = 0; (at = m.find("t.", at)) != std::string::npos; at += t.size() + 1) m.replace(at, 2, t + ".");
    const std::string from = " from " + s + " v where " + m;
    // max makes each subquery yield a single value when several nodes share a neid. Submapid is
    // compared as a number, so 10 beats 9, and only then turned into text. Without the exists
    // clause, rows without a node would be set to NULL.
    return "update " + t + " set " + col1 + " = (select max(v.label)" + from + "), " + col2 +
           " = (select cast(max(cast(v.Submapid as bigint)) as varchar(32))" + from + ") where exists (select 1" +
           from + ")";
  }
  // STR pads the number with blanks on the left, which LTRIM removes. The where argument already
  // contains the word "where".
  return "update " + t + " set " + col1 + " = v.label, " + col2 + " = LTRIM(STR(v.Submapid)) from " + t + " t, " + s +
         " v " + where;
}

}  // namespace

uint64_t CInventoryDbEngineImpl::SubnetFill() {
  const int kind = detail::DbKind();
  const std::string t = GetTempTableName();
  if (kind == 2) {
    // For this database kind only NE rows are filled, from their own strTmpSubNet column, and "--"
    // there means that there is nothing to copy.
    if (m_iResourceType != 3) return 0;
    uint64_t rc = detail::Run(
        m_pSession, "", dao::CParamSet(),
        "update " + t + " set strSubNet = strTmpSubNet, strSubnetID = NULL where strTmpSubNet != '--'", nullptr);
    if (rc != 0) detail::ImplError(1, "update temp table error", static_cast<int64_t>(rc), __LINE__);
    return rc;
  }
  const bool ne = m_iResourceType == 3;
  const std::string s =
      getRandTmpName(CombineDbNameObject(kind, "tempdb", "sm"), static_cast<int32_t>(m_ullUserID), ne ? 3 : 4);
  typedef void (CInventoryDbEngineImpl::*Builder)(std::map<std::string, std::string>&, std::list<NodeStruct>&);
  // One update with its work table. The numbers update and drop end the statement names; match
  // serves kinds 3 and 4 and where the others, so the two must express the same condition.
  struct Pass {
    Builder build;
    int update, drop;
    const char* col1;
    const char* col2;
    std::string match;
    const char* where;
    const char *insertMsg, *updateMsg, *dropMsg;
  };
  // Skips the four characters of "ONE=" and takes up to ten more: "ONE=1234" gives "1234", which
  // is compared with neid as text.
  const std::string byOne = "substr(t.strSubNet, 5, 10) = v.neid";
  std::vector<Pass> passes;
  if (ne) {
    // The ONE pass must come first: it reads the key out of strSubNet and then overwrites it with
    // the label. The NE pass after it only touches rows that still hold "--".
    passes = {{&CInventoryDbEngineImpl::MakeSelectOneCondition, 3, 4, "strSubNet", "strSubnetID", byOne,
               "where SUBSTRING(t.strSubNet, 5, 10) = v.neid", "ResType is NE,select ONE,InsertDataIntoTmpTable filed!",
               "update temp table error 2", "drop submap temp table failed 2"},
              {&CInventoryDbEngineImpl::MakeSelectNeCondition, 6, 7, "strSubNet", "strSubnetID",
               "t.iDevId = cast(v.neid as int) and t.strSubNet = '--'",
               "where t.iDevId = convert(int,v.neid) and t.strSubNet = '--'",
               "ResType is NE,select NE,InsertDataIntoTmpTable filed!", "update temp table error",
               "drop submap temp table failed"}};
  } else {
    // Both passes write the same columns without looking at their content, so a row that matches
    // both ends up with the values of the ONE pass.
    passes = {{&CInventoryDbEngineImpl::MakeSelectNeCondition, 9, 10, "strSubnet", "strSubnetPath",
               "t.iDevId = cast(v.neid as int)", "where t.iDevId = convert(int,v.neid)",
               "ResType is Duruz,select NE,InsertDataIntoTmpTable filed!", "update temp table error",
               "drop submap temp table failed"},
              {&CInventoryDbEngineImpl::MakeSelectOneCondition, 12, 13, "strSubnet", "strSubnetPath",
               "t.iRelevantOneId = cast(v.neid as int)", "where t.iRelevantOneId = convert(int,v.neid)",
               "ResType is Duruz,select ONE,InsertDataIntoTmpTable filed!", "update temp table error 2",
               "drop submap temp table failed"}};
  }
  std::map<std::string, std::string> cond;
  std::list<NodeStruct> nodes;
  for (const Pass& p : passes) {
    (this->*p.build)(cond, nodes);
    // A failed query is no error: the pass then changes nothing.
    NsInvRestAgent::InvEmfRestAgent::Instance().GetQueryNodes(cond, nodes);
    uint64_t rc = InsertDataIntoTmpTable(s, nodes);
    if (rc != 0) {
      detail::ImplError(1, p.insertMsg, static_cast<int64_t>(rc), __LINE__);
      return rc;
    }
    dao::CParamSet up;
    // The update numbers 3, 6, 9 and 12 give the parameter suffixes 2, 3, 4 and 5, for example 6 /
    // 3 + 1 = 3.
    up.Set("in_GetTempTableName_" + std::to_string(p.update / 3 + 1), Txt(t));
    up.Set("strSubMapTemp", Txt(s));
    rc = detail::Run(m_pSession,
                     "VUDO_invda::CInventoryDbEngineImplDAO::WriteTempTable__ExecSql_" + std::to_string(p.update), up,
                     UpdateText(t, s, p.col1, p.col2, p.match, p.where, kind), nullptr);
    if (rc != 0) {
      detail::ImplError(1, p.updateMsg, static_cast<int64_t>(rc), __LINE__);
      return rc;
    }
    dao::CParamSet dp;
    dp.SetUnnamed(Txt(s));
    rc = detail::Run(m_pSession,
                     "VUDO_invda::CInventoryDbEngineImplDAO::WriteTempTable__ExecSql_" + std::to_string(p.drop), dp,
                     "drop table " + s, nullptr);
    if (rc != 0) {
      detail::ImplError(1, p.dropMsg, static_cast<int64_t>(rc), __LINE__);
      return rc;
    }
  }
  return 0;
}

}  // namespace VUDO_invda
