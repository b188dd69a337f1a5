// The file store on both back ends: recording and replacing a resource's
// files, the unsupported pairs, and the check of every recorded file against
// a client's list and the disk.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <list>

#include "GrafterDbEnv.h"
#include "GrafterPnp.h"
#include "HubkeepPnp.h"

using namespace graftertest;

namespace {

AsnPnpFileList List(const std::vector<std::string>& names) {
  AsnPnpFileList l;
  for (const std::string& n : names) l.Append()->fileName.Set(n);
  return l;
}

TEST_P(GrafterDb, RecordsReplacesAndDeletesAResourcesFiles) {
  const FramePNP::ResourceID a = Res("A"), other = Res("A", "other");
  EXPECT_EQ(0, FramePNP::RecordPNPFiles(a, List({"/x/pnp/1", "/x/pnp/2"})));
  EXPECT_EQ(0, FramePNP::RecordPNPFiles(other, List({"/x/pnp/3"})));
  EXPECT_EQ(0, FramePNP::RecordPNPFiles(a, List({})));
  EXPECT_EQ(
      (std::vector<std::string>{"dom|ser|3|A|r|/x/pnp/1", "dom|ser|3|A|r|/x/pnp/2", "dom|ser|3|A|other|/x/pnp/3"}),
      Files());
  // The replacement's delete matches the reserve; the action's delete does not.
  FramePNP::DeletePNPRecord(a);
  EXPECT_EQ((std::vector<std::string>{"dom|ser|3|A|other|/x/pnp/3"}), Files());
  FramePNP::ResourceID noReserve = Res("A", "");
  EXPECT_EQ(0, FramePNP::DeletePnpExcludeReserve(noReserve));
  EXPECT_TRUE(Files().empty());
  // The rows of a resource name through the caller's cursor.
  EXPECT_EQ(0, FramePNP::RecordPNPFile(Res("B"), "/y/pnp/b"));
  dao::CCursorTable cursor;
  FramePNP::QueryPnpInfo("B", cursor);
  ASSERT_TRUE(cursor.GetExecStatus().IsOK());
  ASSERT_TRUE(cursor.FetchNextRow());
  std::string d, s, n, r, f;
  int t = 0;
  cursor >> d >> s >> t >> n >> r >> f;
  EXPECT_EQ("dom|ser|3|B|r|/y/pnp/b", d + "|" + s + "|" + std::to_string(t) + "|" + n + "|" + r + "|" + f);
  EXPECT_FALSE(cursor.FetchNextRow());
}

// A list is recorded, or replaces the resource's rows, whole or not at all: a
// refused insert (a check on the file name) or a refused delete (a trigger)
// fails the write and leaves every row as it was.
TEST_P(GrafterDb, AFailingWriteOfAListLeavesTheRowsAsTheyWere) {
  Sql("drop table MCDB..tbl_PnpFilePath");
  Sql("create table MCDB..tbl_PnpFilePath (domain varchar(255) not null, devSerials varchar(255) not null, "
      "resType int not null, resName varchar(255) not null, reserve varchar(255) not null, "
      "pnpfile varchar(1024) not null check (pnpfile <> 'pnp/refused'))");
  const FramePNP::ResourceID a = Res("A");
  const std::vector<std::string> before = {"dom|ser|3|A|r|pnp/1", "dom|ser|3|A|r|pnp/2", "dom|ser|3|A|other|pnp/9"};
  const tolva_test::FailTriggerTarget target =
      tolva_test::DbTestTriggerTarget(GetParam(), m_dir.Path() + "/db", "MCDB");
  struct Case {
    const char* what;
    bool refuseDelete;
    std::function<int()> write;
  } cases[] = {
      {"a new list with a refused file", false,
       [&] {
         return FramePNP::RecordPNPFiles(Res("B"), List({"pnp/5", "pnp/refused", "pnp/6"}));
       }},
      {"a replacement with a refused file", false,
       [&] {
         return FramePNP::ReplacePNPFiles(a, List({"pnp/3", "pnp/refused"}));
       }},
      {"a replacement whose delete is refused", true, [&] { return FramePNP::ReplacePNPFiles(a, List({"pnp/3"})); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Sql("delete from MCDB..tbl_PnpFilePath");
    ASSERT_EQ(0, FramePNP::RecordPNPFiles(a, List({"pnp/1", "pnp/2"})));
    ASSERT_EQ(0, FramePNP::RecordPNPFiles(Res("A", "other"), List({"pnp/9"})));
    std::string err;
    if (c.refuseDelete) {
      ASSERT_TRUE(tolva_test::SetFailTrigger(target, "tbl_PnpFilePath", "delete", "", true, &err)) << err;
    }
    EXPECT_NE(0, c.write());
    if (c.refuseDelete) {
      ASSERT_TRUE(tolva_test::SetFailTrigger(target, "tbl_PnpFilePath", "delete", "", false, &err)) << err;
    }
    EXPECT_EQ(before, Files());
  }
  // The same replacement without the refused file replaces A's rows only.
  EXPECT_EQ(0, FramePNP::ReplacePNPFiles(a, List({"pnp/3", "pnp/4"})));
  EXPECT_EQ((std::vector<std::string>{"dom|ser|3|A|r|pnp/3", "dom|ser|3|A|r|pnp/4", "dom|ser|3|A|other|pnp/9"}),
            Files());
  Sql("drop table MCDB..tbl_PnpFilePath");
}

TEST_P(GrafterDb, VerifyCountsTheUnsupportedPairs) {
  EXPECT_EQ(0, FramePNP::VerifyResIdAndVersion(Res("A"), "V1"));  // no row
  for (int i = 0; i < 3; ++i) FramePNP::RecordUnSupportID(Res("A"), "V1");
  EXPECT_EQ(0x42000047, FramePNP::VerifyResIdAndVersion(Res("A"), "V1"));
  EXPECT_EQ(0, FramePNP::VerifyResIdAndVersion(Res("A"), "V2"));
  EXPECT_EQ(0, FramePNP::VerifyResIdAndVersion(Res("A", "other"), "V1"));
  // A value with quotes is data.
  FramePNP::ResourceID q = Res("it's");
  FramePNP::RecordUnSupportID(q, "v'); delete from MCDB..tbl_PnpUnSupport; --");
  EXPECT_EQ(0x42000047, FramePNP::VerifyResIdAndVersion(q, "v'); delete from MCDB..tbl_PnpUnSupport; --"));
  EXPECT_EQ(4u, Rows("select devVersion from MCDB..tbl_PnpUnSupport").size());
}

TEST_P(GrafterDb, CheckListsWhatTheClientLacksAndReportsMissingFiles) {
  std::list<std::string> files;
  std::list<FramePNP::ResourceID> res;
  files.push_back("stale");
  res.push_back(Res("stale"));
  EXPECT_EQ(0, Grafter::CheckAllPNP(files, res, {}));  // an empty table
  EXPECT_TRUE(files.empty());
  EXPECT_TRUE(res.empty());

  ASSERT_EQ(0, system(("mkdir -p " + m_dir.File("srv/pnp")).c_str()));
  const std::string here = m_dir.File("srv/pnp/here.bin"), gone = m_dir.File("srv/pnp/gone.bin");
  tolva_test::WriteFile(here, "x");
  const std::string held = m_dir.File("srv/pnp/held.bin");  // missing, but the client holds it
  const std::string plain = m_dir.File("srv/plain.bin");    // no "pnp" in the path: compared whole
  tolva_test::WriteFile(plain, "y");
  ASSERT_EQ(0, FramePNP::RecordPNPFile(Res("A"), here));
  ASSERT_EQ(0, FramePNP::RecordPNPFile(Res("A"), gone));
  ASSERT_EQ(0, FramePNP::RecordPNPFile(Res("B"), gone));
  ASSERT_EQ(0, FramePNP::RecordPNPFile(Res("B"), held));
  ASSERT_EQ(0, FramePNP::RecordPNPFile(Res("C"), plain));
  ASSERT_EQ(0, FramePNP::RecordPNPFile(Res("D"), here));
  std::string heldRel = held;
  FramePNP::CutToPnpPath(heldRel);
  ASSERT_EQ(0, Grafter::CheckAllPNP(files, res, {heldRel, "plain.bin"}));
  EXPECT_EQ((std::list<std::string>{plain, here, here}), files);
  ASSERT_EQ(2u, res.size());
  EXPECT_EQ("A", res.front().strResName);
  EXPECT_EQ("B", res.back().strResName);
  // The whole path of a file without "pnp" matches.
  ASSERT_EQ(0, Grafter::CheckAllPNP(files, res, {heldRel, plain}));
  EXPECT_EQ((std::list<std::string>{here, here}), files);
}

// The files of a tree, sub-folders walked, each trimmed behind the first of
// the key's characters by the key's length; the list is added to.
TEST(BrowseDirectory, ListsTheFilesOfATree) {
  tolva_test::TempDir dir;
  ASSERT_EQ(0, system(("mkdir -p " + dir.File("t/sub/deeper") + " " + dir.File("t/empty")).c_str()));
  for (const char* f : {"t/a.txt", "t/sub/b.txt", "t/sub/deeper/c.txt"}) tolva_test::WriteFile(dir.File(f), "x");
  const std::string root = dir.File("t");
  struct Case {
    const char* key;
    std::vector<std::string> want;
  } cases[] = {
      {"", {root + "/a.txt", root + "/sub/b.txt", root + "/sub/deeper/c.txt"}},
      {"/", {root.substr(1) + "/a.txt", root.substr(1) + "/sub/b.txt", root.substr(1) + "/sub/deeper/c.txt"}},
      {"#", {root + "/a.txt", root + "/sub/b.txt", root + "/sub/deeper/c.txt"}},  // no key character: whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::list<std::string> files{"kept"};
    ASSERT_EQ(0, Grafter::BrowseDirectory(root, files, c.key));
    std::vector<std::string> got(files.begin(), files.end());
    std::sort(got.begin(), got.end());
    std::vector<std::string> want = c.want;
    want.push_back("kept");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, got);
  }
  std::list<std::string> none;
  EXPECT_EQ(0x42000004, Grafter::BrowseDirectory(dir.File("missing"), none, ""));
  // A link that leads back up ends the walk once the path cannot be resolved.
  ASSERT_EQ(0, symlink(root.c_str(), (root + "/sub/loop").c_str()));
  EXPECT_EQ(0x42000004, Grafter::BrowseDirectory(root, none, ""));
}

INSTANTIATE_TEST_SUITE_P(Backends, GrafterDb, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
