// The file parser and the configuration manager on the fixture files and on
// small broken files, one per result code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <xercesc/dom/DOMException.hpp>
#include <xercesc/util/TranscodingException.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>

#include "ConfigFileParser.h"
#include "TestSupport.h"
#include "UfSnmpConfigurationMgr.h"

using namespace UFSNMP;

namespace {

const std::string kFiles = POLLSTER_TEST_FILES;

// The server root of this process: a scratch folder set before any use.
tolva_test::TempDir& Root() {
  // The folder is created on the first call and the pointer is not deleted, so the path stays
  // valid until the process ends. The last argument of setenv makes it replace an APP_ROOT
  // inherited from the environment.
  static tolva_test::TempDir* dir = [] {
    auto* d = new tolva_test::TempDir();
    setenv("APP_ROOT", d->Path().c_str(), 1);
    return d;
  }();
  return *dir;
}
// Calls Root() while the static objects are initialised, so APP_ROOT is set before the first test
// body can create the manager.
const bool g_rootSet = (Root(), true);

// The temporary stream is closed at the end of its statement, so the text is on disk before the
// path is returned. An existing file is overwritten, which lets the loops below reuse one name.
std::string Write(const tolva_test::TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.File(name);
  std::ofstream(path) << text;
  return path;
}

LString L(const std::string& s) { return LString(s.data(), s.size()); }

// Together with kIndex and kDev this is the smallest table that loads with code 0 in the network
// element flow. The index names leaf a, so the name must be kept the same in both.
const char kLeaf[] =
    "<leaf><name>a</name><syntax>OCTETSTR</syntax><accessright>READ_ONLY</accessright><oid>1.1</oid></leaf>";
const char kIndex[] = "<index><name>a</name><syntax>SnmpInt32_int</syntax><oidlength>1</oidlength></index>";
const char kDev[] = "<devinfo><devtype>D</devtype><devversion>V1</devversion></devinfo>";

// The wrapper is exactly "<r>" and "</r>"; BadTablesAndTheFilesGoodTables cuts off 3 and 4
// characters to get the bare element, so a change here must be made there too.
std::string Table(const std::string& body, const std::string& name = "t") {
  return "<r><MibTable name=\"" + name + "\">" + body + "</MibTable></r>";
}

// The caller owns the tables that the parser returns. A table stands in the map once for each
// device key, so the pointers are gathered in a set first; deleting entry by entry would free a
// shared table twice.
void DeleteTables(MibTableMap& map) {
  std::set<MibTable*> distinct;
  for (auto& e : map) distinct.insert(e.second);
  for (MibTable* t : distinct) delete t;
  map.clear();
}

// One operation can serve several version ranges and device types, so here too the distinct
// pointers are collected before anything is freed.
void DeleteRanges(OperVerRangeMap& map) {
  std::set<MibOperation*> ops;
  for (auto& e : map)
    for (auto& r : e.second) ops.insert(r.operation);
  for (MibOperation* o : ops) delete o;
  map.clear();
}

// No set is used here: every entry is deleted as it comes, which is right only as long as no two
// records share an operation.
void DeleteRecords(std::list<DevOperRecord>& records) {
  for (auto& r : records)
    for (auto& e : r.operations) delete e.second;
  records.clear();
}

}  // namespace

TEST(ConfigFileParser, DigestFiles) {
  tolva_test::TempDir dir;
  ConfigFileParser p;
  struct Case {
    const char* xml;
    int code;
    // The expected list sizes. The description set is looked for first: without it the code is
    // 1101 and the operation files are not read either. Without the operation set the code is 1102
    // and the description files already read stay in the list. An entry that is empty or begins
    // with an XML comment is skipped without an error.
    std::size_t desc, oper;
  } cases[] = {
      {"<r><MibDescSet><DescFile>/a.xml</DescFile><DescFile>/b.xml</DescFile></MibDescSet>"
       "<OperDescSet><DescFile>/o.xml</DescFile></OperDescSet></r>",
       0, 2, 1},
      {"<r><MibDescSet><DescFile>/a.xml</DescFile></MibDescSet></r>", 1102, 1, 0},
      // Malformed: what was read before the error counts.
      {"<r><OperDescSet><DescFile>/o.xml</DescFile></OperDescSet></r>", 1101, 0, 0},
      {"<r><MibDescSet><DescFile><!--c-->/x</DescFile><DescFile/></MibDescSet><OperDescSet/></r>", 0, 0, 0},
      {"", 1101, 0, 0},
      {"<r><MibDescSet><DescFile>/a.xml</Desc", 1102, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    std::vector<LString> d{}, o{};
    EXPECT_EQ(p.GetFileList(Write(dir, "d.xml", c.xml), d, o), c.code);
    EXPECT_EQ(d.size(), c.desc);
    EXPECT_EQ(o.size(), c.oper);
  }
  std::vector<LString> d, o;
  // An absent file gives -1, unlike the empty file above, which is opened and then lacks its first
  // set, giving 1101.
  EXPECT_EQ(p.GetFileList(dir.File("absent.xml"), d, o), -1);
}

TEST(ConfigFileParser, DescriptionCodes) {
  tolva_test::TempDir dir;
  const std::string leaf = kLeaf, index = kIndex, dev = kDev;
  struct Case {
    std::string xml;
    // The codes follow the structure: 1106 no table, 1110 no table name, 1111 no leaf, 1112 no
    // index, 1113 a row status that is incomplete or names an unknown leaf, 1114 no device. Codes
    // 1115 to 1118 are for a leaf without name, syntax, access right or OID, 1119 to 1121 for an
    // index without name, syntax or length, 1126 and 1127 for a device without type or version. An
    // empty file gives -1; one that breaks off inside the table counts as having no leaf.
    int code;
  } cases[] = {
      {Table(leaf + index + dev), 0},
      {"<r/>", 1106},
      {"<r><MibTable>" + leaf + index + dev + "</MibTable></r>", 1110},
      {Table(index + dev), 1111},
      {Table(leaf + dev), 1112},
      {Table(leaf + index + "<rowstatus><oper>create</oper><intvalue>5</intvalue><leafname>zz</leafname></rowstatus>" +
             dev),
       1113},
      {Table(leaf + index + "<rowstatus><intvalue>5</intvalue><leafname>a</leafname></rowstatus>" + dev), 1113},
      {Table(leaf + index + "<rowstatus><oper>create</oper><leafname>a</leafname></rowstatus>" + dev), 1113},
      {Table(leaf + index + "<rowstatus><oper>create</oper><intvalue>5</intvalue></rowstatus>" + dev), 1113},
      {Table(leaf + index), 1114},
      {Table("<leaf><syntax>OCTETSTR</syntax><accessright>READ_ONLY</accessright><oid>1</oid></leaf>" + index + dev),
       1115},
      {Table("<leaf><name>a</name><accessright>READ_ONLY</accessright><oid>1</oid></leaf>" + index + dev), 1116},
      {Table("<leaf><name>a</name><syntax>OCTETSTR</syntax><oid>1</oid></leaf>" + index + dev), 1117},
      {Table("<leaf><name>a</name><syntax>OCTETSTR</syntax><accessright>READ_ONLY</accessright></leaf>" + index + dev),
       1118},
      {Table(leaf + "<index><syntax>X</syntax><oidlength>1</oidlength></index>" + dev), 1119},
      {Table(leaf + "<index><name>a</name><oidlength>1</oidlength></index>" + dev), 1120},
      {Table(leaf + "<index><name>a</name><syntax>X</syntax></index>" + dev), 1121},
      {Table(leaf + index + "<devinfo><devversion>V</devversion></devinfo>"), 1126},
      {Table(leaf + index + "<devinfo><devtype>D</devtype></devinfo>"), 1127},
      {"", -1},
      {"<r><MibTable name=\"t\">", 1111},
  };
  ConfigFileParser p;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    MibTableMap map;
    EXPECT_EQ(p.LoadDescFile(Write(dir, "t.xml", c.xml), map, NEMGR_FLOW), c.code);
    // On a failure the map must stay empty, so that a caller never gets a half-built table.
    EXPECT_EQ(map.size(), c.code == 0 ? 1u : 0u);
    DeleteTables(map);
  }
  // A failing table leaves nothing and does not stop the file; the result is
  // that of the last table element.
  const std::string good = "<MibTable name=\"g\">" + leaf + index + dev + "</MibTable>";
  const std::string bad = "<MibTable name=\"b\">" + index + dev + "</MibTable>";
  // This table fails with 1116 and the one above with 1111, so the result tells which of the
  // failing tables set it.
  const std::string noSyntax =
      "<MibTable name=\"n\"><leaf><name>a</name><accessright>READ_ONLY</accessright><oid>1</oid></leaf>" + index +
      dev + "</MibTable>";
  struct Order {
    std::string xml;
    // Each table overwrites the result of the one before. For bad, good, noSyntax it goes 1111, 0,
    // 1116; for noSyntax, bad, good it goes 1116, 1111, 0, and the caller sees only the last.
    int code;
  } orders[] = {
      {"<r>" + bad + good + "</r>", 0},
      {"<r>" + good + bad + "</r>", 1111},
      {"<r>" + noSyntax + good + "</r>", 0},
      {"<r>" + good + noSyntax + "</r>", 1116},
      {"<r>" + bad + good + noSyntax + "</r>", 1116},
      {"<r>" + noSyntax + bad + good + "</r>", 0},
  };
  for (const Order& o : orders) {
    SCOPED_TRACE(o.xml);
    MibTableMap map;
    EXPECT_EQ(p.LoadDescFile(Write(dir, "t.xml", o.xml), map, NEMGR_FLOW), o.code);
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->second->GetTableName(), "g");
    DeleteTables(map);
  }
}

TEST(ConfigFileParser, DescriptionContent) {
  ConfigFileParser p;
  MibTableMap map;
  ASSERT_EQ(p.LoadDescFile(kFiles + "/if_desc.xml", map, NEMGR_FLOW), 0);
  ASSERT_EQ(map.size(), 2u);  // the repeated devinfo gives one key
  MibTable* t = map.begin()->second;
  // Two device keys lead to one and the same object, which is why DeleteTables removes duplicates.
  EXPECT_EQ(std::next(map.begin())->second, t);
  EXPECT_EQ(map.find(L(MibTableID(L("ifTable"), L("DT1"), L("V1")).MakeMibTableKey()))->second, t);

  MibLeaf* descr = t->GetLeafByName("ifDescr");
  ASSERT_NE(descr, nullptr);
  EXPECT_EQ(descr->GetSyntaxType(), OctetStr_string);
  EXPECT_EQ(descr->GetSyntaxTypeName(), "DisplayString");
  EXPECT_TRUE(descr->IsCode());
  EXPECT_EQ(t->GetLeafByName("ifPhysAddress")->GetSyntaxTypeName(), "MacAddress");
  EXPECT_EQ(t->GetLeafByName("ifMtu")->GetAdapterValue(), 1);
  EXPECT_EQ(t->GetLeafByName("ifInOctets")->GetSyntaxType(), SYNTAX_COUNTER32);
  EXPECT_EQ(t->GetLeafByName("ifInOctets")->GetSyntaxTypeName(), "");
  EXPECT_EQ(t->GetLeafByName("ifAdminStatus")->GetAccessType(), READ_WRITE);
  std::vector<MibIndex*> idx;
  t->GetAllIndex(idx);
  ASSERT_EQ(idx.size(), 1u);
  EXPECT_EQ(idx[0]->GetOid(), "1.3.6.1.2.1.2.2.1.1");  // taken from the leaf
  EXPECT_EQ(idx[0]->GetOidLength(), 1);

  // The list starts with one entry so that the size of 2 proves that the call replaces the content
  // and does not append to it. The names are asked of the parser, not of the map, so the parser
  // itself remembers the tables it has read.
  std::list<MibTableID> ids{MibTableID()};
  p.GetTableIdsByName("ifTable", ids);
  EXPECT_EQ(ids.size(), 2u);
  p.GetTableIdsByName("never", ids);
  EXPECT_TRUE(ids.empty());
  DeleteTables(map);

  // isadapter / iscode texts; an index named like no leaf has no OID; an
  // index before its leaf still finds it.
  tolva_test::TempDir dir;
  // Only the two spellings of yes set a flag; "1" and an empty element count as not set and are no
  // error.
  struct Flag {
    const char* text;
    bool set;
  } flags[] = {{"Yes", true}, {"yes", true}, {"N", false}, {"no", false}, {"1", false}, {"", false}};
  for (const Flag& f : flags) {
    const std::string xml = Table(std::string(kIndex) +
                                  "<leaf><name>a</name><syntax>OCTETSTR</syntax><accessright>READ_ONLY</accessright>"
                                  "<oid>1.1</oid><isadapter>" +
                                  f.text + "</isadapter><iscode>" + f.text + "</iscode></leaf>" + kDev +
                                  "<index><name>q</name><syntax>X</syntax><oidlength>2</oidlength></index>");
    MibTableMap m;
    ASSERT_EQ(p.LoadDescFile(Write(dir, "f.xml", xml), m, NEMGR_FLOW), 0) << f.text;
    MibTable* tb = m.begin()->second;
    EXPECT_EQ(tb->GetLeafByName("a")->GetAdapterValue(), f.set ? 1 : 0) << f.text;
    EXPECT_EQ(tb->GetLeafByName("a")->IsCode(), f.set) << f.text;
    // The indexes come back in the order of the file: a, which stands before its leaf, then q,
    // which has none.
    std::vector<MibIndex*> ix;
    tb->GetAllIndex(ix);
    EXPECT_EQ(ix[0]->GetOid(), "1.1");
    EXPECT_EQ(ix[1]->GetOid(), "");
    DeleteTables(m);
  }

  // Flow 1: keyed by name, devinfo ignored, a second table of that name dropped.
  MibTableMap m1;
  // Neither table has a devinfo, which the other flow answers with 1114; here the load succeeds.
  const std::string two = "<r><MibTable name=\"s\">" + std::string(kLeaf) + kIndex +
                          "</MibTable><MibTable name=\"s\">" + kLeaf + kIndex + "</MibTable></r>";
  EXPECT_EQ(p.LoadDescFile(Write(dir, "s.xml", two), m1, SERVICE_FLOW), 0);
  ASSERT_EQ(m1.size(), 1u);
  EXPECT_EQ(m1.begin()->first, L("s"));
  DeleteTables(m1);
}

TEST(ConfigFileParser, OperationCodes) {
  tolva_test::TempDir dir;
  // Left open on purpose of the cases: each adds a userdefinedoper or none and then closes the
  // element itself.
  const std::string vi = "<versioninfo><devtype>D</devtype><devversion>V</devversion><mibtable>t</mibtable>";
  struct Case {
    std::string xml;
    EServiceFlow flow;
    // Codes 1132 to 1135 mean no ConfigDesc, no mibtable, no miboper and no version element. The
    // last depends on the flow: the service flow looks for verinfo, so a versioninfo does not
    // count there. Codes 1128 to 1131 are for a versioninfo without type, version, table or
    // operation id, and 1139 is for a verinfo without a device type.
    int code;
    // Records read before a failure stay in the list, and the caller has to free them. A missing
    // id is taken from the versioninfo before it: after 3 the second one inherits 3 and both
    // count. After 0 there is nothing to inherit, so the second fails with 1131 and one record
    // remains.
    std::size_t records;
  } cases[] = {
      {"<r><ConfigDesc mibtable=\"t\" miboper=\"get\">" + vi + "<userdefinedoper>3</userdefinedoper></versioninfo>" +
           vi + "</versioninfo></ConfigDesc></r>",
       NEMGR_FLOW, 0, 2},
      {"<r/>", NEMGR_FLOW, 1132, 0},
      {"<r><ConfigDesc miboper=\"get\"/></r>", NEMGR_FLOW, 1133, 0},
      {"<r><ConfigDesc mibtable=\"t\"/></r>", NEMGR_FLOW, 1134, 0},
      {"<r><ConfigDesc mibtable=\"t\" miboper=\"get\"/></r>", NEMGR_FLOW, 1135, 0},
      {"<r><ConfigDesc mibtable=\"t\" miboper=\"get\"><versioninfo/></ConfigDesc></r>", SERVICE_FLOW, 1135, 0},
      {"<r><ConfigDesc mibtable=\"t\" miboper=\"get\"><versioninfo><devversion>V</devversion></versioninfo>"
       "</ConfigDesc></r>",
       NEMGR_FLOW, 1128, 0},
      {"<r><ConfigDesc mibtable=\"t\" miboper=\"get\"><versioninfo><devtype>D</devtype></versioninfo></ConfigDesc></r>",
       NEMGR_FLOW, 1129, 0},
      {"<r><ConfigDesc mibtable=\"t\" miboper=\"get\"><versioninfo><devtype>D</devtype><devversion>V</devversion>"
       "</versioninfo></ConfigDesc></r>",
       NEMGR_FLOW, 1130, 0},
      {"<r><ConfigDesc mibtable=\"t\" miboper=\"get\">" + vi + "</versioninfo></ConfigDesc></r>", NEMGR_FLOW, 1131, 0},
      {"<r><ConfigDesc mibtable=\"t\" miboper=\"get\">" + vi + "<userdefinedoper>0</userdefinedoper></versioninfo>" +
           vi + "</versioninfo></ConfigDesc></r>",
       NEMGR_FLOW, 1131, 1},
      {"<r><ConfigDesc mibtable=\"t\" miboper=\"get\" id=\"1\"><verinfo>V1</verinfo></ConfigDesc></r>", SERVICE_FLOW,
       1139, 0},
      {"", NEMGR_FLOW, 1132, 0},
  };
  ConfigFileParser p;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    OperVerRangeMap ranges;
    std::list<DevOperRecord> records;
    EXPECT_EQ(p.LoadOperFile(Write(dir, "o.xml", c.xml), ranges, records, c.flow), c.code);
    EXPECT_EQ(records.size(), c.records);
    DeleteRecords(records);
    DeleteRanges(ranges);
  }
}

TEST(ConfigFileParser, OperationContent) {
  ConfigFileParser p;
  OperVerRangeMap ranges;
  std::list<DevOperRecord> records;
  ASSERT_EQ(p.LoadOperFile(kFiles + "/if_oper_service.xml", ranges, records, SERVICE_FLOW), 0);
  EXPECT_TRUE(records.empty());
  ASSERT_EQ(ranges.size(), 2u);
  // The key is the operation id, a "#" and the device type, so one ConfigDesc with id 7 gives one
  // list of ranges for each type.
  const auto& a = ranges.find(L("7#A"))->second;
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a.front().beginVer, L("V1.01"));
  EXPECT_EQ(a.back().endVer, L("V1.20"));
  const auto& b = ranges.find(L("7#B"))->second;
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b.front().beginVer, L("V1.05"));  // an empty verinfo repeats the previous range
  MibOperation* op = a.front().operation;
  EXPECT_EQ(op->GetOperType(), OPER_GETNEXT);
  std::vector<LString> in, out;
  op->GetInList(in);
  op->GetOutList(out);
  EXPECT_EQ(in, (std::vector<LString>{L("ifIndex"), L("ifMtu"), L("ifAdminStatus")}));
  EXPECT_EQ(out, (std::vector<LString>{L("ifDescr"), L("ifAdminStatus")}));
  // The references a and b and the pointer op all lead into this map and must not be used after
  // this call. It also leaves the map empty for the next load.
  DeleteRanges(ranges);

  ASSERT_EQ(p.LoadOperFile(kFiles + "/if_oper.xml", ranges, records, NEMGR_FLOW), 0);
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records.front().operations.begin()->first, 12);
  EXPECT_EQ(std::next(records.begin())->operations.begin()->first, 12);  // inherited id
  DeleteRecords(records);
}

namespace {

struct HookCase {
  const char* loader;
  int kind;  // 0 XML, 1 DOM, 2 other
};
// The hook is a plain function pointer and can carry no state, so the current case is passed to it
// through this variable.
HookCase g_hook;

void ThrowInLoader(const char* loader) {
  // The hook gets the name of the loader that calls it and lets the others pass, so only the
  // loader under test fails.
  if (std::string(loader) != g_hook.loader) return;
  // TranscodingException derives from XMLException but DOMException does not, so a handler for the
  // one does not catch the other. That is why the loaders have separate codes for kinds 0 and 1,
  // and a third for all else.
  if (g_hook.kind == 0) throw xercesc::TranscodingException(__FILE__, __LINE__, xercesc::XMLExcepts::Trans_BadSrcSeq);
  if (g_hook.kind == 1) throw xercesc::DOMException(xercesc::DOMException::INVALID_STATE_ERR);
  throw std::runtime_error("injected");
}

}  // namespace

TEST(ConfigFileParser, ExceptionsBecomeCodes) {
  tolva_test::TempDir dir;
  // Without the hook the digest and the description file would load with 0 and the operation file
  // would give 1132, so the codes expected below can only come from the thrown exceptions.
  const std::string digest = Write(dir, "d.xml", "<r><MibDescSet/><OperDescSet/></r>");
  const std::string desc = Write(dir, "t.xml", Table(std::string(kLeaf) + kIndex + kDev));
  const std::string oper = Write(dir, "o.xml", "<r/>");
  ConfigFileParser p;
  // A static member shared by every parser in the process, so it has to be cleared again at the
  // end of the test.
  ConfigFileParser::s_afterParseHook = &ThrowInLoader;
  struct Case {
    HookCase hook;
    int code;
  } cases[] = {
      {{"GetFileList", 0}, 1103},  {{"GetFileList", 1}, 1104},  {{"GetFileList", 2}, 1105},
      {{"LoadDescFile", 0}, 1107}, {{"LoadDescFile", 1}, 1108}, {{"LoadDescFile", 2}, 1109},
      {{"LoadOperFile", 0}, 1136}, {{"LoadOperFile", 1}, 1137}, {{"LoadOperFile", 2}, 1138},
  };
  for (const Case& c : cases) {
    // Must be set before the loader runs, since the hook reads it during the call.
    g_hook = c.hook;
    std::vector<LString> d, o;
    MibTableMap m;
    OperVerRangeMap r;
    std::list<DevOperRecord> recs;
    const std::string loader = c.hook.loader;
    const int rc = loader == "GetFileList"    ? p.GetFileList(digest, d, o)
                   : loader == "LoadDescFile" ? p.LoadDescFile(desc, m, NEMGR_FLOW)
                                              : p.LoadOperFile(oper, r, recs, NEMGR_FLOW);
    EXPECT_EQ(rc, c.code) << loader << " " << c.hook.kind;
    EXPECT_TRUE(m.empty());
  }
  // Left in place, the hook would throw in later tests as well. The loop above uses EXPECT, which
  // does not leave the function, so a failing case still gets here.
  ConfigFileParser::s_afterParseHook = nullptr;
}

TEST(UfSnmpConfigurationMgr, DigestLoadAndLookups) {
  tolva_test::TempDir conf;
  // The fixtures are copied because the test later writes half.xml beside them, and the
  // configuration path has to be a folder that it may change.
  for (const char* f : {"if_desc.xml", "rowstatus_desc.xml", "if_oper.xml"}) {
    std::ifstream in(kFiles + "/" + f);
    std::ofstream(conf.File(f)) << in.rdbuf();
  }
  tolva_test::TempDir digests;
  std::ifstream digest(kFiles + "/miblist.xml");
  std::ofstream(digests.File("miblist.xml")) << digest.rdbuf();
  // A directory whose name contains the part looked for; its presence must not make the load below
  // fail.
  mkdir(digests.File("miblist.xml.d").c_str(), 0755);
  Write(digests, "MIBLIST.XML", "<r/>");  // not taken: the part is matched case-sensitively

  // One manager serves the whole process. What a test registers stays for the tests after it, so
  // new tables need names or device keys of their own.
  UfSnmpConfigurationMgr* mgr = UfSnmpConfigurationMgr::Instance();
  // Has to come before the load, because "$(NEMGR)" in a digest entry is replaced by this path.
  mgr->InitNeMgrConfPath(conf.Path());
  ASSERT_EQ(UFInitGroupWareEx(digests.Path().c_str(), "miblist.xml"), 0);
  EXPECT_EQ(UFInitGroupWareEx(nullptr, "x"), -1);
  EXPECT_EQ(InitGroupWareEx(digests.File("none").c_str(), "x"), -1);

  MibTable* ifv = mgr->GetMibTable(MibTableID(L("ifTable"), L("DT1"), L("V1")));
  ASSERT_NE(ifv, nullptr);
  EXPECT_EQ(mgr->GetMibTable(MibTableID(L("ifTable"), L("DT2"), L("V7"))), ifv);  // DEFAULT/DEFAULT fallback
  MibTable* tv = mgr->GetMibTable(MibTableID(L("tvTestTable"), L("DT1"), L("V1")));
  ASSERT_NE(tv, nullptr);
  // The lookup for ifTable above falls back to an entry for DEFAULT devices; tvTestTable has no
  // such entry, so an unknown version finds nothing.
  EXPECT_EQ(mgr->GetMibTable(MibTableID(L("tvTestTable"), L("DT1"), L("V2"))), nullptr);
  EXPECT_EQ(tv->GetRowStatusByOperType(OPER_DESTROY)->GetOperValue(), 6);
  // In this flow the operations are attached to the table and are found by id there, whereas the
  // service flow keeps them apart from it.
  ASSERT_NE(ifv->GetMibOperation(12), nullptr);
  EXPECT_EQ(ifv->GetMibOperation(12)->GetOperType(), OPER_GETALL);
  EXPECT_NE(tv->GetMibOperation(20), nullptr);
  std::list<MibTableID> ids;
  mgr->GetMibTableInfoByName("ifTable", ids);
  EXPECT_EQ(ids.size(), 2u);

  // DEFAULT stands in only for both fields at once.
  Write(conf, "half.xml",
        Table(std::string(kLeaf) + kIndex + "<devinfo><devtype>DT5</devtype><devversion>DEFAULT</devversion></devinfo>",
              "half"));
  // "$(NEMGR)" drops what stands before it; other entries hang off the server root.
  Write(conf, "d2.xml", "<r><MibDescSet><DescFile>abc$(NEMGR)/half.xml</DescFile></MibDescSet><OperDescSet/></r>");
  tolva_test::TempDir second;
  // The name only ends with the suffix that is asked for below, so the prefix x_ must not prevent
  // the match. The first entry leads to the configuration path, the second to the folder in
  // APP_ROOT.
  Write(second, "x_miblist.xml",
        "<r><MibDescSet><DescFile>abc$(NEMGR)/half.xml</DescFile><DescFile>/srvtable.xml</DescFile></MibDescSet>"
        "<OperDescSet/></r>");
  Write(Root(), "srvtable.xml", Table(std::string(kLeaf) + kIndex + kDev, "srv"));
  ASSERT_EQ(mgr->LoadConfByDigestFileWithSuffix(second.Path(), "miblist.xml", NEMGR_FLOW), 0);
  EXPECT_EQ(mgr->GetMibTable(MibTableID(L("half"), L("DT5"), L("V1"))), nullptr);
  EXPECT_NE(mgr->GetMibTable(MibTableID(L("half"), L("DT5"), L("DEFAULT"))), nullptr);
  EXPECT_NE(mgr->GetMibTable(MibTableID(L("srv"), L("D"), L("V1"))), nullptr);

  // Loading again keeps the registered tables.
  EXPECT_EQ(mgr->LoadMibDescFile(conf.File("if_desc.xml"), NEMGR_FLOW), 0);
  EXPECT_EQ(mgr->GetMibTable(MibTableID(L("ifTable"), L("DT1"), L("V1"))), ifv);

  // A pattern: '*' is any text, '.' any character, whole name, any case.
  tolva_test::TempDir pat;
  // The first name matches regardless of case, the second because '.' also accepts the A, and the
  // third does not because text follows the pattern.
  for (const char* n : {"x_MIBLIST.XML", "xmiblistAxml", "miblist.xml.bak"})
    Write(pat, n, "<r><MibDescSet><DescFile>/nofile_" + std::string(n) + "</DescFile></MibDescSet><OperDescSet/></r>");
  // The description files named in these digests are not created, and the expected result is 0 all
  // the same.
  EXPECT_EQ(mgr->LoadConfByDigestFile(pat.Path(), "*miblist.xml", NEMGR_FLOW), 0);
  // The bracket is never closed, so the pattern cannot be compiled and the call gives -1.
  EXPECT_EQ(mgr->LoadConfByDigestFile(pat.Path(), "(*miblist", NEMGR_FLOW), -1);
  // A folder that cannot be opened gives 1002 here, while InitGroupWareEx above answers a missing
  // folder with -1.
  EXPECT_EQ(mgr->LoadConfByDigestFile(pat.File("nodir"), "*", NEMGR_FLOW), 1002);
  tolva_test::TempDir bad;
  Write(bad, "a_miblist.xml", "<r><MibDescSet/></r>");
  // The digest has no operation set, and the parser's code 1102 reaches the caller unchanged.
  EXPECT_EQ(mgr->LoadConfByDigestFileWithSuffix(bad.Path(), "miblist.xml", NEMGR_FLOW), 1102);
}

// A bad table of a description file does not cost the file its good tables;
// a file whose last table fails is refused whole.
TEST(UfSnmpConfigurationMgr, BadTablesAndTheFilesGoodTables) {
  tolva_test::TempDir dir;
  UfSnmpConfigurationMgr* mgr = UfSnmpConfigurationMgr::Instance();
  // Cuts "<r>" (3 characters) from the front and "</r>" (4) from the end, 7 in all, so that two
  // table elements can be put under one root.
  auto element = [](const std::string& body, const std::string& name) {
    const std::string t = Table(body, name);
    return t.substr(3, t.size() - 7);
  };
  const std::string bad = element(std::string(kIndex) + kDev, "badtable");
  struct Case {
    // Used as both file name and table name. The manager is shared, so each case needs a name that
    // no other test has registered.
    const char* name;
    bool badLast;
    int code;
    bool registered;
  } cases[] = {{"goodafterbad", false, 0, true}, {"goodbeforebad", true, 1111, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string good = element(std::string(kLeaf) + kIndex + kDev, c.name);
    const std::string xml = "<r>" + (c.badLast ? good + bad : bad + good) + "</r>";
    EXPECT_EQ(mgr->LoadMibDescFile(Write(dir, std::string(c.name) + ".xml", xml), NEMGR_FLOW), c.code);
    // With the bad table last, the parser still returns the good one together with 1111, as the
    // Order cases show. The manager therefore has to judge by the code and not by whether the map
    // holds a table.
    EXPECT_EQ(mgr->GetMibTable(MibTableID(L(c.name), L("D"), L("V1"))) != nullptr, c.registered);
    EXPECT_EQ(mgr->GetMibTable(MibTableID(L("badtable"), L("D"), L("V1"))), nullptr);
  }
}

TEST(UfSnmpConfigurationMgr, ServiceFlowOperationsAndVersions) {
  tolva_test::TempDir dir;
  UfSnmpConfigurationMgr* mgr = UfSnmpConfigurationMgr::Instance();
  // This flow registers a table under its name alone, so the lookup below takes a plain name and
  // no device type or version.
  ASSERT_EQ(mgr->LoadMibDescFile(kFiles + "/if_desc.xml", SERVICE_FLOW), 0);
  MibTable* byName = mgr->GetMibTable(L("ifTable"));
  ASSERT_NE(byName, nullptr);
  ASSERT_EQ(mgr->LoadMibOperFile(kFiles + "/if_oper_service.xml", SERVICE_FLOW), 0);
  EXPECT_EQ(byName->GetMibOperation(7), nullptr);  // the service flow attaches nothing

  struct Case {
    const char* type;
    const char* version;
    // Both ends of a range belong to it: for type A, V1.01 and V1.20 are found and V1.21 is not.
    // Type C has no ranges at all.
    const char* begin;  // expected range's begin, or null for none
  } cases[] = {
      {"A", "V1.06", "V1.05"}, {"A", "V1.02", "V1.01"}, {"A", "V1.21", nullptr}, {"A", "V1.10", "V1.05"},
      {"B", "V1.05", "V1.05"}, {"C", "V1.06", nullptr}, {"A", "V1.01", "V1.01"}, {"A", "V1.20", "V1.05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.version);
    MibOperation* op = mgr->GetMibOperation(7, c.type, c.version);
    EXPECT_EQ(op != nullptr, c.begin != nullptr);
    // A case that expects no operation ends here; the checks below read through the pointer.
    if (op == nullptr) continue;
    // The service flow takes adapter value and isCode from the table's columns.
    const auto& in = op->GetInList();
    ASSERT_EQ(in.size(), 3u);
    EXPECT_EQ(std::next(in.begin())->adapterValue, 1);  // ifMtu
  }
  // Versions are compared as text, byte by byte. V100 is not between V9 and V9Z, since '1' sorts
  // before '9', but it lies in the range that starts at V10 and has no end of its own. U1 sorts
  // before every V and is in neither range.
  const std::string byteOrder =
      "<r><ConfigDesc mibtable=\"ifTable\" miboper=\"get\" id=\"8\"><verinfo devtype=\"A\">V9;V9Z</verinfo>"
      "<verinfo devtype=\"A\">V10</verinfo></ConfigDesc></r>";
  std::ofstream(dir.File("v.xml")) << byteOrder;
  ASSERT_EQ(mgr->LoadMibOperFile(dir.File("v.xml"), SERVICE_FLOW), 0);
  // Asking twice must give the same object and not a new one for each lookup. Two null pointers
  // would also be equal, so the next line rules that out.
  EXPECT_EQ(mgr->GetMibOperation(8, "A", "V9"), mgr->GetMibOperation(8, "A", "V9"));
  EXPECT_NE(mgr->GetMibOperation(8, "A", "V9"), nullptr);
  EXPECT_NE(mgr->GetMibOperation(8, "A", "V100"), nullptr);  // V10 .. VZ
  EXPECT_EQ(mgr->GetMibOperation(8, "A", "U1"), nullptr);
}

TEST(UfSnmpConfigurationMgr, LookupsDuringLoads) {
  UfSnmpConfigurationMgr* mgr = UfSnmpConfigurationMgr::Instance();
  // The table is registered before the readers start, so from their first lookup on a null result
  // counts as a miss.
  ASSERT_EQ(mgr->LoadMibDescFile(kFiles + "/rowstatus_desc.xml", NEMGR_FLOW), 0);
  std::atomic<bool> stop{false};
  std::atomic<int> misses{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i) {
    // The threads capture the local variables by reference, so they must be joined before the test
    // function returns.
    readers.emplace_back([&] {
      while (!stop) {
        if (mgr->GetMibTable(MibTableID(L("tvTestTable"), L("DT1"), L("V1"))) == nullptr) ++misses;
        // Runs only to overlap with the loads. Its result is not counted, because operation 7 is
        // loaded by another test and is absent when this one runs alone.
        mgr->GetMibOperation(7, "A", "V1.06");
      }
    });
  }
  for (int i = 0; i < 20; ++i) {
    // EXPECT and not ASSERT: leaving the function here would destroy running threads, and
    // std::thread then ends the process. Each round loads a table that is already registered, and
    // the readers must find it throughout.
    EXPECT_EQ(mgr->LoadMibDescFile(kFiles + "/rowstatus_desc.xml", NEMGR_FLOW), 0);
    EXPECT_EQ(mgr->LoadMibOperFile(kFiles + "/if_oper.xml", NEMGR_FLOW), 0);
  }
  // Must come before the joins, as the readers loop until they see it. After the joins no thread
  // changes misses any more, so the final count is complete.
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(misses, 0);
}
