// The table model, the name-to-code tables and the version-range texts.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "MibModel.h"
#include "PollsterVersion.h"
#include "UfSnmpConfigurationMgr.h"
#include "UfSnmpErrCode.h"
#include "UfTypeMapping.h"

using namespace UFSNMP;

namespace {

// Counts destructions so ownership faults (a leak or a double delete) show.
int g_leafDeaths = 0;
struct CountedLeaf : MibLeaf {
  CountedLeaf(const std::string& name, const std::string& oid)
      : MibLeaf(name, SYNTAX_OCTETSTR, "", READ_ONLY, oid, 0, false) {}
  ~CountedLeaf() override { ++g_leafDeaths; }
};

LString L(const char* s) { return LString(s); }

}  // namespace

TEST(MibModel, DefaultsAndConstructors) {
  MibLeaf d;
  EXPECT_EQ(d.GetSyntaxType(), SYNTAX_NOT_SET);
  EXPECT_EQ(d.GetAccessType(), NOT_ACCESSIBLE);
  EXPECT_EQ(d.GetNodeType(), NODE_LEAF);
  MibRowStatus rs;
  EXPECT_EQ(rs.GetOperType(), OPER_NOT_SET);
  EXPECT_EQ(rs.GetNodeType(), NODE_ROWSTATUS);
  MibIndex ix("ifIndex", "1.3.6.1.2.1.2.2.1.1", SnmpInt32_int, 1, 0, false);
  EXPECT_EQ(ix.GetNodeType(), NODE_INDEX);
  EXPECT_EQ(ix.GetOidLength(), 1);

  MibLeaf seven("ifDescr", OctetStr_string, "DisplayString", READ_ONLY, "1.3.6.1.2.1.2.2.1.2", 1, true);
  EXPECT_TRUE(seven.IsCode());
  EXPECT_TRUE(seven.GetCovertCodeSign());
  EXPECT_EQ(seven.GetAdapterValue(), 1);
  EXPECT_EQ(seven.GetSyntaxTypeName(), "DisplayString");
  EXPECT_EQ(seven.GetOid(), "1.3.6.1.2.1.2.2.1.2");
  const bool sign = true;
  MibLeaf six("ifDescr", OctetStr_string, "DisplayString", READ_ONLY, "1.3.6.1.2.1.2.2.1.2", sign);
  EXPECT_FALSE(six.IsCode());
  EXPECT_TRUE(six.GetCovertCodeSign());
  EXPECT_EQ(six.GetAdapterValue(), 0);

  MibTableID id(L("T"), L("DT1"), L("V1"));
  EXPECT_EQ(id.MakeMibTableKey(), std::string("T\x01" "DT1\x01" "V1"));
  EXPECT_EQ(MibTableID().MakeMibTableKey(), std::string("\x01\x01"));
}

TEST(MibModel, TableKeepsFirstAndOwnsWhatItHolds) {
  g_leafDeaths = 0;
  {
    MibTable t(L("tbl"));
    auto* first = new CountedLeaf("a", "1.1");
    t.AddLeaf(L("a"), first);
    t.AddLeaf(L("a"), new CountedLeaf("a", "1.2"));
    EXPECT_EQ(g_leafDeaths, 1);  // the second is destroyed at once
    EXPECT_EQ(t.GetLeafByName("a"), first);
    t.AddLeaf(L("b"), new CountedLeaf("b", "1.3"));

    auto* rs = new MibRowStatus("a", "1.1", OPER_CREATE, 4);
    t.AddRowStatus(OPER_CREATE, rs);
    t.AddRowStatus(OPER_CREATE, new MibRowStatus("x", "1.9", OPER_CREATE, 5));
    EXPECT_EQ(t.GetRowStatusByOperType(OPER_CREATE), rs);
    EXPECT_EQ(t.GetRowStatusByOperType(OPER_DESTROY), nullptr);
    EXPECT_EQ(t.GetTableName(), "tbl");
  }
  EXPECT_EQ(g_leafDeaths, 3);
}

TEST(MibModel, LookupOrder) {
  MibTable t(L("tbl"));
  t.AddLeaf(L("b"), new MibLeaf("b", SYNTAX_OCTETSTR, "", READ_ONLY, "1.2", 0, false));
  t.AddLeaf(L("a"), new MibLeaf("a", SYNTAX_OCTETSTR, "", READ_ONLY, "1.1", 0, false));
  auto* ix1 = new MibIndex("a", "1.1", SnmpInt32_int, 1, 0, false);
  auto* ix2 = new MibIndex("a", "1.1", SnmpInt32_int, 1, 0, false);
  t.AddIndex(ix1);
  t.AddIndex(ix2);
  auto* rs = new MibRowStatus("b", "1.2", OPER_DESTROY, 6);
  auto* rsOnly = new MibRowStatus("s", "1.5", OPER_CREATE, 4);
  t.AddRowStatus(OPER_DESTROY, rs);
  t.AddRowStatus(OPER_CREATE, rsOnly);

  std::list<MibLeaf*> leaves{nullptr};
  t.GetAllLeaf(leaves);
  ASSERT_EQ(leaves.size(), 3u);
  auto it = leaves.begin();
  EXPECT_EQ(*it++, nullptr);  // what the list held stays first
  EXPECT_EQ((*it++)->GetIdentifier(), "a");
  EXPECT_EQ((*it)->GetIdentifier(), "b");

  std::vector<MibIndex*> idx{nullptr, nullptr, nullptr};
  t.GetAllIndex(idx);
  EXPECT_EQ(idx, (std::vector<MibIndex*>{ix1, ix2}));

  EXPECT_EQ(t.GetNodeByName("a"), ix1);                      // index hides leaf
  EXPECT_EQ(t.GetNodeByName("b"), t.GetLeafByName("b"));     // leaf hides row status
  EXPECT_EQ(t.GetNodeByName("s"), rsOnly);
  EXPECT_EQ(t.GetNodeByName("none"), nullptr);
  EXPECT_EQ(t.GetLeafByName("A"), nullptr);
}

TEST(MibModel, OperationsReplaceContentInPlace) {
  MibTable t(L("tbl"));
  t.AddLeaf(L("c"), new MibLeaf("c", SYNTAX_OCTETSTR, "", READ_ONLY, "1.1", 7, true));
  std::vector<LString> in{L("c"), L("d")}, out{L("c")};
  auto* op = new MibOperation(OPER_GET, in, out, L("tbl"), NEMGR_FLOW);
  for (const MibOperParam& p : op->GetInList()) {
    EXPECT_EQ(p.adapterValue, 0);  // flow 0 never takes column settings
    EXPECT_FALSE(p.isCode);
  }
  t.AddMibOperation(3, op);
  auto* op2 = new MibOperation(OPER_SET, std::vector<LString>{L("x")}, std::vector<LString>{}, L("other"),
                               NEMGR_FLOW);
  t.AddMibOperation(3, op2);
  ASSERT_EQ(t.GetMibOperation(3), op);
  EXPECT_EQ(op->GetOperType(), OPER_SET);
  EXPECT_EQ(op->GetMibTblName(), "other");
  std::vector<LString> names{L("keep")};
  op->GetInList(names);
  EXPECT_EQ(names, (std::vector<LString>{L("keep"), L("x")}));
  names.clear();
  op->GetOutList(names);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(t.GetMibOperation(4), nullptr);
  // The stored operation given again stays as it is (destroying it would
  // leave the table holding a freed object).
  t.AddMibOperation(3, op);
  ASSERT_EQ(t.GetMibOperation(3), op);
  EXPECT_EQ(op->GetOperType(), OPER_SET);
  EXPECT_EQ(op->GetMibTblName(), "other");
}

TEST(UfTypeMapping, Names) {
  UfTypeMapping* m = UfTypeMapping::Instance();
  struct Case {
    const char* name;
    int syntax, access, oper;
  } cases[] = {
      {"TIMESTICKS", 3, 1, 255},       {"TIMETICKS", 255, 1, 255},     {"IpV6Address_string", 123, 1, 255},
      {"GenAddress_string", 122, 1, 255}, {"", 255, 1, 255},          {"NOT_ACCESSIBLE", 255, 1, 255},
      {"READ_WRITE", 255, 4, 255},     {"read_write", 255, 1, 255},    {"READ_CREATE", 255, 5, 255},
      {"get", 255, 1, 1},              {"Get", 255, 1, 255},           {"getallpo", 255, 1, 12},
      {"createAndGo", 255, 1, 5},      {"OID", 1, 1, 255},             {"OCTETSTR ", 255, 1, 255},
      {"SnmpInt32_short", 100, 1, 255}, {"Counter64_double", 114, 1, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(m->GetSyntaxTypeByName(L(c.name)), c.syntax);
    EXPECT_EQ(m->GetAccessTypeByName(L(c.name)), c.access);
    EXPECT_EQ(m->GetOperTypeByName(L(c.name)), c.oper);
  }
}

TEST(UfTypeMapping, EveryRowOfTheBulkLoadedTables) {
  UfTypeMapping* m = UfTypeMapping::Instance();
  const char* syntax[] = {"OID", "OCTETSTR", "TIMESTICKS", "COUNTER32", "GAUGE32", "COUNTER64", "ADDRESS",
                          "IPADDRESS", "UDPADDRESS", "IPXSOCKADDRESS"};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(m->GetSyntaxTypeByName(L(syntax[i])), i + 1) << syntax[i];
  const char* conv[] = {"SnmpInt32_short",   "SnmpInt32_int",    "SnmpInt32_long",    "SnmpInt32_USHORT",
                        "SnmpInt32_UINT",    "SnmpInt32_ULONG",  "SnmpUInt32_UINT",   "SnmpUInt32_ULONG",
                        "Counter32_UINT",    "Counter32_ULONG",  "Gauge32_UINT",      "Gauge32_ULONG",
                        "TimeTicks_UINT",    "TimeTicks_ULONG",  "Counter64_double",  "OctetStr_string",
                        "Oid_string",        "IpAddress_string", "UdpAddress_string", "MacAddress_string",
                        "IpxAddress_string", "IpxSockAddress_string", "GenAddress_string", "IpV6Address_string"};
  for (int i = 0; i < 24; ++i) EXPECT_EQ(m->GetSyntaxTypeByName(L(conv[i])), 100 + i) << conv[i];
  const char* oper[] = {"get",    "getnext", "set",      "getbulk",    "createAndGo",    "create",
                        "destroy", "getall", "getcount", "gettoindex", "getfromtoindex", "getallpo"};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(m->GetOperTypeByName(L(oper[i])), i + 1) << oper[i];
}

TEST(FlatMap, StagedRowsMergeAsSingleInserts) {
  FlatMap<int, int> map;
  map.insert(5, 50);
  map.insert(1, 10);
  for (int k : {9, 5, 3, 9, 0}) map.Stage(k, k * 100);
  map.MergeStaged();
  std::vector<std::pair<int, int> > got(map.begin(), map.end());
  const std::vector<std::pair<int, int> > want = {{0, 0}, {1, 10}, {3, 300}, {5, 50}, {9, 900}};
  EXPECT_EQ(got, want);
  map.MergeStaged();  // nothing staged: unchanged
  EXPECT_EQ(map.size(), 5u);

  // Copies own records of their own.
  FlatMap<LString, int, LStringLess> names;
  names.insert(L("b"), 2);
  names.insert(L("a"), 1);
  FlatMap<LString, int, LStringLess> copy(names);
  names.find(L("a"))->second = 10;
  names.clear();
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy.begin()->first, L("a"));
  EXPECT_EQ(copy.find(L("a"))->second, 1);
  EXPECT_EQ(copy.find(L("c")), copy.end());
}

TEST(UfTypeMapping, OneInstanceAcrossThreads) {
  std::vector<UfTypeMapping*> got(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) threads.emplace_back([&got, i] { got[i] = UfTypeMapping::Instance(); });
  for (auto& t : threads) t.join();
  for (UfTypeMapping* p : got) EXPECT_EQ(p, got[0]);
}

TEST(GetBeginEndVer, Texts) {
  struct Case {
    const char* range;
    const char* begin;
    const char* end;
  } cases[] = {
      {"V100R001;V100R005", "V100R001", "V100R005"},
      {"V100R001", "V100R001", "VZ"},
      {"ABCV100", "ABCV100", "ABCVZ"},
      {"5.1.0", "5.1.0", "ZZZZ"},
      {"", "", "ZZZZ"},
      {"a;b;c", "a", "b;c"},
      {";", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    LString b("junk"), e("junk");
    EXPECT_EQ(GetBeginEndVer(b, e, L(c.range)), 0);
    EXPECT_EQ(b, L(c.begin));
    EXPECT_EQ(e, L(c.end));
  }
}

TEST(UfSnmpErrCode, Texts) {
  EXPECT_EQ(UfSnmpErrCode::GetErrDesc(0), "Success");
  EXPECT_EQ(UfSnmpErrCode::GetErrDesc(-5), "SNMP: Timeout");
  EXPECT_EQ(UfSnmpErrCode::GetErrDesc(2), "SNMP: Variable does not exist");
  EXPECT_EQ(UfSnmpErrCode::GetErrDesc(77), "Unkown error");
  EXPECT_EQ(UfSnmpErrCode::GetErrDesc(103), "Unkown error");
  EXPECT_EQ(UfSnmpErrCode::GetErrDesc(105), "Unkown error");
  EXPECT_EQ(UfSnmpErrCode::GetErrDesc(1106), "[ConfigFileParser::LoadDescFile]  can not find the keyword of MibTable");
  EXPECT_EQ(UfSnmpErrCode::GetErrDesc(1139), "Unkown error");
  EXPECT_EQ(UfSnmpErrCode::GetErrDesc(900), "[CSet]operation failed");
  EXPECT_EQ(UfSnmpErrCode::GetErrDesc(1002), "[UfSnmpConfigurationMgr::LoadMibDescFile] init xml platform failed");
}
