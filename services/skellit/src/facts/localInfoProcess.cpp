// Fact collection of the management server: shell commands, configuration
// values and the service monitor.
#include <ace/OS_NS_netdb.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iomanip>

#include "CAsnCmd.h"
#include "CCAES.h"
#include "LogProcess.h"
#include "MantlePaths.h"
#include "PlinthProcess.h"
#include "VUDOTrace.h"
#include "ZetoOutputString.h"
#include "ZetoReg.h"
#include "ZetoRunProgram.h"
#include "cstr_util.h"
#include "serviceinfo.h"

namespace {

constexpr const char* kSource = "localInfoProcess";
constexpr unsigned long kGetServiceInfo = 4193243;
constexpr uint16_t kServiceMonitor = 3006;
constexpr const char* kSettingsFile = "common/concordmgr/conf/verdan_init.cfg";
// The product's own release numbering, fixed at build time.
constexpr const char* kReleaseString = "V100R001C10";
// getMemo returns one of these two texts, and getVeritasVersion and getDeployType compare against
// them, so they act as state values as well as output.
constexpr const char* kSingle = "Linux Single Server";
constexpr const char* kDual = "Linux Dual Server";
// The longest a fact command may run.
constexpr int kCommandTimeLimitMs = 30000;

void Out(const std::string& text) { ZetoOutputString(text.c_str(), 0, 1); }

void Warn(const char* function, int line, const std::string& text) {
  LogProcess::Warn(text, LocationInfo(kSource, function, line));
}

// Collapses every run of blanks to one blank.
void CollapseSpaces(std::string& text) {
  // Searches from the start after each replacement, so a run of four blanks shrinks in three
  // passes. Tabs are left alone.
  for (size_t p = text.find("  "); p != std::string::npos; p = text.find("  ")) text.replace(p, 2, " ");
}

// Takes off the newline that ends a command's output. It removes whatever character is last, so it
// should be applied once; the test is needed because pop_back on an empty string is undefined.
void DropLast(std::string& text) {
  if (!text.empty()) text.pop_back();
}

}  // namespace

// Runs a command and hands back what it printed. True means that there is output, except for an
// empty command, which succeeds with none. Callers may therefore rely on at least one character
// after a successful call with a real command.
bool GetExecCmdResult(const std::string& command, std::string& output) {
  output.clear();
  if (command.empty()) return true;
  // The commands are fixed texts of this file with pipes, so a shell runs
  // them.
  ZetoRunOptions options;
  options.output = &output;
  options.timeoutMs = kCommandTimeLimitMs;
  const int rc = ZetoRunProgram({"/bin/sh", "-c", command}, options);
  if (rc == ZETO_RUN_NOT_STARTED || rc == ZETO_RUN_TIMED_OUT) {
    const std::string text = "\"" + command + "\" " + ZetoRunResultText(rc, options.timeoutMs);
    LogProcess::Error(0, text, LocationInfo(kSource, "GetExecCmdResult", __LINE__));
    Out("GetExecCmdResult failed!");
    // Drops what a command printed before it ran out of time, so that no partial answer is taken
    // for a fact.
    output.clear();
    return false;
  }
  // The exit status is not looked at ("grep -c" ends with 1 when it counts
  // none); a command that printed nothing gave no result.
  if (output.empty()) {
    Out("GetExecCmdResult failed!!!");
    return false;
  }
  return true;
}

bool CCAES::getDeviceName(std::string& name) {
  char buffer[50] = {0};
  struct utsname u;
  // At most 49 bytes are copied into the zeroed 50-byte buffer, which leaves the terminating zero
  // in place; a longer host name is cut. If uname fails, the name becomes empty and the result is
  // still true.
  if (::uname(&u) == 0) std::memcpy(buffer, u.nodename, std::min<size_t>(49, std::strlen(u.nodename)));
  name.assign(buffer);
  return true;
}

// Takes the first of the addresses that "hostname -I" lists, in the order the command prints them.
// A request for the standby address is refused at once, and ip is unchanged on every failure.
bool CCAES::getServerIP(std::string& ip, bool standby) {
  if (standby) return false;
  std::string out;
  bool ok = GetExecCmdResult("hostname -I", out);
  if (!ok) {
    Out("getExecCmdResult failed\n");
    return false;
  }
  if (!out.empty()) {
    DropLast(out);
    std::istringstream words(out);
    std::string first;
    words >> first;
    ip = first;
  }
  return ok;
}

bool CCAES::GetNmsServerIP(std::string& ip) { return getServerIP(ip, false); }

bool CCAES::GetVerdanVersion(std::string& version) {
  version = kReleaseString;
  return true;
}

bool CCAES::getHostVersion(std::string& version) {
  version = Plinth::GetProductServerVersionName();
  return !version.empty();
}

// Appends to mac instead of replacing it, so the caller must pass an empty string. On failure
// nothing is appended.
bool CCAES::getMacAddress(std::string& mac) {
  ACE_OS::macaddr_node_t node;
  std::memset(&node, 0, sizeof node);
  if (ACE_OS::getmacaddress(&node) != 0) {
    LogProcess::Warn("LocalInfoProcess:Get mac address faild!\n", LocationInfo(kSource, "getMacAddress", 1651));
    return false;
  }
  for (int i = 0; i < 6; ++i) {
    if (i > 0) mac += "-";
    // Each byte gives two lower-case digits, so the bytes 0 and 26 read "00-1a".
    mac += number2Hex(node.node[i]);
  }
  return true;
}

// Asks the service monitor about one service. True needs at least one answer, and each answer
// received must carry both a successful transport code and a result of 0. An unreachable monitor
// and a service that is not deployed both give false and differ only in the trace.
bool IsDeployService(const std::string& appName) {
  asn_serviceinfo::AsnGetServiceInfoReq req;
  req.iUserID = 0;
  req.appName = appName;
  CAsnPhyCmd cmd(kGetServiceInfo, req, CProcID(kServiceMonitor, 0), 30);
  int rc = cmd.Send(nullptr);
  if (rc != 0) {
    Out("[IsDeployService]asn send failed\xA3\xAC"
        "errCode=" +
        std::to_string(rc));
    return false;
  }
  asn_serviceinfo::AsnGetServiceInfoRsp rsp;
  // Preset so that the trace for a missing answer starts from a timeout code and not from an
  // undefined value.
  ZetoErrorCode err = ZETO_ERR_TIMEOUT;
  bool any = false;
  while (cmd.Receive(err, rsp)) {
    any = true;
    if (err != ZETO_SUCCESS) {
      Out("[IsDeployService]asn send failed\xA3\xAC"
          "errCode=" +
          std::to_string(static_cast<int>(err)));
      return false;
    }
    if (static_cast<int>(rsp.iResult) != 0) {
      Out("[IsDeployService]The " + appName + " is not Deployed!");
      VUDO_util::AsnTrace(&rsp);
      return false;
    }
  }
  if (!any) {
    // No answer at all: the monitor is not reachable.
    Out("[IsDeployService]asn send failed\xA3\xAC"
        "errCode=" +
        std::to_string(static_cast<int>(err)));
    return false;
  }
  VUDO_util::AsnTrace(&rsp);
  return true;
}

// Resets the counts first, so values from an earlier call do not survive. A service that cannot be
// queried counts as absent, and the result is true in either case.
bool CCAES::GetDeployDomainNum(struDomainNum& d) {
  d = struDomainNum();
  if (IsDeployService("NmlSdnService")) d.iIPTag = d.iIPNum = 1;
  if (IsDeployService("TransNmCommonService")) d.iTransTag = d.iTransNum = 1;
  if (IsDeployService("AccessCommonService")) d.iAccessTag = d.iAccessNum = 1;
  return true;
}

namespace {

// A path as one shell word: bare when it holds only plain path characters.
std::string ShellWord(const std::string& path) {
  if (path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789/._-+") ==
      std::string::npos)
    return path;
  std::string quoted = "'";
  // Inside single quotes the shell treats only the quote itself as special, so each one closes the
  // text, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs a command through the shell for its exit status only.
int RunShell(const std::string& command, const char* function) {
  ZetoRunOptions options;
  options.quietErrors = true;
  options.timeoutMs = kCommandTimeLimitMs;
  const int rc = ZetoRunProgram({"/bin/sh", "-c", command}, options);
  if (rc == ZETO_RUN_NOT_STARTED || rc == ZETO_RUN_TIMED_OUT)
    LogProcess::Error(0, "\"" + command + "\" " + ZetoRunResultText(rc, options.timeoutMs),
                      LocationInfo(kSource, function, __LINE__));
  return rc;
}

}  // namespace

// Tells a dual from a single server by the listing of the cluster configuration folder, which
// travels through a work file under the server path. If the listing command does not end with 0,
// as when the folder is absent, the answer is a single server and the call succeeds.
bool CCAES::getMemo(std::string& memo) {
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
    Out("LocalInfoProcess:EmfGetServerPath failed!\n");
    return false;
  }
  // Quoted for the shell commands only; the stream further down opens the plain path.
  const std::string work = ShellWord(root + "VRTSvcsOutput.txt");
  if (RunShell("ls /etc/VRTSvcs/conf/ >> " + work, "getMemo") != 0) {
    memo = kSingle;
    // Every way out removes the work file. The listing is appended with ">>", so a leftover
    // "config" from an earlier run could turn a later answer into a dual server.
    RunShell("rm " + work, "getMemo");
    return true;
  }
  std::ifstream in(root + "VRTSvcsOutput.txt");
  if (!in) {
    Out("LocalInfoProcess:open file is error!\n");
    RunShell("rm " + work, "getMemo");
    return false;
  }
  std::ostringstream all;
  all << in.rdbuf();
  in.close();
  // One match anywhere in the listing is enough, also as part of a longer name.
  memo = all.str().find("config") != std::string::npos ? kDual : kSingle;
  RunShell("rm " + work, "getMemo");
  return true;
}

// A single server has no cluster package to ask for, so the call succeeds there and leaves version
// as the caller passed it.
bool CCAES::getVeritasVersion(std::string& version) {
  std::string memo;
  if (!getMemo(memo)) {
    Out("[CreateNMElement]getMemo failed.");
    return false;
  }
  if (memo == kSingle) return true;
  std::string out;
  bool ok = GetExecCmdResult("rpm -qa VRTSvcs", out);
  if (!ok) {
    Out("getExecCmdResult failed\n");
    return false;
  }
  // Drops the closing newline; output of one character holds no version and leaves the field
  // unchanged.
  if (out.size() > 1) version = out.substr(0, out.size() - 1);
  return ok;
}

bool CCAES::getDeployType(std::string& type) {
  std::string memo;
  if (!getMemo(memo)) {
    Out("[CreateNMElement]getMemo failed.");
    return false;
  }
  type = memo == kDual ? "HA system Active Server" : "SINGLE system Active Server";
  return true;
}

bool CCAES::getServerTypeInfo(std::string& type) {
  std::string out;
  if (!GetExecCmdResult("/usr/sbin/dmidecode | grep \"Product Name\" | head -1", out)) {
    Out("getExecCmdResult failed\n");
    return false;
  }
  CollapseSpaces(out);
  // Starts at the label, which drops the indent, and stops before the final newline. For a tab,
  // "Product Name: X1" and a newline, the size is 18 and p is 1, so 16 characters remain, label
  // included.
  size_t p = out.find("Product Name");
  if (p != std::string::npos && !out.empty())
    type = out.substr(p, out.size() - 1 - p);
  else
    type = out;
  return true;
}

// "grep -c" prints a number even when nothing matches, so "0" is a valid result here and, not
// being empty, is not retried by the export.
bool CCAES::getCpuCount(std::string& count) {
  std::string out;
  if (!GetExecCmdResult("/usr/sbin/hwinfo --cpu | grep -c 'Hardware Class:'", out)) {
    Out("getExecCmdResult failed\n");
    return false;
  }
  DropLast(out);
  count = out;
  return true;
}

// Keeps the text between ": " and " CPU": "model name : Foo X5 CPU @ 2.40GHz" gives "Foo X5".
// Without " CPU" it keeps the rest of the line, less the final newline.
bool CCAES::getCpuType(std::string& type) {
  std::string out;
  if (!GetExecCmdResult("cat /proc/cpuinfo | grep \"model name\" | head -1", out)) {
    Out("getExecCmdResult failed\n");
    return false;
  }
  CollapseSpaces(out);
  size_t p = out.find(": ");
  if (p == std::string::npos) {
    type = out;
    return true;
  }
  size_t q = out.find(" CPU");
  // In ": CPU A" the match for " CPU" starts at p + 1, before the value does; without the second
  // test the unsigned length would wrap round.
  if (q != std::string::npos && q >= p + 2)
    type = out.substr(p + 2, q - (p + 2));
  else
    type = out.substr(p + 2, out.size() > p + 3 ? out.size() - 1 - (p + 2) : 0);
  return true;
}

// Takes the last word of the model name, which is the clock rate when the name ends in one, as in
// "CPU @ 2.40GHz".
bool CCAES::getCpuConfigure(std::string& clock) {
  std::string out;
  if (!GetExecCmdResult("cat /proc/cpuinfo | grep \"model name\" | head -1 | awk '{print $NF}'", out)) {
    Out("getExecCmdResult failed\n");
    return false;
  }
  DropLast(out);
  clock = out;
  return true;
}

bool CCAES::getOSVersion(std::string& version) {
  std::string out;
  if (!GetExecCmdResult("uname -a", out)) {
    Out("getExecCmdResult failed\n");
    return false;
  }
  size_t eol = out.find('\n');
  version = eol == std::string::npos ? out : out.substr(0, eol);
  return true;
}

// Masking is the default: a missing server path or an unreadable setting gives true, and only a
// setting that was read and differs from 1 turns it off. The setting is looked up at each call.
bool CCAES::getNeedFuzzy() {
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
    Warn("getNeedFuzzy", 2370, "CCAES::CCAES() EmfGetServerPath failed");
    return true;
  }
  int value = 0;
  if (ZetoGetRegInt("DEFAULT_NEED_FUZZY_MAC_DEVICENAME", value, (root + kSettingsFile).c_str()) != 1) return true;
  if (value == 1) {
    Warn("getNeedFuzzy", 2376, "m_needFuzzy == 1 is true");
    return true;
  }
  Warn("getNeedFuzzy", 2379, "m_needFuzzy != 1 is false");
  return false;
}

// Hides the last two bytes and keeps the separators: "00-1a-2b-3c-4d-5e" becomes
// "00-1a-2b-3c-**-**". Texts shorter than five characters stay as they are, which also keeps n - 5
// from wrapping.
void CCAES::MakeFuzzyMacAddress(std::string& mac) {
  if (!getNeedFuzzy() || mac.size() < 5) return;
  const size_t n = mac.size();
  // The form with groups of four digits: in "001a-2b3c-4d5e" the separator stands at index 9, n -
  // 5, and the four digits after it are hidden.
  if (mac[n - 5] == ':' || mac[n - 5] == '-') {
    for (size_t i = n - 4; i < n; ++i) mac[i] = '*';
    return;
  }
  for (size_t i = n - 5; i < n; ++i)
    if (mac[i] != ':' && mac[i] != '-') mac[i] = '*';
}

// With full set, the end of the name is hidden: "server01" becomes "serv****", and a name of up to
// four characters keeps just its first, so "db1" becomes "d**". Without it the last character
// stays visible, so "db01" becomes "d**1".
void CCAES::MakeFuzzyDeviceName(std::string& name, bool full) {
  if (!getNeedFuzzy() || name.empty()) return;
  const size_t n = name.size();
  // One character cannot be split into a first and a last part; n - 2 below would wrap round.
  if (n == 1) return;
  if (full) {
    if (n > 4)
      name = name.substr(0, n - 4) + "****";
    else
      name = name.substr(0, 1) + std::string(n - 1, '*');
  } else {
    if (n > 4)
      name = name.substr(0, n - 3) + "***" + name.substr(n - 1);
    else
      name = name.substr(0, 1) + std::string(n - 2, '*') + name.substr(n - 1);
  }
}

// Covers the MAC address and the device name only; the other fields, the server address among
// them, stay readable. The helpers check the setting again because they are also called on their
// own.
void CCAES::MakeFuzzyVerdanInfo(StructNMInfo& info) {
  if (!getNeedFuzzy()) return;
  MakeFuzzyMacAddress(info.DeviceNo);
  MakeFuzzyDeviceName(info.DeviceName, true);
}

std::string CCAES::itoa(int n) {
  char buffer[30] = {0};
  int len = std::snprintf(buffer, sizeof buffer, "%d", n);
  if (len < 0)
    VUDO_util::GetDefaultDebugInterface()->Trace(1, "file:%s:%d,%s", kSource, 1608, "TE_LOG_IF_TRUE: irlen < 0");
  return buffer;
}

// Pads 0 to 15 to two digits, so 10 gives "0a" and 255 gives "ff". Larger values come out longer,
// and negative ones as their unsigned bit pattern.
std::string CCAES::number2Hex(int n) {
  std::ostringstream s;
  s << std::hex << std::nouppercase;
  if (n >= 0 && n <= 15) s << '0';
  s << n;
  return s.str();
}
