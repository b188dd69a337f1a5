// A process that sends or receives reliable events, for the tests that need
// several real processes.
//
//   event_peer send <db> <procId> <handle> <eventId> <count> <bodyPrefix>
//       sends <count> events with the bodies <bodyPrefix>0 ... and stops;
//       exit 0 when every Send returned 0.
//   event_peer sendhold <db> <procId> <handle> <eventId> <count> <bodyPrefix> <outFile>
//       after init writes <outFile>.ready, waits for <outFile>.go, sends
//       <count> events, appending "<body> <result>" per Send to <outFile>,
//       writes <outFile>.done and waits to be killed (a minute at most).
//   event_peer trickle <db> <procId> <handle> <eventId> <count> <bodyPrefix> <outFile> <intervalMs>
//       sends <count> events, one every <intervalMs>, appending "<body>
//       <result>" per Send to <outFile>, then stops (what waits in its queue
//       is stored first) and writes <outFile>.done; exit 0 when every Send
//       returned 0 or queued the event.
//   event_peer recv <db> <procId> <handle> <eventId> <outFile> <failDeliveries> <ackWaitSeconds>
//       subscribes, writes "ready" to <outFile>.ready, then appends one line
//       per delivery to <outFile>: "<serial> <delivery> <body> ok|fail" (the
//       handler fails the first <failDeliveries> deliveries of each event);
//       runs until SIGTERM, then stops and exits 0. With a ninth argument
//       <fromDb> it takes the id from that database's stream instead (<db>
//       "-": no init of its own).
// The NATS server comes from the deployment file named by APP_CONF_FILE.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "ReliableEventHandler.h"
#include "ReliableEventParam.h"
#include "ReliableEventProxy.h"
#include "ZetoProcess.h"

namespace {

std::atomic<bool> g_term{false};

void OnTerm(int) { g_term = true; }

void AppendLine(const std::string& path, const std::string& line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  std::string l = line + "\n";
  ssize_t w = ::write(fd, l.data(), l.size());
  (void)w;
  ::fsync(fd);
  ::close(fd);
}

class RecordingHandler : public VUDO_util::ReliableEventHandler {
 public:
  RecordingHandler(std::string out, unsigned long failDeliveries) : m_out(std::move(out)), m_fail(failDeliveries) {}
  ~RecordingHandler() override { VUDO_util::ReliableEventProxy::Instance()->unsubscribe(this); }

  int ProcessEvent(unsigned long, unsigned long subId, VUDO_util::ReliableEventParam* param) override {
    bool fail = param->GetDeliveryCount() <= m_fail;
    AppendLine(m_out, std::to_string(subId) + " " + std::to_string(param->GetDeliveryCount()) + " " +
                          param->GetEventBody() + (fail ? " fail" : " ok"));
    return fail ? -1 : 0;
  }

 private:
  std::string m_out;
  unsigned long m_fail;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr, "usage: see the head of event_peer.cpp\n");
    return 2;
  }
  std::string mode = argv[1];
  std::string db = argv[2];
  ZetoSetProcIdentity(static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)),
                      static_cast<uint16_t>(std::strtoul(argv[4], nullptr, 10)), 0);
  unsigned long eventId = std::strtoul(argv[5], nullptr, 0);
  VUDO_util::ReliableEventProxy* proxy = VUDO_util::ReliableEventProxy::Instance();

  if (mode == "send") {
    if (proxy->init(db, {false, true}, nullptr, 1) != 0) return 3;
    long count = std::strtol(argv[6], nullptr, 10);
    int bad = 0;
    for (long i = 0; i < count; ++i) {
      std::string body = std::string(argv[7]) + std::to_string(i);
      if (proxy->Send(eventId, body) != 0) ++bad;
    }
    proxy->stop();
    return bad == 0 ? 0 : 4;
  }
  if (mode == "sendhold" && argc >= 9) {
    std::string out = argv[8];
    if (proxy->init(db, {false, true}, nullptr, 1) != 0) return 3;
    AppendLine(out + ".ready", "ready");
    for (int i = 0; i < 1200 && ::access((out + ".go").c_str(), F_OK) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    long count = std::strtol(argv[6], nullptr, 10);
    for (long i = 0; i < count; ++i) {
      std::string body = std::string(argv[7]) + std::to_string(i);
      AppendLine(out, body + " " + std::to_string(proxy->Send(eventId, body)));
    }
    AppendLine(out + ".done", "done");
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  if (mode == "trickle" && argc >= 10) {
    std::string out = argv[8];
    if (proxy->init(db, {false, true}, nullptr, 1) != 0) return 3;
    const long count = std::strtol(argv[6], nullptr, 10);
    const auto interval = std::chrono::milliseconds(std::strtol(argv[9], nullptr, 10));
    int bad = 0;
    for (long i = 0; i < count; ++i) {
      std::string body = std::string(argv[7]) + std::to_string(i);
      const int rc = proxy->Send(eventId, body);
      if (rc != 0 && rc != VUDO_util::RELIABLE_EVENT_QUEUED) ++bad;
      AppendLine(out, body + " " + std::to_string(rc));
      std::this_thread::sleep_for(interval);
    }
    proxy->stop();
    AppendLine(out + ".done", "done");
    return bad == 0 ? 0 : 4;
  }
  if (mode == "recv" && argc >= 9) {
    signal(SIGTERM, OnTerm);
    std::string out = argv[6];
    const std::string from = argc >= 10 ? argv[9] : "";
    if (db != "-" && proxy->init(db, {false, true}, nullptr, 1) != 0) return 3;
    if (proxy->setting(static_cast<unsigned int>(std::strtoul(argv[8], nullptr, 10))) != 0) return 5;
    {
      RecordingHandler handler(out, std::strtoul(argv[7], nullptr, 10));
      if (proxy->subscribe(&handler, from, eventId, 241) != 0) return 6;
      AppendLine(out + ".ready", "ready");
      // Bounded: the test ends the process, and a forgotten one ends itself.
      for (int i = 0; i < 1200 && !g_term; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    proxy->stop();
    return 0;
  }
  return 2;
}
