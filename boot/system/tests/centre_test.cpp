// scripts/run with the management centre (mcenter) and with its stand-in
// (TOLVA_CENTRE=stand-in), per back end: the kolna manager (3022) serves a
// user within the normal start-up wait, and the physical ids of the sample
// NEs behind the Qx gateway NEs reach the processes from the centre's side
// (the centre's IS service, or the stand-in behind the resource service).
#include <json/json.h>

#include <memory>

#include "SystemRun.h"

namespace {

using system_test::Contents;
using system_test::Has;
using system_test::kProcesses;
using system_test::WaitFor;

// The sample NEs: the first of each Qx group and a microwave NE (TL1, no
// physical id).
const char* const kQxNes[] = {"3145729", "3145985", "3146497"};
const char* const kMicrowaveNe = "3146241";

Json::Value Parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errs;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  r->parse(text.data(), text.data() + text.size(), &v, &errs);
  return v;
}

class CentreRun : public system_test::RunTest {
 protected:
  // scripts/run with TOLVA_CENTRE as given; every process but the ones the
  // run leaves out running.
  void StartWith(const std::string& centre) {
    m_irPort = tolva_test::FreePort();
    m_runOut = m_dir.File("run.out");
    ASSERT_TRUE(m_run.Start(RunArgv(),
                            {"TOLVA_PREFIX=" + m_prefix, "TOLVA_RUN_PREBUILT=" + m_build, "APP_CONF_FILE=" + m_conf,
                             "TOLVA_IR_PORT=" + std::to_string(m_irPort), "TOLVA_CENTRE=" + centre,
                             "TOLVA_MODULE_PATH="},
                            m_runOut));
    ASSERT_TRUE(WaitFor([&] { return Has(RunOutput(), "running under tolva-supervise") || !m_run.Running(); }, 180000));
    ASSERT_TRUE(m_run.Running()) << RunOutput();
    for (const auto& p : kProcesses)
      if (centre != "stand-in" || std::string(p.boot) != "mcenter") {
        ASSERT_NO_FATAL_FAILURE(WaitRunning(p));
      }
  }

  // A user who manages the sample NEs of the IP-allocation queries and holds
  // the IP-allocation commands (object type 201, subtype 100).
  // `name` differs per test: the back end's databases outlive one run.
  std::string Operator(const std::string& name) {
    return MakeUser(name, {{"grant", name, "201", "100", "-1", "-1"}, {"add-device", name, kQxNes[0]}});
  }

  // The kolna manager answers the operator's LSR-ID query of a sample NE
  // (its LSR ID from the resource service's pool).
  void ExpectIpQueryServed(const std::string& tokenFile) {
    const std::string ne = kQxNes[0];
    const std::string fdn = R"({"strFDN": "NE=)" + ne + R"(", "strMOC": "NE", "neID": )" + ne + "}";
    const std::string o = Ask(tokenFile,
                              {"--tm", "16", "3022", "11545840", "qconcordmgripalloc::QAsnGetPortIpInfoReq",
                               R"({"userID": 0, "operationType": 0, "olstPortIp": [)" + fdn + "]}",
                               "qconcordmgripalloc::QAsnGetPortIpInfoRsp"},
                              20);
    EXPECT_EQ(0u, o.find("0 ")) << o << Diagnosis();
    EXPECT_TRUE(Has(o, "\"result\" : 0")) << o;
    EXPECT_TRUE(Has(o, "\"neID\" : " + ne)) << o;
  }

  // GET of the physical NE ids with the user's token at `url`: the ids by NE.
  std::map<std::string, std::string> PhyIds(const std::string& url, const std::string& token) {
    const std::string body = m_dir.File("phy.body");
    std::string status;
    std::remove(body.c_str());
    Tool({"curl", "-s", "-o", body, "-w", "%{http_code}", "--cacert", m_prefix + "/etc/ssl/ca/ca.crt", "--max-time",
          "60", "-H", "x-user-token: " + token, url},
         status);
    EXPECT_EQ("200", status) << Contents(body);
    std::map<std::string, std::string> out;
    for (const Json::Value& e : Parse(Contents(body)))
      out[std::to_string(e["devid"].asUInt64())] = std::to_string(e["phyid"].asUInt64());
    return out;
  }

  void ExpectSamplePhyIds(const std::map<std::string, std::string>& ids) {
    for (const char* ne : kQxNes) {
      ASSERT_TRUE(ids.count(ne)) << ne;
      EXPECT_EQ(ne, ids.at(ne));  // a Qx NE's physical id: its Qx address upper:lower
    }
    EXPECT_EQ(0u, ids.count(kMicrowaveNe));
  }

  int m_irPort = 0;
};

TEST_P(CentreRun, TheStandInAnswersWhatTheKolnaManagerAndTheProcessesAskTheCentre) {
  ASSERT_NO_FATAL_FAILURE(StartWith("stand-in"));
  EXPECT_TRUE(Has(RunOutput(), "started management-centre stand-in 3001")) << RunOutput();
  // The kolna manager's event subscriptions came at the first ask (none:
  // the stand-in handles no events), not after the query's retries.
  // The log worker writes about once a second.
  std::string trace;
  EXPECT_TRUE(WaitFor(
      [&] {
        trace = DevelopLogs({"hearth", 3022});
        return Has(trace, "subscibeevent get success, total 0");
      },
      10000))
      << trace;
  EXPECT_FALSE(Has(trace, "[GetEventSubscibeFromMC] failure")) << trace;
  const std::string tokenFile = Operator("standin-operator");
  ExpectIpQueryServed(tokenFile);
  // The stand-in's physical ids, through the resource service as the
  // processes reach the centre there.
  ExpectSamplePhyIds(
      PhyIds("https://127.0.0.1:" + std::to_string(m_irPort) + "/svc/neam/v2/devphyid", Contents(tokenFile)));
}

TEST_P(CentreRun, TheCentreServesThePhysicalIdsOfTheSampleNes) {
  ASSERT_NO_FATAL_FAILURE(StartWith("real"));
  const std::string tokenFile = Operator("centre-operator");
  ExpectIpQueryServed(tokenFile);
  ExpectSamplePhyIds(PhyIds("https://127.0.0.1:" + std::to_string(m_ports["mcenter"]) + "/svc/neam/v2/devphyid",
                            Contents(tokenFile)));
}

INSTANTIATE_TEST_SUITE_P(Backends, CentreRun, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
