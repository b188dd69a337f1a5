// Serving process behind the dispatcher (see README.md).
#include <json/json.h>
#include <nats/nats.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "AsnCodec.h"
#include "CAsnCmd.h"
#include "CmdMSG.h"
#include "RelaywickCommands.h"
#include "SimBoot.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "ZetoTransport.h"

namespace {

// Held while Record opens, writes and closes the log, so that lines from concurrent messages do
// not mix.
std::mutex g_logMutex;

// An unset variable, a file that cannot be opened and bad JSON all give a null value, on which the
// lookups in OnForwarded fall back to their defaults: mode "answer", marker 0. The file is read
// again for each message that has an answer object, so an edited script counts from the next one.
Json::Value LoadScript() {
  Json::Value root;
  const char* path = std::getenv("RELAYPEER_SCRIPT");
  if (path == nullptr) return root;
  std::ifstream in(path);
  if (!in) return root;
  Json::CharReaderBuilder b;
  std::string errs;
  if (!Json::parseFromStream(b, in, &root, &errs)) root = Json::Value();
  return root;
}

std::string Hex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}

// The file is opened in append mode and closed again on each call. OnForwarded calls this before
// it answers, so the line is already written when an answer goes out.
void Record(const CmdMSG* m) {
  const char* path = std::getenv("RELAYPEER_LOG");
  if (path == nullptr) return;
  char head[160];
  std::snprintf(head, sizeof head, "code=%u timeout=%u tm=%u task=%u kind=%u body=", m->m_ulCmdCode, m->GetTimeoutBE(),
                m->m_ucDstTmId, m->m_usDstTaskId, m->m_ucKind);
  // Taken before the stream is opened, so the stream is destroyed first and its flush still
  // happens under the lock.
  std::lock_guard<std::mutex> lock(g_logMutex);
  std::ofstream out(path, std::ios::app);
  out << head << Hex(m->Body(), m->BodyLen()) << '\n';
}

// Puts the script's values into the answer classes the tests look at.
void Fill(AsnType* rsp, const Json::Value& s, long frame, long total) {
  // Frames count from 1. An answer of a class not tried below is left as it came, and values
  // missing from the script become 0.
  const long marker = s.get("marker", 0).asInt();
  if (auto* r = dynamic_cast<AsnSvrToOtherQryResp*>(rsp)) {
    r->ulErrorCode = marker;
    r->ulFrameTotal = total;
    r->ulFrameNo = frame;
    const int items = s.get("items", 0).asInt();
    const std::string pad(static_cast<size_t>(s.get("pad", 0).asInt()), 'x');
    r->lstItem.Clear();
    for (int i = 0; i < items; ++i) {
      AsnSvrToOtherQryRespResultStrc* it = r->lstItem.Append();
      // Frame 2, item 3 gets serial 2003; serials stay distinct across frames up to 1000 items a
      // frame.
      it->ulSerialNo = frame * 1000 + i;
      it->strDetail = pad;
    }
  } else if (auto* r = dynamic_cast<AsnOtherToSvrQryAlmOptionalRsp*>(rsp)) {
    r->ucResult = marker;
    r->ucTotolFrame = total;
    r->ucCurFrame = frame;
    r->qryResult.Clear();
    r->qryResult.Append()->lSerialNo = frame;
  } else if (auto* r = dynamic_cast<AsnRespResult*>(rsp)) {
    r->iErrorCode = marker;
  } else if (auto* r = dynamic_cast<AsnYkalError*>(rsp)) {
    r->lError = marker;
  } else if (auto* r = dynamic_cast<ResultRsp*>(rsp)) {
    r->result = marker;
  }
}

// Sends every frame but the last itself and leaves the last one filled in rsp on return. With mode
// "packages" and packages 3, frames 1 and 2 go out through SendAsnRsp and frame 3 stays in rsp.
void OnForwarded(AsnType*, AsnType* rsp, ZetoGnlTask* task) {
  CmdMSG* m = task != nullptr ? task->GetCurReqMsg() : nullptr;
  if (m == nullptr) return;
  Record(m);
  if (rsp == nullptr) return;
  const Json::Value s = LoadScript()[std::to_string(m->m_ulCmdCode)];
  const std::string mode = s.get("mode", "answer").asString();
  // This mode only delays: after the sleep, which holds the calling thread, the normal single
  // answer follows.
  if (mode == "late") std::this_thread::sleep_for(std::chrono::milliseconds(s.get("delayMs", 0).asInt()));
  if (mode == "garbage") {
    // An INTEGER the answer classes take, then an element none of them has.
    static const uint8_t bytes[] = {0x30, 0x06, 0x02, 0x01, 0x07, 0x04, 0x01, 0x41};
    ZetoSendAnswerPackage(bytes, sizeof bytes, 0);
    return;
  }
  const long total = mode == "packages" ? s.get("packages", 1).asInt() : 1;
  const long errorAt = s.get("errorAt", 0).asInt();
  for (long n = 1; n < total; ++n) {
    Fill(rsp, s, n, total);
    // The error package takes the place of frame n and ends the sequence: errorAt 2 of 3 gives one
    // normal frame, then the error. The default 0 never matches because n starts at 1.
    if (n == errorAt) {
      std::string body;
      AsnEncode(*rsp, body);
      ZetoSendAnswerPackage(body.data(), body.size(), s.get("errorCode", 1).asUInt());
      return;
    }
    SendAsnRsp(rsp);
  }
  Fill(rsp, s, total, total);
}

// Raw request/reply beside the framework, for benchmarks: a request on
// "relaypeer.raw.<number>" is answered with RELAYPEER_RAW_REPLY bytes.
void OnRaw(natsConnection* nc, natsSubscription*, natsMsg* msg, void*) {
  // Built once, at the first raw request. getenv cannot give null here, as Bootstrap subscribes
  // this callback only when the variable is set.
  static const std::string reply(static_cast<size_t>(std::atoi(std::getenv("RELAYPEER_RAW_REPLY"))), 'r');
  if (natsMsg_GetReply(msg) != nullptr)
    natsConnection_Publish(nc, natsMsg_GetReply(msg), reply.data(), static_cast<int>(reply.size()));
  // The callback owns the message, so it is released whether or not a reply subject was given.
  natsMsg_Destroy(msg);
}

// A variable that is set but not a number gives 0, not def, because atoi reports no error.
int EnvInt(const char* name, int def) {
  const char* v = std::getenv(name);
  return v != nullptr ? std::atoi(v) : def;
}

}  // namespace

// The ready file is written after all registrations and just before Run, so whoever waits for it
// does not send to a process that has no commands yet. A failed registration of the process or the
// task manager returns -1 without that file.
extern "C" int Bootstrap(int, char**) {
  const uint16_t proc = static_cast<uint16_t>(EnvInt("RELAYPEER_PROC", 9301));
  const uint8_t tm = static_cast<uint8_t>(EnvInt("RELAYPEER_TM", 7));
  if (!tolva_sim::RegisterProcess(proc, "relaypeer: cannot register with the message transport")) return -1;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  if (!tolva_sim::AddTaskMgr(app, tm, EnvInt("RELAYPEER_THREADS", 16), false)) return -1;
  size_t count = 0;
  const relaywick_msg::Command* cmds = relaywick_msg::Commands(count);
  for (size_t i = 0; i < count; ++i) {
    // Each command keeps its own request and answer types but shares one callback, which tells
    // them apart by m_ulCmdCode. The tm must be the one given to AddTaskMgr above.
    CmdTableEntry e{tm, cmds[i].code, &CreateTETask, cmds[i].req, cmds[i].rsp, 0, &OnForwarded};
    ZetoTaskCreator::Instance()->RegisterCmd(e);
  }
  natsSubscription* raw = nullptr;
  auto* nc = static_cast<natsConnection*>(ZetoTransport::Instance()->NatsConnection());
  if (std::getenv("RELAYPEER_RAW_REPLY") != nullptr && nc != nullptr) {
    natsConnection_Subscribe(&raw, nc, ("relaypeer.raw." + std::to_string(proc)).c_str(), &OnRaw, nullptr);
    // The flush waits for the server's reply, so the subscription is in place before the ready
    // file appears.
    natsConnection_Flush(nc);
  }
  tolva_sim::WriteReadyFile("RELAYPEER_READY");
  app->Run();
  if (raw != nullptr) {
    natsSubscription_Unsubscribe(raw);
    natsSubscription_Destroy(raw);
  }
  tolva_sim::Shutdown(app);
  return 0;
}
