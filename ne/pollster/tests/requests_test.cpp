// The request facade and the eleven operations against snmpd (v1, v2c and
// SNMPv3 authPriv) serving IF-MIB, snmpTargetAddrTable and the snmptable
// tables.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <thread>

#include "ConfigFileParser.h"
#include "PollsterAgent.h"
#include "SnmpOperations.h"
#include "ZetoProcess.h"

using namespace UFSNMP;

namespace {

const bool g_root = ptest::InstallRoot();
const int kDenseRows = 300;

class Requests : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ptest::Lines::Get();
    agent = new ptest::Agent();
    ASSERT_TRUE(agent->Start(kDenseRows))
        << tolva_test::ReadFile(agent->dir.File("snmpd.out")) << tolva_test::ReadFile(agent->dir.File("snmpd.log"));
    ASSERT_TRUE(ptest::LoadTables());
  }
  static void TearDownTestSuite() {
    delete agent;
    agent = nullptr;
  }
  void SetUp() override { m_servicFlow = 0; }

  // A facade prepared with the operation of that type of a table's device
  // type (operation ids are the type numbers).
  static std::unique_ptr<CUfSnmp> Make(int version, int type, const char* dev, bool useBulk = true,
                                       unsigned char bulkFlag = 0, unsigned short maxRep = 10) {
    std::unique_ptr<CUfSnmp> f(new CUfSnmp());
    stDevSNMPPara p = agent->Para(version);
    p.ucBulkFlag = bulkFlag;
    p.usMaxRepetitions = maxRep;
    if (!ptest::InitFacade(*f, p, type, dev, useBulk)) return nullptr;
    return f;
  }
  static ptest::Agent* agent;
};
ptest::Agent* Requests::agent = nullptr;

std::string Range(int from, int to, const std::string& prefix = "") {
  std::string out;
  for (int i = from; i <= to; ++i) out += (i == from ? "" : "|") + prefix + std::to_string(i);
  return out;
}

TEST_F(Requests, FacadeWithoutOperation) {
  CUfSnmp f;
  EXPECT_EQ(f.SendSnmpRequest(1), 105);
  EXPECT_EQ(f.GetResult(), 105);
  EXPECT_EQ(f.GetErrorCode(), 105);
  EXPECT_EQ(f.GetRowCount(), -1);
  EXPECT_EQ(f.SetRowCount(3), -1);
  EXPECT_EQ(f.GetRequestID(), ~uint64_t(0));
  std::string name;
  EXPECT_EQ(f.GetTableName(name), -1);
  std::list<InPutPara> in;
  EXPECT_EQ(f.GetInputPara(in), -1);
  TEValue v;
  int st = 0;
  EXPECT_FALSE(f.GetCellValue("dInt", v, st, 0));
  EXPECT_FALSE(f.GetCellValue(nullptr, v, st, 0));
  ZetoParaList row;
  EXPECT_FALSE(f.GetRow(row, 0));
  std::vector<ColName> cols;
  EXPECT_FALSE(f.GetColInfo(cols));
  f.AddInputPara("dIndex", TEValue(1));
  EXPECT_TRUE(ptest::Lines::Get().Has("[CUfSnmpImpl::SendSnmpRequest] m_pAbstractSnmpOper is null."));
  EXPECT_TRUE(ptest::Lines::Get().Has("[CUfSnmp::GetRequestID] m_pAbstractSnmpOper is null."));
  EXPECT_TRUE(ptest::Lines::Get().Has("[CUfSnmpImpl::AddInputPara] m_pAbstractSnmpOper is null."));
}

TEST_F(Requests, FacadeInitChecks) {
  // getbulk: refused on v1 and when bulk requests are not allowed.
  EXPECT_EQ(Make(0, OPER_GETBULK, "T25"), nullptr);
  EXPECT_TRUE(ptest::Lines::Get().Has("SnmpGetBulk version error: 0")) << ptest::Lines::Get().Text();
  EXPECT_EQ(Make(1, OPER_GETBULK, "T25", false), nullptr);
  EXPECT_NE(Make(1, OPER_GETBULK, "T25", true), nullptr);
  // getallpo is not supported.
  EXPECT_EQ(Make(1, OPER_GETALLPO, "DENSE"), nullptr);
  EXPECT_TRUE(ptest::Lines::Get().Has("[CUfSnmpImpl::InitOperation] operation is not supported, enumSnmpOperType: 12"));

  // A failed second Init keeps the first operation; one session serves both.
  CUfSnmp f;
  stDevSNMPPara p = agent->Para(1);
  ASSERT_TRUE(ptest::InitFacade(f, p, OPER_GET, "DENSE", true));
  Snmp* session = f.Impl()->ReadSession();
  ASSERT_NE(session, nullptr);
  // The facade's copies of the secrets are cleared, the operation keeps its own.
  EXPECT_EQ(f.Impl()->Para().devPara.strReadCommunity, std::string(std::strlen(ptest::kReadCommunity), '\0'));
  EXPECT_EQ(f.Impl()->Operation()->GetPara().devPara.strReadCommunity, ptest::kReadCommunity);
  EXPECT_FALSE(f.Init("127.0.0.1", p, 77, "DENSE", "V1", LString("utf-8"), true));
  f.AddInputPara("dIndex", TEValue(5));
  ASSERT_EQ(f.SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(f, "dText"), "row-5");
  ASSERT_TRUE(f.Init("127.0.0.1", p, "fourTable", OPER_GETALL, "FOUR", "V1", LString(""), true));
  EXPECT_TRUE(ptest::Lines::Get().Has("[CUfSnmpImpl::Init] devIP 127.0.0.1 input strCodeset empty"));
  EXPECT_EQ(f.Impl()->ReadSession(), session);
  ASSERT_EQ(f.SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(f, "fA"), "10|20|30|40");
  std::string name;
  EXPECT_EQ(f.GetTableName(name), 0);
  EXPECT_EQ(name, "fourTable");
}

class ByVersion : public Requests, public ::testing::WithParamInterface<int> {};

TEST_P(ByVersion, GetOneRowAndGetAllRows) {
  const int version = GetParam();
  auto get = Make(version, OPER_GET, "DENSE");
  ASSERT_NE(get, nullptr);
  get->AddInputPara("dIndex", TEValue(42));
  ASSERT_EQ(get->SendSnmpRequest(1), 0);
  EXPECT_EQ(get->GetRowCount(), 1);
  EXPECT_EQ(ptest::Column(*get, "dInt"), "42");
  EXPECT_EQ(ptest::Column(*get, "dText"), "row-42");
  EXPECT_EQ(ptest::Column(*get, "dGauge"), "294");
  EXPECT_EQ(ptest::Column(*get, "dIndex"), "42");
  EXPECT_NE(get->GetRequestID(), ~uint64_t(0));
  ZetoParaList row;
  ASSERT_TRUE(get->GetRow(row, 0));
  EXPECT_EQ(row.Count(), 4u);
  EXPECT_FALSE(get->GetRow(row, 1));

  auto all = Make(version, OPER_GETALL, "DENSE");
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->SendSnmpRequest(1), 0);
  EXPECT_EQ(all->GetRowCount(), kDenseRows);
  EXPECT_EQ(ptest::Column(*all, "dInt"), Range(1, kDenseRows));
  EXPECT_EQ(ptest::Column(*all, "dIndex"), Range(1, kDenseRows));
  EXPECT_EQ(ptest::Column(*all, "dText"), Range(1, kDenseRows, "row-"));
  std::vector<ColName> cols;
  ASSERT_TRUE(all->GetColInfo(cols));
  ASSERT_EQ(cols.size(), 4u);
  EXPECT_EQ(cols[3].strName, "dIndex");

  // Sparse table: missing cells are empty with status 1.
  auto sparse = Make(version, OPER_GETALL, "SPARSE");
  ASSERT_NE(sparse, nullptr);
  ASSERT_EQ(sparse->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*sparse, "sA"), Range(1, 12));
  EXPECT_EQ(ptest::States(*sparse, "sB"), "010101010101");
  EXPECT_EQ(ptest::States(*sparse, "sC"), "001001001001");
  EXPECT_EQ(ptest::CellOf(*sparse, "sB", 1).text, "<null>");
  EXPECT_EQ(ptest::CellOf(*sparse, "sC", 0).text, "100");
}

TEST_P(ByVersion, OctetStringIndexModes) {
  const int version = GetParam();
  // Length-prefixed index: mode 1 (3.97.98.99); IMPLIED index: mode 2 (97.98.99).
  auto a = Make(version, OPER_GET, "STR");
  ASSERT_NE(a, nullptr);
  a->AddInputPara("nName", TEValue("abc"));
  ASSERT_EQ(a->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*a, "nText"), "name-abc");
  EXPECT_EQ(ptest::Column(*a, "nName"), "abc");
  auto b = Make(version, OPER_GET, "IMPL");
  ASSERT_NE(b, nullptr);
  b->AddInputPara("nName", TEValue("abc"));
  ASSERT_EQ(b->SendSnmpRequest(2), 0);
  EXPECT_EQ(ptest::Column(*b, "nText"), "name-abc");
  EXPECT_EQ(ptest::Column(*b, "nName"), "abc");
  // The IMPLIED table walked: the index decodes without a length.
  auto all = Make(version, OPER_GETALL, "IMPL");
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*all, "nName"), "abc|de|xyz1");
  auto len = Make(version, OPER_GETALL, "STR");
  ASSERT_NE(len, nullptr);
  ASSERT_EQ(len->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*len, "nName"), "de|abc|xyz1");
}

INSTANTIATE_TEST_SUITE_P(Versions, ByVersion, ::testing::Values(0, 1, 3),
                         [](const ::testing::TestParamInfo<int>& i) { return "v" + std::to_string(i.param); });

TEST_F(Requests, GetWithoutInstance) {
  auto get = Make(1, OPER_GET, "DENSE");
  ASSERT_NE(get, nullptr);
  get->AddInputPara("dIndex", TEValue(100000));
  EXPECT_EQ(get->SendSnmpRequest(1), kResultNoSuchName);
  EXPECT_EQ(get->GetErrorCode(), 0x81);
  EXPECT_TRUE(ptest::Lines::Get().Has("[Get]SendSnmpRequest get_vb operation failed ,get_syntax is 129"));
  m_servicFlow = 1;
  EXPECT_EQ(get->SendSnmpRequest(1), 2);
  m_servicFlow = 0;
  // A wrong community is answered by nobody: a time-out, never a hang.
  CUfSnmp wrong;
  stDevSNMPPara p = agent->Para(1);
  p.strReadCommunity = "nosuchcommunity";
  ASSERT_TRUE(ptest::InitFacade(wrong, p, OPER_GET, "DENSE", true));
  wrong.AddInputPara("dIndex", TEValue(1));
  EXPECT_EQ(wrong.SendSnmpRequest(1), 400);
  EXPECT_EQ(wrong.GetResult(), kResultTimeout);
}

TEST_F(Requests, GetAllEndsAndStops) {
  // v1: the end of the agent's MIB (noSuchName) ends the walk with the rows.
  auto v1 = Make(0, OPER_GETALL, "USM");
  ASSERT_NE(v1, nullptr);
  EXPECT_EQ(v1->SendSnmpRequest(1), 0);
  EXPECT_EQ(v1->GetRowCount(), 3);  // the agent's three SNMPv3 users
  // v2c: endOfMibView after the last row is 800 without rows.
  auto v2 = Make(1, OPER_GETALL, "USM");
  ASSERT_NE(v2, nullptr);
  EXPECT_EQ(v2->SendSnmpRequest(1), 800);
  EXPECT_EQ(v2->GetRowCount(), 0);

  // The exit flag ends a walk that would not end otherwise, with its rows.
  auto loop = Make(1, OPER_GETALL, "LOOP");
  ASSERT_NE(loop, nullptr);
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ZetoSetExitFlag();
  });
  EXPECT_EQ(loop->SendSnmpRequest(1), 0);
  stopper.join();
  ZetoResetExitFlag();
  EXPECT_TRUE(ptest::Lines::Get().Has("[CGetAll::SendSnmpRequest] Process is exit, break."));
  EXPECT_EQ(ptest::Column(*loop, "lVal"), "1|2");
}

// Lines of snmpbulkwalk: the value after the type, for every OID.
std::vector<std::string> BulkWalk(int port, const std::string& oid, int maxRep) {
  tolva_test::TempDir d;
  std::string out;
  int rc = tolva_test::RunToEnd({"snmpbulkwalk", "-v2c", "-c", ptest::kReadCommunity, "-Cr" + std::to_string(maxRep),
                                 "-On", "-Oq", "-Ov", "127.0.0.1:" + std::to_string(port), oid},
                                {"MIBS=", "MIBDIRS=/nonexistent"}, d.File("out"), 60000, out);
  EXPECT_EQ(rc, 0) << out;
  std::vector<std::string> v;
  for (std::string& l : tolva_test::SplitLines(out)) {
    if (l.size() >= 2 && l.front() == '"' && l.back() == '"') l = l.substr(1, l.size() - 2);
    v.push_back(l);
  }
  return v;
}

TEST_F(Requests, GetAllBulkWalkEqualsSnmpbulkwalk) {
  for (int version : {1, 3}) {
    auto f = Make(version, OPER_GETALL, "DENSE", true, 1, 7);
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(f->Impl()->Operation()->GetPara().bBulkWalk);
    ASSERT_EQ(f->SendSnmpRequest(1), 0);
    std::vector<std::string> ints = BulkWalk(agent->port, std::string(ptest::kTableBase) + ".1.1.2", 7);
    std::vector<std::string> texts = BulkWalk(agent->port, std::string(ptest::kTableBase) + ".1.1.3", 7);
    ASSERT_EQ(static_cast<size_t>(f->GetRowCount()), ints.size());
    for (size_t i = 0; i < ints.size(); ++i) {
      EXPECT_EQ(ptest::CellOf(*f, "dInt", static_cast<long>(i)).text, ints[i]);
      EXPECT_EQ(ptest::CellOf(*f, "dText", static_cast<long>(i)).text, texts[i]);
    }
    EXPECT_EQ(ptest::Column(*f, "dIndex"), Range(1, kDenseRows));
  }
  // Without bulk requests allowed, or on v1, the walk is a GETNEXT walk.
  auto v1 = Make(0, OPER_GETALL, "DENSE", true, 1);
  ASSERT_NE(v1, nullptr);
  EXPECT_FALSE(v1->Impl()->Operation()->GetPara().bBulkWalk);
  auto off = Make(1, OPER_GETALL, "DENSE", false, 1);
  ASSERT_NE(off, nullptr);
  EXPECT_FALSE(off->Impl()->Operation()->GetPara().bBulkWalk);
  // SNMPv1 turns the bulk flag off for the whole-table walk only; the range
  // walks keep it unless bulk requests are not allowed.
  for (int type : {OPER_GETCOUNT, OPER_GETTOINDEX, OPER_GETFROMTOINDEX}) {
    auto v1Range = Make(0, type, "DENSE", true, 1);
    ASSERT_NE(v1Range, nullptr) << type;
    EXPECT_TRUE(v1Range->Impl()->Operation()->GetPara().bBulkWalk) << type;
    auto offRange = Make(0, type, "DENSE", false, 1);
    ASSERT_NE(offRange, nullptr) << type;
    EXPECT_FALSE(offRange->Impl()->Operation()->GetPara().bBulkWalk) << type;
  }
  // Max repetitions 0: no complete row comes back; the walk ends with a code.
  auto zero = Make(1, OPER_GETALL, "DENSE", true, 1, 0);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->SendSnmpRequest(1), kWalkStalled);
}

TEST_F(Requests, GetNextCellStates) {
  auto f = Make(1, OPER_GETNEXT, "SPARSE");
  ASSERT_NE(f, nullptr);
  // After row 1: sA answers 2, sB answers 3 (a later row), sC answers 2.
  f->AddInputPara("sIndex", TEValue(1));
  ASSERT_EQ(f->SendSnmpRequest(1), 0);
  EXPECT_EQ(f->GetRowCount(), 1);
  EXPECT_EQ(ptest::States(*f, "sA") + ptest::States(*f, "sB") + ptest::States(*f, "sC"), "020");
  EXPECT_EQ(ptest::Column(*f, "sB"), "s3");
  EXPECT_EQ(ptest::Column(*f, "sIndex"), "2");
  // After the last row every column leaves: state 1 where the next column
  // starts, no row when all left.
  f->AddInputPara("sIndex", TEValue(11));
  ASSERT_EQ(f->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::States(*f, "sA") + ptest::States(*f, "sB") + ptest::States(*f, "sC"), "011");
  f->AddInputPara("sIndex", TEValue(12));
  ASSERT_EQ(f->SendSnmpRequest(1), 0);
  EXPECT_EQ(f->GetRowCount(), 0);
  EXPECT_EQ(f->GetResult(), 0);
  // endOfMibView: 0, GetResult -1, no row.
  auto end = Make(1, OPER_GETNEXT, "USM");
  ASSERT_NE(end, nullptr);
  ASSERT_EQ(end->SendSnmpRequest(1), 0);
  ASSERT_EQ(end->GetRowCount(), 1);
  EXPECT_EQ(end->GetResult(), 0);
  // From the user's row on: endOfMibView.
  CUfSnmp again;
  stDevSNMPPara p = agent->Para(1);
  ASSERT_TRUE(ptest::InitFacade(again, p, OPER_GETNEXT, "USM", true));
  std::list<InPutPara> in;
  EXPECT_EQ(again.GetInputPara(in), 0);
  auto* op = again.Impl()->Operation();
  ASSERT_NE(op, nullptr);
  // A GETNEXT beyond the last user row.
  again.AddInputPara("usmUserName", TEValue(std::string(40, 'z')));
  ASSERT_EQ(again.SendSnmpRequest(1), 0);
  EXPECT_EQ(again.GetResult(), -1);
  EXPECT_EQ(again.GetRowCount(), 0);
}

TEST_F(Requests, GetBulkCompleteRowsOnly) {
  auto f = Make(1, OPER_GETBULK, "T25");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->SendSnmpRequest(1), 0);
  EXPECT_EQ(f->GetRowCount(), 10);
  EXPECT_EQ(ptest::Column(*f, "tA"), Range(1, 10));
  EXPECT_EQ(ptest::Column(*f, "tIndex"), Range(1, 10));
  EXPECT_EQ(ptest::States(*f, "tC"), "0000000000");
  auto four = Make(1, OPER_GETBULK, "FOUR");
  ASSERT_NE(four, nullptr);
  ASSERT_EQ(four->SendSnmpRequest(1), 0);
  EXPECT_EQ(four->GetRowCount(), 4);
  EXPECT_EQ(ptest::Column(*four, "fB"), "four-1|four-2|four-3|four-4");
}

TEST_F(Requests, SetEchoesAndReportsErrors) {
  for (int version : {0, 1, 3}) {
    auto f = Make(version, OPER_SET, "DENSE");
    ASSERT_NE(f, nullptr);
    f->AddInputPara("dIndex", TEValue(9));
    f->AddInputPara("dWrite", TEValue("written-" + std::to_string(version)));
    ASSERT_EQ(f->SendSnmpRequest(1), 0);
    EXPECT_EQ(ptest::Column(*f, "dWrite"), "written-" + std::to_string(version));
    EXPECT_EQ(ptest::Column(*f, "dIndex"), "9");
    std::vector<ColName> cols;
    ASSERT_TRUE(f->GetColInfo(cols));
    EXPECT_EQ(cols[0].strOid, std::string(ptest::kTableBase) + ".1.1.5");
    EXPECT_NE(f->GetRequestID(), ~uint64_t(0));
  }
  auto get = Make(1, OPER_GET, "DENSE");
  ASSERT_NE(get, nullptr);
  get->AddInputPara("dIndex", TEValue(9));
  ASSERT_EQ(get->SendSnmpRequest(1), 0);
  // A row that does not exist cannot be written: an error status, 900.
  auto bad = Make(1, OPER_SET, "DENSE");
  ASSERT_NE(bad, nullptr);
  bad->AddInputPara("dIndex", TEValue(100000));
  bad->AddInputPara("dWrite", TEValue("x"));
  EXPECT_EQ(bad->SendSnmpRequest(1), 900);
  EXPECT_NE(bad->GetErrorCode(), 0);
  EXPECT_NE(bad->GetRequestID(), ~uint64_t(0));
  EXPECT_TRUE(ptest::Lines::Get().Has("Snmp set operation m_iStatus="));
  m_servicFlow = 1;
  EXPECT_EQ(bad->SendSnmpRequest(1), bad->GetErrorCode());
}

TEST_F(Requests, CreateCreateAndGoDestroy) {
  // The snmptable row-status table: createAndGo, then destroy.
  auto go = Make(1, OPER_CREATEANDGO, "ROW");
  ASSERT_NE(go, nullptr);
  go->AddInputPara("rIndex", TEValue(21));
  go->AddInputPara("rText", TEValue("made"));
  ASSERT_EQ(go->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*go, "rText"), "made");
  EXPECT_EQ(ptest::Column(*go, "rStatus"), "4");
  EXPECT_EQ(ptest::Column(*go, "rIndex"), "21");
  std::vector<ColName> cols;
  ASSERT_TRUE(go->GetColInfo(cols));
  ASSERT_EQ(cols.size(), 3u);
  auto get = Make(1, OPER_GET, "ROW");
  ASSERT_NE(get, nullptr);
  get->AddInputPara("rIndex", TEValue(21));
  ASSERT_EQ(get->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*get, "rStatus"), "1");
  // Creating it again is refused.
  EXPECT_EQ(go->SendSnmpRequest(1), 201);
  auto create = Make(1, OPER_CREATE, "ROW");
  ASSERT_NE(create, nullptr);
  create->AddInputPara("rIndex", TEValue(22));
  create->AddInputPara("rText", TEValue("waiting"));
  ASSERT_EQ(create->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*create, "rStatus"), "5");
  get->AddInputPara("rIndex", TEValue(22));
  ASSERT_EQ(get->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*get, "rStatus"), "3");
  auto destroy = Make(1, OPER_DESTROY, "ROW");
  ASSERT_NE(destroy, nullptr);
  for (int row : {21, 22}) {
    destroy->AddInputPara("rIndex", TEValue(row));
    ASSERT_EQ(destroy->SendSnmpRequest(1), 0);
    EXPECT_EQ(destroy->GetRowCount(), 0);
    get->AddInputPara("rIndex", TEValue(row));
    ASSERT_EQ(get->SendSnmpRequest(1), 0);
    EXPECT_EQ(ptest::Column(*get, "rStatus"), "0");  // the table's "no row"
  }

  // snmpd's own snmpTargetAddrTable (IMPLIED name index, mode 2).
  auto target = Make(1, OPER_CREATEANDGO, "TARGET");
  ASSERT_NE(target, nullptr);
  target->AddInputPara("snmpTargetAddrName", TEValue("tolvat1"));
  target->AddInputPara("snmpTargetAddrTDomain", TEValue("1.3.6.1.6.1.1"));
  const unsigned char addr[6] = {127, 0, 0, 1, 0x00, 0xa2};
  target->AddInputPara("snmpTargetAddrTAddress", TEValue(refl::CBinary(addr, 6)));
  target->AddInputPara("snmpTargetAddrParams", TEValue("tolvaparams"));
  ASSERT_EQ(target->SendSnmpRequest(2), 0) << target->GetErrorCode();
  EXPECT_EQ(ptest::Column(*target, "snmpTargetAddrParams"), "tolvaparams");
  EXPECT_EQ(ptest::Column(*target, "snmpTargetAddrRowStatus"), "4");
  EXPECT_EQ(ptest::Column(*target, "snmpTargetAddrName"), "tolvat1");
  auto tget = Make(1, OPER_GET, "TARGET");
  ASSERT_NE(tget, nullptr);
  tget->AddInputPara("snmpTargetAddrName", TEValue("tolvat1"));
  ASSERT_EQ(tget->SendSnmpRequest(2), 0);
  EXPECT_EQ(ptest::Column(*tget, "snmpTargetAddrRowStatus"), "1");
  auto tdestroy = Make(1, OPER_DESTROY, "TARGET");
  ASSERT_NE(tdestroy, nullptr);
  tdestroy->AddInputPara("snmpTargetAddrName", TEValue("tolvat1"));
  ASSERT_EQ(tdestroy->SendSnmpRequest(2), 0);
  EXPECT_EQ(tget->SendSnmpRequest(2), kResultNoSuchName);
  // A failed SET: 301, or the status in the service flow.
  auto tdestroyV1 = Make(0, OPER_DESTROY, "TARGET");
  ASSERT_NE(tdestroyV1, nullptr);
  tdestroyV1->AddInputPara("snmpTargetAddrName", TEValue("tolvat1"));
  EXPECT_EQ(tdestroyV1->SendSnmpRequest(1), 0);  // destroying a missing row is accepted

  // Without a row status: 100, 200, 300.
  SnmpOperPara para;
  para.strDevIP = "127.0.0.1";
  para.devPara = agent->Para(1);
  int status = 0;
  Snmp session(status);
  CCreate c(OPER_CREATE, para, &session);
  CCreateAndGo cg(OPER_CREATEANDGO, para, &session);
  CDestroy d(OPER_DESTROY, para, &session);
  for (CAbstractSnmpOper* op : std::vector<CAbstractSnmpOper*>{&c, &cg, &d}) ASSERT_TRUE(op->Init("rowTable"));
  EXPECT_EQ(c.SendSnmpRequest(1), 100);
  EXPECT_EQ(cg.SendSnmpRequest(1), 200);
  EXPECT_EQ(d.SendSnmpRequest(1), 300);
}

class Walks : public Requests, public ::testing::WithParamInterface<int> {};

// Bulk flag 0: GETNEXT cycles; 1: GETBULK cycles (max repetitions 4).
TEST_P(Walks, GetCount) {
  const unsigned char bulk = static_cast<unsigned char>(GetParam());
  auto f = Make(1, OPER_GETCOUNT, "DENSE", true, bulk, 4);
  ASSERT_NE(f, nullptr);
  // Row count 0: nothing is sent.
  EXPECT_EQ(f->SendSnmpRequest(1), 0);
  EXPECT_EQ(f->GetRowCount(), 0);
  EXPECT_EQ(f->SetRowCount(1), 1);  // the count stored is answered
  f->AddInputPara("dIndex", TEValue(7));
  ASSERT_EQ(f->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*f, "dInt"), "7");
  EXPECT_EQ(f->SetRowCount(6), 6);
  ASSERT_EQ(f->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*f, "dInt"), Range(7, 12));
  EXPECT_EQ(ptest::Column(*f, "dIndex"), Range(7, 12));
  // Near the end of the table: the rows up to the end.
  f->AddInputPara("dIndex", TEValue(kDenseRows - 2));
  ASSERT_EQ(f->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*f, "dInt"), Range(kDenseRows - 2, kDenseRows));
  // Sparse, without an index: the first rows, aligned by index.
  auto s = Make(1, OPER_GETCOUNT, "SPARSE", true, bulk, 4);
  ASSERT_NE(s, nullptr);
  s->SetRowCount(4);
  ASSERT_EQ(s->SendSnmpRequest(1), 0);
  EXPECT_EQ(s->GetErrorCode(), 0x81);
  if (bulk == 0) {
    EXPECT_EQ(ptest::Column(*s, "sA"), Range(1, 4));
    EXPECT_EQ(ptest::States(*s, "sB"), "0202");
    EXPECT_EQ(ptest::Column(*s, "sIndex"), Range(1, 4));
  } else {
    EXPECT_EQ(s->GetRowCount(), 4);
  }
}

TEST_P(Walks, GetFromToIndex) {
  const unsigned char bulk = static_cast<unsigned char>(GetParam());
  auto f = Make(1, OPER_GETFROMTOINDEX, "DENSE", true, bulk, 4);
  ASSERT_NE(f, nullptr);
  f->AddInputPara("dIndex", TEValue(3));
  f->AddEndIndexPara("dIndex", TEValue(5));
  ASSERT_EQ(f->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*f, "dInt"), "3|4|5");
  EXPECT_EQ(ptest::Column(*f, "dIndex"), "3|4|5");
  // Without an end index: the start row alone.
  auto g = Make(1, OPER_GETFROMTOINDEX, "DENSE", true, bulk, 4);
  ASSERT_NE(g, nullptr);
  g->AddInputPara("dIndex", TEValue(3));
  ASSERT_EQ(g->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*g, "dInt"), "3");
  // An absent start row (sparse column): the error code is 0x81 and the
  // rows after it up to the end come back.
  auto s = Make(1, OPER_GETFROMTOINDEX, "SPARSE", true, bulk, 4);
  ASSERT_NE(s, nullptr);
  s->AddInputPara("sIndex", TEValue(0));
  s->AddEndIndexPara("sIndex", TEValue(3));
  ASSERT_EQ(s->SendSnmpRequest(1), 0);
  EXPECT_EQ(s->GetErrorCode(), 0x81);
  EXPECT_EQ(ptest::Column(*s, "sA"), Range(1, 3));
  // Without a start index: from the table's beginning.
  auto t = Make(1, OPER_GETFROMTOINDEX, "T25", true, bulk, 4);
  ASSERT_NE(t, nullptr);
  t->AddEndIndexPara("tIndex", TEValue(6));
  ASSERT_EQ(t->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*t, "tA"), Range(1, 6));
  // Two indexes: (1,3) .. (2,2).
  auto two = Make(1, OPER_GETFROMTOINDEX, "TWO", true, bulk, 4);
  ASSERT_NE(two, nullptr);
  two->AddInputPara("aIdx", TEValue(1));
  two->AddInputPara("bIdx", TEValue(3));
  two->AddEndIndexPara("aIdx", TEValue(2));
  two->AddEndIndexPara("bIdx", TEValue(2));
  ASSERT_EQ(two->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*two, "pVal"), "13|14|21|22");
}

TEST_P(Walks, GetToIndex) {
  const unsigned char bulk = static_cast<unsigned char>(GetParam());
  // First index given: every row under it.
  auto f = Make(1, OPER_GETTOINDEX, "TWO", true, bulk, 3);
  ASSERT_NE(f, nullptr);
  f->AddInputPara("aIdx", TEValue(2));
  ASSERT_EQ(f->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*f, "pVal"), "21|22|23|24");
  EXPECT_EQ(ptest::Column(*f, "aIdx"), "2|2|2|2");
  EXPECT_EQ(ptest::Column(*f, "bIdx"), "1|2|3|4");
  // No index: the whole table.
  auto all = Make(1, OPER_GETTOINDEX, "T25", true, bulk, 10);
  ASSERT_NE(all, nullptr);
  ASSERT_EQ(all->SendSnmpRequest(1), 0);
  EXPECT_EQ(ptest::Column(*all, "tA"), Range(1, 25));
  // A complete index: the row itself is not read.
  auto one = Make(1, OPER_GETTOINDEX, "TWO", true, bulk, 3);
  ASSERT_NE(one, nullptr);
  one->AddInputPara("aIdx", TEValue(1));
  one->AddInputPara("bIdx", TEValue(2));
  ASSERT_EQ(one->SendSnmpRequest(1), 0);
  EXPECT_EQ(one->GetRowCount(), 0);
  // Sparse table: the rows are the first column's; every other column gives
  // its next instance to each row, not realigned, every cell of state 0.
  auto s = Make(1, OPER_GETTOINDEX, "SPARSE", true, bulk, 3);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->SendSnmpRequest(1), 0);
  if (bulk == 0) {
    EXPECT_EQ(ptest::Column(*s, "sA"), Range(1, 12));
    EXPECT_EQ(ptest::States(*s, "sB"), "000000000000");
    EXPECT_EQ(ptest::States(*s, "sC"), "000000000000");
    const char* sB[] = {"s1", "s3", "s5", "s7", "s9", "s11"};
    for (long r = 0; r < 6; ++r) EXPECT_EQ(ptest::CellOf(*s, "sB", r).text, sB[r]) << r;
    const char* sC[] = {"100", "200", "400", "500", "700", "800", "1000", "1100"};
    for (long r = 0; r < 8; ++r) EXPECT_EQ(ptest::CellOf(*s, "sC", r).text, sC[r]) << r;
  }
}

INSTANTIATE_TEST_SUITE_P(Cycles, Walks, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param ? "GetBulk" : "GetNext"; });

TEST_F(Requests, WalksThatDoNotAdvanceEnd) {
  // Max repetitions 0: GETBULK answers hold no row.
  for (int type : {OPER_GETCOUNT, OPER_GETTOINDEX, OPER_GETFROMTOINDEX}) {
    auto f = Make(1, type, "T25", true, 1, 0);
    ASSERT_NE(f, nullptr);
    f->SetRowCount(30);
    f->AddEndIndexPara("tIndex", TEValue(20));
    EXPECT_EQ(f->SendSnmpRequest(1), kWalkStalled) << type;
  }
}

TEST_F(Requests, SnmpdStoppedTimesOut) {
  ptest::Agent stopped;
  ASSERT_TRUE(stopped.Start(10));
  CUfSnmp f;
  stDevSNMPPara p = stopped.Para(1);
  ASSERT_TRUE(ptest::InitFacade(f, p, OPER_GET, "DENSE", true));
  stopped.proc.Signal(SIGSTOP);
  f.AddInputPara("dIndex", TEValue(1));
  m_servicFlow = 1;
  EXPECT_EQ(f.SendSnmpRequest(1), SNMP_CLASS_TIMEOUT);
  m_servicFlow = 0;
  EXPECT_EQ(f.GetResult(), 0x2400002E);
  stopped.proc.Signal(SIGCONT);
}

TEST_F(Requests, ZNoSecretInAnyLog) {
  const std::string all = ptest::Lines::Get().Text() + tolva_test::ReadFile(agent->dir.File("snmpd.out"));
  for (const char* secret : {ptest::kReadCommunity, ptest::kWriteCommunity, ptest::kAuthPass, ptest::kPrivPass}) {
    EXPECT_EQ(all.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
