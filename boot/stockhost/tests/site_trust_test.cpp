// Who may have the site, rack and shelf commands of the inventory process
// served.
//
// Each write command of the module, sent through tolva-call to the installed
// inventory process (the NE manager and the management centre stand-ins
// beside it, the sample network loaded), by nobody (no token at all), by a
// user without the command's right, by a user with the right who does not
// manage the NE a shelf command names, and by a user with both: refused,
// refused, refused, served; after every refusal the state the command
// changes is read back unchanged.
#include <gtest/gtest.h>
#include <signal.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "NoTokenCall.h"
#include "StockhostTrust.h"

namespace {

using stockhost_test::kRefused;
using stockhost_test::Number;

// Two ADMs of the sample ring: shelves of kX go into the racks; the user
// with the right but the wrong NE manages kY only.
const std::string kX = "3145733", kY = "3145734";

class SiteTrust : public stockhost_test::StockhostTrust {
 protected:
  // tolva-call of a command of process 3023 (task manager `tm`): its output.
  std::string Send(const std::string& tokenFile, long code, const std::string& req, const std::string& body,
                   const std::string& rsp, int tm = 1) {
    return SendOn(tm, tokenFile, code, req, body, rsp);
  }

  // The stored sites (a read: any user).
  std::string Sites() {
    return Send(m_reader, 11534646, "asninventorymgr::AsnInventorySiteQueryReq", "{}",
                "asninventorymgr::AsnInventorySiteQueryRsp");
  }
  long SiteId(const std::string& name) {
    const std::string o = Sites();
    std::smatch m;
    if (!std::regex_search(o, m, std::regex("\"iSiteID\" : ([0-9]+),[^{}]*?\"strSiteName\" : \"" + name + "\"")))
      return -1;
    return std::stol(m[1]);
  }
  // The stored racks: their names and ids (none of them stands in a site)
  // and the racks of a fresh rack window (each row the encoded rack record,
  // printed as hex digits).
  std::string Racks() {
    return Send(m_reader, 11534650, "asninventorymgr::AsnQueryRackListNotInSiteReq", "{}",
                "asninventorymgr::AsnQueryRackListNotInSiteRsp") +
           Send(m_reader, 11534655, "asninv_slidewindow::AsnDmfSlideTableQueryReq",
                R"({"iSessionID": 99, "iWindowPhysicalID": 1,
                    "pQueryCommon": {"bInit": true, "iStartRow": 1, "iBufferSize": 1000}})",
                "asninv_slidewindow::AsnDmfSlideTableQueryResp");
  }
  long RackId(const std::string& name) {
    const std::string o = Send(m_reader, 11534650, "asninventorymgr::AsnQueryRackListNotInSiteReq", "{}",
                               "asninventorymgr::AsnQueryRackListNotInSiteRsp");
    std::smatch m;
    if (!std::regex_search(o, m, std::regex("\"iRackId\" : ([0-9]+),[^{}]*?\"strRackName\" : \"" + name + "\"")))
      return -1;
    return std::stol(m[1]);
  }
  // The shelf positions of a rack.
  std::string Shelves(long rack) {
    return Send(m_reader, 11534660, "asninventorymgr::AsnInvQueryShelfPosReq",
                R"({"iRackID": )" + std::to_string(rack) + "}", "asninventorymgr::AsnInvQueryShelfPosRsp");
  }

  std::string m_reader;
};

TEST_P(SiteTrust, EveryWriteCommandRefusesAllButAUserWithTheRightOnItsNEs) {
  StartInstall();
  if (HasFatalFailure()) return;
  // The write commands the table covers, each with its row in the shipped
  // command table.
  const std::vector<long> codes = {11534643, 11535627, 11534652, 11535626, 11534654,
                                   11534659, 11534653, 11534644};
  const std::string none = User("sn", {}, {});          // a fresh user: no right
  const std::string half = User("sr", codes, {kY});     // the right, not the shelves' NE
  const std::string both = User("sb", codes, {kX, kY});  // the right and the NE
  m_reader = none;
  ASSERT_FALSE(none.empty() || half.empty() || both.empty());

  // A user not managing the NE a shelf command names is refused; the other
  // commands name no NE.
  const long notTheNe = kRefused, noNe = -1;
  auto errResult = [](const std::string& o) { return Number(o, "result"); };
  auto single = [](const std::string& o) { return Number(o, "retCode"); };
  const std::vector<stockhost_test::TrustCommand> commands = {
      {"create site", 11534643, 1, "asninventorymgr::AsnInventorySiteNewReq", "asninventorymgr::AsnInventorySiteNewRsp",
       [] { return R"({"oInventorySiteLst": [{"strSiteName": "trust-site"}]})"; }, [&] { return Sites(); },
       errResult, noNe,
       [&](const std::string& o, const std::string&, const std::string& after) {
         EXPECT_EQ(0, Number(o, "result")) << o;
         EXPECT_NE(std::string::npos, after.find("\"trust-site\"")) << after;
       }},
      {"create rack for script", 11535627, 243, "qinventoryequipmenttree::QAsnCreateCabinetReq",
       "qinventoryequipmenttree::QAsnCreateCabinetRsp", [] { return R"({"cabinetInfo": {"name": "trust-cab"}})"; },
       [&] { return Racks(); }, single, noNe,
       [&](const std::string& o, const std::string&, const std::string& after) {
         EXPECT_EQ(0, Number(o, "retCode")) << o;
         EXPECT_NE(std::string::npos, after.find("\"trust-cab\"")) << after;
       }},
      {"create rack", 11534652, 1, "asninventorymgr::AsnInventoryRackNewReq", "asninventorymgr::AsnInventoryRackNewRsp",
       [] { return R"({"iSessionID": 7, "iWindowPhysicalID": 1, "oAsnRackList": [{"strRackName": "trust-rack", "iShelfNumber": 3}]})"; },
       [&] { return Racks(); }, errResult, noNe,
       [&](const std::string& o, const std::string&, const std::string& after) {
         EXPECT_EQ(0, Number(o, "result")) << o;
         EXPECT_NE(std::string::npos, after.find("\"trust-rack\"")) << after;
       }},
      {"import shelf of an NE", 11535626, 1, "qinventoryequipmenttree::QAsnSetSubshelfInfoReq",
       "qinventoryequipmenttree::QAsnSetSubshelfInfoRsp",
       [] {
         return R"({"subshelfInfo": {"neID": )" + kX +
                R"(, "neName": "ADM-X", "cabinetName": "trust-cab", "subshelfNO": "2", "subshelfPosition": "1"}})";
       },
       [&] { return Shelves(RackId("trust-cab")); }, single, notTheNe,
       [&](const std::string& o, const std::string& before, const std::string& after) {
         EXPECT_EQ(0, Number(o, "retCode")) << o;
         EXPECT_NE(before, after);
         EXPECT_EQ(2, Number(after, "iShelfPhyLocDes")) << after;
       }},
      {"modify rack", 11534654, 1, "asninventorymgr::AsnInventoryRackModifyReq",
       "asninventorymgr::AsnInventoryRackModifyRsp",
       [] { return R"({"oAsnRackList": [{"strRackName": "trust-cab", "strType": "trust-type"}], "oAsnRackTemplateList": [{"strType": 0}]})"; },
       [&] { return Racks(); }, errResult, noNe,
       [&](const std::string& o, const std::string& before, const std::string& after) {
         EXPECT_EQ(0, Number(o, "result")) << o;
         EXPECT_EQ(std::string::npos, before.find(tolva_test::Hex("trust-type"))) << before;
         EXPECT_NE(std::string::npos, after.find(tolva_test::Hex("trust-type"))) << after;
       }},
      {"remove shelf of an NE", 11534659, 1, "asninventorymgr::AsnInventoryDelShelfReq",
       "asninventorymgr::AsnInventoryDelShelfRsp",
       [&] {
         return R"({"iRackID": )" + std::to_string(RackId("trust-cab")) +
                R"(, "iShelfPosNo": 1, "oAsnShelfNameLst": [{"iDevId": )" + kX + R"(, "iShelfNo": 2}]})";
       },
       [&] { return Shelves(RackId("trust-cab")); }, errResult, notTheNe,
       [&](const std::string& o, const std::string& before, const std::string& after) {
         EXPECT_EQ(0, Number(o, "result")) << o;
         EXPECT_NE(std::string::npos, before.find("iShelfPhyLocDes")) << before;
         EXPECT_EQ(std::string::npos, after.find("iShelfPhyLocDes")) << after;
       }},
      {"delete rack", 11534653, 1, "asninventorymgr::AsnInventoryRackDelReq", "asninventorymgr::AsnInventoryRackDelRsp",
       [&] {
         return R"({"iSessionID": 7, "iWindowPhysicalID": 1, "lstRackNmRowNo": [{"iRackId": )" +
                std::to_string(RackId("trust-rack")) + R"(, "strRackName": "trust-rack", "iRowNum": 1}]})";
       },
       [&] { return Racks(); }, errResult, noNe,
       [&](const std::string& o, const std::string& before, const std::string& after) {
         EXPECT_EQ(0, Number(o, "result")) << o;
         EXPECT_NE(std::string::npos, before.find("\"trust-rack\"")) << before;
         EXPECT_EQ(std::string::npos, after.find("\"trust-rack\"")) << after;
       }},
      {"delete site", 11534644, 1, "asninventorymgr::AsnInventorySiteDelReq", "asninventorymgr::AsnInventorySiteDelRsp",
       [&] {
         return R"({"lstSiteIdAndNm": [{"strSiteNm": "trust-site", "iSiteId": )" + std::to_string(SiteId("trust-site")) +
                "}]}";
       },
       [&] { return Sites(); }, errResult, noNe,
       [&](const std::string& o, const std::string& before, const std::string& after) {
         EXPECT_EQ(0, Number(o, "result")) << o;
         EXPECT_NE(std::string::npos, before.find("\"trust-site\"")) << before;
         EXPECT_EQ(std::string::npos, after.find("\"trust-site\"")) << after;
       }},
  };
  ASSERT_EQ(codes.size(), commands.size());
  SendByEveryCaller(commands, none, half, "right, not the NE", both);
  // The refusals are in the operation log under the users behind the tokens.
  std::vector<ZetoAuditRecord> all;
  ASSERT_EQ(0, m_store->ReadAudit(100000, all));
  size_t refusedSn = 0, refusedSr = 0;
  for (const ZetoAuditRecord& r : all) {
    if (r.errCode != kRefused) continue;
    if (r.userName == "sn-" + GetParam()) ++refusedSn;
    if (r.userName == "sr-" + GetParam()) ++refusedSr;
  }
  EXPECT_GE(refusedSn, codes.size());
  EXPECT_GE(refusedSr, 2u);
}

INSTANTIATE_TEST_SUITE_P(Backends, SiteTrust, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
