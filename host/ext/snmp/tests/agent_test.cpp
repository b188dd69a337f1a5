// The SNMP classes against Debian's snmpd serving system tables, IF-MIB, the
// snmptable test tables and SNMPv3 users, compared with what net-snmp's own
// tools print for the same requests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "BootTestSupport.h"
#include "TestSupport.h"
#include "ZetoEngineId.h"
#include "snmp_pp/snmp_pp.h"

namespace {

// Starts one snmpd for the suite, sends it requests through the SNMP classes and checks the
// answers against what net-snmp's command-line tools print for the same objects. SetUpTestSuite
// moves standard error to a file, starts the agent, creates the v3MP and registers the v3 users,
// in that order. Each test then opens its own Snmp session and takes its targets from agent->V2()
// or agent->V3(), while Tool and ExpectSameAnswer do the comparing. Agent, user tables and
// writable rows are shared, so a test that removes users must put back those that later tests use,
// and the log check has to come last.
const char* const kRead = "tolvaro-5521";
const char* const kWrite = "tolvarw-5522";
// The agent's engine id (snmpd.conf exactEngineID).
const char* const kEngineHex = "80001f8880746f6c766174";
// SNMPv3 users: SHA without privacy, SHA with AES, and one whose key the
// manager side registers wrongly.
const char* const kAuthOnlyUser = "tolvaauthonly";
const char* const kAuthOnlyPass = "authonly-pass-31";
const char* const kPrivUser = "tolvapriv";
const char* const kPrivAuthPass = "privuser-auth-32";
const char* const kPrivPrivPass = "privuser-priv-33";
const char* const kWrongUser = "tolvawrongkey";
// The agent creates kWrongUser with this phrase while SetUpTestSuite registers kWrongBadPass, so
// the digests differ until a test registers this one.
const char* const kWrongRightPass = "wrongkey-right-34";
const char* const kWrongBadPass = "wrongkey-badpw-35";
const char* const kTable = "1.3.6.1.4.1.99999";

// Turns each pair of hex digits into one byte: the 22 digits of kEngineHex give 11 bytes, the
// first being 0x80. An odd last digit is dropped by the loop bound, and std::stoi throws if a pair
// does not start with a hex digit.
std::string FromHex(const std::string& hex) {
  std::string b;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    b.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return b;
}

// The cast to unsigned char matters: std::tolower is undefined for negative values, which a plain
// char above 0x7f can be.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Cuts spaces at both ends but no tabs or line ends. Text of nothing but spaces gives an empty
// string, since find_first_not_of then returns npos.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// An snmpd whose configuration holds both communities, the three v3 users and the pass_persist
// test tables. It also builds the targets that reach it and runs net-snmp's tools against the same
// port.
struct Agent : tolva_test::SnmpdAgent {
  bool Start() {
    const std::string script = tolva_test::SourceDir() + "/sim/snmptable/snmptable.py";
    // Two callbacks go to the base class: the first returns the configuration text, the second
    // tells whether the agent answers yet.
    return SnmpdAgent::Start(
        [&] {
          // kAuthOnlyUser and kWrongUser get read access (rouser) at level auth, kPrivUser gets
          // write access at level priv. The set test relies on this split. The explicit
          // std::string at the front makes the chain a string concatenation, as two char pointers
          // cannot be added.
          return std::string("rocommunity ") + kRead + " 127.0.0.1\n" + "rwcommunity " + kWrite + " 127.0.0.1\n" +
                 "exactEngineID 0x" + kEngineHex + "\n" + "createUser " + kAuthOnlyUser + " SHA " + kAuthOnlyPass +
                 "\n" + "createUser " + kPrivUser + " SHA " + kPrivAuthPass + " AES " + kPrivPrivPass + "\n" +
                 "createUser " + kWrongUser + " SHA " + kWrongRightPass + "\n" + "rouser " + kAuthOnlyUser +
                 " auth\n" + "rwuser " + kPrivUser + " priv\n" + "rouser " + kWrongUser + " auth\n" +
                 "sysLocation tolva-agent-lab\n" + "pass_persist " + kTable + " /usr/bin/python3 " + script + " 30\n";
        },
        [&] {
          int status = 0;
          Snmp s(status);
          if (status != SNMP_CLASS_SUCCESS) return false;
          Pdu pdu;
          // This object is served by the pass_persist script, so an answer shows that the script
          // runs too, not just snmpd itself.
          pdu += Vb(Oid((std::string(kTable) + ".10.1.2.1").c_str()));
          // Under v2c a missing object still gives a successful get, with the exception in its
          // binding. Without the second test the agent would count as ready before the table is
          // there.
          return s.get(pdu, V2()) == SNMP_CLASS_SUCCESS && pdu[0].get_exception_status() == 0;
        });
  }

  // UdpAddress reads this slash form; the command-line tools get the same address with a colon in
  // Tool.
  std::string Address() const { return "127.0.0.1/" + std::to_string(port); }

  // The time-out is in hundredths of a second, so 50 with one retry means two tries of 0.5 s. The
  // one community string serves for both reading and writing, and the agent decides what it
  // allows.
  CTarget V2(const char* community = kRead) const {
    CTarget t(UdpAddress(Address().c_str()), community, community);
    t.set_version(version2c);
    t.set_timeout(50);
    t.set_retry(1);
    return t;
  }

  // No security level is set here, so the same helper serves the users with and without privacy.
  // The engine id is filled in beforehand and must match exactEngineID in the configuration, as
  // the localised keys are registered for that engine.
  UTarget V3(const char* user) const {
    UTarget t(UdpAddress(Address().c_str()));
    t.set_security_name(user);
    t.set_security_model(SNMP_SECURITY_MODEL_USM);
    t.set_engine_id(OctetStr(FromHex(kEngineHex)));
    t.set_timeout(50);
    t.set_retry(1);
    return t;
  }

  // One answer line of net-snmp's tools with -On: oid, type, value.
  struct Line {
    // The value is as the tool prints it, quotes and all; ToolValue converts it. It stays empty
    // for answers that have no type prefix.
    std::string oid, type, value;
  };

  // Runs a tool (snmpget, snmpgetnext, snmpbulkget, snmpset) against the
  // agent with the given arguments before the address and objects after it.
  std::vector<Line> Tool(const std::string& tool, std::vector<std::string> options,
                         const std::vector<std::string>& objects) const {
    // With -On, and MIB loading switched off through the environment below, oids come out as
    // numbers, which is the form Oid prints.
    std::vector<std::string> argv{tool, "-On"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back("127.0.0.1:" + std::to_string(port));
    argv.insert(argv.end(), objects.begin(), objects.end());
    tolva_test::TempDir d;
    std::string out;
    int rc = tolva_test::RunToEnd(argv, {"MIBS=", "MIBDIRS=/nonexistent"}, d.File("out"), 30000, out);
    // This has to be EXPECT, because the ASSERT macros return without a value and so do not
    // compile in a function that returns one. After a failed run the parsing goes on with whatever
    // was printed.
    EXPECT_EQ(rc, 0) << out;
    std::vector<Line> lines;
    for (const std::string& l : tolva_test::SplitLines(out)) {
      size_t eq = l.find(" = ");
      // Text without " = " is not the start of a binding and is skipped.
      if (eq == std::string::npos) continue;
      Line line;
      // For ".1.3.6.1.2.1.1.6.0 = STRING: ..." the separator is at 18, so 17 characters from index
      // 1 give "1.3.6.1.2.1.1.6.0".
      line.oid = l.substr(1, eq - 1);  // without the leading dot
      std::string rest = l.substr(eq + 3);
      // The first ": " ends the type, so a value that itself contains ": " stays whole.
      size_t colon = rest.find(": ");
      if (colon == std::string::npos) {
        line.type = rest;  // "No Such Object ..." and the like
      } else {
        line.type = rest.substr(0, colon);
        line.value = rest.substr(colon + 2);
      }
      lines.push_back(line);
    }
    return lines;
  }
};

// The syntax a tool's type name stands for, and the tool's value in the
// form the binding prints.
int SyntaxOf(const std::string& type) {
  // STRING and Hex-STRING share one syntax: the tool picks the name by whether the octets are
  // printable, while both are OCTET STRINGs on the wire.
  static const std::pair<const char*, int> kTypes[] = {
      {"INTEGER", sNMP_SYNTAX_INT32},   {"STRING", sNMP_SYNTAX_OCTETS},       {"Hex-STRING", sNMP_SYNTAX_OCTETS},
      {"OID", sNMP_SYNTAX_OID},         {"IpAddress", sNMP_SYNTAX_IPADDR},    {"Counter32", sNMP_SYNTAX_CNTR32},
      {"Gauge32", sNMP_SYNTAX_GAUGE32}, {"Timeticks", sNMP_SYNTAX_TIMETICKS}, {"Counter64", sNMP_SYNTAX_CNTR64}};
  for (const auto& t : kTypes) {
    if (type == t.first) return t.second;
  }
  // A type outside the table, such as a whole "No Such Object" text, lands here.
  return -1;
}

// Undoes the tool's decoration so that the result can be compared with get_printable_value().
// Types not named here, such as INTEGER and the counters, pass through unchanged.
std::string ToolValue(const Agent::Line& l) {
  std::string v = l.value;
  // The size test keeps a lone quote, which is both front and back, from making size() - 2 wrap
  // around.
  if (l.type == "STRING" && v.size() >= 2 && v.front() == '"' && v.back() == '"') return v.substr(1, v.size() - 2);
  // The tool ends hex dumps with a space and uses capitals; both are levelled here.
  if (l.type == "Hex-STRING") return Lower(Trim(v));
  if (l.type == "OID" && !v.empty() && v[0] == '.') return v.substr(1);
  // For "(12345) 0:02:03.45" the bracket closes at 6, so five characters from index 1 give
  // "12345".
  if (l.type == "Timeticks") return v.substr(1, v.find(')') - 1);
  return v;
}

// The answer of the layer equals the tool's line by line: oids, syntaxes, values.
void ExpectSameAnswer(const Pdu& pdu, const std::vector<Agent::Line>& tool) {
  // A fatal failure here keeps the loop from indexing past the end of tool. It leaves only this
  // helper, and the calling test goes on. The two answers come from separate requests, so the
  // objects compared must not change in between, as uptime would.
  ASSERT_EQ(pdu.get_vb_count(), static_cast<int>(tool.size()));
  for (int i = 0; i < pdu.get_vb_count(); ++i) {
    const Agent::Line& l = tool[static_cast<size_t>(i)];
    SCOPED_TRACE(l.oid + " = " + l.type + ": " + l.value);
    EXPECT_EQ(pdu[i].get_oid().get_printable(), l.oid);
    EXPECT_EQ(pdu[i].get_syntax(), SyntaxOf(l.type));
    // Case is levelled for hex dumps alone; for ordinary text a difference in case is a real
    // difference and has to fail.
    const std::string mine = pdu[i].get_syntax() == sNMP_SYNTAX_OCTETS && l.type == "Hex-STRING"
                                 ? Lower(pdu[i].get_printable_value())
                                 : pdu[i].get_printable_value();
    EXPECT_EQ(mine, ToolValue(l));
  }
}

// The bindings keep the order of the list, so pdu[i] answers oids[i], which the index-based checks
// depend on. They carry no value, as a read request needs none.
Pdu PduOf(const std::vector<std::string>& oids) {
  Pdu pdu;
  for (const std::string& o : oids) pdu += Vb(Oid(o.c_str()));
  return pdu;
}

// Builds table, entry 1, column, row below kTable: Col(10, 2, 1) is "1.3.6.1.4.1.99999.10.1.2.1",
// the object that Agent::Start waits for.
std::string Col(int table, int column, int row) {
  return std::string(kTable) + "." + std::to_string(table) + ".1." + std::to_string(column) + "." + std::to_string(row);
}

// The oid of the usmStats counter a report carries (empty for no report).
std::string ReportOid(const Pdu& pdu) {
  // A request answered by a report still returns SNMP_CLASS_SUCCESS, so the type of the pdu is
  // what tells it from a real response. The count is checked before pdu[0] is touched.
  if (pdu.get_type() != sNMP_PDU_REPORT || pdu.get_vb_count() == 0) return "";
  return pdu[0].get_oid().get_printable();
}

// Holds the agent, the message processor and the redirected standard error as statics, built once
// for the suite. Tests share them, including the users registered in the USM.
class AgentTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // net-snmp's own log goes to standard error: keep it in a file that the
    // secret check reads at the end.
    stderrFile = new tolva_test::TempDir();
    // A copy of the original descriptor, needed to restore standard error in TearDownTestSuite.
    savedStderr = dup(2);
    int fd = open(stderrFile->File("stderr").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    // Replacing descriptor 2 itself catches C library output too, whichever stream object it was
    // written through. The extra descriptor can then be closed.
    dup2(fd, 2);
    close(fd);
    set_require_log(true);

    agent = new Agent();
    ASSERT_TRUE(agent->Start()) << tolva_test::ReadFile(agent->dir.File("snmpd.out"));
    int status = -99;
    // Has to exist before a v3 request or a user registration, since the USM is taken from it.
    mp = new v3MP(OctetStr("tolva-mgr-engine"), 1, status);
    ASSERT_EQ(status, SNMPv3_MP_OK);
    USM* usm = mp->get_usm();
    const OctetStr engine(FromHex(kEngineHex));
    // By name (localised when first used) and localised for the agent's engine.
    ASSERT_EQ(usm->add_usm_user(kAuthOnlyUser, SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_NONE, kAuthOnlyPass, ""),
              SNMPv3_USM_OK);
    // This user is entered for the agent's engine alone, not by name. Removing that engine from
    // the USM therefore removes the user, which the report test makes use of.
    ASSERT_EQ(usm->add_usm_user(kPrivUser, kPrivUser, SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128,
                                kPrivAuthPass, kPrivPrivPass, engine),
              SNMPv3_USM_OK);
    ASSERT_EQ(usm->add_usm_user(kWrongUser, SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_NONE, kWrongBadPass, ""),
              SNMPv3_USM_OK);
    // The agent's configuration has no such user. It must be known on this side nevertheless,
    // because a request for an unregistered user fails before it is sent.
    ASSERT_EQ(usm->add_usm_user("tolvanobody", SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_NONE, "nobody-pass-36", ""),
              SNMPv3_USM_OK);
  }
  static void TearDownTestSuite() {
    delete mp;
    delete agent;
    set_require_log(false);
    // Anything still buffered has to reach the file before descriptor 2 points back to the
    // original; afterwards it would land in the test output.
    fflush(stderr);
    dup2(savedStderr, 2);
    close(savedStderr);
    // Comes after the descriptor is restored, as the directory holds the file that standard error
    // was writing to.
    delete stderrFile;
  }
  static Agent* agent;
  static v3MP* mp;
  static tolva_test::TempDir* stderrFile;
  static int savedStderr;
};
Agent* AgentTest::agent = nullptr;
v3MP* AgentTest::mp = nullptr;
tolva_test::TempDir* AgentTest::stderrFile = nullptr;
int AgentTest::savedStderr = -1;

TEST_F(AgentTest, EverySyntaxClassAsNetSnmpPrintsIt) {
  // The system group, an interface row and snmpEngineID come from snmpd itself; columns 2 to 10 of
  // test table 10 are added by the loop.
  std::vector<std::string> oids{"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.6.0", "1.3.6.1.2.1.2.2.1.2.1",
                                "1.3.6.1.2.1.2.2.1.3.1", "1.3.6.1.6.3.10.2.1.1.0"};
  for (int c = 2; c <= 10; ++c) oids.push_back(Col(10, c, 1));
  const std::vector<Agent::Line> tool = agent->Tool("snmpget", {"-v2c", "-c", kRead}, oids);
  // Each value class at least once.
  std::vector<int> syntaxes;
  for (const auto& l : tool) syntaxes.push_back(SyntaxOf(l.type));
  // Guards the test's own coverage: if the tables stop serving one of these syntaxes, this fails
  // instead of the comparison quietly covering less.
  for (int s : {sNMP_SYNTAX_INT32, sNMP_SYNTAX_OCTETS, sNMP_SYNTAX_OID, sNMP_SYNTAX_IPADDR, sNMP_SYNTAX_CNTR32,
                sNMP_SYNTAX_GAUGE32, sNMP_SYNTAX_TIMETICKS, sNMP_SYNTAX_CNTR64}) {
    EXPECT_NE(std::find(syntaxes.begin(), syntaxes.end(), s), syntaxes.end()) << s;
  }
  int status = 0;
  Snmp s(status);
  ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
  struct Case {
    const char* name;
    bool v3;
    const char* user;
  } cases[] = {{"v2c", false, ""}, {"v3 authNoPriv", true, kAuthOnlyUser}, {"v3 authPriv", true, kPrivUser}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Pdu pdu = PduOf(oids);
    // One session serves v2c and both v3 levels in turn, and each answer is held against the same
    // v2c tool output.
    int rc = c.v3 ? s.get(pdu, agent->V3(c.user)) : s.get(pdu, agent->V2());
    ASSERT_EQ(rc, SNMP_CLASS_SUCCESS) << Snmp::error_msg(rc);
    EXPECT_EQ(pdu.get_type(), sNMP_PDU_RESPONSE);
    ExpectSameAnswer(pdu, tool);
  }
  // The typed accessors give the numbers themselves.
  Pdu pdu = PduOf({Col(10, 2, 1), Col(10, 7, 1), Col(10, 10, 1), Col(10, 6, 1)});
  ASSERT_EQ(s.get(pdu, agent->V2()), SNMP_CLASS_SUCCESS);
  long i = 0;
  unsigned long u = 0;
  Counter64 c64;
  IpAddress ip;
  ASSERT_EQ(pdu[0].get_value(i), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(i, -42);
  ASSERT_EQ(pdu[1].get_value(u), SNMP_CLASS_SUCCESS);
  // The value lies above 2147483647, so a decoder that went through a signed 32-bit number would
  // show up here.
  EXPECT_EQ(u, 4000000000ul);
  ASSERT_EQ(pdu[2].get_value(c64), SNMP_CLASS_SUCCESS);
  // Needs both 32-bit halves, and is above 2^53, so a detour through double would give ...568
  // instead of ...567.
  EXPECT_EQ(static_cast<uint64_t>(c64), 12345678901234567ull);
  ASSERT_EQ(pdu[3].get_value(ip), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(ip.get_printable(), "10.20.30.40");
  // No conversion between classes: an address binding refuses to be read as an integer.
  EXPECT_EQ(pdu[3].get_value(i), SNMP_CLASS_INVALID);
}

TEST_F(AgentTest, GetNextAndGetBulkAsNetSnmpWalks) {
  int status = 0;
  Snmp s(status);
  ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
  // The starts are objects without an instance and a place inside test table 4. The agent advances
  // each binding on its own, so one request covers them all.
  const std::vector<std::string> starts{"1.3.6.1.2.1.1.1", "1.3.6.1.2.1.2.2.1.2", std::string(kTable) + ".4.1.3.24",
                                        std::string(kTable) + ".10.1.9"};
  const std::vector<Agent::Line> next = agent->Tool("snmpgetnext", {"-v2c", "-c", kRead}, starts);
  for (bool v3 : {false, true}) {
    SCOPED_TRACE(v3 ? "v3" : "v2c");
    Pdu pdu = PduOf(starts);
    ASSERT_EQ(v3 ? s.get_next(pdu, agent->V3(kPrivUser)) : s.get_next(pdu, agent->V2()), SNMP_CLASS_SUCCESS);
    ExpectSameAnswer(pdu, next);
  }

  // One non-repeater, then ifDescr/ifType and a test-table column that
  // ends inside the repetitions (the next table follows it).
  const std::vector<std::string> bulkStarts{"1.3.6.1.2.1.1.5", "1.3.6.1.2.1.2.2.1.2", "1.3.6.1.2.1.2.2.1.3",
                                            std::string(kTable) + ".3.1.3"};
  const std::vector<Agent::Line> bulk = agent->Tool("snmpbulkget", {"-v2c", "-c", kRead, "-Cn1", "-Cr6"}, bulkStarts);
  // One binding for the non-repeater and six for each of the three repeaters make 19. A shorter
  // answer would mean the agent had cut it, and the comparison would then cover less than
  // intended.
  ASSERT_EQ(bulk.size(), 1u + 3u * 6u);
  for (bool v3 : {false, true}) {
    SCOPED_TRACE(v3 ? "v3" : "v2c");
    Pdu pdu = PduOf(bulkStarts);
    // The arguments 1 and 6 must match -Cn1 and -Cr6 above, or the two answers differ in length.
    ASSERT_EQ(v3 ? s.get_bulk(pdu, agent->V3(kAuthOnlyUser), 1, 6) : s.get_bulk(pdu, agent->V2(), 1, 6),
              SNMP_CLASS_SUCCESS);
    ExpectSameAnswer(pdu, bulk);
  }

  // The end of the agent's view.
  Pdu last = PduOf({"1.3.6.1.6.3.99999"});
  ASSERT_EQ(s.get_next(last, agent->V2()), SNMP_CLASS_SUCCESS);
  // Under v2c the end of the view is no request error: the get_next succeeds and the binding
  // carries the exception.
  EXPECT_EQ(last[0].get_exception_status(), sNMP_SYNTAX_ENDOFMIBVIEW);
  // v1 has no GETBULK: a get_bulk of a v1 target is a get_next.
  CTarget v1 = agent->V2();
  v1.set_version(version1);
  Pdu v1bulk = PduOf({"1.3.6.1.2.1.1.1", "1.3.6.1.2.1.2.2.1.2"});
  // The repetition count has no effect here: two bindings come back, not ten, just as snmpgetnext
  // prints them.
  ASSERT_EQ(s.get_bulk(v1bulk, v1, 0, 5), SNMP_CLASS_SUCCESS);
  ExpectSameAnswer(v1bulk,
                   agent->Tool("snmpgetnext", {"-v1", "-c", kRead}, {"1.3.6.1.2.1.1.1", "1.3.6.1.2.1.2.2.1.2"}));
}

TEST_F(AgentTest, SetOnTheWritableTable) {
  int status = 0;
  Snmp s(status);
  ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
  // Sets one string and checks what the reply must hold in either outcome, then returns the code
  // for the caller to judge. Taking the base SnmpTarget lets v2c and v3 targets share it.
  auto setString = [&](const std::string& oid, const char* value, const SnmpTarget& t) {
    Pdu pdu;
    Vb vb(Oid(oid.c_str()));
    vb.set_value(OctetStr(value));
    pdu += vb;
    int rc = s.set(pdu, t);
    if (rc == SNMP_CLASS_SUCCESS) {
      EXPECT_EQ(pdu[0].get_printable_value(), value);  // the agent echoes the value set
    } else {
      // Error indexes count from 1, and the request has a single binding.
      EXPECT_EQ(pdu.get_error_index(), 1);
    }
    return rc;
  };
  // Asks the agent again with the read community, so it shows the stored value rather than the
  // echo in the set reply.
  auto read = [&](const std::string& oid) {
    Pdu pdu = PduOf({oid});
    EXPECT_EQ(s.get(pdu, agent->V2()), SNMP_CLASS_SUCCESS);
    return pdu[0].get_printable_value();
  };
  CTarget rw = agent->V2(kWrite);
  // Row 3 keeps this text to the end of the test; every refusal below is checked against it. The
  // v3 write goes to row 4 for that reason.
  EXPECT_EQ(setString(Col(1, 5, 3), "written-by-v2c", rw), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(read(Col(1, 5, 3)), "written-by-v2c");
  // The raw tool value still has its quotes, as it does not pass through ToolValue here.
  EXPECT_EQ(agent->Tool("snmpget", {"-v2c", "-c", kRead}, {Col(1, 5, 3)})[0].value, "\"written-by-v2c\"");
  EXPECT_EQ(setString(Col(1, 5, 4), "written-by-v3", agent->V3(kPrivUser)), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(read(Col(1, 5, 4)), "written-by-v3");

  // Refusals: the agent's error status, the value left as it was.
  struct Refusal {
    const char* name;
    std::string oid;
    int status;
  } refusals[] = {
      {"read-only community", Col(1, 5, 3), 6},  // noAccess
      {"read-only column", Col(1, 3, 3), 17},    // notWritable
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    // The expected status also selects the target: 6 goes out with the read community, anything
    // else with the write community. A new row has to fit that rule.
    EXPECT_EQ(setString(r.oid, "refused", r.status == 6 ? agent->V2(kRead) : rw), r.status);
  }
  EXPECT_EQ(read(Col(1, 5, 3)), "written-by-v2c");
  // A read-only v3 user is refused as well.
  EXPECT_NE(setString(Col(1, 5, 3), "refused", agent->V3(kAuthOnlyUser)), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(read(Col(1, 5, 3)), "written-by-v2c");
  // A value of the wrong type.
  Pdu wrongType;
  Vb vb(Oid(Col(1, 5, 3).c_str()));
  vb.set_value(SnmpInt32(5));
  wrongType += vb;
  // Sent with the write community to a writable column, so the type is the one thing left for the
  // agent to refuse.
  EXPECT_EQ(s.set(wrongType, rw), 7);  // wrongType
  EXPECT_EQ(read(Col(1, 5, 3)), "written-by-v2c");
}

TEST_F(AgentTest, NoAnswerIsATimeoutAfterTheTargetsWait) {
  int status = 0;
  Snmp s(status);
  ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
  // Nothing listens on a port that was just free, so requests to it stay unanswered.
  UdpAddress absent(("127.0.0.1/" + std::to_string(tolva_test::FreePort())).c_str());
  CTarget wrongCommunity = agent->V2("not-the-community");
  CTarget noAgent = agent->V2();
  noAgent.set_address(absent);
  UTarget noAgentV3 = agent->V3(kPrivUser);
  noAgentV3.set_address(absent);
  struct Case {
    const char* name;
    // Pointers to the base class let community and v3 targets stand in one table.
    const SnmpTarget* target;
  } cases[] = {{"wrong community", &wrongCommunity}, {"absent agent", &noAgent}, {"absent v3 agent", &noAgentV3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int retries : {0, 2}) {
      SnmpTarget* t = const_cast<SnmpTarget*>(c.target);
      // Replaces the helpers' 50 and 1: 20 hundredths are 200 ms, so no retry must take at least
      // 200 ms and two retries at least 600 ms. Only a lower bound is checked, so a slow machine
      // does not fail the test.
      t->set_timeout(20);
      t->set_retry(retries);
      Pdu pdu = PduOf({"1.3.6.1.2.1.1.5.0"});
      const auto begin = std::chrono::steady_clock::now();
      EXPECT_EQ(s.get(pdu, *t), SNMP_CLASS_TIMEOUT);
      const auto waited = std::chrono::steady_clock::now() - begin;
      // Each try waits the time-out (hundredths) before the next.
      EXPECT_GE(waited, std::chrono::milliseconds(200 * (retries + 1)));
    }
  }
  // The session is still good for the agent afterwards.
  Pdu pdu = PduOf({"1.3.6.1.2.1.1.6.0"});
  ASSERT_EQ(s.get(pdu, agent->V2()), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(pdu[0].get_printable_value(), "tolva-agent-lab");
  OctetStr none;
  const auto begin = std::chrono::steady_clock::now();
  // The wait is given in whole seconds here, unlike the hundredths of a target.
  EXPECT_EQ(s.engine_id_discovery(none, 1, absent), SNMP_CLASS_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
  EXPECT_EQ(none.len(), 0u);
}

TEST_F(AgentTest, EngineDiscovery) {
  int status = 0;
  Snmp s(status);
  ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
  OctetStr engine;
  ASSERT_EQ(s.engine_id_discovery(engine, 2, UdpAddress(agent->Address().c_str())), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(engine.bytes(), FromHex(kEngineHex));
  // The host's form: through the caller's session.
  OctetStr host("unchanged");
  EXPECT_EQ(ZETOGetEngineID(UdpAddress(agent->Address().c_str()), host, &s), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(host.bytes(), FromHex(kEngineHex));
  // Each row spoils one input and leaves the others good, so the code returned belongs to that
  // input.
  struct Failure {
    const char* name;
    std::string address;
    Snmp* session;
    int code;
  } failures[] = {
      {"no session", agent->Address(), nullptr, SNMP_CLASS_INVALID_TARGET},
      {"bad address", "no-such-host", &s, SNMP_CLASS_INVALID_TARGET},
      {"absent agent", "127.0.0.1/" + std::to_string(tolva_test::FreePort()), &s, SNMP_CLASS_TIMEOUT},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.name);
    // A failed call must leave the caller's engine id as it was, not cleared or half filled.
    OctetStr kept("unchanged");
    EXPECT_EQ(ZETOGetEngineID(UdpAddress(f.address.c_str()), kept, f.session, 1), f.code);
    EXPECT_EQ(kept.bytes(), "unchanged");
  }
  // As snmpEngineID reads.
  const auto tool = agent->Tool("snmpget", {"-v2c", "-c", kRead}, {"1.3.6.1.6.3.10.2.1.1.0"});
  ASSERT_EQ(tool.size(), 1u);
  // The tool prints "80 00 1F 88 ..."; lower case without spaces turns that into the form of
  // kEngineHex.
  std::string hex = Lower(tool[0].value);
  hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
  EXPECT_EQ(hex, kEngineHex);
}

TEST_F(AgentTest, ReportsForAWrongKeyAndAnUnknownUser) {
  int status = 0;
  Snmp s(status);
  ASSERT_EQ(status, SNMP_CLASS_SUCCESS);
  struct Case {
    const char* name;
    const char* user;
    const char* counter;
  } cases[] = {{"wrong key", kWrongUser, "1.3.6.1.6.3.15.1.1.5.0"},         // usmStatsWrongDigests
               {"unknown user", "tolvanobody", "1.3.6.1.6.3.15.1.1.3.0"}};  // usmStatsUnknownUserNames
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two identical requests must raise the agent's counter by exactly one, which shows that the
    // value is read from the report and that a refused request is not sent again.
    unsigned long counts[2] = {0, 0};
    for (unsigned long& count : counts) {
      Pdu pdu = PduOf({"1.3.6.1.2.1.1.5.0"});
      ASSERT_EQ(s.get(pdu, agent->V3(c.user)), SNMP_CLASS_SUCCESS);
      EXPECT_EQ(pdu.get_type(), sNMP_PDU_REPORT);
      EXPECT_EQ(ReportOid(pdu), c.counter);
      // The prefix has nine sub-identifiers, so this asks whether the counter lies below the
      // usmStats group.
      EXPECT_EQ(pdu[0].get_oid().nCompare(9, Oid("1.3.6.1.6.3.15.1.1")), 0);
      ASSERT_EQ(pdu[0].get_value(count), SNMP_CLASS_SUCCESS);
    }
    EXPECT_EQ(counts[1], counts[0] + 1);
  }
  // Registered with the right key, the same session gets the answer.
  USM* usm = mp->get_usm();
  // An entry localised for the engine takes precedence over the one registered by name with the
  // wrong phrase.
  ASSERT_EQ(usm->add_usm_user(kWrongUser, kWrongUser, SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_NONE,
                              kWrongRightPass, "", OctetStr(FromHex(kEngineHex))),
            SNMPv3_USM_OK);
  Pdu pdu = PduOf({"1.3.6.1.2.1.1.6.0"});
  ASSERT_EQ(s.get(pdu, agent->V3(kWrongUser)), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(pdu.get_type(), sNMP_PDU_RESPONSE);
  EXPECT_EQ(pdu[0].get_printable_value(), "tolva-agent-lab");
  // Without the localised entry the name-table pass phrase (the wrong one)
  // applies again.
  ASSERT_EQ(usm->remove_engine_id(OctetStr(FromHex(kEngineHex))), SNMPv3_USM_OK);
  Pdu again = PduOf({"1.3.6.1.2.1.1.6.0"});
  ASSERT_EQ(s.get(again, agent->V3(kWrongUser)), SNMP_CLASS_SUCCESS);
  EXPECT_EQ(ReportOid(again), "1.3.6.1.6.3.15.1.1.5.0");
  // A user localised only for the engine is gone with it; re-add for the
  // tests that follow.
  Pdu gone = PduOf({"1.3.6.1.2.1.1.6.0"});
  // The failure is on this side: with its entry gone there is no key to build the message with, so
  // no report comes back either.
  EXPECT_EQ(s.get(gone, agent->V3(kPrivUser)), SNMP_CLASS_ERROR);
  ASSERT_EQ(usm->add_usm_user(kPrivUser, kPrivUser, SNMP_AUTHPROTOCOL_HMACSHA, SNMP_PRIVPROTOCOL_AES128, kPrivAuthPass,
                              kPrivPrivPass, OctetStr(FromHex(kEngineHex))),
            SNMPv3_USM_OK);
  // Forgetting the engine's boots and time: the next request learns them
  // again and is answered.
  Pdu before = PduOf({"1.3.6.1.2.1.1.6.0"});
  // Makes sure the engine's boots and time are known, so that the removal below has something to
  // forget.
  ASSERT_EQ(s.get(before, agent->V3(kPrivUser)), SNMP_CLASS_SUCCESS);
  // This drops the timing data of the engine, whereas the USM call of the same name above dropped
  // the users' keys. The users therefore still work afterwards.
  EXPECT_EQ(mp->remove_engine_id(OctetStr(FromHex(kEngineHex))), SNMPv3_MP_OK);
  EXPECT_EQ(mp->remove_engine_id(OctetStr()), SNMPv3_MP_ERROR);
  for (const char* user : {kPrivUser, kAuthOnlyUser}) {
    Pdu after = PduOf({"1.3.6.1.2.1.1.6.0"});
    ASSERT_EQ(s.get(after, agent->V3(user)), SNMP_CLASS_SUCCESS) << user;
    EXPECT_EQ(after.get_type(), sNMP_PDU_RESPONSE) << user;
    EXPECT_EQ(after[0].get_printable_value(), "tolva-agent-lab");
  }
  // A user the manager side does not know is not sent at all.
  Pdu unknown = PduOf({"1.3.6.1.2.1.1.6.0"});
  EXPECT_EQ(s.get(unknown, agent->V3("tolvaunregistered")), SNMP_CLASS_ERROR);
}

// Runs last: nothing net-snmp logged carries a community, pass phrase or
// engine id.
TEST_F(AgentTest, ZZNoSecretInTheLibraryLog) {
  // GoogleTest runs the tests of a suite in the order they are defined unless told to shuffle, so
  // by now the others have written to the file. Flushing first brings buffered text into what is
  // read.
  fflush(stderr);
  const std::string log = tolva_test::ReadFile(stderrFile->File("stderr"));
  // The engine id is looked for as plain hex and as a spaced dump in both cases, with its first
  // six bytes standing for the whole.
  for (const char* secret : {kRead, kWrite, kAuthOnlyPass, kPrivAuthPass, kPrivPrivPass, kWrongRightPass, kWrongBadPass,
                             "nobody-pass-36", kEngineHex, "80 00 1f 88 80 74", "80 00 1F 88 80 74"}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
