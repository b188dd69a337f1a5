// Address-valued columns against snmpd: a table of UDP, IPX, IPX socket, MAC,
// IP and generic addresses served through snmpd's "pass" (tests/files/addr),
// read and written by the request facade; what was written is read back
// with net-snmp's snmpget.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "ConfigFileParser.h"
#include "PollsterAgent.h"

using namespace UFSNMP;

namespace {

const bool g_root = ptest::InstallRoot();
const char* const kCommunity = "tolvaaddr5";
const char* const kBase = "1.3.6.1.4.1.99998.1.1";

std::string FilesDir() { return tolva_test::SourceDir() + "/ne/pollster/tests/files/addr"; }

struct AddrAgent : tolva_test::SnmpdAgent {
  bool Start() {
    return SnmpdAgent::Start(
        [&] {
          return std::string("view addrview included .1.3.6.1.4.1.99998\n") + "rwcommunity " + kCommunity +
                 " 127.0.0.1 -V addrview\n" + "pass .1.3.6.1.4.1.99998 /usr/bin/python3 " + FilesDir() +
                 "/addrpass.py " + dir.File("state.json") + "\n";
        },
        [&] { return Fetched(std::string(kBase) + ".8.1") == "IpAddress:10.0.0.9"; });
  }

  // snmpget's reading of one object: "type:value" without blanks, e.g.
  // "Hex-STRING:0A09080706 54" as "Hex-STRING:0A0908070654".
  std::string Fetched(const std::string& oid) const {
    tolva_test::TempDir d;
    std::string out;
    int rc = tolva_test::RunToEnd({"/usr/bin/snmpget", "-On", "-Ox", "-v2c", "-c", kCommunity, "-t", "2", "-r", "1",
                                   "127.0.0.1:" + std::to_string(port), oid},
                                  {"MIBS=", "MIBDIRS=/nonexistent"}, d.File("out"), 30000, out);
    if (rc != 0) return "rc " + std::to_string(rc) + ": " + out;
    size_t eq = out.find(" = ");
    if (eq == std::string::npos) return out;
    std::string v = out.substr(eq + 3);
    v.erase(std::remove_if(v.begin(), v.end(), [](unsigned char c) { return std::isspace(c) != 0; }), v.end());
    return v;
  }

  stDevSNMPPara Para() const {
    stDevSNMPPara p;
    p.iDevID = 8;
    p.iSnmpVersion = 1;
    p.strReadCommunity = kCommunity;
    p.strWriteCommunity = kCommunity;
    p.iPort = port;
    p.usTimeout = 2;
    p.usRetries = 1;
    return p;
  }
};

class Addresses : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ptest::Lines::Get();
    agent = new AddrAgent();
    ASSERT_TRUE(agent->Start()) << tolva_test::ReadFile(agent->dir.File("snmpd.out"))
                                << tolva_test::ReadFile(agent->dir.File("snmpd.log"));
    UfSnmpConfigurationMgr* mgr = UfSnmpConfigurationMgr::Instance();
    mgr->InitNeMgrConfPath(FilesDir());
    ASSERT_EQ(UFInitGroupWareEx(FilesDir().c_str(), "miblist.xml"), 0);
  }
  static void TearDownTestSuite() {
    delete agent;
    agent = nullptr;
  }
  void SetUp() override { m_servicFlow = 0; }

  static std::unique_ptr<CUfSnmp> Make(int type) {
    std::unique_ptr<CUfSnmp> f(new CUfSnmp());
    if (!f->Init("127.0.0.1", agent->Para(), "addrTable", type, "ADDR", "V1", LString("utf-8"), false)) return nullptr;
    return f;
  }

  // The row read by the facade's get: column -> text.
  static std::map<std::string, std::string> Row(int row) {
    std::map<std::string, std::string> out;
    auto f = Make(OPER_GET);
    if (f == nullptr) return out;
    f->AddInputPara("aIndex", TEValue(row));
    int rc = f->SendSnmpRequest(1);
    if (rc != 0) {
      out["rc"] = std::to_string(rc);
      return out;
    }
    for (const char* c : {"aUdp", "aUdp6", "aIpx", "aIpxSock", "aMac", "aGen", "aIp"}) {
      ptest::Cell cell = ptest::CellOf(*f, c, 0);
      out[c] = cell.found ? cell.text : "<none>";
    }
    return out;
  }

  static std::string ObjectOf(const char* column, int row) {
    static const std::map<std::string, int> kColumns = {{"aUdp", 2}, {"aUdp6", 3}, {"aIpx", 4}, {"aIpxSock", 5},
                                                        {"aMac", 6}, {"aGen", 7},  {"aIp", 8}};
    return std::string(kBase) + "." + std::to_string(kColumns.at(column)) + "." + std::to_string(row);
  }

  static AddrAgent* agent;
};
AddrAgent* Addresses::agent = nullptr;

TEST_F(Addresses, ReadsEachKindAsItsPrintableText) {
  // The same value in every row, but for the generic column.
  const std::map<std::string, std::string> common = {
      {"aUdp", "127.0.0.1/161"},
      {"aUdp6", "[::1]/258"},
      {"aIpx", "0102030a:0b0c0d0e0f10"},
      // Read as an IPX address: twelve bytes are none, the value stays unset.
      {"aIpxSock", "<null>"},
      {"aMac", "00:1a:2b:01:02:03"},
      {"aIp", "10.0.0.9"},
  };
  struct {
    int row;
    const char* gen;
  } rows[] = {
      {1, "10.0.0.9"},                    // an IpAddress
      {2, "10.0.0.9"},                    // 4 bytes
      {3, "127.0.0.1/161"},               // 6 bytes
      {4, "0000000a:0000000000bc"},       // 10 bytes
      {5, "0000000a:0000000000bc/1105"},  // 12 bytes
      {6, "fe80::1"},                     // 16 bytes
      {7, ""},                            // 7 bytes: no address
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    std::map<std::string, std::string> got = Row(r.row);
    std::map<std::string, std::string> want = common;
    want["aGen"] = r.gen;
    EXPECT_EQ(got, want);
  }
}

TEST_F(Addresses, WritesTheWireFormOfEachKind) {
  struct Case {
    const char* column;
    const char* text;
    const char* wire;  // as snmpget reads it back
    const char* echo;  // the set's answer, read by the column's class
    const char* read;  // the facade's get afterwards
  } cases[] = {
      {"aUdp", "10.9.8.7:1620", "Hex-STRING:0A0908070654", "10.9.8.7/1620", "10.9.8.7/1620"},
      {"aUdp", "10.9.8.6", "Hex-STRING:0A09080600A1", "10.9.8.6/161", "10.9.8.6/161"},
      {"aUdp6", "[fe80::2]/7", "Hex-STRING:FE8000000000000000000000000000020007", "[fe80::2]/7", "[fe80::2]/7"},
      // Class 9 is written as an IPX socket address and read as an IPX address.
      {"aIpx", "0000000a:0000000000bc/1105", "Hex-STRING:0000000A0000000000BC0451", "<null>", "<null>"},
      {"aIpxSock", "DEADBEEF:00e0fc-123456", "Hex-STRING:DEADBEEF00E0FC1234560000", "<null>", "<null>"},
      {"aMac", "00-AA-bb-1-2-3", "Hex-STRING:00AABB010203", "00:aa:bb:01:02:03", "00:aa:bb:01:02:03"},
      {"aMac", "0a1b2c3d4e5f", "Hex-STRING:0A1B2C3D4E5F", "0a:1b:2c:3d:4e:5f", "0a:1b:2c:3d:4e:5f"},
      // The generic address: the kind from the text.
      {"aGen", "10.0.0.7", "IpAddress:10.0.0.7", "10.0.0.7", "10.0.0.7"},
      {"aGen", "fe80::1", "Hex-STRING:FE800000000000000000000000000001", "fe80::1", "fe80::1"},
      {"aGen", "10.1.2.3/99", "Hex-STRING:0A0102030063", "10.1.2.3/99", "10.1.2.3/99"},
      {"aGen", "0102030a:0b0c0d0e0f10/4660", "Hex-STRING:0102030A0B0C0D0E0F101234", "0102030a:0b0c0d0e0f10/4660",
       "0102030a:0b0c0d0e0f10/4660"},
      // Six bytes read back as a UDP address.
      {"aGen", "00:1a:2b:01:02:03", "Hex-STRING:001A2B010203", "0.26.43.1/515", "0.26.43.1/515"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " " + c.text);
    auto f = Make(OPER_SET);
    ASSERT_NE(f, nullptr);
    f->AddInputPara("aIndex", TEValue(8));
    f->AddInputPara(c.column, TEValue(std::string(c.text)));
    ASSERT_EQ(f->SendSnmpRequest(1), 0) << ptest::Lines::Get().Text();
    EXPECT_EQ(ptest::Column(*f, c.column), c.echo);
    EXPECT_EQ(agent->Fetched(ObjectOf(c.column, 8)), c.wire);
    EXPECT_EQ(Row(8)[c.column], c.read);
  }
}

TEST_F(Addresses, BadTextsAreNotSent) {
  struct Case {
    const char* column;
    const char* text;
  } cases[] = {
      {"aUdp", "10.1.2.3/70000"}, {"aUdp", "nowhere/161"},       {"aIpx", "0000000a:00bc"},  {"aIpxSock", "0000000a"},
      {"aMac", "00:1a"},          {"aMac", "00:1a:2b:01:02:0x"}, {"aGen", "not an address"}, {"aGen", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " " + c.text);
    const std::string before = agent->Fetched(ObjectOf(c.column, 9));
    ASSERT_EQ(before.rfind("Hex-STRING:", 0), 0u) << before;
    ptest::Lines::Get().Clear();
    auto f = Make(OPER_SET);
    ASSERT_NE(f, nullptr);
    f->AddInputPara("aIndex", TEValue(9));
    f->AddInputPara(c.column, TEValue(std::string(c.text)));
    EXPECT_EQ(f->SendSnmpRequest(1), 900);
    // The coder refuses the value before anything is sent.
    EXPECT_TRUE(ptest::Lines::Get().Has("Snmp set operation m_iStatus=" + std::to_string(SNMP_CLASS_INVALID_PDU)))
        << ptest::Lines::Get().Text();
    EXPECT_EQ(agent->Fetched(ObjectOf(c.column, 9)), before);
  }
}

}  // namespace
