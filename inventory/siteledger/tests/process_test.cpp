// The module in an inventory process of its own: tolva-launch with the test
// boot library over a private NATS server and an SQLite or PostgreSQL
// database; commands
// come from this test process. The install root holds no resource file, so
// Init runs without one.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <set>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "SysConfReader.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ZetoAppMgr.h"
#include "asninv_slidewindow.h"
#include "asninventorymgr.h"
#include "qinventoryequipmenttree.h"
#include "qinventorysubrack.h"
#include "udao.h"

namespace {

// Fixes the process number at 3023, the same number that Send writes into m_usDstProcId. The
// handle that Send reads comes from the base class, so a request can go out only once Start has
// succeeded.
struct Proc : tolva_test::SvcBootProcess {
  bool Start(const tolva_test::TempDir& dir, const std::string& deploy) {
    // PROCESS_NAME must equal the key under "processes" that SetUp writes to the deployment file,
    // or the address of the resource service would not be found. The ids 1 and 243 in SVCBOOT_TMS
    // are the task managers to which the tests address their requests.
    return SvcBootProcess::Start(
        3023, dir, "3023",
        {"APP_CONF_FILE=" + deploy, "APP_ROOT=" + dir.Path(), "SVCBOOT_MODULES=invcore,siteledger",
         "PROCESS_NAME=svc3023", "SVCBOOT_TMS=1:2,243:1"});
  }
};

// Encodes the request, sends it synchronously to task manager tm of the inventory process and
// decodes the answer's body into rsp. True means only that an answer came and decoded; whether the
// command succeeded is in the result fields of rsp, which the caller must check.
template <class Rsp>
bool Send(const Proc& p, uint32_t code, int tm, AsnType& req, Rsp& rsp) {
  std::string enc;
  if (!AsnEncode(req, enc)) return false;
  CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
  m->m_ulCmdCode = code;
  m->m_usDstProcId = 3023;
  m->m_usDstHandle = static_cast<uint16_t>(p.handle);
  m->m_ucDstTmId = static_cast<uint8_t>(tm);
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  // The request message is not touched again after this call, whatever its outcome. The answer
  // belongs to this function, which deletes it once the body has been decoded.
  if (!ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 20) || answer == nullptr) return false;
  bool ok = AsnDecode(rsp, reinterpret_cast<const char*>(answer->Body()), static_cast<long>(answer->BodyLen()));
  delete answer;
  return ok;
}

// The parameter is the database backend's name. The resource service is shared by the whole suite,
// while the directory, message server, database tables and inventory process are set up again for
// each test, so ids start at 1 and nothing of an earlier test is left in the tables.
class InventoryProcess : public ::testing::TestWithParam<std::string> {
 protected:
  // The stand-in resource service over HTTPS with a certificate made for the
  // run, which the inventory process trusts through its deployment file.
  static void SetUpTestSuite() {
    // Both backends belong to one suite, so this runs once for the two of them. Resources that one
    // test puts into the service are therefore still there for the tests that follow.
    s_simDir = new tolva_test::TempDir();
    s_simPort = tolva_test::FreePort();
    s_cert = s_simDir->File("ir-cert.pem");
    const std::string key = s_simDir->File("ir-key.pem");
    tolva_test::ChildProcess openssl;
    // The certificate signs itself and so serves as its own trust anchor, for curl here and for
    // the inventory process. Clients connect by IP address, so the address has to stand in
    // subjectAltName. With -nodes the key has no passphrase, and the service can start unattended.
    ASSERT_TRUE(
        openssl.Start({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", s_cert,
                       "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                      {}, s_simDir->File("openssl.log")));
    // The service gets the paths of both files on its command line, so openssl must have finished
    // before it is started.
    ASSERT_EQ(0, openssl.Wait(60000));
    s_sim = new tolva_test::ChildProcess();
    ASSERT_TRUE(s_sim->Start({tolva_test::BinaryPath("tolva-sim-ir"), "--port", std::to_string(s_simPort), "--network",
                              tolva_test::SourceDir() + "/package/etc/sample/sample-network.json", "--cert", s_cert,
                              "--key", key}));
    // A started child does not yet listen; without this wait the first request could be refused.
    ASSERT_TRUE(tolva_test::WaitForPort(s_simPort, 10000));
  }
  // The service goes before the directory that holds its certificate and key. If the set-up ended
  // early a pointer may still be null, and deleting null does nothing.
  static void TearDownTestSuite() {
    delete s_sim;
    s_sim = nullptr;
    delete s_simDir;
    s_simDir = nullptr;
  }
  // A request to the stand-in's control paths, with curl.
  static void SimPut(const std::string& path, const std::string& file) {
    // With -f curl turns an HTTP error status into a non-zero exit code, which the check on Wait
    // catches. --data-binary sends the file unchanged. A failed ASSERT leaves only this helper;
    // the calling test goes on.
    tolva_test::ChildProcess curl;
    ASSERT_TRUE(curl.Start({"curl", "-sf", "--cacert", s_cert, "-X", "PUT", "--data-binary", "@" + file,
                            "https://127.0.0.1:" + std::to_string(s_simPort) + path}));
    ASSERT_EQ(0, curl.Wait(60000)) << path;
  }
  void SetUp() override {
    // The message server comes first because its URL is written into the deployment file, which
    // this process and the inventory process both read.
    ASSERT_TRUE(nats.Start());
    deploy = dir.File("deploy.json");
    // The text starts with a comma because it is appended to the "nats" entry inside the same JSON
    // object.
    const std::string ir =
        ", \"processes\": { \"svc3023\": { \"IR\": { \"ip\": \"127.0.0.1\", \"port\": " + std::to_string(s_simPort) +
        " } } }, \"siteledger\": { \"irTrustFile\": \"" + s_cert + "\" }";
    const std::string why = tolva_test::WriteDbDeployFile(deploy, GetParam(), dir.Path() + "/db",
                                                          "\"nats\": { \"url\": \"" + nats.Url() + "\" }" + ir);
    // With the database service missing the set-up ends here, before any step that needs a
    // database.
    if (tolva_test::ServiceMissing(why)) return;
    // This process loads the same file that the inventory process gets, so the tables made below
    // are in the database the module will use. It has to come before the module load and the SQL
    // session.
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
    // The tables come with the installation; here from the shipped statement,
    // whose catalogue the module registers when it loads.
    ASSERT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("siteledger", 0));
    dao::CSqlSession s;
    // The view is dropped before the tables, since PostgreSQL refuses to drop a table on which a
    // view depends. "if exists" lets the statements pass on an empty database as well.
    for (const char* t :
         {"drop view if exists view_phyRelation", "drop table if exists tbl_inventory_site",
          "drop table if exists tbl_inventory_siteUserMarker", "drop table if exists tbl_inventory_rack",
          "drop table if exists tbl_inventory_rackUserMarker", "drop table if exists tbl_relation_siterack",
          "drop table if exists tbl_inventory_PostionofShelf"}) {
      dao::CExecResult r;
      ASSERT_TRUE(s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, t, dao::no_param, r).IsOK()) << t;
    }
    // Tables first, then views, because a view can be created only over tables that exist.
    ASSERT_TRUE(s.ExecAnySql("SiteledgerTablesDAO::Create__ExecSql", dao::no_param).IsOK());
    ASSERT_TRUE(s.ExecAnySql("SiteledgerTablesDAO::CreateViews__ExecSql", dao::no_param).IsOK());
    // The inventory process starts once its tables are in place. This process then joins the
    // transport under a number of its own, 3312, as the client.
    ASSERT_TRUE(inventory.Start(dir, deploy)) << tolva_test::ReadFile(inventory.log);
    ASSERT_TRUE(InitProcessEnv(3312, nullptr, false, 0, nullptr, true));
  }
  // Every SetUp initialises the process environment anew, so it is torn down after each test. This
  // runs before the members are destroyed, while the message server is still up.
  void TearDown() override { ZetoAppMgr::Destroy(); }
  // The order of these members matters. nats is constructed from dir.Path(), so dir comes first;
  // destruction runs backwards, so the inventory process goes before the message server and the
  // directory last.
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path()};
  std::string deploy;
  Proc inventory;
  static tolva_test::TempDir* s_simDir;
  static tolva_test::ChildProcess* s_sim;
  static int s_simPort;
  static std::string s_cert;
};
tolva_test::TempDir* InventoryProcess::s_simDir = nullptr;
tolva_test::ChildProcess* InventoryProcess::s_sim = nullptr;
int InventoryProcess::s_simPort = 0;
std::string InventoryProcess::s_cert;

// Racks, frames and NE locations read page by page from the resource service.
TEST_P(InventoryProcess, PhysicalLocationsFromTheResourceService) {
  std::string racks = "[", frames = "[", nes = "[";
  for (int i = 1; i <= 2500; ++i)
    racks += std::string(i > 1 ? "," : "") + "{\"resId\":\"k" + std::to_string(i) +
             "\",\"nativeId\":\"RACK=" + std::to_string(i) + "\",\"name\":\"R" + std::to_string(i) + "\"}";
  // Integer division puts two frames into each rack: frames 1 and 2 give RACK=1, frame 3 gives
  // 2/2+1 = 2, and frame 5000 gives 4999/2+1 = 2500.
  for (int i = 1; i <= 5000; ++i)
    frames += std::string(i > 1 ? "," : "") + "{\"nativeId\":\"F=" + std::to_string(i) + "\",\"name\":\"F" +
              std::to_string(i) + "\",\"neNativeId\":\"NE=" + std::to_string(i) + "\",\"frameId\":\"1\"," +
              "\"refHolderRackNativeId\":\"RACK=" + std::to_string((i - 1) / 2 + 1) + "\"}";
  // Only three NEs exist although the frames name 5000. The counts below thus also show that a
  // frame whose NE is unknown is still listed.
  for (int i = 1; i <= 3; ++i)
    nes += std::string(i > 1 ? "," : "") + "{\"resId\":\"n" + std::to_string(i) +
           "\",\"nativeId\":\"NE=" + std::to_string(i) + "\",\"name\":\"ne" + std::to_string(i) + "\"}";
  tolva_test::WriteFile(dir.File("racks.json"), racks + "]");
  tolva_test::WriteFile(dir.File("frames.json"), frames + "]");
  tolva_test::WriteFile(dir.File("nes.json"), nes + "]");
  SimPut("/sim/resources/Rack", dir.File("racks.json"));
  SimPut("/sim/resources/FixedNetworkFrame", dir.File("frames.json"));
  SimPut("/sim/resources/FixedNetworkElement", dir.File("nes.json"));

  qinventoryequipmenttree::QAsnGetAllCabinetReq cq;
  qinventoryequipmenttree::QAsnGetAllCabinetRsp ca;
  ASSERT_TRUE(Send(inventory, 11535628, 1, cq, ca)) << tolva_test::ReadFile(inventory.log);
  EXPECT_EQ(0, ca.result->retCode.get()->Value());
  // The list is an optional field, so its presence is asserted before get() is followed. The exact
  // count then guards the loop, which indexes up to 2500.
  ASSERT_FALSE(ca.cabinetInfoList.IsNull());
  ASSERT_EQ(2500u, ca.cabinetInfoList.get()->Count());
  // The set counts different shelf names over all racks, so a shelf delivered twice cannot make up
  // for one that was lost between pages.
  std::set<std::string> shelves;
  for (unsigned long i = 0; i < 2500; ++i) {
    const qinventoryequipmenttree::QAsnCabinetInfo* c = ca.cabinetInfoList.get()->At(i);
    for (unsigned long k = 0; k < c->containedShelfList.Count(); ++k)
      shelves.insert(c->containedShelfList.At(k)->str());
  }
  EXPECT_EQ(5000u, shelves.size());

  qinventoryequipmenttree::QAsnGetSubshelfInfoReq sq;
  qinventoryequipmenttree::QAsnGetSubshelfInfoRsp sa;
  ASSERT_TRUE(Send(inventory, 11535625, 1, sq, sa));
  EXPECT_EQ(0, sa.result->retCode.get()->Value());
  EXPECT_EQ(5000u, sa.subshelfInfoList.get()->Count());

  qinventoryequipmenttree::QAsnGetAllEquipmentRoomReq rq;
  qinventoryequipmenttree::QAsnGetAllEquipmentRoomRsp ra;
  // This test loads no rooms, so only the success of the command is checked, in both of its forms:
  // the return code and the flag.
  ASSERT_TRUE(Send(inventory, 11535624, 1, rq, ra));
  EXPECT_EQ(0, ra.result->retCode.get()->Value());
  EXPECT_TRUE(ra.result->isSuccess.Value());

  // No NE named: the shelves of all NEs, names from the NE objects.
  qinventoryequipmenttree::QAsnGetPhysicalLocationInfoReq lq;
  qinventoryequipmenttree::QAsnGetPhysicalLocationInfoRsp la;
  // This command goes to task manager 243, the ones before it to task manager 1.
  ASSERT_TRUE(Send(inventory, 2621541, 243, lq, la));
  EXPECT_EQ(0, la.result->retCode.get()->Value());
  EXPECT_EQ(5000u, la.subshelfInfo.Count());
  EXPECT_EQ(2500u, la.cabinetInfo.Count());
  ASSERT_GT(la.subshelfInfo.Count(), 0u);
  // The frame carries just the native id NE=1; the name ne1 has to be looked up in the NE object
  // with that id.
  EXPECT_EQ("ne1", la.subshelfInfo.At(0)->neName.str());

  asninventorymgr::AsnGetSiteInfoReq nq;
  asninventorymgr::AsnGetSiteInfoRsp na;
  ASSERT_TRUE(Send(inventory, 11534685, 1, nq, na));
  EXPECT_EQ(0, na.result->retCode.get()->Value());
}

TEST_P(InventoryProcess, ServesSitesOverTheTransport) {
  asninventorymgr::AsnInventorySiteNewReq create;
  // Two sites of one name in one request: the first is created, the second is refused. The request
  // as a whole still returns 0, and the refusal appears in the error list with its own code.
  create.oInventorySiteLst.Append()->strSiteName = "Hall 1";
  create.oInventorySiteLst.Append()->strSiteName = "Hall 1";
  asninventorymgr::AsnInventorySiteNewRsp created;
  ASSERT_TRUE(Send(inventory, 11534643, 1, create, created)) << tolva_test::ReadFile(inventory.log);
  EXPECT_EQ(0, created.erroResult->result.get()->Value());
  ASSERT_EQ(1u, created.oAsnInventorySiteList.Count());
  // The site table was created anew in SetUp, so the first id is 1.
  EXPECT_EQ(1, created.oAsnInventorySiteList.First()->iSiteID.Value());
  ASSERT_EQ(1u, created.erroResult->errList.Count());
  EXPECT_EQ(0x42008151, created.erroResult->errList.First()->errCode.Value());

  // A body that does not decode is answered with an error; the process serves on.
  {
    // Send takes only requests that can be encoded, so this message is built by hand. The literal
    // holds no zero byte; one would end the string early.
    const std::string garbage = "\x30\x85\xff\x01";
    CmdMSG* m = ZetoMakeCmdMsg(garbage.data(), garbage.size());
    m->m_ulCmdCode = 11534643;
    m->m_usDstProcId = 3023;
    m->m_usDstHandle = static_cast<uint16_t>(inventory.handle);
    m->m_ucDstTmId = 1;
    m->m_ucKind = ZETO_MSG_SYN_REQ;
    CmdMSG* answer = nullptr;
    const bool ok = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 20);
    // A failed send, a missing answer and an answer with an error code are all accepted. What
    // counts is the query below, which must still be served and find exactly one site.
    EXPECT_TRUE(!ok || answer == nullptr || answer->m_ulErrorCode != 0);
    delete answer;
  }

  asninventorymgr::AsnInventorySiteQueryReq query;
  asninventorymgr::AsnInventorySiteQueryRsp found;
  ASSERT_TRUE(Send(inventory, 11534646, 1, query, found));
  ASSERT_EQ(1u, found.oAsnInventorySiteList.Count());
  EXPECT_EQ("Hall 1", found.oAsnInventorySiteList.First()->strSiteName.str());
}

// The rack window of each client session, created with its racks, kept open
// between queries and following deletions.
TEST_P(InventoryProcess, RackWindowsOverTheTransport) {
  // Creates the racks in the order given, in window 1 of the session. Gives the result code, or -1
  // when the response has none, so that a missing result is not taken for success.
  auto create = [&](int session, std::vector<std::string> names) {
    asninventorymgr::AsnInventoryRackNewReq q;
    q.iSessionID = session;
    q.iWindowPhysicalID = 1;
    for (const std::string& n : names) {
      asninventorymgr::AsnInventoryRack* r = q.oAsnRackList.Append();
      r->strRackName = n;
      r->iShelfNumber = 3;
    }
    asninventorymgr::AsnInventoryRackNewRsp r;
    EXPECT_TRUE(Send(inventory, 11534652, 1, q, r));
    return r.erroResult->result.get() ? r.erroResult->result.get()->Value() : -1;
  };
  // Gives the rack names of the page followed by "total N", so that one comparison covers both the
  // rows and the window's total. Start rows count from 1.
  auto query = [&](int session, bool init, int start, int size) {
    asninv_slidewindow::AsnDmfSlideTableQueryReq q;
    q.iSessionID = session;
    q.iWindowPhysicalID = 1;
    q.pQueryCommon->bInit = init;
    q.pQueryCommon->iStartRow = start;
    q.pQueryCommon->iBufferSize = size;
    asninv_slidewindow::AsnDmfSlideTableQueryResp r;
    EXPECT_TRUE(Send(inventory, 11534655, 1, q, r));
    std::vector<std::string> names;
    for (unsigned long i = 0; i < r.pResultSet->lstRowObjectList.Count(); ++i) {
      // Each row carries a complete rack, encoded once more inside the row's content field, and
      // needs a decode of its own.
      asninventorymgr::AsnInventoryRack rack;
      EXPECT_TRUE(AsnDecode(rack, r.pResultSet->lstRowObjectList.At(i)->optStrContent.get()->str()));
      names.push_back(rack.strRackName.str());
    }
    names.push_back("total " + std::to_string(r.pResult->iTotalRowCount.Value()));
    return names;
  };
  EXPECT_EQ(0, create(1, {"a", "b", "c"}));
  // No init is asked for, as the create has already made the window. Five rows from row 2 of a, b,
  // c are b and c, while the total stays 3.
  EXPECT_EQ((std::vector<std::string>{"b", "c", "total 3"}), query(1, false, 2, 5));
  // Session 2 opens its window later and sees every rack; its own create
  // adds a row to its window only.
  EXPECT_EQ((std::vector<std::string>{"a", "total 3"}), query(2, true, 1, 1));
  EXPECT_EQ(0, create(2, {"d"}));
  EXPECT_EQ((std::vector<std::string>{"d", "total 4"}), query(2, false, 4, 1));
  // Row 4 exists only in session 2's window. Session 1 gets no row and its old total, although
  // rack d is in the table by now.
  EXPECT_EQ((std::vector<std::string>{"total 3"}), query(1, false, 4, 1));
  asninventorymgr::AsnInventoryRackDelReq del;
  del.iSessionID = 1;
  del.iWindowPhysicalID = 1;
  // The row number refers to the window named by session and window id, where b is row 2. After
  // the delete the rows close up, and c moves from row 3 to row 2.
  asninventorymgr::AsnInvRackNmRowNo* e = del.lstRackNmRowNo.Append();
  e->iRackId = 2;
  e->strRackName = "b";
  e->iRowNum = 2;
  asninventorymgr::AsnInventoryRackDelRsp dr;
  ASSERT_TRUE(Send(inventory, 11534653, 1, del, dr));
  EXPECT_EQ(0, dr.erroResult->result.get()->Value());
  EXPECT_EQ((std::vector<std::string>{"a", "c", "total 2"}), query(1, false, 1, 10));
}

// The rack, shelf and script commands of one rack through the transport.
TEST_P(InventoryProcess, RacksAndShelvesOverTheTransport) {
  qinventoryequipmenttree::QAsnCreateCabinetReq cab;
  cab.cabinetInfo->name = "cab";
  qinventoryequipmenttree::QAsnCreateCabinetRsp cabRsp;
  ASSERT_TRUE(Send(inventory, 11535627, 243, cab, cabRsp));
  EXPECT_TRUE(cabRsp.result->isSuccess.Value());
  qinventoryequipmenttree::QAsnSetSubshelfInfoReq imp;
  // NE 5, shelf 2 and position 1 identify this shelf in the queries and the deletion that follow;
  // the rack is given by its name.
  imp.subshelfInfo->neID = 5;
  imp.subshelfInfo->neName = "NE-5";
  imp.subshelfInfo->cabinetName = "cab";
  imp.subshelfInfo->subshelfNO = "2";
  imp.subshelfInfo->subshelfPosition.GetOrCreate()->Set("1");
  qinventoryequipmenttree::QAsnSetSubshelfInfoRsp impRsp;
  ASSERT_TRUE(Send(inventory, 11535626, 1, imp, impRsp));
  EXPECT_TRUE(impRsp.result->isSuccess.Value());

  asninventorymgr::AsnInvQueryShelfPosReq pos;
  // The rack made above is the first in an empty table, hence id 1.
  pos.iRackID = 1;
  asninventorymgr::AsnInvQueryShelfPosRsp posRsp;
  ASSERT_TRUE(Send(inventory, 11534660, 1, pos, posRsp));
  ASSERT_EQ(1u, posRsp.oAsnShelfPosList.Count());
  // The shelf number was sent as the text "2" and comes back as a number.
  EXPECT_EQ(2, posRsp.oAsnShelfPosList.First()->iShelfPhyLocDes.Value());

  qinventorysubrack::QAsnGetSubRackInfoReq info;
  qinventorysubrack::AsnShelfInfo* s = info.shelfList.Append();
  s->devID = 5;
  s->shelfNo = 2;
  qinventorysubrack::QAsnGetSubRackInfoRsp infoRsp;
  ASSERT_TRUE(Send(inventory, 11538423, 1, info, infoRsp));
  // The answer is grouped by rack: one entry for cab with the one shelf asked for.
  ASSERT_EQ(1u, infoRsp.subRackInfoList.Count());
  EXPECT_EQ("cab", infoRsp.subRackInfoList.First()->rackName.str());
  EXPECT_EQ(1u, infoRsp.subRackInfoList.First()->shelfList.Count());

  asninventorymgr::AsnInventoryRackModifyReq mod;
  asninventorymgr::AsnInventoryRack* r = mod.oAsnRackList.Append();
  r->strRackName = "cab";
  r->strType = "T7";
  // The template list runs parallel to the rack list. A field that is present in the template,
  // even when empty, marks that field of the rack for writing; the value comes from the rack
  // entry.
  mod.oAsnRackTemplateList.Append()->strType.GetOrCreate();
  asninventorymgr::AsnInventoryRackModifyRsp modRsp;
  ASSERT_TRUE(Send(inventory, 11534654, 1, mod, modRsp));
  EXPECT_EQ(0, modRsp.erroResult->result.get()->Value());

  asninventorymgr::AsnInventoryDelShelfReq del;
  del.iRackID = 1;
  del.iShelfPosNo = 1;
  asninventorymgr::AsnShelfName* n = del.oAsnShelfNameLst.Append();
  n->iDevId = 5;
  n->iShelfNo = 2;
  asninventorymgr::AsnInventoryDelShelfRsp delRsp;
  ASSERT_TRUE(Send(inventory, 11534659, 1, del, delRsp));
  EXPECT_EQ(0, delRsp.erroResult->result.get()->Value());
  asninventorymgr::AsnInvQueryShelfPosRsp after;
  // The same request as before the deletion must now find no shelf.
  ASSERT_TRUE(Send(inventory, 11534660, 1, pos, after));
  EXPECT_EQ(0u, after.oAsnShelfPosList.Count());
}

// The parameter also becomes the last part of the test's name, so a new backend name must be
// unique and a valid GoogleTest name.
INSTANTIATE_TEST_SUITE_P(Backends, InventoryProcess, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

// A plain TEST does not use the fixture class, so no server, database or inventory process is
// started here.
TEST(InventoryProcess, LibraryExportsOneMarkerPerCommand) {
  const std::string lib = tolva_test::LibraryDir() + "/libsiteledger.so";
  // nm lists the dynamic symbols that the library itself defines, leaving out those it imports.
  // popen succeeds even if nm cannot read the file; the marker count then fails with 0.
  FILE* p = popen(("nm -D --defined-only " + lib).c_str(), "r");
  ASSERT_NE(nullptr, p);
  std::set<std::string> markers;
  char line[512];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::string s(line);
    const size_t at = s.find("cmdcode___");
    // The marker runs from "cmdcode___" to the end of the line. Without a line end find_first_of
    // gives npos, and substr then takes the rest of the string.
    if (at != std::string::npos) markers.insert(s.substr(at, s.find_first_of("\r\n", at) - at));
  }
  pclose(p);
  // Adding or removing a command changes this number, and it must be adapted along with it.
  EXPECT_EQ(31u, markers.size());
  for (const char* m : {"cmdcode___11534643", "cmdcode___11534703", "cmdcode___2621541", "cmdcode___11538423"})
    EXPECT_EQ(1u, markers.count(m)) << m;
}

}  // namespace
