// Sweep mode of the NE manager stand-in: asks the detection module whether
// new-tunnel detection is on (69894), reads every address of a range over
// SNMP v2c and reports the NEs that answered (11537909), gateways first;
// once, or every SIMNEMGR_SWEEP_EVERY seconds with only the NEs not yet
// taken over reported again.
#include <arpa/inet.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "CAsnCmd.h"
#include "QScoutry.h"
#include "qcommon.h"
#include "snmp_pp/snmp_pp.h"

namespace {

constexpr unsigned long kReportSwitch = 69894;
constexpr unsigned long kReportNe = 11537909;
constexpr uint16_t kDetectionProc = 3022;

struct Found {
  uint32_t address = 0;  // host order, for sorting
  uint32_t phy = 0, gne = 0;
  std::string ip, name, gneIp;
};

std::string Env(const char* name, const char* fallback = "") {
  const char* v = std::getenv(name);
  return v != nullptr ? v : fallback;
}

std::mutex g_noteMutex;
void Note(const Json::Value& line) {
  const std::string path = Env("SIMNEMGR_SWEEP_DONE");
  if (path.empty()) return;
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  std::lock_guard<std::mutex> lock(g_noteMutex);
  std::ofstream(path, std::ios::app) << Json::writeString(b, line) << '\n';
}

// One NE's identity over SNMP, or false when it gave none.
bool Probe(const std::string& ip, int port, const std::string& community, Found& f) {
  int status = 0;
  Snmp session(status);
  if (status != SNMP_CLASS_SUCCESS) return false;
  Pdu pdu;
  for (const char* oid : {"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.4.1.99999.29.2.1.0",
                          "1.3.6.1.4.1.99999.29.2.2.0", "1.3.6.1.4.1.99999.29.2.3.0"})
    pdu += Vb(Oid(oid));
  CTarget target(UdpAddress((ip + "/" + std::to_string(port)).c_str()), community.c_str(), community.c_str());
  target.set_version(version2c);
  target.set_timeout(100);  // 1/100 s
  target.set_retry(1);
  if (session.get(pdu, target) != SNMP_CLASS_SUCCESS || pdu.get_vb_count() != 5) return false;
  Vb vb;
  unsigned long phy = 0, gne = 0;
  pdu.get_vb(vb, 0);
  f.name = vb.get_printable_value();
  pdu.get_vb(vb, 2);
  if (vb.get_value(phy) != SNMP_CLASS_SUCCESS) return false;
  pdu.get_vb(vb, 3);
  if (vb.get_value(gne) != SNMP_CLASS_SUCCESS) return false;
  pdu.get_vb(vb, 4);
  f.gneIp = vb.get_printable_value();
  f.ip = ip;
  f.phy = static_cast<uint32_t>(phy);
  f.gne = static_cast<uint32_t>(gne);
  return f.phy != 0;
}

// Sends one report; the NEs the detection module took over (answered, no
// error entry of theirs) go into `taken`.
void Report(const std::vector<Found>& batch, const std::vector<Found>& all, std::set<uint32_t>& taken,
            std::mutex& takenMutex) {
  q_scoutry::QAsnReportNEReq req;
  Json::Value line;
  for (const Found& f : batch) {
    q_scoutry::QAsnNeReportInfo* n = req.oReportNeLst.Append();
    n->phyID.Set(static_cast<long long>(static_cast<int32_t>(f.phy)));
    n->neName.Set(f.name);
    n->gneID.Set(static_cast<long long>(static_cast<int32_t>(f.gne)));
    for (const Found& g : all)
      if (g.phy == f.gne) n->gneName.Set(g.name);
    n->gneIp.Set(f.gneIp);
    n->gnePort.Set(1400);
    line["report"].append(f.phy);
  }
  line["sentAt"] = static_cast<Json::Int64>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count());
  q_scoutry::QAsnReportNERsp rsp;
  const int rc = CAsnPhyCmd::Exec(kReportNe, req, rsp, CProcID(kDetectionProc, 0), 120);
  line["rc"] = rc;
  std::set<uint32_t> failed;
  if (rc == 0) {
    line["result"] = static_cast<Json::Int64>(rsp.erroResult->result.Value());
    if (rsp.erroResult->errList)
      for (unsigned long i = 0; i < rsp.erroResult->errList->Count(); ++i) {
        const qcommon::QAsnErrInfo& e = *rsp.erroResult->errList->At(i);
        const long long phy = e.objID.Count() > 0 ? e.objID.At(0)->Value() : 0;
        line["errors"][std::to_string(phy)] = static_cast<Json::Int64>(e.errCode.Value());
        if (e.errCode.Value() == 0x42000043) failed.insert(static_cast<uint32_t>(phy));
      }
    std::lock_guard<std::mutex> lock(takenMutex);
    for (const Found& f : batch)
      if (failed.count(f.phy) == 0) taken.insert(f.phy);
  }
  Note(line);
}

// One sweep of the range [first, last] (host order): the NEs of `taken`
// are read but not reported again.
void SweepOnce(uint32_t first, uint32_t last, std::set<uint32_t>& taken) {
  q_scoutry::QAsnReportSwitchReq sw;
  sw.id.Set(0);
  q_scoutry::QAsnReportSwitchRsp swr;
  const int rc = CAsnPhyCmd::Exec(kReportSwitch, sw, swr, CProcID(kDetectionProc, 0), 30);
  Json::Value start;
  start["switchRc"] = rc;
  start["newSwitch"] = rc == 0 ? static_cast<Json::Int64>(swr.newSwitch.Value()) : -1;
  // Repeated sweeps note the switch answer only when it changed.
  static Json::Value lastStart;
  const bool changed = start != lastStart;
  lastStart = start;
  if (changed) Note(start);
  if (rc != 0 || swr.newSwitch.Value() != 1) {
    if (changed) Note(Json::Value("done"));
    return;
  }
  const int port = std::atoi(Env("SIMNEMGR_SWEEP_PORT", "161").c_str());
  const std::string community = Env("SIMNEMGR_SWEEP_COMMUNITY", "public");
  const size_t perReport = std::max(1, std::atoi(Env("SIMNEMGR_SWEEP_BATCH", "10").c_str()));

  // Every address of the range, read by a few workers at once.
  std::vector<uint32_t> addresses;
  for (uint32_t a = first; a <= last && a >= first; ++a) addresses.push_back(a);
  std::vector<Found> found;
  std::mutex m;
  size_t next = 0;
  std::vector<std::thread> workers;
  for (int w = 0; w < 16; ++w)
    workers.emplace_back([&] {
      for (;;) {
        uint32_t a = 0;
        {
          std::lock_guard<std::mutex> lock(m);
          if (next == addresses.size()) return;
          a = addresses[next++];
        }
        in_addr ia{htonl(a)};
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &ia, text, sizeof text);
        Found f;
        f.address = a;
        if (!Probe(text, port, community, f)) continue;
        std::lock_guard<std::mutex> lock(m);
        found.push_back(f);
      }
    });
  for (std::thread& t : workers) t.join();
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.address < b.address; });

  // The gateways first, one report after the other, then the NEs behind
  // them in reports sent side by side.
  std::vector<Found> gateways, others;
  for (const Found& f : found)
    if (taken.count(f.phy) == 0) (f.phy == f.gne ? gateways : others).push_back(f);
  std::mutex takenMutex;
  for (size_t i = 0; i < gateways.size(); i += perReport)
    Report(std::vector<Found>(gateways.begin() + i, gateways.begin() + std::min(gateways.size(), i + perReport)),
           found, taken, takenMutex);
  std::vector<std::thread> reports;
  for (size_t i = 0; i < others.size(); i += perReport)
    reports.emplace_back(
        Report, std::vector<Found>(others.begin() + i, others.begin() + std::min(others.size(), i + perReport)),
        std::cref(found), std::ref(taken), std::ref(takenMutex));
  for (std::thread& t : reports) t.join();
  if (!changed && gateways.empty() && others.empty()) return;
  Json::Value done;
  done["found"] = static_cast<Json::UInt>(found.size());
  Note(done);
}

void Sweep() {
  const std::string range = Env("SIMNEMGR_SWEEP");
  const size_t dash = range.find('-');
  in_addr first{}, last{};
  if (dash == std::string::npos || inet_pton(AF_INET, range.substr(0, dash).c_str(), &first) != 1 ||
      inet_pton(AF_INET, range.substr(dash + 1).c_str(), &last) != 1 || ntohl(last.s_addr) < ntohl(first.s_addr) ||
      ntohl(last.s_addr) - ntohl(first.s_addr) > 65535) {
    Note(Json::Value("bad range"));
    return;
  }
  const int every = std::atoi(Env("SIMNEMGR_SWEEP_EVERY", "0").c_str());
  std::set<uint32_t> taken;
  for (;;) {
    SweepOnce(ntohl(first.s_addr), ntohl(last.s_addr), taken);
    if (every <= 0) return;
    std::this_thread::sleep_for(std::chrono::seconds(every));
  }
}

}  // namespace

// Called once the process serves: the sweep runs on a thread of its own.
void StartSimNemgrSweep() {
  if (Env("SIMNEMGR_SWEEP").empty()) return;
  std::thread(Sweep).detach();
}
