#pragma once
// The test agent of the request tests: Debian's snmpd on a free loopback
// port with v1/v2c communities, an SNMPv3 authPriv user, a view, IF-MIB,
// snmpTargetAddrTable and the snmptable tables (sim/snmptable) through
// pass_persist; the installation root with a port range of the process's
// own; the MIB description and operation files of those tables; and the
// lines the library logs.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BootTestSupport.h"
#include "CUfSnmp.h"
#include "PlinthLog.h"
#include "PollsterLog.h"
#include "TestSupport.h"
#include "UfSnmpConfigurationMgr.h"
#include "snmp_pp/snmp_pp.h"

namespace ptest {

const char* const kReadCommunity = "tolvaread9";
const char* const kWriteCommunity = "tolvawrite9";
const char* const kUser = "tolvauser";
// Users that the request layer never registers: a test registers them itself.
const char* const kFlowUser0 = "tolvaflow0";
const char* const kFlowUser1 = "tolvaflow1";
const char* const kAuthPass = "tolvaauth-7781";
const char* const kPrivPass = "tolvapriv-7782";
const char* const kTableBase = "1.3.6.1.4.1.99999";

inline tolva_test::TempDir& RootDir() {
  static tolva_test::TempDir dir;
  return dir;
}

// APP_ROOT with a port range of this process's own (set before main: the
// logging library reads it once).
inline bool InstallRoot() {
  // Local groups 95..99 (the ports of a process without a management
  // centre) lie inside the range.
  const int begin = 10000 + static_cast<int>(getpid() % 50) * 1000;
  std::string dir = RootDir().Path() + "/rtsp/DIVUdavu/zod/frame/conf";
  std::string p;
  for (size_t i = 0; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0755);
  }
  tolva_test::WriteFile(dir + "/frame.cfg", "SNMP_PORT_BEGIN = " + std::to_string(begin) +
                                                "\nSNMP_PORT_END = " + std::to_string(begin + 999) + "\n");
  setenv("APP_ROOT", RootDir().Path().c_str(), 1);
  return true;
}

// Every line of the library: the frame's traces and the request layer's
// process-log lines.
class Lines {
 public:
  static Lines& Get() {
    static Lines l;
    return l;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text.clear();
  }
  std::string Text() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_text;
  }
  bool Has(const std::string& part) { return Text().find(part) != std::string::npos; }
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_text += line + "\n";
  }

 private:
  Lines() {
    Plinth::SetLogTap([this](int, unsigned int, const std::string& text) { Add(text); });
    UFSNMP::SetRequestLogTap([this](int, unsigned int, const std::string& text) { Add(text); });
  }
  std::mutex m_mutex;
  std::string m_text;
};

struct Agent : tolva_test::SnmpdAgent {
  bool Start(int denseRows) {
    const std::string script = tolva_test::SourceDir() + "/sim/snmptable/snmptable.py";
    return SnmpdAgent::Start(
        [&] {
          return std::string("view tolvaview included .1.3.6.1.2.1\n"
                             "view tolvaview included .1.3.6.1.4.1.99999\n"
                             "view tolvaview included .1.3.6.1.6.3.12\n"
                             "view tolvaview included .1.3.6.1.6.3.15\n"
                             "rocommunity ") +
                 kReadCommunity + " 127.0.0.1 -V tolvaview\n" + "rwcommunity " + kWriteCommunity +
                 " 127.0.0.1 -V tolvaview\n" + "createUser " + kUser + " SHA " + kAuthPass + " AES " + kPrivPass +
                 "\n" + "rwuser " + kUser + " priv -V tolvaview\n" + "createUser " + kFlowUser0 + " SHA " + kAuthPass +
                 " AES " + kPrivPass + "\n" + "createUser " + kFlowUser1 + " SHA " + kAuthPass + " AES " + kPrivPass +
                 "\n" + "rouser " + kFlowUser0 + " priv -V tolvaview\n" + "rouser " + kFlowUser1 +
                 " priv -V tolvaview\n" + "pass_persist .1.3.6.1.4.1.99999 /usr/bin/python3 " + script + " " +
                 std::to_string(denseRows) + "\n";
        },
        [&] {
          int status = 0;
          Snmp s(status);
          if (status != SNMP_CLASS_SUCCESS) return false;
          CTarget t(UdpAddress(("127.0.0.1/" + std::to_string(port)).c_str()), kReadCommunity, kReadCommunity);
          t.set_version(version2c);
          t.set_timeout(20);
          t.set_retry(0);
          Pdu pdu;
          pdu += Vb(Oid((std::string(kTableBase) + ".3.1.2.1").c_str()));
          return s.get(pdu, t) == SNMP_CLASS_SUCCESS && pdu.get_vb_count() == 1 && pdu[0].get_exception_status() == 0;
        });
  }

  // Device parameters of the version (0 v1, 1 v2c, 3 v3).
  stDevSNMPPara Para(int version) const {
    stDevSNMPPara p;
    p.iDevID = 7;
    p.iSnmpVersion = version;
    p.strReadCommunity = kReadCommunity;
    p.strWriteCommunity = kWriteCommunity;
    p.iPort = port;
    p.usTimeout = 1;
    p.usRetries = 1;
    p.usMaxRepetitions = 10;
    if (version == 3) {
      p.strSecurityName = kUser;
      p.usAuthProtocol = SNMP_AUTHPROTOCOL_HMACSHA;
      p.strAuthPassPhrase = kAuthPass;
      p.usPrivProtocol = SNMP_PRIVPROTOCOL_AES128;
      p.strPrivPassPhrase = kPrivPass;
    }
    return p;
  }
};

// Loads the description and operation files of the agent's tables once.
inline bool LoadTables() {
  static bool loaded = [] {
    std::string files = tolva_test::SourceDir() + "/ne/pollster/tests/files/agent";
    UFSNMP::UfSnmpConfigurationMgr* mgr = UFSNMP::UfSnmpConfigurationMgr::Instance();
    mgr->InitNeMgrConfPath(files);
    return UFInitGroupWareEx(files.c_str(), "miblist.xml") == 0;
  }();
  return loaded;
}

// The table of a test device type.
inline const char* TableOf(const std::string& dev) {
  static const std::pair<const char*, const char*> kTables[] = {{"DENSE", "denseTable"},
                                                                {"SPARSE", "sparseTable"},
                                                                {"FOUR", "fourTable"},
                                                                {"T25", "t25Table"},
                                                                {"STR", "str5Table"},
                                                                {"IMPL", "str6Table"},
                                                                {"TWO", "twoTable"},
                                                                {"LOOP", "loopTable"},
                                                                {"ROW", "rowTable"},
                                                                {"IF", "ifTable"},
                                                                {"TARGET", "snmpTargetAddrTable"},
                                                                {"USM", "usmTable"},
                                                                {"DENSE1", "denseColTable"}};
  for (const auto& t : kTables) {
    if (dev == t.first) return t.second;
  }
  return "";
}

// A facade prepared with the operation of that type of a test table.
inline bool InitFacade(UFSNMP::CUfSnmp& f, const stDevSNMPPara& p, int type, const char* dev, bool useBulk = true) {
  return f.Init("127.0.0.1", p, TableOf(dev), type, dev, "V1", UFSNMP::LString("utf-8"), useBulk);
}

// The cell of a column in a row: its text form and its state.
struct Cell {
  bool found = false;
  std::string text;
  int state = -1;
};

inline std::string TextOf(const TEValue& v) {
  if (v.IsNull()) return "<null>";
  return v.As_std_string();
}

inline Cell CellOf(UFSNMP::CUfSnmp& f, const char* column, long row) {
  Cell c;
  TEValue v;
  c.found = f.GetCellValue(column, v, c.state, row);
  if (c.found) c.text = TextOf(v);
  return c;
}

// Every value of a column, "|"-joined.
inline std::string Column(UFSNMP::CUfSnmp& f, const char* column) {
  std::string out;
  for (long r = 0; r < f.GetRowCount(); ++r) {
    Cell c = CellOf(f, column, r);
    out += (r ? "|" : "") + (c.found ? c.text : std::string("<none>"));
  }
  return out;
}

inline std::string States(UFSNMP::CUfSnmp& f, const char* column) {
  std::string out;
  for (long r = 0; r < f.GetRowCount(); ++r) out += std::to_string(CellOf(f, column, r).state);
  return out;
}

}  // namespace ptest
