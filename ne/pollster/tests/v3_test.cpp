// SNMPv3 targets against snmpd's authPriv user: the process's engine comes
// from its first v3 operation, the boot counter file, engine discovery and
// its fallback, and authentication reports (103).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <memory>

#include "ConfigFileParser.h"
#include "PollsterAgent.h"
#include "SnmpOperations.h"
#include "SnmpV3User.h"
#include "ZetoProcess.h"

using namespace UFSNMP;

namespace {

const bool g_root = ptest::InstallRoot();

class V3 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ptest::Lines::Get();
    work = new tolva_test::TempDir();
    ASSERT_EQ(chdir(work->Path().c_str()), 0);  // the boot counter file lies in the working folder
    agent = new ptest::Agent();
    ASSERT_TRUE(agent->Start(30)) << tolva_test::ReadFile(agent->dir.File("snmpd.out"));
    ASSERT_TRUE(ptest::LoadTables());
  }
  static void TearDownTestSuite() {
    delete agent;
    delete work;
  }
  static std::unique_ptr<CUfSnmp> Make(int type, const char* dev, const stDevSNMPPara& p) {
    std::unique_ptr<CUfSnmp> f(new CUfSnmp());
    if (!ptest::InitFacade(*f, p, type, dev)) return nullptr;
    return f;
  }
  static ptest::Agent* agent;
  static tolva_test::TempDir* work;
};
ptest::Agent* V3::agent = nullptr;
tolva_test::TempDir* V3::work = nullptr;

TEST_F(V3, FirstOperationChoosesTheEngine) {
  ASSERT_EQ(v3MP::instance(), nullptr);
  // An engine that cannot be made (an operation type with no local engine
  // name) is not kept: the next SNMPv3 operation makes the process's engine.
  {
    SnmpOperPara para;
    para.strDevIP = "127.0.0.1";
    para.devPara = agent->Para(3);
    int status = 0;
    Snmp session(status);
    ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
    CGet unnamed(0, para, &session);
    EXPECT_FALSE(unnamed.Init("T25"));
    EXPECT_TRUE(ptest::Lines::Get().Has("new v3mp failed"));
    EXPECT_EQ(v3MP::instance(), nullptr);
  }
  auto bulk = Make(OPER_GETBULK, "T25", agent->Para(3));
  ASSERT_NE(bulk, nullptr);
  ASSERT_NE(v3MP::instance(), nullptr);
  EXPECT_EQ(v3MP::instance()->get_local_engine_id().bytes(), "snmpBulk");
  EXPECT_EQ(v3MP::instance()->get_engine_boots(), 0u);
  // Read once (missing: -1), written once with the counter plus one.
  const std::string file = std::to_string(ZetoGetProcId()) + "wrapper_snmpv3_boot_counter";
  unsigned int boots = 0;
  EXPECT_EQ(getBootCounter(file.c_str(), OctetStr("snmpBulk"), boots), 0);
  EXPECT_EQ(boots, 1u);
  EXPECT_TRUE(ptest::Lines::Get().Has("get engine id from ne success"));
  ASSERT_EQ(bulk->SendSnmpRequest(1), 0);
  EXPECT_EQ(bulk->GetRowCount(), 10);
  // A later get keeps the engine.
  auto get = Make(OPER_GET, "DENSE", agent->Para(3));
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(v3MP::instance()->get_local_engine_id().bytes(), "snmpBulk");
  get->AddInputPara("dIndex", TEValue(4));
  ASSERT_EQ(get->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*get, "dText"), "row-4");
  // The security level follows the protocols; the context is empty.
  const Pdu* pdu = get->Impl()->Operation()->GetPdu();
  EXPECT_EQ(pdu->get_security_level(), 3);
  const UTarget* t = dynamic_cast<const UTarget*>(get->Impl()->Operation()->GetTarget());
  ASSERT_NE(t, nullptr);
  EXPECT_GT(t->get_engine_id().len(), 4u);
  EXPECT_EQ(t->get_timeout(), 100u);
  EXPECT_EQ(t->get_retry(), 1);
}

// addSnmpv3User in each flow, then requests of the layer's own with that
// user: before, after, with a wrong pass phrase and with the right one again.
TEST_F(V3, RegisteredUserAnswersInBothFlows) {
  if (v3MP::instance() == nullptr) {
    ASSERT_NE(Make(OPER_GET, "DENSE", agent->Para(3)), nullptr);
  }
  int status = 0;
  Snmp s(status);
  ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
  const UdpAddress address(("127.0.0.1/" + std::to_string(agent->port)).c_str());
  OctetStr engine;
  ASSERT_EQ(s.engine_id_discovery(engine, 2, address), SNMP_CLASS_SUCCESS);
  const std::string cell = std::string(ptest::kTableBase) + ".1.1.3.1";
  auto get = [&](const char* user, std::string& value) {
    UTarget t(address);
    t.set_security_name(user);
    t.set_engine_id(engine);
    t.set_timeout(100);
    t.set_retry(1);
    Pdu pdu;
    pdu += Vb(Oid(cell.c_str()));
    int rc = s.get(pdu, t);
    value = rc == SNMP_CLASS_SUCCESS && pdu.get_vb_count() > 0 ? pdu[0].get_printable_value() : "";
    if (rc == SNMP_CLASS_SUCCESS && pdu.get_type() == sNMP_PDU_REPORT) value = "report " + value;
    return rc;
  };
  const int savedFlow = m_servicFlow;
  for (int flow : {1, 0}) {
    SCOPED_TRACE("flow " + std::to_string(flow));
    m_servicFlow = flow;
    const char* user = flow ? ptest::kFlowUser1 : ptest::kFlowUser0;
    std::string value;
    EXPECT_EQ(get(user, value), SNMP_CLASS_ERROR);  // not registered: nothing is sent
    EXPECT_EQ(addSnmpv3User(engine, user, SNMP_AUTHPROTOCOL_HMACSHA, ptest::kAuthPass, SNMP_PRIVPROTOCOL_AES128,
                            ptest::kPrivPass),
              SNMPv3_USM_OK);
    ASSERT_EQ(get(user, value), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(value, "row-1");
    // The NE's pass phrase changed elsewhere, then changed back.
    EXPECT_EQ(addSnmpv3User(engine, user, SNMP_AUTHPROTOCOL_HMACSHA, "tolva-other-auth", SNMP_PRIVPROTOCOL_AES128,
                            ptest::kPrivPass),
              SNMPv3_USM_OK);
    ASSERT_EQ(get(user, value), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(value.rfind("report ", 0), 0u) << value;
    EXPECT_EQ(addSnmpv3User(engine, user, SNMP_AUTHPROTOCOL_HMACSHA, ptest::kAuthPass, SNMP_PRIVPROTOCOL_AES128,
                            ptest::kPrivPass),
              SNMPv3_USM_OK);
    ASSERT_EQ(get(user, value), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(value, "row-1");
    // A second registration with the same pass phrases changes nothing.
    EXPECT_EQ(addSnmpv3User(engine, user, SNMP_AUTHPROTOCOL_HMACSHA, ptest::kAuthPass, SNMP_PRIVPROTOCOL_AES128,
                            ptest::kPrivPass),
              SNMPv3_USM_OK);
    ASSERT_EQ(get(user, value), SNMP_CLASS_SUCCESS);
    EXPECT_EQ(value, "row-1");
  }
  m_servicFlow = savedFlow;
}

TEST_F(V3, WrongKeyIsAnAuthenticationReport) {
  stDevSNMPPara wrong = agent->Para(3);
  wrong.strAuthPassPhrase = "not-the-key-1";
  wrong.strPrivPassPhrase = "not-the-key-2";
  auto get = Make(OPER_GET, "DENSE", wrong);
  ASSERT_NE(get, nullptr);
  get->AddInputPara("dIndex", TEValue(1));
  EXPECT_EQ(get->SendSnmpRequest(1), 103) << get->GetResult();
  auto next = Make(OPER_GETNEXT, "DENSE", wrong);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->SendSnmpRequest(1), 103);
  auto set = Make(OPER_SET, "DENSE", wrong);
  ASSERT_NE(set, nullptr);
  set->AddInputPara("dIndex", TEValue(1));
  set->AddInputPara("dWrite", TEValue("x"));
  EXPECT_EQ(set->SendSnmpRequest(1), 103);
  auto create = Make(OPER_CREATEANDGO, "ROW", wrong);
  ASSERT_NE(create, nullptr);
  create->AddInputPara("rIndex", TEValue(40));
  create->AddInputPara("rText", TEValue("x"));
  EXPECT_EQ(create->SendSnmpRequest(1), 103);
  EXPECT_TRUE(ptest::Lines::Get().Has("AUTH_FAILED, return oid=1.3.6.1.6.3.15.1.1."));
  // The right key works again afterwards.
  auto good = Make(OPER_GET, "DENSE", agent->Para(3));
  ASSERT_NE(good, nullptr);
  good->AddInputPara("dIndex", TEValue(1));
  EXPECT_EQ(good->SendSnmpRequest(1), 0) << good->GetResult();
  // An unknown user is reported as well.
  stDevSNMPPara stranger = agent->Para(3);
  stranger.strSecurityName = "nosuchuser";
  auto unknown = Make(OPER_GET, "DENSE", stranger);
  ASSERT_NE(unknown, nullptr);
  unknown->AddInputPara("dIndex", TEValue(1));
  EXPECT_EQ(unknown->SendSnmpRequest(1), 103);
}

// A walk in GETBULK cycles hands each answer's last row on as the next
// request: the request keeps its SNMPv3 security level (and scope) through
// the cycles and for the next send.
TEST_F(V3, BulkWalkKeepsTheRequestScope) {
  stDevSNMPPara p = agent->Para(3);
  p.ucBulkFlag = 1;
  p.usMaxRepetitions = 4;
  for (int type : {OPER_GETCOUNT, OPER_GETALL}) {
    SCOPED_TRACE(type);
    auto f = Make(type, "DENSE", p);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->Impl()->Operation()->GetPara().bBulkWalk);
    if (type == OPER_GETCOUNT) f->SetRowCount(10);
    const Pdu* pdu = f->Impl()->Operation()->GetPdu();
    ASSERT_EQ(pdu->get_security_level(), 3);
    ASSERT_EQ(f->SendSnmpRequest(1), 0) << f->GetResult();
    EXPECT_GE(f->GetRowCount(), 10);
    EXPECT_EQ(pdu->get_security_level(), 3);
    ASSERT_EQ(f->SendSnmpRequest(1), 0) << f->GetResult();
    EXPECT_EQ(pdu->get_security_level(), 3);
  }
}

TEST_F(V3, FailedDiscoveryUsesTheStoredEngine) {
  stDevSNMPPara p = agent->Para(3);
  p.iPort = tolva_test::FreePort();  // nothing answers there
  p.strEngineID = std::string("\x80\x00\x1f\x88\x80stored", 10);
  ptest::Lines::Get().Clear();
  auto f = Make(OPER_GET, "DENSE", p);
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(ptest::Lines::Get().Has("[InitTarget] get engine id failed, retryCount = " + std::to_string(i)));
  }
  EXPECT_TRUE(ptest::Lines::Get().Has("get engine id failed, use engine id by DB."));
  const UTarget* t = dynamic_cast<const UTarget*>(f->Impl()->Operation()->GetTarget());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->get_engine_id().bytes(), p.strEngineID);
  f->AddInputPara("dIndex", TEValue(1));
  EXPECT_EQ(f->SendSnmpRequest(1), 400);
  EXPECT_EQ(f->GetResult(), kResultTimeout);
}

TEST_F(V3, StoppedAgentTimesOut) {
  ptest::Agent stopped;
  ASSERT_TRUE(stopped.Start(5));
  auto f = Make(OPER_GET, "DENSE", stopped.Para(3));
  ASSERT_NE(f, nullptr);
  f->AddInputPara("dIndex", TEValue(2));
  ASSERT_EQ(f->SendSnmpRequest(1), 0);
  stopped.proc.Signal(SIGSTOP);
  m_servicFlow = 1;
  EXPECT_EQ(f->SendSnmpRequest(1), SNMP_CLASS_TIMEOUT);
  m_servicFlow = 0;
  EXPECT_EQ(f->GetResult(), 0x2400002E);
  stopped.proc.Signal(SIGCONT);
}

TEST_F(V3, ZNoSecretInAnyLog) {
  const std::string all = ptest::Lines::Get().Text();
  for (const char* secret :
       {ptest::kAuthPass, ptest::kPrivPass, "not-the-key-1", "not-the-key-2", "tolva-other-auth"}) {
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
