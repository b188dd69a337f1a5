// A boot library that makes tolva-launch a small service process for the
// relayer suite. Environment:
//   RPEER_PROC    process number (required)     RPEER_HANDLE  process handle
//   RPEER_READY   file written once it serves   RPEER_LOG     file that gets one
//                                                             line per message
// Commands (task manager 8):
//   0x7A10  AsnOcts scenario: "plain" answers AsnOcts "ok"; "foreign" first sends
//           the requesting task two other commands ("f1", "f2"), an answer with
//           a wrong serial ("wrongsn") and one from a forged process
//           ("wrongproc"), then answers "ok"; "sn0" answers "zero" with serial
//           0; "err:N" answers with host error N; "silent" does not answer
//   0x7A20  recorded only, no answer
//   0x7A30  byte body: answers "echo:" + body
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "AsnCodec.h"
#include "AsnOcts.h"
#include "CmdMSG.h"
#include "TestPeerSupport.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"

namespace {

std::string Printable(const CmdMSG* m) {
  std::string out;
  for (uint32_t i = 0; i < m->BodyLen(); ++i) {
    unsigned char c = m->Body()[i];
    if (std::isalnum(c) || c == ':' || c == '_') out += static_cast<char>(c);
  }
  return out;
}

void Record(const CmdMSG* m) {
  const char* path = std::getenv("RPEER_LOG");
  if (path == nullptr) return;
  char head[256];
  std::snprintf(
      head, sizeof head,
      "cmd=%x kind=%u trans=%u bcast=%u dsth=%u dsttm=%u dsttask=%u dstdesk=%u srcproc=%u body=", m->m_ulCmdCode,
      m->m_ucKind, (m->m_ucFlags & ZETO_MSGFLAG_MDPTRANS) ? 1u : 0u, (m->m_ucFlags & ZETO_MSGFLAG_BCAST) ? 1u : 0u,
      m->m_usDstHandle, m->m_ucDstTmId, m->m_usDstTaskId, m->m_usDstDeskId, m->m_usSrcProcId);
  tolva_test::AppendPeerLine(path, head + Printable(m) + "\n");
}

std::string Octs(const std::string& text) {
  std::string out;
  AsnEncode(AsnOcts(text), out);
  return out;
}

// A message to the task that sent `req`.
void SendBack(const CmdMSG* req, uint32_t cmd, uint8_t kind, uint16_t sn, uint16_t srcProc, const std::string& body) {
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  m->m_ulCmdCode = cmd;
  m->m_ucKind = kind;
  m->m_usSn = sn;
  m->m_usSrcProcId = srcProc;
  m->m_usSrcHandle = ZetoGetProcHandle();
  m->m_usDstProcId = req->m_usSrcProcId;
  m->m_usDstHandle = req->m_usSrcHandle;
  m->m_usDstTaskId = req->m_usSrcTaskId;
  m->m_ucDstTmId = req->m_ucSrcTmId;
  ZetoAppMgr::Instance()->SendMSG(m);
}

int OnScenario(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  Record(req);
  AsnOcts text;
  if (AsnDecode(text, reinterpret_cast<const char*>(req->Body()), req->BodyLen()) == 0) return ZETO_ERR_DECODE;
  std::string s(text.c_str(), text.Len());
  uint16_t self = static_cast<uint16_t>(ZetoGetProcId());
  if (s == "foreign") {
    SendBack(req, 0x7A11, ZETO_MSG_ASYN_REQ, 0, self, "f1");
    SendBack(req, 0x7A11, ZETO_MSG_ASYN_REQ, 0, self, "f2");
    uint16_t other = static_cast<uint16_t>(req->m_usSn ^ 0x4000);
    SendBack(req, req->m_ulCmdCode, ZETO_MSG_SYN_RSP, other != 0 ? other : 1, self, Octs("wrongsn"));
    SendBack(req, req->m_ulCmdCode, ZETO_MSG_SYN_RSP, req->m_usSn, static_cast<uint16_t>(self + 98), Octs("wrongproc"));
  } else if (s == "sn0") {
    SendBack(req, req->m_ulCmdCode, ZETO_MSG_SYN_RSP, 0, self, Octs("zero"));
    return -1;
  } else if (s.rfind("err:", 0) == 0) {
    return std::atoi(s.c_str() + 4);
  } else if (s == "silent") {
    return -1;
  }
  answer = Octs("ok");
  return 0;
}

int OnSink(CmdMSG* req, std::string&, ZetoGnlTask*) {
  Record(req);
  return -1;
}

int OnEcho(CmdMSG* req, std::string& answer, ZetoGnlTask*) {
  Record(req);
  answer = "echo:" + tolva_test::PeerBody(req);
  return 0;
}

}  // namespace

extern "C" int Bootstrap(int, char**) {
  const std::optional<uint16_t> proc = tolva_test::PeerNumber("RPEER_PROC");
  if (!proc) return -1;
  const uint16_t handle = tolva_test::PeerNumber("RPEER_HANDLE").value_or(0);
  if (!tolva_test::ConnectPeer(*proc, handle, "relayerpeer: cannot register with the message transport")) return -1;
  if (!tolva_test::AddPeerTaskMgr(8, 3)) return -1;
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7A10, 8, nullptr, &OnScenario);
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7A20, 8, nullptr, &OnSink);
  ZetoTaskCreator::Instance()->RegisterRawCmd(0x7A30, 8, nullptr, &OnEcho);
  tolva_test::WritePeerReady("RPEER_READY");
  return tolva_test::ServePeer();
}

extern "C" int StopService() {
  ZetoSetExitFlag();
  return 0;
}
