// The NE creation command of the NE creation service stand-ins (see README.md).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "AsnCodec.h"
#include "AutoPassword.h"
#include "CmdMSG.h"
#include "QScoutry.h"
#include "NeCreation.h"
#include "SimBoot.h"
#include "TRsaAlgorithm.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoTaskCreator.h"

namespace {

constexpr uint32_t kAutoCreateCmd = 11535826;
constexpr uint8_t kTaskMgr = 1;
constexpr long long kRefused = 0x42008138;
constexpr long long kGatewayUnreachable = 0x42008139;
constexpr long long kRsaFailed = 0x4101F000;

std::atomic<long long> g_created{0};
std::mutex g_recordMutex;
std::mutex g_inFlightMutex;
int g_requests = 0, g_nes = 0;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr ? v : "";
}

// The control file, read at every request: "refuse <physical id>" lines,
// one "delay <ms>" line (the wait after the request was logged), "answer
// silent" (no answer) or "answer garbage" (bytes that decode to nothing).
struct Control {
  std::set<std::string> refuse;
  long delayMs = 0;
  std::string answer;
};

Control ReadControl() {
  Control c;
  const std::string path = Env("SIMNECREATOR_CONTROL");
  if (path.empty()) return c;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    if (!(words >> key >> value)) continue;
    if (key == "refuse") c.refuse.insert(value);
    if (key == "delay") c.delayMs = std::strtol(value.c_str(), nullptr, 10);
    if (key == "answer") c.answer = value;
  }
  return c;
}

// Logs in to the NE's gateway (its address from the request, the port of
// SIMNECREATOR_LOGIN_PORT) for the NE with the creation user and the
// password, deciphered with the system RSA key pair: 0, kRefused,
// kGatewayUnreachable or kRsaFailed.
long long LogIn(const q_scoutry::QAsnAutoCreateNEInfo& n, int port) {
  if (!n.gateWay->gneIP) return kGatewayUnreachable;
  AutoPassword plain;
  const std::string cipher = n.password.str();
  if (!cipher.empty()) {
    AutoPassword in;
    if (in.Set(cipher.data(), static_cast<uint32_t>(cipher.size())) != 0 || TRsaAlgorithm::decrypt(in, plain) != 0)
      return kRsaFailed;
  }
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return kGatewayUnreachable;
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(static_cast<uint32_t>(n.gateWay->gneIP->Value()));
  long long code = kGatewayUnreachable;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    std::string line = "LOGIN " + std::to_string(static_cast<uint32_t>(n.nePhyID.Value())) + " " + n.neUser.str() +
                       " " + std::string(plain.GetData() != nullptr ? plain.GetData() : "", plain.GetLength()) + "\n";
    ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    std::fill(line.begin(), line.end(), '\xCC');
    char buf[128];
    const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
    if (got > 0) code = std::string(buf, static_cast<size_t>(got)).rfind("OK", 0) == 0 ? 0 : kRefused;
  }
  ::close(fd);
  return code;
}

// The NEs created so far, one line each in SIMNECREATOR_RECORD: "<NE id>
// <physical id> <name>" (decimal; the name's blanks and control bytes as
// "_"). Numbering goes on after the highest NE id recorded, so a restarted
// stand-in gives no id twice.
void LoadRecord() {
  const std::string path = Env("SIMNECREATOR_RECORD");
  if (path.empty()) return;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const long long id = std::strtoll(line.c_str(), nullptr, 10);
    if (id > 0x700000 && id - 0x700000 > g_created) g_created = id - 0x700000;
  }
}

void Record(long long neId, uint32_t phy, std::string name) {
  const std::string path = Env("SIMNECREATOR_RECORD");
  if (path.empty()) return;
  for (char& c : name)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) c = '_';
  std::lock_guard<std::mutex> lock(g_recordMutex);
  std::ofstream(path, std::ios::app) << neId << ' ' << phy << ' ' << (name.empty() ? "-" : name) << '\n';
}

// Requests and NEs being handled right now, noted at every request start.
struct InFlight {
  explicit InFlight(int nes) : m_nes(nes) {
    std::lock_guard<std::mutex> lock(g_inFlightMutex);
    ++g_requests;
    g_nes += nes;
    const std::string path = Env("SIMNECREATOR_INFLIGHT");
    if (!path.empty()) std::ofstream(path, std::ios::app) << g_requests << ' ' << g_nes << '\n';
  }
  ~InFlight() {
    std::lock_guard<std::mutex> lock(g_inFlightMutex);
    --g_requests;
    g_nes -= m_nes;
  }
  int m_nes;
};

int OnAutoCreate(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  if (Env("SIMNECREATOR_SILENT") == "1") return -1;
  const Control control = ReadControl();
  const int loginPort = std::atoi(Env("SIMNECREATOR_LOGIN_PORT").c_str());
  q_scoutry::QAsnAutoCreateNEReq q;
  if (!AsnDecode(q, reinterpret_cast<const char*>(req->Body()), static_cast<long>(req->BodyLen())))
    return ZETO_ERR_DECODE;
  InFlight inFlight(static_cast<int>(q.neList.Count()));
  const std::string refuse = Env("SIMNECREATOR_REFUSE");
  q_scoutry::QAsnAutoCreateNERstList rsp;
  std::string line;
  for (unsigned long i = 0; i < q.neList.Count(); ++i) {
    const q_scoutry::QAsnAutoCreateNEInfo& n = *q.neList.At(i);
    const uint32_t phy = static_cast<uint32_t>(n.nePhyID.Value());
    line += (i > 0 ? "," : "") + std::to_string(phy >> 16) + ":" + std::to_string(phy & 0xFFFF);
    q_scoutry::QAsnAutoCreateNERst* r = rsp.Append();
    r->phyID.Set(n.nePhyID.Value());
    r->objName.Set(n.neName.str());
    long long code = 0;
    if ((!refuse.empty() && std::to_string(phy) == refuse) || control.refuse.count(std::to_string(phy)) != 0)
      code = kRefused;
    else if (loginPort > 0)
      code = LogIn(n, loginPort);
    if (code != 0) {
      r->result->isSuccess.Set(false);
      r->result->retCode.GetOrCreate()->Set(code);
      continue;
    }
    r->result->isSuccess.Set(true);
    r->result->retCode.GetOrCreate()->Set(0);
    r->neID.Set(0x700000 + (++g_created));
    Record(r->neID.Value(), phy, n.neName.str());
  }
  const std::string log = Env("SIMNECREATOR_LOG");
  if (!log.empty()) std::ofstream(log, std::ios::app) << line << '\n';
  if (control.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(control.delayMs));
  if (control.answer == "silent") return -1;
  if (control.answer == "garbage") {
    answer.assign("\x30\x85\xff\xff", 4);
    return 0;
  }
  return AsnEncode(rsp, answer) ? 0 : static_cast<int>(ZETO_ERR_HANDLER);
}

}  // namespace

namespace tolva_sim {

bool ServeNeCreation(ZetoAppMgr* app) {
  LoadRecord();
  if (!AddTaskMgr(app, kTaskMgr, 12, false)) return false;
  ZetoTaskCreator::Instance()->RegisterRawCmd(kAutoCreateCmd, kTaskMgr, nullptr, &OnAutoCreate);
  return true;
}

}  // namespace tolva_sim
