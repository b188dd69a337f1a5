// Shelf positions, installation against the user's uninstalled shelves (the
// shelf engine over a registered shelf view), descriptions, script imports
// and the rack of listed shelves, on SQLite and PostgreSQL.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include "CmdMSG.h"
#include "RackManager.h"
#include "Siteledger.h"
#include "SiteledgerTestEnv.h"
#include "ZetoRes.h"
#include "ZetoSecurityToken.h"
#include "asninventorymgr.h"
#include "qcommon.h"
#include "qinventoryequipmenttree.h"
#include "qinventorysubrack.h"

namespace {

using namespace asninventorymgr;

// Sends shelf commands by number through Run and checks three things: the answer, the rows left in
// the tables and the operation log. SetUp seeds four registered shelves behind a view, racks 1
// (ra) and 2 (rb), and a user who manages devices 5, 6 and 7. Install and Uninstalled wrap the two
// commands that work against each other: a shelf with a position row drops out of the uninstalled
// list. Several cases drop or rebuild the position table to force failures, so each case relies on
// a freshly prepared database.
class Shelves : public sltest::SiteDbTest {
 protected:
  // A skip or fatal failure in the base SetUp only leaves that function, so it is tested for here
  // before m_store and the database are used.
  void SetUp() override {
    sltest::SiteDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // Not the first user, whom the directory takes for the administrator.
    uint32_t first = 0;
    // The process id and the growing counter keep the name distinct between test processes and
    // between cases in one process.
    m_store->AddUser("first-" + std::to_string(getpid()) + "-" + std::to_string(++s_serial), first);
    // Operator also sets uid, which the AddDevice calls below need, so it has to run before them.
    token = Operator("sam", uid);
    m_store->AddDevice(uid, 5);
    m_store->AddDevice(uid, 6);
    m_store->AddDevice(uid, 7);  // no shelf of it is registered
    // The shelves of the managed network, as an NE manager registers them
    // (the registry in the session's own database, as in the inventory process).
    Sql("create table if not exists tbl_RegInventoryView (ResourceType int not null, NeMgrSvrProcType int "
        "not null, NeMgrSvrProcHandle int not null, DbName varchar(64) not null, ViewName varchar(128) not null, "
        "viewUpdatable int not null default 0, iSupportQuery int not null default 0, iSupportAliasSet int not null "
        "default 0)");
    // The registry table is created only when missing, so rows of an earlier run are cleared. The
    // view goes before the table it selects from, because PostgreSQL refuses to drop a table that
    // a view still depends on.
    Sql("delete from tbl_RegInventoryView");
    Sql("drop view if exists InventoryDB..view_sl_shelf");
    Sql("drop table if exists InventoryDB..tbl_sl_shelf");
    Sql("create table InventoryDB..tbl_sl_shelf (iDevId int, iShelfNo int, strDevName varchar(64), iShelfType int)");
    // Shelf 9/1 is registered but its device is not given to the user, so it must not be offered.
    // Device 7 is the opposite case: the user has it, but it has no row here.
    Sql("insert into InventoryDB..tbl_sl_shelf values (5, 1, 'NE-5', 11), (5, 2, 'NE-5', 11), (6, 1, 'NE-6', 12), "
        "(9, 1, 'NE-9', 1)");
    Sql("create view InventoryDB..view_sl_shelf as select * from InventoryDB..tbl_sl_shelf");
    Sql("insert into tbl_RegInventoryView values (4, 2010, 1, 'InventoryDB', 'view_sl_shelf', 1, 1, 0)");
    Sql("insert into tbl_inventory_rack (iRackId, strRackName) values (1, 'ra'), (2, 'rb')");
  }
  // An absent result code becomes -1, so an answer that was never filled in cannot pass for
  // success (0).
  long long Result(const AsnErrInfoReturn& r) { return r.result.get() ? r.result.get()->Value() : -1; }
  // Fills the new list element in place. The optional object name is created on demand; it is what
  // an error entry later reports as strObjName.
  void Shelf(AsnShelfNameList& l, int dev, int no, const char* obj) {
    AsnShelfName* s = l.Append();
    s->iDevId = dev;
    s->iShelfNo = no;
    s->strDevName = "NE-" + std::to_string(dev);
    s->strShelfObjNm.GetOrCreate()->Set(obj);
  }
  // Installs the given device/shelf pairs in order and hands back the whole answer unchecked. Only
  // racks 1 and 2 make sense, since any id but 1 is sent with the name rb. The object name joins
  // device and shelf number, so {6, 1} becomes "s61". User id 999 differs from the token's user on
  // purpose.
  AsnInventoryAddShelfRsp Install(int rack, int pos, const std::vector<std::pair<int, int>>& shelves) {
    AsnInventoryAddShelfReq q;
    q.iUserID = 999;
    q.iRackID = rack;
    q.strRackName = rack == 1 ? "ra" : "rb";
    q.iShelfPosNo = pos;
    for (auto& s : shelves)
      Shelf(q.oAsnShelfNameList, s.first, s.second, ("s" + std::to_string(s.first) + std::to_string(s.second)).c_str());
    AsnInventoryAddShelfRsp r;
    Run(11534658, q, r, token);
    return r;
  }
  // Returns each uninstalled shelf as device name/shelf:type, for example "NE-5/1:11". Its checks
  // are non-fatal, so a list comes back even after a failed one.
  std::vector<std::string> Uninstalled() {
    AsnQueryUninstallShelfReq q;
    q.iUserID = 1;  // ignored: the token's user counts
    AsnQueryUninstallShelfRsp r;
    Run(11534661, q, r, token);
    EXPECT_EQ(0, Result(*r.erroResult));
    std::vector<std::string> out;
    for (unsigned long i = 0; i < r.oAsnShelfNameList.Count(); ++i) {
      const AsnShelfName* s = r.oAsnShelfNameList.At(i);
      EXPECT_EQ(0, s->iShelfIndex.Value());
      out.push_back(s->strDevName.str() + "/" + std::to_string(s->iShelfNo.Value()) + ":" +
                    std::to_string(s->iShelfType.Value()));
    }
    // Sorting frees the comparisons from the order in which the command returns shelves.
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string token;
  uint32_t uid = 0;
  static inline int s_serial = 0;
};

TEST_P(Shelves, InstallationAgainstTheUninstalledShelves) {
  // The row reads rack 2, position 4, device 6, shelf 1. Of the four registered shelves 6/1 is
  // thus taken and 9/1 is not the user's, which leaves 5/1 and 5/2.
  Sql("insert into tbl_inventory_PostionofShelf values (2, 4, 6, 'NE-6', 1, 'rb', NULL)");
  EXPECT_EQ((std::vector<std::string>{"NE-5/1:11", "NE-5/2:11"}), Uninstalled());
  // The second of three is in a rack: the first stays installed, the third untried.
  AsnInventoryAddShelfRsp r = Install(1, 2, {{5, 1}, {6, 1}, {5, 2}});
  EXPECT_EQ(INV_ERR_INSTALL_STOPPED, Result(*r.erroResult));
  ASSERT_EQ(1u, r.erroResult->errList.Count());
  EXPECT_EQ("s61", r.erroResult->errList.First()->strObjName.str());
  EXPECT_EQ(INV_ERR_SHELF_INSTALLED, r.erroResult->errList.First()->errCode.Value());
  // Only 5/1 has a row in rack 1. The missing 5/2 proves that the loop ended at 6/1 instead of
  // skipping it.
  EXPECT_EQ((std::vector<std::string>{"1|2|5|1|ra"}),
            Rows("select iRackId, iShelfPosNo, iDevId, iShelfNo, strRackName from tbl_inventory_PostionofShelf where "
                 "iRackId = 1"));
  // The log text names all three requested shelves although one was installed. It is searched for
  // rather than compared whole, because a failed item's record has its error text in front.
  EXPECT_NE(std::string::npos,
            Audit().back().detail.find("Install in rack ra at position 2: NE-5/shelf1,NE-6/shelf1,NE-5/shelf2"));
  // A shelf of a device the user does not manage, in no rack.
  r = Install(1, 2, {{9, 1}});
  // Shelf 6/1 had a position row and gave the "installed" code; 9/1 has none and is not offered to
  // this user, which gives this code instead.
  EXPECT_EQ(INV_ERR_NO_RACK, r.erroResult->errList.First()->errCode.Value());
  // An occupied position takes more shelves.
  r = Install(1, 2, {{5, 2}});
  // Position 2 of rack 1 already holds 5/1 from the first call, yet 5/2 is accepted there.
  EXPECT_EQ(0, Result(*r.erroResult));
  EXPECT_EQ(0u, r.erroResult->errList.Count());
  // By now 5/1 and 5/2 are in ra and 6/1 is in rb, so nothing the user manages is left to install.
  EXPECT_TRUE(Uninstalled().empty());
  // The same shelf twice at one rack is refused by the store.
  AsnShelfName again;
  again.iDevId = 5;
  again.iShelfNo = 2;
  // Calls the store directly, without the command's own checks in front. Position 3 differs from
  // the stored position 2, so the refusal rests on rack and shelf, not on the position.
  EXPECT_EQ(INV_ERR_RACK_EXISTS, CInventoryRackDB().InstallShelfData(1, "ra", 3, again));
  // The position cannot be read: stopped before any shelf.
  Sql("drop view view_phyRelation");
  Sql("drop table tbl_inventory_PostionofShelf");
  r = Install(1, 2, {{5, 1}});
  EXPECT_EQ(INV_ERR_INSTALL_STOPPED, Result(*r.erroResult));
  ASSERT_EQ(1u, r.erroResult->errList.Count());
  EXPECT_EQ(INV_ERR_READ, r.erroResult->errList.First()->errCode.Value());
}

TEST_P(Shelves, PositionsRemovalAndDescriptions) {
  // Values are rack, position, device, device name, shelf, rack name and description. Position 2
  // holds three shelves and position 5 holds one, so four rows have to come back as two positions.
  Sql("insert into tbl_inventory_PostionofShelf values (1, 2, 5, 'NE-5', 1, 'ra', 2), (1, 2, 5, 'NE-5', 2, 'ra', 2), "
      "(1, 2, 6, 'NE-6', 1, 'ra', 2), (1, 5, 7, 'NE-7', 1, 'ra', NULL)");
  AsnInvQueryShelfPosReq q;
  q.iRackID = 1;
  AsnInvQueryShelfPosRsp r;
  Run(11534660, q, r, token);
  EXPECT_EQ(0, Result(*r.erroResult));
  ASSERT_EQ(2u, r.oAsnShelfPosList.Count());
  EXPECT_EQ(3u, r.oAsnShelfPosList.At(0)->oAsnShelfNameList.Count());
  EXPECT_EQ(1u, r.oAsnShelfPosList.At(1)->oAsnShelfNameList.Count());
  EXPECT_EQ(5, r.oAsnShelfPosList.At(1)->iShelfPosNo.Value());
  // The position's description is taken from its rows, which all hold 2 at position 2.
  EXPECT_EQ(2, r.oAsnShelfPosList.At(0)->iShelfPhyLocDes.Value());
  // This reader reports shelf index -1, whereas the uninstalled list reports 0.
  EXPECT_EQ(-1, r.oAsnShelfPosList.At(0)->oAsnShelfNameList.First()->iShelfIndex.Value());
  AsnInvQueryShelfPosRsp emptyRsp;
  // The request is reused for a rack without shelves, with a new answer object so that nothing
  // from the first answer can be counted.
  q.iRackID = 2;
  Run(11534660, q, emptyRsp, token);
  EXPECT_EQ(0, Result(*emptyRsp.erroResult));
  EXPECT_EQ(0u, emptyRsp.oAsnShelfPosList.Count());

  // Removal: a shelf not at the position deletes nothing; both are listed.
  AsnInventoryDelShelfReq d;
  d.iRackID = 1;
  d.strRackName = "ra";
  d.iShelfPosNo = 2;
  // Shelf 7/1 exists, but at position 5, while the request names position 2. It therefore has to
  // survive the removal.
  Shelf(d.oAsnShelfNameLst, 7, 1, "s71");
  Shelf(d.oAsnShelfNameLst, 5, 1, "s51");
  AsnInventoryDelShelfRsp dr;
  Run(11534659, d, dr, token);
  EXPECT_EQ(0, Result(*dr.erroResult));
  // The answer and the log repeat the request, so they do not tell what was deleted. The row count
  // does: of four rows only 5/1 is gone.
  EXPECT_EQ(2u, dr.oAsnShelfNameLst.Count());
  EXPECT_EQ(3u, Rows("select iDevId from tbl_inventory_PostionofShelf").size());
  EXPECT_EQ("Remove from rack ra at position 2: NE-7/shelf1,NE-5/shelf1", Audit().back().detail);

  // Descriptions of positions, one record each.
  AsnModifyRackPosDesReq m;
  m.iUserId = uid;
  // Position 2 gets description 3, which has a text; position 5 gets 7, which has none.
  for (int pos : {2, 5}) {
    AsnShelfPosIndexAndDes* e = m.oAsnShelfPosIndexAndDesList.Append();
    e->iRackId = 1;
    e->strRackNm = "ra";
    // In this element iShelfNo carries the position number, not a shelf number.
    e->iShelfNo = pos;
    e->iShelfPosDes = pos == 2 ? 3 : 7;
  }
  AsnModifyRackPosDesRsp mr;
  Run(11534703, m, mr, token);
  EXPECT_EQ(0, Result(*mr.erroResult));
  // A description belongs to the position, so both shelves still at position 2 receive the 3.
  EXPECT_EQ((std::vector<std::string>{"2|3", "2|3", "5|7"}),
            Rows("select iShelfPosNo, iShelfPhyLocDes from tbl_inventory_PostionofShelf order by iShelfPosNo"));
  std::vector<ZetoAuditRecord> log = Audit();
  // The size is asserted first because the next check indexes the record before the last one.
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ("Rack ra, position 2: down", log[log.size() - 2].detail);
  // Value 7 is stored as sent, but it has no text, so the log line ends after the colon.
  EXPECT_EQ("Rack ra, position 5: ", log.back().detail);
  const char* texts[] = {"unknown", "up", "middle", "down"};
  for (int c = 0; c <= 3; ++c) EXPECT_EQ(texts[c], CInventoryRackMgr::GetShelfPosDesText(c));
  EXPECT_EQ("", CInventoryRackMgr::GetShelfPosDesText(7));
  // The second relation keeps the shelf number of a new object, and that is printed as "--".
  std::list<CRackAndShelfRelation> rel(2);
  rel.front().m_strDevName = "NE-1";
  rel.front().m_iShelfNo = 3;
  rel.back().m_strDevName = "NE-2";
  std::list<std::string> out;
  ShelfRelationsToText(rel, out);
  EXPECT_EQ((std::list<std::string>{"NE-1/shelf3", "NE-2/shelf--"}), out);
  // Refused rights: nothing changes, nothing is logged.
  uint32_t bob = 0;
  m_store->AddUser("bob-shelf-" + std::to_string(uid), bob);
  std::string bobToken;
  // The token itself is valid; bob is simply a user who was never made an operator.
  ZETOsm::IssueToken(bob, "10.1.2.3", 3600, bobToken);
  // Counts the records of both commands by their texts and reads the log anew on each call, so a
  // before/after comparison shows whether a refused command logged one.
  auto records = [&] {
    size_t n = 0;
    for (const ZetoAuditRecord& a : Audit())
      if (a.detail.find("Rack ra") != std::string::npos || a.detail.find("Remove from") != std::string::npos) ++n;
    return n;
  };
  const size_t before = records();
  // The requests that succeeded above are sent again, so the refusal can only come from the
  // different token.
  Run(11534703, m, mr, bobToken);
  EXPECT_EQ(0x42005079, Result(*mr.erroResult));
  Run(11534659, d, dr, bobToken);
  EXPECT_EQ(0x42005079, Result(*dr.erroResult));
  EXPECT_EQ(before, records());
}

TEST_P(Shelves, ScriptImports) {
  Sql("insert into tbl_inventory_site (iSiteId, strSiteName) values (4, 'Room')");
  // Imports one shelf by script and returns its code, or -1 when the answer has none. A null
  // position leaves the optional field unset, and an empty tok stands for the operator's token, so
  // this helper cannot send a request without a token.
  auto import = [&](int ne, const char* no, const char* pos, const char* cabinet = "ra", const char* room = "Room",
                    const std::string& tok = "") {
    qinventoryequipmenttree::QAsnSetSubshelfInfoReq q;
    q.subshelfInfo->neID = ne;
    q.subshelfInfo->neName = "NE-" + std::to_string(ne);
    q.subshelfInfo->equipmentRoomName = room;
    q.subshelfInfo->cabinetName = cabinet;
    q.subshelfInfo->subshelfNO = no;
    if (pos != nullptr) q.subshelfInfo->subshelfPosition.GetOrCreate()->Set(pos);
    qinventoryequipmenttree::QAsnSetSubshelfInfoRsp r;
    Run(11535626, q, r, tok.empty() ? token : tok);
    return r.result->retCode.get() != nullptr ? r.result->retCode.get()->Value() : -1;
  };
  // Sorting by device and shelf keeps the row indexes used below stable.
  const char* const rows =
      "select iRackId, iShelfPosNo, iDevId, iShelfNo, strRackName, iShelfPhyLocDes from tbl_inventory_PostionofShelf "
      "order by iDevId, iShelfNo";
  // The text "12" becomes shelf 12. The description is the position plus one: position 1 gives 2,
  // and further down 0 gives 1 and 2 gives 3.
  EXPECT_EQ(0, import(5, "12", "1"));
  EXPECT_EQ((std::vector<std::string>{"1|1|5|12|ra|2"}), Rows(rows));
  // Besides the position row, the import puts rack 1 into site 4 as a relation of kind 1.
  EXPECT_EQ((std::vector<std::string>{"4|Room|1|ra|1"}), Rows("select * from tbl_relation_siterack"));
  // A second import rewrites the row and its description; the relation stays one row.
  EXPECT_EQ(0, import(5, "12", "0"));
  EXPECT_EQ((std::vector<std::string>{"1|0|5|12|ra|1"}), Rows(rows));
  EXPECT_EQ(1u, Rows("select * from tbl_relation_siterack").size());
  // A shelf number that is not numeric is stored as 0. Without a position the row gets position 3
  // and a NULL description.
  EXPECT_EQ(0, import(6, "x", nullptr));
  EXPECT_EQ((std::vector<std::string>{"1|0|5|12|ra|1", "1|3|6|0|ra|NULL"}), Rows(rows));
  EXPECT_EQ(0, import(6, "x", "2"));
  // "x" maps to shelf 0 again, so this import rewrites the row of device 6 instead of adding a
  // second one.
  EXPECT_EQ("1|2|6|0|ra|3", Rows(rows)[1]);
  // An unknown cabinet is not found and nothing is written; an unknown room
  // is not found either, after the shelf's position row is written.
  EXPECT_EQ(static_cast<long long>(INV_ERR_NO_RACK), import(7, "1", "1", "nowhere"));
  EXPECT_EQ(2u, Rows(rows).size());
  EXPECT_EQ(static_cast<long long>(INV_ERR_NO_ROOM), import(7, "1", "1", "ra", "no room"));
  // The row of 7/1 stays even though the command answered with an error, so a non-zero code does
  // not mean that nothing was written.
  EXPECT_EQ((std::vector<std::string>{"1|0|5|12|ra|1", "1|2|6|0|ra|3", "1|1|7|1|ra|2"}), Rows(rows));
  EXPECT_EQ(1u, Rows("select * from tbl_relation_siterack").size());
  // A script that names no room places the shelf without one.
  EXPECT_EQ(0, import(6, "3", "1", "ra", ""));
  // In the sort order 5/12, 6/0, 6/3, 7/1 the new shelf has index 2.
  EXPECT_EQ("1|1|6|3|ra|2", Rows(rows)[2]);
  EXPECT_EQ(1u, Rows("select * from tbl_relation_siterack").size());
  uint32_t bob = 0;
  m_store->AddUser("bob-import-" + std::to_string(uid), bob);
  std::string bobToken;
  ZETOsm::IssueToken(bob, "10.1.2.3", 3600, bobToken);
  EXPECT_EQ(0x42005079, import(7, "2", "1", "ra", "Room", bobToken));
  // Four rows are the three from before plus 6/3; the refused import of 7/2 added none.
  EXPECT_EQ(4u, Rows(rows).size());
  // The rack's shelves show in the shelf lists of the engines.
  EXPECT_EQ((std::vector<std::string>{"5|12|Room|ra|0"}),
            Rows("select iPhyDevId, iPhyShelfNo, strPhySitNm, strPhyRackNm, iPhyShelfPosNo from view_phyRelation where "
                 "iPhyDevId = 5"));
}

TEST_P(Shelves, RackOfEachListedShelf) {
  // Only rack 1 gets these values, so finding them in an answer shows that they were read from the
  // rack's own row.
  Sql("update tbl_inventory_rack set strType = 'T', iHeight = 2000, iShelfNumber = 4 where iRackId = 1");
  Sql("insert into tbl_inventory_PostionofShelf values (1, 1, 5, 'NE-5', 1, 'ra', 2), (1, 2, 5, 'NE-5', 2, 'ra', "
      "NULL)");
  qinventorysubrack::QAsnGetSubRackInfoReq q;
  // Shelves 5/1 and 5/2 share rack 1, and 8/1 is in no rack.
  for (auto s : {std::make_pair(5, 1), std::make_pair(5, 2), std::make_pair(8, 1)}) {
    qinventorysubrack::AsnShelfInfo* e = q.shelfList.Append();
    e->devID = s.first;
    e->shelfNo = s.second;
  }
  qinventorysubrack::QAsnGetSubRackInfoRsp r;
  Run(11538423, q, r, token);
  // There is one entry per requested shelf, in request order, even where no rack was found. That
  // case is not an error, so the result list stays empty.
  ASSERT_EQ(3u, r.subRackInfoList.Count());
  EXPECT_EQ(0u, r.result.Count());
  for (unsigned long i = 0; i < 2; ++i) {
    const qinventorysubrack::AsnSubRackInfo* e = r.subRackInfoList.At(i);
    EXPECT_EQ(1, e->rackID.Value());
    EXPECT_EQ("ra", e->rackName.str());
    EXPECT_EQ(2000, e->height.Value());
    EXPECT_EQ(4, e->shelfNumber.Value());
    // Each entry lists the rack's whole content, not just the shelf asked for. The count is fatal
    // because At(1) follows.
    ASSERT_EQ(2u, e->shelfList.Count());
    EXPECT_EQ(2, e->shelfList.At(1)->shelfNo.Value());
    EXPECT_EQ(2, e->shelfList.At(1)->shelfPosNo.Value());
  }
  // Rack id 0 with an empty shelf list marks a shelf that stands in no rack.
  EXPECT_EQ(0, r.subRackInfoList.At(2)->rackID.Value());
  EXPECT_EQ(0u, r.subRackInfoList.At(2)->shelfList.Count());
  // A failing read leaves an empty entry and one error entry per shelf.
  Sql("drop view view_phyRelation");
  Sql("drop table tbl_inventory_PostionofShelf");
  qinventorysubrack::QAsnGetSubRackInfoRsp failed;
  Run(11538423, q, failed, token);
  EXPECT_EQ(3u, failed.subRackInfoList.Count());
  // All three requested shelves are answered, so a failed read does not end the loop.
  ASSERT_EQ(3u, failed.result.Count());
  EXPECT_NE(0, failed.result.First()->errCode.Value());
  EXPECT_EQ("", failed.result.First()->strObjName.str());
  EXPECT_EQ(0u, failed.subRackInfoList.First()->shelfList.Count());
  qinventorysubrack::QAsnGetSubRackInfoReq none;
  qinventorysubrack::QAsnGetSubRackInfoRsp nr;
  Run(11538423, none, nr, token);
  EXPECT_EQ(0u, nr.subRackInfoList.Count());
  EXPECT_EQ(0u, nr.result.Count());
}

TEST_P(Shelves, DescriptionsStopAtTheFirstFailure) {
  // Descriptions above 3 are refused by this table: the second entry fails.
  Sql("drop view view_phyRelation");
  Sql("drop table tbl_inventory_PostionofShelf");
  // Same columns in the same order as the usual table, because the insert below and the command
  // rely on them; only the check on iShelfPhyLocDes is added.
  Sql("create table tbl_inventory_PostionofShelf (iRackId int not null, iShelfPosNo int not null, iDevId int not null, "
      "strDevName varchar(255) not null default '', iShelfNo int not null, strRackName varchar(255) not null default "
      "'', iShelfPhyLocDes int check (iShelfPhyLocDes is null or iShelfPhyLocDes <= 3))");
  Sql("insert into tbl_inventory_PostionofShelf values (1, 2, 5, 'NE-5', 1, 'ra', NULL), (1, 5, 5, 'NE-5', 2, 'ra', "
      "NULL), (1, 6, 6, 'NE-6', 1, 'ra', NULL)");
  AsnModifyRackPosDesReq m;
  m.iUserId = uid;
  // Position 2 gets a valid 1, position 5 gets 9 and breaks the check, and position 6 gets a valid
  // 2 that must never be tried.
  for (auto [pos, des] : {std::make_pair(2, 1), std::make_pair(5, 9), std::make_pair(6, 2)}) {
    AsnShelfPosIndexAndDes* e = m.oAsnShelfPosIndexAndDesList.Append();
    e->iRackId = 1;
    e->strRackNm = "ra";
    e->iShelfNo = pos;
    e->iShelfPosDes = des;
  }
  AsnModifyRackPosDesRsp r;
  Run(11534703, m, r, token);
  EXPECT_NE(0, Result(*r.erroResult));
  // The first change stays, so the entries are not rolled back together.
  EXPECT_EQ((std::vector<std::string>{"2|1", "5|NULL", "6|NULL"}),
            Rows("select iShelfPosNo, iShelfPhyLocDes from tbl_inventory_PostionofShelf order by iShelfPosNo"));
  size_t records = 0;
  for (const ZetoAuditRecord& a : Audit())
    if (a.detail.find("Rack ra, position") != std::string::npos) ++records;
  // One record for the success at position 2 and one for the failure at position 5; position 6
  // leaves no trace.
  EXPECT_EQ(2u, records);
}

// The descriptions of installation, removal and description change are cut
// at 1024 characters (a failed item's record has its error text in front).
TEST_P(Shelves, LongDescriptionsAreCutAt1024Characters) {
  const std::string rack(1500, 'r');
  // run sends one command, and text is the description it would log if nothing were cut.
  struct Case {
    std::function<void()> run;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[&] {
         AsnInventoryAddShelfReq q;  // a shelf of a device the user does not manage
         q.iUserID = 999;
         q.iRackID = 1;
         q.strRackName = rack;
         q.iShelfPosNo = 2;
         Shelf(q.oAsnShelfNameList, 9, 1, "s91");
         AsnInventoryAddShelfRsp r;
         // Sent by hand because Install sets the rack name itself.
         Run(11534658, q, r, token);
         EXPECT_NE(0, Result(*r.erroResult));
       },
       "Install in rack " + rack + " at position 2: NE-9/shelf1"},
      {[&] {
         AsnInventoryDelShelfReq d;
         d.iRackID = 1;
         d.strRackName = rack;
         d.iShelfPosNo = 2;
         Shelf(d.oAsnShelfNameLst, 5, 1, "s51");
         AsnInventoryDelShelfRsp r;
         Run(11534659, d, r, token);
         // No shelf is stored in this case, and removing one that is not there still succeeds.
         EXPECT_EQ(0, Result(*r.erroResult));
       },
       "Remove from rack " + rack + " at position 2: NE-5/shelf1"},
      {[&] {
         AsnModifyRackPosDesReq m;
         m.iUserId = uid;
         AsnShelfPosIndexAndDes* e = m.oAsnShelfPosIndexAndDesList.Append();
         e->iRackId = 1;
         e->strRackNm = rack;
         e->iShelfNo = 2;
         e->iShelfPosDes = 1;
         AsnModifyRackPosDesRsp r;
         Run(11534703, m, r, token);
         // Likewise, a description for a position without rows is no error, so this record has no
         // error text.
         EXPECT_EQ(0, Result(*r.erroResult));
       },
       "Rack " + rack + ", position 2: up"},
  };
  for (const Case& c : cases) {
    c.run();
    const std::string detail = Audit().back().detail;
    // For the installation the prefix "Install in rack " takes 16 characters, so 1008 of the 1500
    // name characters remain and the position and shelf are lost.
    const std::string cut = c.text.substr(0, 1024);
    // Fatal, since the subtraction below would wrap around for a shorter detail.
    ASSERT_GE(detail.size(), cut.size()) << c.text.substr(0, 20);
    // Compares the end of the detail, so error text in front of a failed item's description does
    // not matter.
    EXPECT_EQ(cut, detail.substr(detail.size() - cut.size())) << c.text.substr(0, 20);
  }
}

// The rack, room and shelf-position readers: a user's token is served. A
// sender without a token that nobody vouched for is refused and gets nothing
// from the shelf-position reader; the room and rack lookups and the rack of
// listed shelves, which read no other user's data, serve it too.
TEST_P(Shelves, RackAndPositionReadersRefuseACallerWithoutAToken) {
  // Without a type in any rack the rack type reader would have nothing to return.
  Sql("update tbl_inventory_rack set strType = 'T' where iRackId = 1");
  // Rack 1 and network manager 9 go into site 1. Rack 2 is left out so that the reader of racks in
  // no site has something to find.
  Sql("insert into tbl_relation_siterack values (1, 'S1', 1, 'ra', 1), (1, 'S1', 9, 'nm9', 2)");
  Sql("insert into tbl_inventory_PostionofShelf values (1, 2, 5, 'NE-5', 1, 'ra', 2)");
  struct Answer {
    long long code;
    size_t items;
  };
  // checked marks a reader that must refuse a sender without a token; the others have to serve it
  // with data.
  const struct {
    const char* what;
    bool checked;
    std::function<Answer(const std::string&)> run;
  } cases[] = {
      {"shelf positions 11534660", true,
       [this](const std::string& tok) {
         AsnInvQueryShelfPosReq q;
         q.iRackID = 1;
         AsnInvQueryShelfPosRsp r;
         Run(11534660, q, r, tok);
         return Answer{Result(*r.erroResult), r.oAsnShelfPosList.Count()};
       }},
      {"room of a network manager 11534695", false,
       [this](const std::string& tok) {
         qinventoryequipmenttree::QAsnGetRoomNameReq q;
         q.nmID = 9;
         q.nmName = "nm9";
         qinventoryequipmenttree::QAsnGetRoomNameRsp r;
         Run(11534695, q, r, tok);
         const long long code = r.result->retCode.get() ? r.result->retCode.get()->Value() : -1;
         return Answer{code, r.roomName.str().empty() && r.roomID.Value() == 0 ? 0u : 1u};
       }},
      {"racks of a site 11534649", false,
       [this](const std::string& tok) {
         AsnInventoryQueryRackListReq q;
         q.iSiteID = 1;
         // Kind 3 asks for racks and network managers together.
         q.iResType = 3;
         AsnInventoryQueryRackListRsp r;
         Run(11534649, q, r, tok);
         return Answer{Result(*r.erroResult), r.oAsnRackIDAndNmList.Count()};
       }},
      {"racks in no site 11534650", false,
       [this](const std::string& tok) {
         AsnQueryRackListNotInSiteReq q;
         AsnQueryRackListNotInSiteRsp r;
         Run(11534650, q, r, tok);
         return Answer{Result(*r.erroResult), r.oAsnRackIDAndNmList.Count()};
       }},
      {"rack types 11534657", false,
       [this](const std::string& tok) {
         AsnQueryRackTypeReq q;
         AsnQueryRackTypeRsp r;
         Run(11534657, q, r, tok);
         return Answer{Result(*r.erroResult), r.oAsnRackTypeList.Count()};
       }},
      {"rack of listed shelves 11538423", false,
       [this](const std::string& tok) {
         qinventorysubrack::QAsnGetSubRackInfoReq q;
         qinventorysubrack::AsnShelfInfo* e = q.shelfList.Append();
         e->devID = 5;
         e->shelfNo = 1;
         qinventorysubrack::QAsnGetSubRackInfoRsp r;
         Run(11538423, q, r, tok);
         size_t items = 0;
         // The answer holds an entry for each requested shelf even when nothing was found, so only
         // entries that name a rack or list shelves count as data.
         for (unsigned long i = 0; i < r.subRackInfoList.Count(); ++i)
           if (r.subRackInfoList.At(i)->rackID.Value() != 0 || r.subRackInfoList.At(i)->shelfList.Count() != 0) ++items;
         const long long code = r.result.Count() == 0 ? 0 : r.result.First()->errCode.Value();
         EXPECT_LE(r.result.Count(), 1u);
         return Answer{code, items};
       }},
  };
  const long long refused = 0x42005079;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The served call runs first and must return items, which proves that there was data to
    // withhold from the second call.
    m_origin = ZETO_ORIGIN_LOCAL;
    const Answer served = c.run(token);
    EXPECT_EQ(0, served.code);
    EXPECT_NE(0u, served.items);
    m_origin = ZETO_ORIGIN_REMOTE;
    // An empty token together with the remote origin makes the sender one that nobody vouched for.
    const Answer nobody = c.run("");
    if (c.checked) {
      EXPECT_EQ(refused, nobody.code);
      EXPECT_EQ(0u, nobody.items);
    } else {
      EXPECT_EQ(0, nobody.code);
      EXPECT_NE(0u, nobody.items);
    }
  }
  m_origin = ZETO_ORIGIN_LOCAL;
}

// GoogleTest runs a TEST_P case only for a suite that is instantiated, so without this line none
// of the above would run.
SITELEDGER_BOTH_BACKENDS(Shelves);

}  // namespace
