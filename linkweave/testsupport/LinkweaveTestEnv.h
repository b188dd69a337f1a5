#pragma once
// Shared set-up of the module's in-process tests: the process registered on
// the process-local transport with task managers 8 and 246, as a process that
// loads the module has them, the package's files it reads installed under its
// root, and helpers to send a command to it.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "AsnType.h"
#include "CmdInfoUtil.h"
#include "CmdMSG.h"
#include "MantlePaths.h"
#include "TestSupport.h"
#include "ThisProcess.h"
#include "UtilTestLog.h"
#include "ZetoAppMgr.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"

namespace lwtest {

constexpr uint16_t kProc = 4600;

inline void StartProcess() {
  static const bool started = [] {
    setenv("TOLVA_TRANSPORT", "local", 1);
    return JoinAsProcess(kProc, {{8, 3}, {246, 2}});
  }();
  (void)started;
}

// The package's fibre-type and virtual-fibre configuration (fiber.cfg,
// fiber_virtual.xml) under this process's root, where the install puts it;
// false when it could not be copied.
inline bool InstallFibreConf() {
  std::string root;
  return ns_mantlekit::EmfGetServerPath(root, "", "") &&
         tolva_test::InstallPackageFiles(
             root, {"common/inventory/conf/fiber.cfg", "common/inventory/conf/fiber_virtual.xml"});
}

// The command and object-type tables every package ships
// (rtsp/<package>/etc/cmdcode|objecttype/en_US) under this process's root,
// where the install puts them, read again at the next command; false when
// one could not be copied.
inline bool InstallCommandTables() {
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) return false;
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& pkg : std::filesystem::directory_iterator(tolva_test::SourceDir() + "/package/rtsp", ec))
    for (const char* table : {"cmdcode/en_US/MCDB..tbl_CmdInfo.bcp", "objecttype/en_US/MCDB..tbl_ObjectType.bcp"}) {
      const std::string rel = "rtsp/" + pkg.path().filename().string() + "/etc/" + table;
      if (std::filesystem::exists(tolva_test::SourceDir() + "/package/" + rel)) files.push_back(rel);
    }
  if (ec || files.empty() || !tolva_test::InstallPackageFiles(root, files)) return false;
  ns_mantlekit::ZetoCommonDBUtility::Instance()->SetCmdLoaded(false);
  return true;
}

// The body of a default request of a registered command ("" for none).
inline std::string DefaultRequestBody(unsigned long code) {
  ZetoTaskCreator::Record rec;
  if (!ZetoTaskCreator::Instance()->Find(static_cast<uint32_t>(code), rec) || rec.entry.m_pfnCreateReq == nullptr)
    return std::string();
  AsnType* req = rec.entry.m_pfnCreateReq();
  std::string body;
  AsnEncode(*req, body);
  delete req;
  return body;
}

// Sends a command to this process and waits for the answer (owned by the
// caller; a message with the error code on failure).
inline CmdMSG* Send(unsigned long code, const std::string& body, uint16_t proc = kProc, uint16_t handle = 0,
                    int timeoutSec = 10) {
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  m->m_ulCmdCode = static_cast<uint32_t>(code);
  m->m_usDstProcId = proc;
  m->m_usDstHandle = handle;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  CmdMSG* answer = nullptr;
  ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, timeoutSec);
  return answer;
}

// One row of a host table file: fields separated by "\t#$#$#$\t", the row
// closed by "\t#$#$#$#$#$#$\n".
inline std::string Row(const std::vector<std::string>& fields) {
  std::string s;
  for (size_t i = 0; i < fields.size(); ++i) s += (i ? "\t#$#$#$\t" : "") + fields[i];
  return s + "\t#$#$#$#$#$#$\n";
}

// A command to `proc` (task manager `tm` when not 0) from a client at
// 10.1.2.3 with a token (none when empty), not yet sent.
inline CmdMSG* ClientMessage(unsigned long code, const AsnType& req, const std::string& token, uint16_t proc = kProc,
                             uint8_t tm = 0) {
  std::string body;
  AsnEncode(req, body);
  CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
  m->m_ulCmdCode = static_cast<uint32_t>(code);
  m->m_usDstProcId = proc;
  if (tm != 0) m->m_ucDstTmId = tm;
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  uint8_t* x = m->Bytes();
  x[4] = 10, x[5] = 1, x[6] = 2, x[7] = 3;
  if (!token.empty()) ZetoMsgSetToken(m, token);
  return m;
}

// Sends a ClientMessage and waits up to timeoutSec for the answer, decoded
// into rsp; the command's error code, 0xFFFFFFFF without an answer.
inline uint32_t Call(unsigned long code, const AsnType& req, const std::string& token, AsnType& rsp,
                     int timeoutSec = 10, uint16_t proc = kProc, uint8_t tm = 0) {
  return SendAndDecode(ClientMessage(code, req, token, proc, tm), rsp, timeoutSec);
}

}  // namespace lwtest
