#pragma once
// Module and process tests (header only): the deployment of a back end
// loaded; this process with its task managers, or on a private NATS server
// (with the service-monitor stand-in where a test needs it); command messages
// from this process and the answer packages they get back; the commands a
// module registers; HTTP exchanges with curl. The suite links the message transport and the task framework
// itself.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "SysConfReader.h"
#include "ServerSignature.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ZetoAnswerSlot.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace tolva_test {

// Writes the deployment file `path` on `backend` (SQLite files under
// `dataDir`, `extra` added to its top level, as WriteDbDeployFile) and loads
// it. Fails the test (its service is missing) where the back end cannot be
// used here; the caller goes on unless IsSkipped() or HasFatalFailure().
inline void LoadDbDeployFile(const std::string& path, const std::string& backend, const std::string& dataDir,
                             const std::string& extra = "") {
  const std::string why = WriteDbDeployFile(path, backend, dataDir, extra);
  if (tolva_test::ServiceMissing(why)) return;
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(path));
}

// A private NATS server that this process joins as process `proc` (made
// once per program by its caller): the server's deployment file loaded and
// the process environment made; `ok` when all went well.
struct JoinedNats {
  TempDir dir;
  NatsServer nats;
  std::string conf;  // the server's deployment file
  bool ok = false;
  JoinedNats(uint16_t proc, bool jetStream) : nats(dir.Path(), jetStream) {
    if (!nats.Start()) return;
    conf = nats.WriteDeployFile();
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) return;
    ok = InitProcessEnv(proc, nullptr, false, 0, nullptr, true);
  }
};

// Starts the service-monitor stand-in (sim/svcmon: "tolva-launch --name
// svcmon simsvcmon") on `net`'s NATS server: it answers from table.json of
// net.dir and writes what it is asked to asked.txt there, its output to
// svcmon.out. True once it is ready (within 10 s).
inline bool StartSvcMonStandIn(const JoinedNats& net, ChildProcess& monitor) {
  const std::string ready = net.dir.File("svcmon.ready");
  return monitor.Start({BinaryPath("tolva-launch"), "--name", "svcmon", "simsvcmon"},
                       {"APP_CONF_FILE=" + net.conf, "SIMSVCMON_TABLE=" + net.dir.File("table.json"),
                        "SIMSVCMON_ASKED=" + net.dir.File("asked.txt"), "SIMSVCMON_READY=" + ready,
                        "TOLVA_MODULE_PATH=" + LibraryDir()},
                       net.dir.File("svcmon.out")) &&
         WaitFor([&] { return FileExists(ready); }, 10000, 10);
}

// Registers this process as `proc` on the transport and gives it the task
// managers `tms` (id, threads) as the host makes them; false when a step
// fails.
inline bool StartProcess(uint16_t proc, std::initializer_list<std::pair<int, int>> tms) {
  if (!InitProcessEnv(proc, nullptr, false, 0, nullptr, true)) return false;
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  for (const auto& [id, threads] : tms) {
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(id), threads);
    if (mgr->InitEnv() == 0) return false;
    app->TMInsertTaskMgr(mgr, true);
  }
  return true;
}

// A synchronous request from this process with `body` to process `proc`,
// handle `handle`, task manager `tm` (0: the one the command is registered
// on); `timeoutSeconds` is the request's own time-out.
inline CmdMSG* NewRequest(uint32_t code, const std::string& body, uint16_t proc, uint16_t handle, uint8_t tm,
                          uint16_t timeoutSeconds) {
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  m->m_ulCmdCode = code;
  m->m_usDstProcId = proc;
  m->m_usDstHandle = handle;
  m->m_ucDstTmId = tm;
  m->m_usSrcProcId = static_cast<uint16_t>(ZetoGetProcId());
  m->m_usSrcHandle = ZetoGetProcHandle();
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  m->SetTimeoutBE(timeoutSeconds);
  return m;
}

// The same request to this process itself (its answers come back here: the
// local transport reaches no other).
inline CmdMSG* NewRequestToSelf(uint32_t code, const std::string& body, uint16_t timeoutSeconds) {
  return NewRequest(code, body, static_cast<uint16_t>(ZetoGetProcId()), ZetoGetProcHandle(), 0, timeoutSeconds);
}

// Puts a client's token on `m` (which may move), sent from the terminal the
// tests' tokens are issued for (10.1.2.3).
inline void SetClientToken(CmdMSG*& m, const std::string& token) {
  const uint8_t client[4] = {10, 1, 2, 3};
  std::memcpy(&m->m_ulEventId, client, sizeof client);
  ZetoMsgSetToken(m, token);
}

// Sends `m` (handed over) and collects its answers: until one is not marked
// as one of more, none comes within `waitMs`, or `most` have come. None when
// it cannot be sent.
inline std::vector<std::unique_ptr<CmdMSG>> SendForAnswers(CmdMSG* m, int waitMs, size_t most = SIZE_MAX) {
  std::vector<std::unique_ptr<CmdMSG>> out;
  m->m_usSn = ZetoAllocSn();
  ZetoAnswerSlot slot(m->m_usSn, m->m_ulCmdCode);
  if (ZetoAppMgr::Instance()->SendMSG(m) != 0) return out;
  for (;;) {
    CmdMSG* a = slot.Wait(waitMs);
    if (a == nullptr) break;
    out.emplace_back(a);
    if ((a->m_ucFlags & ZETO_MSGFLAG_MORE) == 0 || out.size() >= most) break;
  }
  return out;
}

// The body of a message.
inline std::string BodyOf(const CmdMSG& m) { return std::string(reinterpret_cast<const char*>(m.Body()), m.BodyLen()); }

// Sends the synchronous request `m` (handed over) as the transport's
// synchronous send does and waits up to `timeoutSeconds` for the answer: its
// body into `answer`; false when none came.
inline bool ExchangeSync(CmdMSG* m, int timeoutSeconds, std::string& answer) {
  CmdMSG* a = nullptr;
  const bool sent = ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, a, timeoutSeconds);
  std::unique_ptr<CmdMSG> held(a);
  if (!sent || a == nullptr) return false;
  answer = BodyOf(*a);
  return true;
}

// Checks that command `code` is registered on task manager `tm` and that the
// process exports its marker cmdcode___<code>, a function answering its
// argument.
inline void ExpectCommandWithMarker(uint32_t code, uint64_t tm) {
  ZetoTaskCreator::Record r;
  ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(code, r)) << code;
  EXPECT_EQ(tm, r.entry.m_ulTaskMgrId) << code;
  auto* marker = reinterpret_cast<unsigned long (*)(unsigned long)>(
      dlsym(RTLD_DEFAULT, ("cmdcode___" + std::to_string(code)).c_str()));
  ASSERT_NE(nullptr, marker) << code;
  EXPECT_EQ(9ul, marker(9)) << code;
}

// This process as a server process of the install: the error code of the one
// answer of process `proc` (task manager `tm`) to command `code` with `body`
// (-1 when none came within 30 s), the answer's body into `answer`.
inline long AskAsServer(uint16_t proc, uint8_t tm, uint32_t code, const std::string& body, std::string& answer) {
  auto answers = SendForAnswers(NewRequest(code, body, proc, 0, tm, 30), 30000, 1);
  if (answers.empty()) return -1;
  answer = BodyOf(*answers[0]);
  return static_cast<long>(ZetoMsgGetErrorCode(answers[0].get()));
}

// One HTTP exchange with curl (`method` on `url`, a `-H` for each header,
// `body` sent as it is when not empty), its files in `dir`: the status (-1
// when curl did not run to its end well), the body into `answer` and the
// answer's header lines into *answerHeaders when given.
inline int CurlExchange(const TempDir& dir, const std::string& method, const std::string& url, const std::string& body,
                        const std::vector<std::string>& headers, std::string& answer, int timeoutMs = 30000,
                        std::string* answerHeaders = nullptr) {
  static int runs = 0;
  const std::string n = std::to_string(++runs);
  const std::string in = dir.File("curl-" + n + ".in"), out = dir.File("curl-" + n + ".body");
  const std::string head = dir.File("curl-" + n + ".head");
  std::vector<std::string> argv = {"curl", "-s", "-g", "-X", method, "-o", out, "-D", head, "-w", "%{http_code}"};
  for (const std::string& h : SignedHeaders(headers, method, url, body)) argv.insert(argv.end(), {"-H", h});
  if (!body.empty()) {
    WriteFile(in, body);
    argv.insert(argv.end(), {"--data-binary", "@" + in});
  }
  argv.push_back(url);
  std::string code;
  if (RunToEnd(argv, {}, dir.File("curl-" + n + ".out"), timeoutMs, code) != 0) return -1;
  answer = FileText(out);
  if (answerHeaders != nullptr) *answerHeaders = FileText(head);
  return std::atoi(code.c_str());
}

// A REST answer: the status (-1: curl did not run to its end well) and the
// body.
struct HttpAnswer {
  int status = -1;
  std::string body;
};

// A REST request with a JSON body (when not empty) and the headers given,
// to http://127.0.0.1:<port><path>; curl must run to its end well.
inline HttpAnswer CurlJson(const TempDir& dir, int port, const std::string& method, const std::string& path,
                           const std::string& body, std::vector<std::string> headers) {
  if (!body.empty()) headers.insert(headers.begin(), "Content-Type: application/json");
  HttpAnswer a;
  a.status = CurlExchange(dir, method, "http://127.0.0.1:" + std::to_string(port) + path, body, headers, a.body);
  EXPECT_NE(-1, a.status) << "curl " << method << " " << path << " did not run to its end";
  return a;
}

}  // namespace tolva_test
