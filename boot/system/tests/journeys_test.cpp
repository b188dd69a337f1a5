// An operator's journeys through the installed system as scripts/run starts
// it, on each back end (one run per back end, shared by its journeys): a
// new user made with tolva-token, then links over restconf read back over
// ASN.1, sites and racks, IP ranges and allocations, customers, telnet
// templates and parameters behind the second factor, NE auto-detection and
// a process restarted while its reliable events are published, each answer
// checked and the state read back.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "SystemRun.h"

namespace {

using system_test::Contents;
using system_test::Count;
using system_test::Has;
using system_test::Numbers;
using system_test::WaitFor;

// The first number the answer gives a member of that name (-1 when none).
long long Number(const std::string& answer, const std::string& member) {
  std::smatch m;
  if (!std::regex_search(answer, m, std::regex("\"" + member + "\" : (-?[0-9]+)"))) return -1;
  return std::stoll(m[1]);
}

// The number member `id` of the record whose member `nameKey` is `name`
// (the id printed before the name), -1 when none.
long long IdBefore(const std::string& answer, const std::string& id, const std::string& nameKey,
                   const std::string& name) {
  std::smatch m;
  if (!std::regex_search(answer, m,
                         std::regex("\"" + id + "\" : (-?[0-9]+),[^{}]*?\"" + nameKey + "\" : \"" + name + "\"")))
    return -1;
  return std::stoll(m[1]);
}

// An IPv4 address as the commands carry it (host order, signed).
long long Ipv4(unsigned a, unsigned b, unsigned c, unsigned d) {
  return static_cast<int32_t>((a << 24) | (b << 16) | (c << 8) | d);
}

// Sample NEs: four ADMs of the ring (their second ports are free), one for
// telnet parameters.
const std::string kAdm1 = "3145729", kAdm2 = "3145730", kAdm3 = "3145731", kAdm4 = "3145732", kAdm5 = "3145733";
constexpr int kOperatorId = 71, kViewerId = 72;

// One running system per back end, started by the back end's first journey
// and stopped after its last.
struct Running {
  std::unique_ptr<system_test::RunInstall> run;
  std::string failure, token, tokenFile;
};
std::map<std::string, Running>& Runs() {
  static std::map<std::string, Running> runs;
  return runs;
}

class Journeys : public ::testing::TestWithParam<std::string> {
 public:
  static void TearDownTestSuite() {
    for (auto& r : Runs())
      if (r.second.run) r.second.run->Stop();
    Runs().clear();
  }

 protected:
  void SetUp() override {
    Running& r = Runs()[GetParam()];
    if (!r.run) {
      r.run.reset(new system_test::RunInstall());
      StartSystem(r);
      if (HasFatalFailure() && r.failure.empty()) r.failure = "the system did not start (see the first journey)";
    }
    ASSERT_TRUE(r.failure.empty()) << r.failure;
    m_run = r.run.get();
    m_tokenFile = r.tokenFile;
    m_token = r.token;
  }

  // scripts/run, every process running, and the operator: the commands of
  // the modules of the journeys (object type 201; subtype 16: sites, racks,
  // links, customers; 100: IP ranges and addresses, telnet, detection, NMs;
  // 110: customer groups; 3: NMs), the NEs of the journeys, security
  // administration (customer authorisation); a second user to authorise
  // customers to.
  void StartSystem(Running& r) {
    r.run->Prepare(GetParam());
    if (HasFatalFailure()) return;
    r.run->Start();
    if (HasFatalFailure()) return;
    r.run->WaitRunning();
    if (HasFatalFailure()) return;
    std::vector<std::vector<std::string>> steps = {{"add-admin", "operator"}};
    for (const char* subtype : {"16", "100", "110", "3"})
      steps.push_back({"grant", "operator", "201", subtype, "-1", "-1"});
    // The topology's right of deleting NEs (NM deletion asks it too).
    steps.push_back({"grant", "operator", "31", "2", "-1", "103"});
    for (const std::string& ne : {kAdm1, kAdm2, kAdm3, kAdm4, kAdm5}) steps.push_back({"add-device", "operator", ne});
    r.tokenFile = r.run->MakeUser("operator", steps, {"--id", std::to_string(kOperatorId)});
    r.run->MakeUser("viewer", {}, {"--id", std::to_string(kViewerId)});
    if (HasFailure()) r.failure = "the users were not made (see the first journey)";
    r.token = Contents(r.tokenFile);
    // The link resources are registered by a start-up timer of their module.
    std::string body;
    EXPECT_TRUE(WaitFor(
        [&] {
          return r.run->Curl("stockhost", "http", "GET", "/restconf/v1/data/vornak-zpv-resource-links:links", "", "",
                             body) == 405;
        },
        30000));
  }

  // tolva-call as the operator: "<status> <output>".
  std::string Ask(const std::vector<std::string>& args, int timeoutSec = 20) {
    return m_run->Ask(m_tokenFile, args, timeoutSec);
  }
  std::string Ask3023(int tm, long code, const std::string& req, const std::string& json, const std::string& rsp) {
    return Ask({"--tm", std::to_string(tm), "3023", std::to_string(code), req, json, rsp});
  }
  std::string Ask3022(int tm, long code, const std::string& req, const std::string& json, const std::string& rsp) {
    return Ask({"--tm", std::to_string(tm), "3022", std::to_string(code), req, json, rsp});
  }
  int Rest(const std::string& method, const std::string& path, const std::string& data, std::string& body,
           bool withToken = true) {
    return m_run->Curl("stockhost", "http", method, path, data, withToken ? m_token : "", body);
  }

  // Every fibre, read over ASN.1 (the fibre query command).
  std::string Fibres() {
    return Ask3023(8, 2621499, "qinventoryfiber::AsnNetGetAllFiberInfoReq", R"({"userID": 0})",
                   "qinventoryfiber::AsnNetGetAllFiberInfoRsp");
  }
  std::string PortId(const std::string& ne, int slot, int port) {
    std::string o;
    EXPECT_EQ(0, m_run->Tool({m_run->m_source + "/scripts/sample-standins", "resid", ne, std::to_string(slot),
                              std::to_string(port)},
                             o))
        << o;
    return o.substr(0, o.find('\n'));
  }

  system_test::RunInstall* m_run = nullptr;
  std::string m_tokenFile, m_token;
};

const std::string kLinks = "/restconf/v1/data/vornak-zpv-resource-links:links";
const std::string kActions = "/restconf/v1/operations/vornak-zpv-resource-links:links/action/";

// A link between two free ports of the sample: created in a batch, changed
// alone and in a batch, read back over ASN.1, deleted; its ports are free
// again.
TEST_P(Journeys, LinkOverRestconf) {
  const std::string a = PortId(kAdm1, 1, 2), z = PortId(kAdm2, 2, 2);
  const std::string create = R"({"input": {"created-links": [{"name": "journey-link", "type": "Fiber",
      "a-end-ltp-id": ")" + a +
                             R"(", "z-end-ltp-id": ")" + z + R"(", "direction": "bidirectional"}]}})";
  std::string body;
  EXPECT_EQ(401, Rest("POST", kActions + "batch-create-links", create, body, false)) << body;
  ASSERT_EQ(200, Rest("POST", kActions + "batch-create-links", create, body)) << body;
  EXPECT_EQ(0, Number(body, "ret-code")) << body;
  EXPECT_TRUE(Has(body, "\"failure-links\" : []")) << body;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(body, m, std::regex("\"res-id\" : \"([0-9a-fA-F-]{36})\""))) << body;
  const std::string id = m[1];
  EXPECT_TRUE(Has(Fibres(), "journey-link")) << Fibres();

  // Renamed alone, then again in a batch: each read back.
  ASSERT_EQ(
      204, Rest("PATCH", kLinks + "/" + id, R"({"link": {"res-id": ")" + id + R"(", "name": "journey-link-b"}})", body))
      << body;
  std::string fibres = Fibres();
  EXPECT_EQ(0, fibres.find("0 ")) << fibres;
  EXPECT_TRUE(Has(fibres, "\"journey-link-b\"")) << fibres;
  ASSERT_EQ(200, Rest("POST", kActions + "batch-update-links",
                      R"({"input": {"update-links": [{"res-id": ")" + id +
                          R"(", "name": "journey-link-c", "user-label": "journey-label"}]}})",
                      body))
      << body;
  EXPECT_EQ(0, Number(body, "ret-code")) << body;
  fibres = Fibres();
  EXPECT_TRUE(Has(fibres, "\"journey-link-c\"")) << fibres;
  EXPECT_FALSE(Has(fibres, "\"journey-link-b\"")) << fibres;

  // Deleted: gone, and its ports take a new link.
  ASSERT_EQ(204, Rest("DELETE", kLinks + "/" + id, "", body)) << body;
  fibres = Fibres();
  EXPECT_FALSE(Has(fibres, "journey-link")) << fibres;
  ASSERT_EQ(200, Rest("POST", kActions + "batch-create-links", create, body)) << body;
  EXPECT_EQ(0, Number(body, "ret-code")) << body;
  ASSERT_TRUE(std::regex_search(body, m, std::regex("\"res-id\" : \"([0-9a-fA-F-]{36})\""))) << body;
  const std::string again = m[1];
  EXPECT_TRUE(Has(Fibres(), "\"journey-link\"")) << Fibres();
  EXPECT_EQ(204, Rest("POST", kActions + "batch-delete-links", R"({"input": {"res-id": [")" + again + R"("]}})", body))
      << body;
  EXPECT_FALSE(Has(Fibres(), "journey-link"));
}

// A site, a rack placed in it, both changed, then deleted.
TEST_P(Journeys, SiteAndRack) {
  auto sites = [&] {
    return Ask3023(1, 11534646, "asninventorymgr::AsnInventorySiteQueryReq", "{}",
                   "asninventorymgr::AsnInventorySiteQueryRsp");
  };
  std::string o = Ask3023(1, 11534643, "asninventorymgr::AsnInventorySiteNewReq",
                          R"({"oInventorySiteLst": [{"strSiteName": "Hall J", "strCity": "Arden"}]})",
                          "asninventorymgr::AsnInventorySiteNewRsp");
  EXPECT_EQ(0, Number(o, "result")) << o;
  const long long site = IdBefore(sites(), "iSiteID", "strSiteName", "Hall J");
  ASSERT_GT(site, 0) << sites();

  o = Ask3023(
      1, 11534652, "asninventorymgr::AsnInventoryRackNewReq",
      R"({"iSessionID": 7, "iWindowPhysicalID": 1, "oAsnRackList": [{"strRackName": "Rack J1", "iShelfNumber": 3}]})",
      "asninventorymgr::AsnInventoryRackNewRsp");
  EXPECT_EQ(0, Number(o, "result")) << o;
  const std::string loose = Ask3023(1, 11534650, "asninventorymgr::AsnQueryRackListNotInSiteReq", "{}",
                                    "asninventorymgr::AsnQueryRackListNotInSiteRsp");
  const long long rack = IdBefore(loose, "iRackId", "strRackName", "Rack J1");
  ASSERT_GT(rack, 0) << loose;

  // Into the site: the site lists it.
  const std::string ids = std::to_string(site), rackId = std::to_string(rack);
  o = Ask3023(1, 11534647, "asninventorymgr::AsnInventoryAddRackReq",
              R"({"iSiteID": )" + ids + R"(, "strSiteName": "Hall J", "oAsnRackIDAndNmList": [{"iRackId": )" + rackId +
                  R"(, "strRackName": "Rack J1", "iResType": 1}]})",
              "asninventorymgr::AsnInventoryAddRackRsp");
  EXPECT_EQ(0, Number(o, "result")) << o;
  auto inSite = [&] {
    return Ask3023(1, 11534649, "asninventorymgr::AsnInventoryQueryRackListReq",
                   R"({"iSiteID": )" + ids + R"(, "iResType": 1})", "asninventorymgr::AsnInventoryQueryRackListRsp");
  };
  EXPECT_TRUE(Has(inSite(), "\"Rack J1\"")) << inSite();

  // Changed: the rack's type, the site's city.
  auto window = [&] {
    return Ask3023(1, 11534655, "asninv_slidewindow::AsnDmfSlideTableQueryReq",
                   R"({"iSessionID": 99, "iWindowPhysicalID": 1,
                       "pQueryCommon": {"bInit": true, "iStartRow": 1, "iBufferSize": 1000}})",
                   "asninv_slidewindow::AsnDmfSlideTableQueryResp");
  };
  EXPECT_FALSE(Has(window(), tolva_test::Hex("ETSI-600")));
  o = Ask3023(1, 11534654, "asninventorymgr::AsnInventoryRackModifyReq",
              R"({"oAsnRackList": [{"iRackId": )" + rackId +
                  R"(, "strRackName": "Rack J1", "strType": "ETSI-600"}], "oAsnRackTemplateList": [{"strType": 0}]})",
              "asninventorymgr::AsnInventoryRackModifyRsp");
  EXPECT_EQ(0, Number(o, "result")) << o;
  EXPECT_TRUE(Has(window(), tolva_test::Hex("ETSI-600"))) << window();
  o = Ask3023(1, 11534645, "asninventorymgr::AsnInventorySiteModifyReq",
              R"({"oAsnInventorySiteList": [{"iSiteID": )" + ids +
                  R"(, "strSiteName": "Hall J", "strCity": "Belmont"}], "oSiteTemplateList": [{"strCity": 0}]})",
              "asninventorymgr::AsnInventorySiteModifyRsp");
  EXPECT_EQ(0, Number(o, "result")) << o;
  EXPECT_TRUE(Has(sites(), "\"Belmont\"")) << sites();

  // Deleted: the rack, then the site.
  o = Ask3023(1, 11534653, "asninventorymgr::AsnInventoryRackDelReq",
              R"({"iSessionID": 7, "iWindowPhysicalID": 1, "lstRackNmRowNo": [{"iRackId": )" + rackId +
                  R"(, "strRackName": "Rack J1", "iRowNum": 1}]})",
              "asninventorymgr::AsnInventoryRackDelRsp");
  EXPECT_EQ(0, Number(o, "result")) << o;
  EXPECT_FALSE(Has(inSite(), "\"Rack J1\"")) << inSite();
  o = Ask3023(1, 11534644, "asninventorymgr::AsnInventorySiteDelReq",
              R"({"lstSiteIdAndNm": [{"strSiteNm": "Hall J", "iSiteId": )" + ids + "}]}",
              "asninventorymgr::AsnInventorySiteDelRsp");
  EXPECT_EQ(0, Number(o, "result")) << o;
  EXPECT_FALSE(Has(sites(), "\"Hall J\"")) << sites();
}

// An IP range configured; a link's two addresses and an NE's LSR ID
// allocated by the resource-pool service (under scripts/run, the pools of the
// root subnet), read back through the use check as held by their NEs,
// released and free again; the range deleted.
TEST_P(Journeys, IpRangeAllocateAndRelease) {
  const std::string range = R"({"rangeName": "journey-links", "ipRangeInfo": {"startIP": )" +
                            std::to_string(Ipv4(10, 30, 0, 0)) + R"(, "endIP": )" +
                            std::to_string(Ipv4(10, 30, 0, 255)) +
                            R"(, "netmask": 0}, "isAutoAlloc": 1, "isOnlyCrossSubnet": 0})";
  std::string o = Ask3022(16, 11545996, "qconcordmgripalloc::QAsnCfgIPRangeReq",
                          R"({"cfgType": 1, "ipranges": [)" + range + "]}", "qconcordmgripalloc::QAsnCfgIPRangeRsp");
  EXPECT_EQ(0, o.find("0 ")) << o;
  EXPECT_EQ(0, Number(o, "result")) << o;
  EXPECT_TRUE(Has(o, "\"rangeName\" : \"journey-links\"")) << o;
  EXPECT_GT(Number(o, "rangeID"), 0) << o;

  auto port = [](const std::string& ne, int slot) {
    return R"({"strFDN": "NE=)" + ne + ",SH=1,SL=" + std::to_string(slot) + R"(,PP=2", "strMOC": "PP", "neID": )" + ne +
           "}";
  };
  const std::string neFdn = R"({"strFDN": "NE=)" + kAdm3 + R"(", "strMOC": "NE", "neID": )" + kAdm3 + "}";
  // The link's ends: the two hosts of one /30 block.
  o = Ask3022(16, 11536368, "qconcordmgripalloc::QAsnGetPortIpReq",
              R"({"userID": 0, "olstPortIp": [{"srcPortIndex": )" + port(kAdm3, 1) + R"(, "dstPortIndex": )" +
                  port(kAdm4, 2) + R"(, "linkID": 1}]})",
              "qconcordmgripalloc::QAsnGetPortIpRsp");
  EXPECT_EQ(0, o.find("0 ")) << o;
  EXPECT_EQ(0, Number(o, "result")) << o;
  ASSERT_EQ(2u, Numbers(o, "portIp").size()) << o;
  // The answer's members come in name order: each end's address is read
  // from its own member.
  auto endIp = [&](const std::string& end) {
    std::smatch m;
    if (!std::regex_search(o, m,
                           std::regex("\"" + end + "\" :\\s*\\{[^{}]*\\{[^{}]*\\}[^{}]*\"portIp\" : (-?[0-9]+)")))
      return 0LL;
    return std::stoll(m[1]);
  };
  const std::vector<long long> ips = {endIp("srcPortAllocIp"), endIp("dstPortAllocIp")};
  EXPECT_NE(0, ips[0]) << o;
  EXPECT_EQ(ips[0] + 1, ips[1]) << o;
  EXPECT_EQ(ips[0] & ~3LL, ips[1] & ~3LL) << o;
  EXPECT_EQ((std::vector<long long>{30, 30}), Numbers(o, "ipMask")) << o;
  // The NE's LSR ID.
  const std::string lsr = Ask3022(16, 11545840, "qconcordmgripalloc::QAsnGetPortIpInfoReq",
                                  R"({"userID": 0, "operationType": 0, "olstPortIp": [)" + neFdn + "]}",
                                  "qconcordmgripalloc::QAsnGetPortIpInfoRsp");
  EXPECT_EQ(0, lsr.find("0 ")) << lsr;
  EXPECT_EQ(0, Number(lsr, "result")) << lsr;
  const long long lsrId = Number(lsr, "portIp");
  EXPECT_NE(0, lsrId) << lsr;
  EXPECT_EQ(kAdm3, std::to_string(Number(lsr, "neID"))) << lsr;
  ASSERT_TRUE(std::find(ips.begin(), ips.end(), lsrId) == ips.end()) << o << lsr;

  // Read back: asked for another port, each address is held, by its NE.
  const std::string other = port(kAdm5, 1);
  auto useCheck = [&] {
    std::string items;
    for (long long ip : {ips[0], ips[1], lsrId})
      items += std::string(items.empty() ? "" : ", ") + R"({"portIndex": )" + other + R"(, "portIp": )" +
               std::to_string(ip) + R"(, "ipMask": 0, "allocErrCode": 0})";
    return Ask3022(16, 11545934, "qconcordmgripalloc::QAsnOccupyIPReq", R"({"olstOccuIP": [)" + items + "]}",
                   "qconcordmgripalloc::QAsnOccupyIPRsp");
  };
  const long long kAllFailed = 0x42008120, kIpUsed = 0x4200502B;
  std::string held = useCheck();
  EXPECT_EQ(0, held.find("0 ")) << held;
  EXPECT_EQ(kAllFailed, Number(held, "result")) << held;
  EXPECT_EQ((std::vector<long long>{ips[0], ips[1], lsrId}), Numbers(held, "portIp")) << held;
  EXPECT_EQ((std::vector<long long>{std::stoll(kAdm3), std::stoll(kAdm4), std::stoll(kAdm3)}),
            Numbers(held, "neID"))
      << held;
  EXPECT_EQ((std::vector<long long>{kIpUsed, kIpUsed, kIpUsed}), Numbers(held, "allocErrCode")) << held;

  // Released: both link addresses, then the LSR ID (type 3); all free again.
  std::string items;
  const std::vector<std::string> ends = {port(kAdm3, 1), port(kAdm4, 2)};
  for (size_t i = 0; i < 2; ++i)
    items += std::string(i ? ", " : "") + R"({"portIndex": )" + ends[i] + R"(, "portIp": )" + std::to_string(ips[i]) +
             R"(, "ipMask": 30, "allocErrCode": 0})";
  std::string released = Ask3022(16, 11536371, "qconcordmgripalloc::QAsnReleasePortIpReq",
                                 R"({"userID": 0, "olstPortIp": [)" + items + "]}", "qcommon::QAsnErrInfoReturn");
  EXPECT_EQ(0, released.find("0 ")) << released;
  EXPECT_EQ(0, Number(released, "result")) << released;
  EXPECT_EQ(-1, Number(released, "errCode")) << released;
  released = Ask3022(16, 11536371, "qconcordmgripalloc::QAsnReleasePortIpReq",
                     R"({"userID": 0, "poIPType": 3, "olstPortIp": [{"portIndex": )" + neFdn + R"(, "portIp": )" +
                         std::to_string(lsrId) + R"(, "ipMask": 32, "allocErrCode": 0}]})",
                     "qcommon::QAsnErrInfoReturn");
  EXPECT_EQ(0, Number(released, "result")) << released;
  EXPECT_EQ(-1, Number(released, "errCode")) << released;
  held = useCheck();
  EXPECT_EQ(0, Number(held, "result")) << held;
  EXPECT_TRUE(Numbers(held, "portIp").empty()) << held;

  // The range deleted (no second factor is asked as installed).
  const std::string deleted =
      Ask3022(16, 11545996, "qconcordmgripalloc::QAsnCfgIPRangeReq", R"({"cfgType": 2, "ipranges": [)" + range + "]}",
              "qconcordmgripalloc::QAsnCfgIPRangeRsp");
  EXPECT_EQ(0, Number(deleted, "result")) << deleted;
  EXPECT_TRUE(Has(deleted, "\"rangeName\" : \"journey-links\"")) << deleted;
}

// An IP range as a user keeps it: added (the first message form), listed by
// both range queries, a second range of its name refused, grown (the second
// form, by the id the addition gave), listed grown, deleted and listed no
// more.
TEST_P(Journeys, IpRangeAddedListedGrownAndDeleted) {
  const long long first = Ipv4(10, 31, 0, 0), grownEnd = Ipv4(10, 31, 0, 63);
  auto range = [](const std::string& name, long long start, long long end) {
    return R"({"rangeName": ")" + name + R"(", "ipRangeInfo": {"startIP": )" + std::to_string(start) +
           R"(, "endIP": )" + std::to_string(end) + R"(, "netmask": 0}, "isAutoAlloc": 2, "isOnlyCrossSubnet": 0)";
  };
  auto add = [&](long long start, long long end) {
    return Ask3022(16, 11535411, "asnkolnacommon::AsnCfgIPRangeReq",
                   R"({"userID": 0, "iMissionId": 0, "cfgType": 1, "ipranges": [)" +
                       range("journey-grow", start, end) + R"(, "usedIPNum": 0}]})",
                   "asnkolnacommon::AsnCfgIPRangeRsp");
  };
  // The end address both range queries list for the range (-1: not listed).
  auto listedEnd = [&] {
    std::vector<long long> ends;
    const std::string a = Ask3022(16, 11535412, "asnkolnacommon::AsnGetIPRangeReq", R"({"userID": 0})",
                                  "asnkolnacommon::AsnGetIPRangeRsp");
    const std::string q = Ask3022(16, 11545997, "qconcordmgripalloc::QAsnGetIPRangeReq", "{}",
                                  "qconcordmgripalloc::QAsnCfgIPRangeRsp");
    for (const std::string& o : {a, q}) {
      EXPECT_EQ(0, o.find("0 ")) << o;
      EXPECT_EQ(0, Number(o, "result")) << o;
      std::smatch m;
      ends.push_back(std::regex_search(o, m, std::regex("\"endIP\" : (-?[0-9]+),[^{]*?\"rangeName\" : \"journey-grow\""))
                         ? std::stoll(m[1])
                         : -1);
    }
    return ends;
  };
  std::string o = add(first, Ipv4(10, 31, 0, 15));
  EXPECT_EQ(0, o.find("0 ")) << o;
  EXPECT_EQ(0, Number(o, "result")) << o;
  const long long id = Number(o, "rangeID");
  ASSERT_GT(id, 0) << o;
  EXPECT_EQ((std::vector<long long>{Ipv4(10, 31, 0, 15), Ipv4(10, 31, 0, 15)}), listedEnd());

  o = add(Ipv4(10, 32, 0, 0), Ipv4(10, 32, 0, 15));
  EXPECT_EQ(0, o.find("0 ")) << o;
  EXPECT_EQ((std::vector<long long>{0x420050BB}), Numbers(o, "errCode")) << "the name is taken\n" << o;

  o = Ask3022(16, 11545996, "qconcordmgripalloc::QAsnCfgIPRangeReq",
              R"({"cfgType": 3, "ipranges": [)" + range("journey-grow", first, grownEnd) + R"(, "rangeID": )" +
                  std::to_string(id) + "}]}",
              "qconcordmgripalloc::QAsnCfgIPRangeRsp");
  EXPECT_EQ(0, Number(o, "result")) << o;
  EXPECT_EQ((std::vector<long long>{grownEnd, grownEnd}), listedEnd());

  // Deleted (no second factor is asked as installed).
  o = Ask3022(16, 11545996, "qconcordmgripalloc::QAsnCfgIPRangeReq",
              R"({"cfgType": 2, "ipranges": [)" + range("journey-grow", first, grownEnd) + "}]}",
              "qconcordmgripalloc::QAsnCfgIPRangeRsp");
  EXPECT_EQ(0, Number(o, "result")) << o;
  EXPECT_EQ((std::vector<long long>{-1, -1}), listedEnd());
}

// Every web port of the run's deployment file answers GET / with the
// process it belongs to, running.
TEST_P(Journeys, EveryWebPortAnswersWithItsProcess) {
  std::string ports;
  ASSERT_EQ(0, m_run->Tool({"jq", "-r",
                            ".processes | to_entries[] | select(.value.web.port != null)"
                            " | \"\\(.key) \\(.value.web.port) \\(if .value.web.tls then \"https\" else \"http\" end)\"",
                            m_run->m_prefix + "/var/run/tolva-deploy.json"},
                           ports))
      << ports;
  std::set<std::string> answered;
  for (const std::string& line : tolva_test::SplitLines(ports)) {
    std::istringstream in(line);
    std::string boot, scheme;
    int port = 0;
    if (!(in >> boot >> port >> scheme)) continue;
    SCOPED_TRACE(line);
    const auto known = std::find_if(std::begin(system_test::kProcesses), std::end(system_test::kProcesses),
                                    [&](const system_test::Process& p) { return boot == p.boot; });
    ASSERT_NE(std::end(system_test::kProcesses), known) << "a web port for no process of the system";
    EXPECT_EQ(m_run->m_ports[boot], port);
    // A module may start its process's web server a while after the process
    // runs (the profile process's, on a start-up timer).
    std::string body;
    EXPECT_TRUE(WaitFor([&] { return m_run->Curl(boot, scheme, "GET", "/", "", "", body) == 200; }, 60000))
        << body << m_run->Log(*known) << m_run->DevelopLogs(*known);
    EXPECT_TRUE(Has(body, "\"process\":\"" + boot + "\"")) << body;
    EXPECT_TRUE(Has(body, "\"number\":" + std::to_string(known->number))) << body;
    EXPECT_TRUE(Has(body, "\"state\":\"running\"")) << body;
    answered.insert(boot);
  }
  EXPECT_EQ((std::set<std::string>{"gatehouse", "hearth", "mcenter", "quorran", "stockhost", "wardtower"}), answered)
      << ports;
}

// A customer added, authorised to another user, renamed, deleted.
TEST_P(Journeys, Customer) {
  auto customer = [](const std::string& name, long long id) {
    return R"({"customerId": )" + std::to_string(id) +
           R"(, "abbreviation": "JF", "linkman": "", "phone": "", "email": "", "address": "", "zipcode": "",
               "memo": "journey", "linkManJob": "", "vcnStatus": 0, "name": ")" +
           name + "\"}";
  };
  auto names = [&] { return Ask3023(14, 11535171, "AsnNullReq", "{}", "AsnGetAllCustomerNameRsp"); };
  std::string o =
      Ask3023(14, 11535168, "AsnAddCustomerReq",
              R"({"userId": 0, "customerList": [)" + customer("Journey Freight", 0) + "]}", "AsnAddCustomerRsp");
  EXPECT_EQ(0, Number(o, "errorCode")) << o;
  const std::string listed = names();
  const long long id = IdBefore(listed, "customerId", "name", "Journey Freight");
  ASSERT_GT(id, 0) << listed << o;
  const std::string ids = std::to_string(id);

  o = Ask3023(14, 11534725, "AsnCustomerAuthorizeReq",
              R"({"userId": 0, "isCancelExistedCustomer": 0, "userList": [)" + std::to_string(kViewerId) +
                  R"(], "customerList": [)" + ids + "]}",
              "AsnCustomerAuthorizeRsp");
  EXPECT_EQ(0, Number(o, "errorCode")) << o;
  o = Ask3023(14, 11534726, "AsnUsersForCustomerQueryReq", R"({"userId": 0, "customerId": )" + ids + "}",
              "AsnUsersForCustomerQueryRsp");
  EXPECT_EQ(0, Number(o, "errorCode")) << o;
  EXPECT_TRUE(
      std::regex_search(o, std::regex("\"userIDList\" : \\s*\\[[^\\]]*\\b" + std::to_string(kViewerId) + "\\b")))
      << o;

  o = Ask3023(14, 11535172, "AsnAddCustomerReq",
              R"({"userId": 0, "customerList": [)" + customer("Journey Freight Ltd", id) + "]}",
              "AsnDeleteCustomerRsp");
  EXPECT_TRUE(std::regex_search(o, std::regex("\"resultList\" : \\s*\\[\\s*0\\s*\\]"))) << o;
  EXPECT_TRUE(Has(names(), "\"Journey Freight Ltd\"")) << names();

  o = Ask3023(14, 11535169, "AsnDeleteCustomerReq", R"({"userId": 0, "customerIdList": [)" + ids + "]}",
              "AsnDeleteCustomerRsp");
  EXPECT_EQ(0, Number(o, "errorCode")) << o;
  EXPECT_FALSE(Has(names(), "Journey Freight")) << names();
}

// The customers a user sees through the roles the user-access management
// service gives them (the platform gateway's roles table, asked over HTTPS
// with the install's trust root): a customer authorised to a role is listed
// to its member while the member holds the role, and only then; another
// customer stays unlisted.
TEST_P(Journeys, CustomersThroughTheUsersRoles) {
  constexpr int kRoleHolderId = 73, kRole = 61;
  const std::string holder = m_run->MakeUser("roleholder", {}, {"--id", std::to_string(kRoleHolderId)});
  const std::string roles = m_run->m_prefix + "/etc/conf/uam-roles.json";
  const std::string installed = Contents(roles);
  auto customer = [](const std::string& name) {
    return R"({"customerId": 0, "abbreviation": "JR", "linkman": "", "phone": "", "email": "", "address": "",
               "zipcode": "", "memo": "journey", "linkManJob": "", "vcnStatus": 0, "name": ")" +
           name + "\"}";
  };
  std::string o = Ask3023(14, 11535168, "AsnAddCustomerReq",
                          R"({"userId": 0, "customerList": [)" + customer("Journey Role Cargo") + ", " +
                              customer("Journey Other Cargo") + "]}",
                          "AsnAddCustomerRsp");
  EXPECT_EQ(0, Number(o, "errorCode")) << o;
  const std::string all = Ask3023(14, 11535171, "AsnNullReq", "{}", "AsnGetAllCustomerNameRsp");
  const long long id = IdBefore(all, "customerId", "name", "Journey Role Cargo");
  const long long other = IdBefore(all, "customerId", "name", "Journey Other Cargo");
  ASSERT_GT(id, 0) << all;
  ASSERT_GT(other, 0) << all;
  o = Ask3023(14, 11535498, "AsnCustomerAuthorizeReq",
              R"({"userId": 0, "isCancelExistedCustomer": 0, "userList": [], "userGroupList": [{"customerId": )" +
                  std::to_string(kRole) + R"(, "name": "journey-noc"}], "customerList": [)" + std::to_string(id) +
                  "]}",
              "AsnCustomerAuthorizeRsp");
  EXPECT_EQ(0, Number(o, "errorCode")) << o;

  // The holder's own listing, as its token says who asks.
  auto listed = [&] {
    return m_run->Ask(holder, {"--tm", "14", "3023", "11535171", "AsnNullReq", "{}", "AsnGetAllCustomerNameRsp"});
  };
  struct Case {
    const char* what;
    std::string table;
    bool sees;
  };
  const Case cases[] = {
      {"a member of the role", R"({"roles": [{"id": 61, "name": "journey-noc", "users": [73]}]})", true},
      {"no longer a member", R"({"roles": [{"id": 61, "name": "journey-noc", "users": [72]}]})", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tolva_test::WriteFile(roles, c.table);
    o = listed();
    EXPECT_EQ(0, o.find("0 ")) << o;
    EXPECT_EQ(0, Number(o, "errorCode")) << o;
    EXPECT_EQ(c.sees, Has(o, "\"Journey Role Cargo\"")) << o;
    EXPECT_FALSE(Has(o, "\"Journey Other Cargo\"")) << o;
  }
  tolva_test::WriteFile(roles, installed);
  // Asked of the gateway over a verified connection: no request failed.
  const system_test::Process inventory{"stockhost", 3023};
  EXPECT_FALSE(Has(m_run->DevelopLogs(inventory) + m_run->Log(inventory), "[GetAllUsergroupIdAndUser] SendHttpMsg_Get failed"));
  o = Ask3023(14, 11535169, "AsnDeleteCustomerReq",
              R"({"userId": 0, "customerIdList": [)" + std::to_string(id) + ", " + std::to_string(other) + "]}",
              "AsnDeleteCustomerRsp");
  EXPECT_EQ(0, Number(o, "errorCode")) << o;
}

// A telnet template and an NE's telnet parameters stored and read back; the
// parameters' deletion waits for the second factor while the security
// process asks for one, and goes through once it does not.
TEST_P(Journeys, TelnetTemplateAndSecondFactor) {
  const std::string para = R"({"iProctocolType": 0, "strUsePrivateKey": "", "strUsePrivateKeyPwd": "",
      "iAuthMode": 5, "strLoginUser": "journey", "strLoginPwd": "", "iProtocolVersion": 1, "iIsEnable": 1,
      "iPrivilegeLevel": 15, "strPrivilegePwd": "", "iLoginTimeout": 30, "iResponseTimeout": 30, "iPort": 23})";
  auto templates = [&] {
    return Ask3022(1, 47879, "dmf_res_asn::AsnNullMsgReq", R"({"iUserID": 0})",
                   "dmf_res_asn::AsnResAllTelnetTemplResp");
  };
  std::string o = Ask3022(1, 47876, "dmf_res_asn::AsnResConfTelnetTmplReq",
                          R"({"iUserID": 0, "oResTelnetTmpl": {"iTemplID": 0, "strTemplName": "journey-telnet",
                              "oResTelnetPara": )" +
                              para + R"(, "iTemplType": 1}})",
                          "dmf_res_asn::AsnResParaTmplResp");
  EXPECT_EQ(0, Number(o, "iCode")) << o;
  // Listed with its id (each template's parameters between the id and the name).
  const std::string listed = templates();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(listed, m,
                                std::regex("\"iTemplID\" : ([0-9]+),[^{}]*\\{[^{}]*\\},\\s*\"strTemplName\" : "
                                           "\"journey-telnet\"")))
      << listed;
  const long long tmpl = std::stoll(m[1]);

  auto params = [&] {
    return Ask3022(1, 47875, "dmf_res_asn::AsnResGetParaReq", R"({"iUserID": 0, "lstDevID": [)" + kAdm5 + "]}",
                   "dmf_res_asn::AsnResGetTelnetParaResp");
  };
  o = Ask3022(1, 47874, "dmf_res_private_asn::AsnUMResConfTelnetReq",
              R"({"missionID": 0, "iUserID": 0, "lstDevID": [)" + kAdm5 + R"(], "oResTelnetPara": [)" + para + "]}",
              "dmf_res_private_asn::AsnUMSetTelnetResp");
  EXPECT_EQ(0, Number(o, "iCode")) << o;
  EXPECT_TRUE(Has(params(), "\"journey\"")) << params();

  // The security process asks for a second factor: nothing is deleted.
  const std::string factors = m_run->m_prefix + "/etc/conf/second-factor.json";
  const std::string installed = Contents(factors);
  tolva_test::WriteFile(factors, R"({"results": {"11535446": 1107316901}, "default": 0})");
  const std::string del =
      R"({"iUserID": 0, "missionID": 0, "neInfoList": [{"iDevID": )" + kAdm5 + R"(, "strDevName": "ADM-Elston"}]})";
  o = Ask3022(1, 11535446, "AsnDeleteTelnetParaReq", del, "dmf_res_asn::AsnDeleteTelnetParaRsp");
  EXPECT_EQ(1107316901, Number(o, "secAuthResult")) << o;
  EXPECT_TRUE(Has(params(), "\"journey\"")) << params();
  // None asked (as installed): deleted.
  tolva_test::WriteFile(factors, installed);
  o = Ask3022(1, 11535446, "AsnDeleteTelnetParaReq", del, "dmf_res_asn::AsnDeleteTelnetParaRsp");
  EXPECT_EQ(0, Number(o, "secAuthResult")) << o;
  EXPECT_EQ(0, Number(o, "result")) << o;
  EXPECT_FALSE(Has(params(), "\"journey\"")) << params();

  o = Ask3022(1, 47878, "dmf_res_asn::AsnResDelTemplReq",
              R"({"iUserID": 0, "lstTemplateID": [)" + std::to_string(tmpl) + "]}", "qinvipdmfcommon::AsnResult");
  EXPECT_EQ(0, Number(o, "iCode")) << o;
  EXPECT_FALSE(Has(templates(), "journey-telnet")) << templates();
}

// NE auto-detection: nothing of the detection range is known while
// detection is off; the user switches new-style detection and automatic
// creation on (read back), the NE manager stand-in sweeps the range
// scripts/run documents (a gateway on 127.0.9.1, three NEs behind it),
// reports what answers, and automatic creation has the NE creation service
// create them: each detected NE lists the NE id it was created with, found
// by serial and by name, and the creation service recorded the same ids.
TEST_P(Journeys, DetectedNeBecomesAnNe) {
  auto detected = [&] {
    return Ask3022(1, 11534851, "asnscoutry::AsnScoutryInfoReq", R"({"userId": 0})", "asnscoutry::AsnScoutryInfoRsp");
  };
  // The NE id a detected NE of that physical id lists (-1: not listed); the
  // answer prints a record's members by name, its name and status between.
  auto neIdOf = [](const std::string& answer, long long phy) {
    std::smatch m;
    if (!std::regex_search(answer, m,
                           std::regex("\"neID\" : (-?[0-9]+),[^{}\\[\\]]*?\"phyID\" : " + std::to_string(phy) +
                                      "\\b")))
      return -1LL;
    return std::stoll(m[1]);
  };
  const long long gateway = 9 << 16 | 1;
  const std::vector<long long> phys = {gateway, 9 << 16 | 2, 9 << 16 | 3, 9 << 16 | 4};
  std::string o = detected();
  EXPECT_TRUE(Has(o, "\"isSuccess\" : true")) << o;
  for (long long phy : phys) EXPECT_EQ(-1, neIdOf(o, phy)) << o;

  o = Ask3022(1, 11534850, "asnscoutry::AsnScoutryCfgSetReq",
              R"({"userId": 0, "isAutoDetect": 3, "asnAutoCreate": {"isAutoCreate": 1,
                  "strUserName": "root", "strPassWord": "", "createMode": 0}})",
              "asnscoutry::AsnScoutryCfgGetRsp");
  EXPECT_TRUE(Has(o, "\"isSuccess\" : true")) << o;
  o = Ask3022(1, 11534849, "asnscoutry::AsnScoutryCfgGetReq", R"({"userId": 0})", "asnscoutry::AsnScoutryCfgGetRsp");
  EXPECT_EQ(3, Number(o, "isAutoDetect")) << o;
  EXPECT_EQ(1, Number(o, "isAutoCreate")) << o;

  // Swept, reported and created: every NE of the range lists its new NE id.
  const bool created = WaitFor(
      [&] {
        const std::string list = detected();
        return std::all_of(phys.begin(), phys.end(), [&](long long phy) { return neIdOf(list, phy) > 0; });
      },
      90000);
  const std::string standins = m_run->m_prefix + "/var/run/standins/";
  o = detected();
  ASSERT_TRUE(created) << o << Contents(standins + "sweep.txt") << m_run->Log({"hearth", 3022}) << m_run->RunOutput();
  std::set<long long> ids;
  const std::string record = Contents(standins + "created-nes.txt");
  for (long long phy : phys) {
    const long long id = neIdOf(o, phy);
    EXPECT_GT(id, 0x700000) << o;
    ids.insert(id);
    // The creation service holds the NE under that id.
    EXPECT_TRUE(std::regex_search(record, std::regex("(^|\n)" + std::to_string(id) + " " + std::to_string(phy) + " ")))
        << id << " " << phy << "\n" << record;
  }
  EXPECT_EQ(phys.size(), ids.size()) << o;

  // Found by name too (the name its SNMP agent gives), with the same NE id.
  o = Ask3022(1, 11534859, "asnscoutry::AsnScoutryFilterReq", R"({"neName": "DET-9-3"})",
              "asnscoutry::AsnScoutryInfoRsp");
  EXPECT_TRUE(Has(o, "\"isSuccess\" : true")) << o;
  EXPECT_EQ(neIdOf(detected(), 9 << 16 | 3), neIdOf(o, 9 << 16 | 3)) << o;
  EXPECT_EQ(-1, neIdOf(o, gateway)) << o;
}

// The local NM module publishes the deletion of an NM placed in a room while
// the inventory process is stopped; it is killed and the supervisor starts
// it again: the event reaches it once and the NM leaves the room.
TEST_P(Journeys, EventsPublishedWhileAProcessRestarts) {
  std::string o =
      Ask3023(1, 11534643, "asninventorymgr::AsnInventorySiteNewReq",
              R"({"oInventorySiteLst": [{"strSiteName": "Hall N"}]})", "asninventorymgr::AsnInventorySiteNewRsp");
  EXPECT_EQ(0, Number(o, "result")) << o;
  o = Ask3022(1, 11535620, "qinventorynm::QAsnCreateNMReq",
              R"({"userID": 0, "nmInfoList": [{"name": "nm-journey", "nmID": 0, "type": 1873,
                              "isVerdan": false, "ipAddress": )" +
                  std::to_string(Ipv4(10, 0, 0, 49)) +
                  R"(, "room": "Hall N", "subNet": "S102", "posX": 7, "posY": 8}]})",
              "qinventorynm::QAsnCreateNMRsp");
  EXPECT_EQ(0, Number(o, "result")) << o;
  const std::string nms = Ask3022(1, 11535621, "qinventorynm::QGetAsnNMInfoListReq", R"({"userID": 0})",
                                  "qinventorynm::QGetAsnNMInfoListRsp");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(nms, m, std::regex("\"name\" : \"nm-journey\",[^{}]*?\"nmID\" : ([0-9]+)"))) << nms;
  const std::string nm = m[1];
  // The inventory process keeps its room.
  auto roomOf = [&] {
    return Ask3023(1, 11534695, "qinventoryequipmenttree::QAsnGetRoomNameReq",
                   R"({"nmName": "nm-journey", "nmID": )" + nm + R"(, "userID": 0})",
                   "qinventoryequipmenttree::QAsnGetRoomNameRsp");
  };
  ASSERT_TRUE(WaitFor([&] { return Has(roomOf(), "\"Hall N\""); }, 20000)) << roomOf();

  const system_test::Process inventory{"stockhost", 3023};
  const std::string running = "stockhost: process 3023 running";
  const size_t starts = Count(m_run->Log(inventory), running);
  const int pid = m_run->PidOf("stockhost");
  ASSERT_GT(pid, 0);
  // The operator manages the NM it deletes.
  std::string added;
  ASSERT_EQ(0, m_run->Tool({m_run->m_prefix + "/bin/tolva-token", "add-device", "operator", nm}, added)) << added;
  // Deleted while the inventory process is stopped, then it is killed: the
  // supervisor starts it again.
  ASSERT_EQ(0, kill(pid, SIGSTOP));
  o = Ask3022(1, 103, "AsnDelDevReq", R"({"iUserID": 0, "iDevID": )" + nm + R"(, "strDevName": "nm-journey"})",
              "AsnTopoRespMsg");
  EXPECT_EQ(0, Number(o, "iReturnCode")) << o;
  ASSERT_EQ(0, kill(pid, SIGKILL));
  EXPECT_EQ(starts, Count(m_run->Log(inventory), running));
  ASSERT_TRUE(WaitFor([&] { return Count(m_run->Log(inventory), running) > starts; }, 120000))
      << m_run->Log(inventory) << m_run->RunOutput();
  EXPECT_TRUE(WaitFor([&] { return roomOf().find("0 ") == 0 && !Has(roomOf(), "Hall N"); }, 60000))
      << roomOf() << m_run->Log(inventory) << m_run->Log({"hearth", 3022});
  EXPECT_FALSE(Has(m_run->Log(inventory), "delivered again")) << m_run->Log(inventory);
}

// A range added and deleted by the command form that carries the user's id
// (11535411); both in the operation log (OperationsInTheOperationLog).
TEST_P(Journeys, IpRangeOfTheUserForm) {
  const std::string range = R"({"rangeName": "journey-user-form", "ipRangeInfo": {"startIP": )" +
                            std::to_string(Ipv4(10, 31, 0, 0)) + R"(, "endIP": )" +
                            std::to_string(Ipv4(10, 31, 0, 255)) +
                            R"(, "netmask": 0}, "isAutoAlloc": 1, "isOnlyCrossSubnet": 0, "usedIPNum": 0})";
  for (int cfgType : {1, 2}) {
    const std::string o = Ask3022(16, 11535411, "asnkolnacommon::AsnCfgIPRangeReq",
                                  R"({"userID": 0, "iMissionId": 0, "cfgType": )" + std::to_string(cfgType) +
                                      R"(, "ipranges": [)" + range + "]}",
                                  "asnkolnacommon::AsnCfgIPRangeRsp");
    EXPECT_EQ(0, o.find("0 ")) << o;
    EXPECT_EQ(0, Number(o, "result")) << cfgType << " " << o;
    EXPECT_TRUE(Has(o, "\"rangeName\" : \"journey-user-form\"")) << o;
  }
}

// A user without the right of the device-access resources of 3000 is
// refused at each (the refusal is in the operation log, and no error line
// of the process says it could not be written).
TEST_P(Journeys, DeviceAccessResourcesRefuseAUserWithoutTheRight) {
  const std::string viewer = Contents(m_run->m_dir.File("token-viewer"));
  std::string body;
  EXPECT_EQ(403, m_run->Curl("gatehouse", "http", "POST", "/rest/gatehouse/v1/ftpappaccount",
                             R"({"appName": "journey", "appDesc": "d", "ftpAccount": "f", "allowModify": 1})", viewer,
                             body))
      << body;
  EXPECT_EQ(403, m_run->Curl("gatehouse", "http", "POST", "/rest/gatehouse/v1/fingerprint",
                             R"({"DevIP": "127.48.1.1", "DevID": )" + kAdm1 +
                                 R"(, "Fingerprint": "ab:cd", "NewFingerprint": "ab:cd"})",
                             viewer, body))
      << body;
}

// Every operation of the journeys that the operation log records is there
// with its user, as the platform's operation-log resource gives it back: the
// operator's commands and REST requests (the bulk NM creation writes none).
TEST_P(Journeys, OperationsInTheOperationLog) {
  struct Operation {
    const char* user;
    long long code;
    const char* what;
  };
  const Operation kOperations[] = {
      {"operator", 11534909, "link created over restconf"},
      {"operator", 11534912, "link changed over restconf"},
      {"operator", 11535413, "link deleted over restconf"},
      {"operator", 11534643, "site added"},
      {"operator", 11534652, "rack added"},
      {"operator", 11534647, "rack placed in the site"},
      {"operator", 11534654, "rack changed"},
      {"operator", 11534645, "site changed"},
      {"operator", 11534653, "rack deleted"},
      {"operator", 11534644, "site deleted"},
      {"operator", 11535411, "IP range added and deleted (the user's form)"},
      {"operator", 11535168, "customer added"},
      {"operator", 11534725, "customer authorised"},
      {"operator", 11535172, "customer renamed"},
      {"operator", 11535169, "customer deleted"},
      {"operator", 47876, "telnet template added"},
      {"operator", 47874, "telnet parameters set"},
      {"operator", 11535446, "telnet parameters deleted"},
      {"operator", 47878, "telnet template deleted"},
      {"operator", 11534850, "detection switched on"},
      {"operator", 103, "NM deleted"},
      {"viewer", 11538236, "FTP account refused at 3000"},
      {"viewer", 4193228, "fingerprint refused at 3000"},
  };
  const std::map<long long, std::set<std::string>> logged = system_test::LoggedCommands(m_run->m_prefix);
  std::string body;
  ASSERT_EQ(200, m_run->Curl("mcenter", "https", "GET", "/rest/plat/auditlog/v1/operationlogs?limit=10000", "",
                             m_token, body))
      << body;
  std::set<std::pair<std::string, std::string>> found;  // (user, operation)
  const std::regex record("\"operation\"\\s*:\\s*\"([^\"]*)\"[^{}]*?\"userName\"\\s*:\\s*\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(body.begin(), body.end(), record); it != std::sregex_iterator(); ++it)
    found.insert({(*it)[2], (*it)[1]});
  std::string missing;
  for (const Operation& op : kOperations) {
    const auto name = logged.find(op.code);
    if (name == logged.end()) {
      missing += std::string(op.what) + " (" + std::to_string(op.code) + "): no logged command of the tables\n";
      continue;
    }
    if (std::none_of(name->second.begin(), name->second.end(),
                     [&](const std::string& n) { return found.count({op.user, n}) != 0; }))
      missing += std::string(op.what) + " (" + std::to_string(op.code) + " \"" + *name->second.begin() + "\") by " +
                 op.user + "\n";
  }
  EXPECT_TRUE(missing.empty()) << "not in the operation log:\n" << missing << body.substr(0, 20000);

  // Other users' actions are for administrators: the viewer is refused.
  EXPECT_EQ(403, m_run->Curl("mcenter", "https", "GET", "/rest/plat/auditlog/v1/operationlogs", "",
                             Contents(m_run->m_dir.File("token-viewer")), body))
      << body;
  EXPECT_EQ(401, m_run->Curl("mcenter", "https", "GET", "/rest/plat/auditlog/v1/operationlogs", "", "", body)) << body;
}

// Error lines of the detailed logs that are real failures a journey
// provokes, each with the request that causes it.
struct AllowedError {
  const char* process;  // the folder of var/log/Develop
  const char* pattern;  // a regular expression the line matches
  bool followOn;        // only right after an allowed line of the same thread
  const char* request;  // the journey's request that causes it
};
// None at present: every journey's requests succeed or fail without an
// error line of the process that refuses them.
const std::vector<AllowedError> kAllowedErrors = {};

// Stays the last journey: after every journey of the run, no process's
// detailed log holds an ",Error," line that is not a real failure of the
// request at hand.
TEST_P(Journeys, NoUnexplainedErrorLine) {
  std::vector<std::string> unexplained;
  std::map<std::string, bool> lastAllowed;  // by process and thread: whether its last error line was allowed
  const std::regex thread(",\\[(T[0-9]+)\\],");
  for (const std::string& line : m_run->DevelopErrorLines()) {
    std::smatch t;
    const std::string key = line.substr(0, line.find(':')) + (std::regex_search(line, t, thread) ? t[1].str() : "");
    const bool allowed = system_test::ErrorLineByDesign(line) ||
                         std::any_of(std::begin(kAllowedErrors), std::end(kAllowedErrors), [&](const AllowedError& a) {
                           return line.compare(0, std::strlen(a.process) + 2, std::string(a.process) + ": ") == 0 &&
                                  std::regex_search(line, std::regex(a.pattern)) && (!a.followOn || lastAllowed[key]);
                         });
    lastAllowed[key] = allowed;
    if (!allowed) unexplained.push_back(line);
  }
  std::string listed;
  for (const std::string& line : unexplained) listed += line + "\n";
  EXPECT_TRUE(unexplained.empty()) << unexplained.size() << " unexplained error lines:\n" << listed;
}

// One suite per back end: each runs its system once.
INSTANTIATE_TEST_SUITE_P(Sqlite, Journeys, ::testing::Values("sqlite"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
INSTANTIATE_TEST_SUITE_P(Postgresql, Journeys, ::testing::Values("postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
