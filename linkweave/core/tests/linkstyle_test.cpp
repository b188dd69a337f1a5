// Default link styles on both back ends: the table read into the mirror,
// changes written to the mirror, then the table, command 11537610 and
// 11535409, and the link-style dump file of upgrades (parse, filter,
// write-back).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "AsnFiberNeSide.h"
#include "CmdMSG.h"
#include "DaoSession.h"
#include "DbTestEnv.h"
#include "FiberCmdHandlers.h"
#include "FiberDBAccess.h"
#include "Fiber_TypeMapping.h"
#include "FibermgrPubFilter.h"
#include "FibreRecords.h"
#include "LinkweaveDbEnv.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "UtilTestLog.h"
#include "ZetoTask.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "quillet.h"

namespace {

using lwtest::Exec;

std::string Row(int type) {
  dao::CSqlSession s("InventoryDB");
  dao::CExecResult r;
  s.ExecSql_OnlyForFrame(
      "test", dao::SQL_TYPE_ANY,
      "select cStyle, cWidth, cDirection from InventoryDB..tbl_FiberLinkStyle where cType = " + std::to_string(type),
      dao::no_param, r);
  if (!r.FetchNextRow()) return "<none>";
  return std::to_string(r.GetValue(0).AsInt64()) + "/" + std::to_string(r.GetValue(1).AsInt64()) + "/" +
         std::to_string(r.GetValue(2).AsInt64());
}

FiberLinkStyle Style(int s, int w, int d) { return lwtest::LinkStyle(s, w, d); }

// A task object for the handlers (they refuse a missing one). The command
// it serves is a message of this process (a server process's) unless a
// token is given; a token that does not verify is nobody.
class NullTask : public ZetoGnlTask {
 public:
  explicit NullTask(uint32_t cmdCode = 11535409, const std::string& token = "")
      : ZetoGnlTask(nullptr, "linkstyle-test"), m_msg(ZetoMakeCmdMsg(nullptr, 0)) {
    m_msg->m_ulCmdCode = cmdCode;
    if (!token.empty()) ZetoMsgSetToken(m_msg, token);
    SetCurrMsg(m_msg);
  }
  ~NullTask() override {
    SetCurrMsg(nullptr);
    delete m_msg;
  }

 private:
  CmdMSG* m_msg;
};

asnfiber::AsnSetDefaultLinkStyleReq SetRequest(const std::vector<std::vector<int>>& items) {
  asnfiber::AsnSetDefaultLinkStyleReq set;
  for (const auto& i : items) {
    asnfiber::AsnDefaultFiberLinkStyle* item = set.linkStyleList.Append();
    item->fiberType = i[0];
    item->linkStyle = i[1];
    item->linkWidth = i[2];
    item->linkDirection = i[3];
  }
  return set;
}

class LinkStyleTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (lwtest::LoadBackend(GetParam()) == nullptr) return;
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
    Exec("delete from InventoryDB..tbl_FiberLinkStyle");
    Exec("insert into InventoryDB..tbl_FiberLinkStyle (cType, cStyle, cWidth, cDirection) values (310, 4, 2, 1)");
    Exec("insert into InventoryDB..tbl_FiberLinkStyle (cType, cStyle, cWidth, cDirection) values (312, 7, 3, 0)");
  }
  Fiber_TypeMapping m_map{""};
};

TEST_P(LinkStyleTest, TableIntoMirrorAndBack) {
  ASSERT_EQ(0u, m_map.GetDefaultLinkStyleFromDB());
  EXPECT_EQ(Style(4, 2, 1), m_map.GetDefaultLinkStyle(310));
  EXPECT_EQ(Style(7, 3, 0), m_map.GetDefaultLinkStyle(312));
  EXPECT_EQ(Style(0, 0, 0), m_map.GetDefaultLinkStyle(999));  // made all-zero

  // A type whose row went keeps its mirror entry.
  Exec("delete from InventoryDB..tbl_FiberLinkStyle where cType = 312");
  std::map<int, FiberLinkStyle> all;
  ASSERT_EQ(0u, m_map.GetFiberLinkStyleFromDB(all));
  EXPECT_EQ(3u, all.size());
  EXPECT_EQ(Style(7, 3, 0), all[312]);

  // Changes reach the table; a type without a row gets one.
  ASSERT_EQ(0u, m_map.UpdateDefaultLinkStyle(310, Style(5, 6, 2)));
  EXPECT_EQ("5/6/2", Row(310));
  ASSERT_EQ(0u, m_map.UpdateDefaultLinkStyle(313, Style(9, 1, 1)));
  EXPECT_EQ("9/1/1", Row(313));
  EXPECT_EQ(Style(9, 1, 1), m_map.GetDefaultLinkStyle(313));
}

TEST_P(LinkStyleTest, MirrorKeepsTheNewStyleWhenTheTableFails) {
  ASSERT_EQ(0u, m_map.GetDefaultLinkStyleFromDB());
  Exec("drop table InventoryDB..tbl_FiberLinkStyle");
  EXPECT_NE(0u, m_map.UpdateDefaultLinkStyle(310, Style(8, 8, 8)));
  EXPECT_EQ(Style(8, 8, 8), m_map.GetDefaultLinkStyle(310));
  // A failed read leaves the mirror.
  std::map<int, FiberLinkStyle> out = {{1, Style(1, 1, 1)}};
  EXPECT_NE(0u, m_map.GetFiberLinkStyleFromDB(out));
  EXPECT_EQ(1u, out.size());
  EXPECT_EQ(Style(8, 8, 8), m_map.GetDefaultLinkStyle(310));
  ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
}

TEST_P(LinkStyleTest, Commands) {
  Fiber_TypeMapping* process = Fiber_TypeMapping::Instance();
  ASSERT_EQ(0u, process->Init());  // no fiber.cfg here: defaults, and the table
  NullTask task;

  qcommon::QAsnIntList req;
  *req.Append() = 310;
  *req.Append() = 999;
  qcommon::QAsnFBDataList rsp;
  OnGetFiberLinkStyleData(&req, &rsp, &task);
  ASSERT_EQ(2u, rsp.size());
  auto it = rsp.begin();
  auto text = [](const AsnOcts& o) { return std::string(o.c_str(), o.Len()); };
  auto nv = [&](const qcommon::QAsnFBData& d) {
    std::string s;
    for (const auto& e : *d.nvlist.get()) s += text(e.name) + "=" + text(e.value) + ";";
    return s;
  };
  EXPECT_EQ(4, static_cast<int>(it->type));
  EXPECT_EQ("", text(it->name));
  EXPECT_EQ("width=2;direction=1;", nv(*it));
  ++it;
  EXPECT_EQ(0, static_cast<int>(it->type));
  EXPECT_EQ("width=0;direction=0;", nv(*it));

  qcommon::QAsnIntList none;
  qcommon::QAsnFBDataList empty;
  OnGetFiberLinkStyleData(&none, &empty, &task);
  EXPECT_EQ(0u, empty.size());
  OnGetFiberLinkStyleData(&req, &empty, nullptr);  // no task: nothing answered
  EXPECT_EQ(0u, empty.size());

  // Nobody sets nothing; a server process sets the default.
  asnfiber::AsnSetDefaultLinkStyleReq set = SetRequest({{312, 11, 12, 1}});
  NullTask nobody(11535409, "not-a-token");
  asnfiber::AsnSetDefaultLinkStyleRsp refused;
  OnSetDefaultLinkStyle(&set, &refused, &nobody);
  EXPECT_FALSE(static_cast<bool>(refused.result->isSuccess));
  ASSERT_TRUE(refused.result->retCode);
  EXPECT_EQ(0x42005079, refused.result->retCode.get()->Value());
  EXPECT_EQ("7/3/0", Row(312));
  EXPECT_EQ(Style(7, 3, 0), process->GetDefaultLinkStyle(312));
  // The right check comes first: a task serving no request is answered
  // 0x42000042, no task at all the refusal; neither sets anything.
  struct Way {
    const char* what;
    bool withTask;
    long long code;
  };
  for (const Way& w : {Way{"a task serving no request", true, 0x42000042}, Way{"no task", false, 0x42005079}}) {
    ZetoGnlTask bare(nullptr, "linkstyle-test");
    asnfiber::AsnSetDefaultLinkStyleRsp stopped;
    OnSetDefaultLinkStyle(&set, &stopped, w.withTask ? &bare : nullptr);
    EXPECT_FALSE(static_cast<bool>(stopped.result->isSuccess)) << w.what;
    ASSERT_TRUE(stopped.result->retCode) << w.what;
    EXPECT_EQ(w.code, stopped.result->retCode.get()->Value()) << w.what;
    EXPECT_EQ("7/3/0", Row(312)) << w.what;
  }
  asnfiber::AsnSetDefaultLinkStyleRsp setRsp;
  OnSetDefaultLinkStyle(&set, &setRsp, &task);
  EXPECT_TRUE(static_cast<bool>(setRsp.result->isSuccess));
  EXPECT_EQ("11/12/1", Row(312));
  EXPECT_EQ(Style(11, 12, 1), process->GetDefaultLinkStyle(312));
}

// The first item that cannot be stored ends the list: the items before it
// stay set, those after it are not tried, the answer is its code.
TEST_P(LinkStyleTest, SettingDefaultsStopsAtTheFirstFailedItem) {
  Fiber_TypeMapping* process = Fiber_TypeMapping::Instance();
  ASSERT_EQ(0u, process->Init());
  auto& b = tolva_test::DbBackend::Get(GetParam(), "InventoryDB");
  std::string why;
  ASSERT_TRUE(b.AddFailTrigger("InventoryDB", "tbl_FiberLinkStyle", "update", "new.cType = 310", &why)) << why;
  struct Dropper {
    tolva_test::DbBackend& b;
    ~Dropper() { b.DropFailTrigger("InventoryDB", "tbl_FiberLinkStyle", "update"); }
  } dropper{b};
  NullTask task;
  asnfiber::AsnSetDefaultLinkStyleReq set = SetRequest({{313, 5, 5, 0}, {310, 9, 9, 9}, {312, 8, 8, 8}});
  asnfiber::AsnSetDefaultLinkStyleRsp rsp;
  OnSetDefaultLinkStyle(&set, &rsp, &task);
  EXPECT_FALSE(static_cast<bool>(rsp.result->isSuccess));
  ASSERT_TRUE(rsp.result->retCode);
  EXPECT_NE(0, rsp.result->retCode.get()->Value());
  EXPECT_EQ("5/5/0", Row(313));  // before the failure: set
  EXPECT_EQ("4/2/1", Row(310));  // the failed item: unchanged
  EXPECT_EQ("7/3/0", Row(312));  // after it: not tried
  // The mirror keeps the failed item's new style; the item after it is not tried.
  EXPECT_EQ(Style(9, 9, 9), process->GetDefaultLinkStyle(310));
  EXPECT_EQ(Style(7, 3, 0), process->GetDefaultLinkStyle(312));
}

const char* const kSep = "\t#$#$#$\t";
const char* const kEnd = "\t#$#$#$#$#$#$";
std::string Line(int t, int s, int w, int d, const char* tail = "\n") {
  return std::to_string(t) + kSep + std::to_string(s) + kSep + std::to_string(w) + kSep + std::to_string(d) + kEnd +
         tail;
}

TEST_P(LinkStyleTest, DumpFileParse) {
  tolva_test::TempDir dir;
  FibermgrPubFilter f;
  struct Case {
    std::string text;
    unsigned int rc;
    std::map<int, FiberLinkStyle> out;
  } cases[] = {
      {Line(310, 1, 2, 3) + Line(310, 9, 9, 9) + Line(312, -4, 5, 6, ""),
       0,
       {{310, Style(1, 2, 3)}, {312, Style(-4, 5, 6)}}},  // first line wins; last line without line feed
      {"", 0, {}},
      {Line(310, 1, 2, 3) + "\n" + Line(312, 1, 1, 1), 0xFFFFFFFF, {{310, Style(1, 2, 3)}}},  // blank line
      {std::string("310") + kSep + "1" + kSep + "2" + kSep + "3\n", 0xFFFFFFFF, {}},          // last separator missing
      {Line(311, 1, 2, 3, "trailing words\n"), 0, {{311, Style(1, 2, 3)}}},
  };
  for (const Case& c : cases) {
    const std::string path = dir.File("InventoryDB..tbl_FiberLinkStyle.txt");
    tolva_test::WriteFile(path, c.text);
    std::map<int, FiberLinkStyle> out;
    EXPECT_EQ(c.rc, f.ParsePubFiberLinkStyle(path, out)) << c.text;
    EXPECT_EQ(c.out, out) << c.text;
  }
  std::map<int, FiberLinkStyle> out;
  EXPECT_NE(0u, f.ParsePubFiberLinkStyle(dir.File("missing"), out));
}

TEST_P(LinkStyleTest, DumpFileFilterAndWriteBack) {
  tolva_test::TempDir dir;
  FibermgrPubFilter f;
  f.m_pMapping = &m_map;
  // Not the table's file: not opened.
  EXPECT_FALSE(f.FilterByFiberLinkStyleTable(dir.File("missing.txt")));
  EXPECT_FALSE(f.FilterByFiberLinkStyleTable(""));
  const std::string path = dir.File("InventoryDB..tbl_FiberLinkStyle.dat");
  EXPECT_FALSE(f.FilterByFiberLinkStyleTable(path));  // the table's name, but no file
  tolva_test::WriteFile(path, Line(310, 50, 50, 50) + Line(311, 51, 51, 51));
  ASSERT_TRUE(f.FilterByFiberLinkStyleTable(path));
  // The database's values of the listed types (311 has no row, 312 is not
  // listed).
  EXPECT_EQ((std::map<int, FiberLinkStyle>{{310, Style(4, 2, 1)}}), f.m_mapHeldStyle);

  // The upgrade changes the table; the write-back restores the held values.
  Exec("update InventoryDB..tbl_FiberLinkStyle set cStyle = 77");
  f.UpdateFiberLinkStyleTable();
  EXPECT_EQ("4/2/1", Row(310));
  EXPECT_EQ("77/3/0", Row(312));
  EXPECT_TRUE(f.m_mapHeldStyle.empty());
  Exec("update InventoryDB..tbl_FiberLinkStyle set cStyle = 78 where cType = 310");
  f.UpdateFiberLinkStyleTable();  // holds nothing: changes nothing
  EXPECT_EQ("78/2/1", Row(310));

  // A malformed file keeps what was held.
  ASSERT_TRUE(f.FilterByFiberLinkStyleTable(path));
  tolva_test::WriteFile(path, "310 broken\n");
  EXPECT_FALSE(f.FilterByFiberLinkStyleTable(path));
  EXPECT_EQ(1u, f.m_mapHeldStyle.size());
  // A default whose write failed is forgotten like the written ones.
  Exec("drop table InventoryDB..tbl_FiberLinkStyle");
  const size_t mark = utiltest::Mark();
  f.UpdateFiberLinkStyleTable();
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "UpdateFiberLinkStyle failed: "))
      << utiltest::LogText().substr(mark);
  EXPECT_TRUE(f.m_mapHeldStyle.empty());
  ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
}

TEST_P(LinkStyleTest, ExportedUpgradeFunctions) {
  // Both are exported from the library under their qualified names.
  EXPECT_NE(nullptr, dlsym(RTLD_DEFAULT,
                           "_ZN10VUDO_fiber21FilteFibermgrPubFilesERKNSt7__cxx1112basic_stringIcSt11char_"
                           "traitsIcESaIcEEE"));
  EXPECT_NE(nullptr, dlsym(RTLD_DEFAULT, "_ZN10VUDO_fiber25UpdateFiberLinkStyleTableEv"));
  tolva_test::TempDir dir;
  const std::string path = dir.File("InventoryDB..tbl_FiberLinkStyle");
  tolva_test::WriteFile(path, Line(312, 1, 1, 1));
  EXPECT_FALSE(VUDO_fiber::FilteFibermgrPubFiles(dir.File("other.txt")));
  ASSERT_TRUE(VUDO_fiber::FilteFibermgrPubFiles(path));
  Exec("update InventoryDB..tbl_FiberLinkStyle set cWidth = 99");
  VUDO_fiber::UpdateFiberLinkStyleTable();
  EXPECT_EQ("7/3/0", Row(312));
  EXPECT_EQ("4/99/1", Row(310));
  EXPECT_TRUE(FibermgrPubFilter::Instance()->m_mapHeldStyle.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, LinkStyleTest, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
