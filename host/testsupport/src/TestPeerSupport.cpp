#include "TestPeerSupport.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "CmdMSG.h"
#include "ModuleMgr.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"

namespace tolva_test {

std::optional<uint16_t> PeerNumber(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr) return std::nullopt;
  return static_cast<uint16_t>(std::atoi(text));
}

uint16_t PeerHandle(const char* name) {
  const char* text = std::getenv(name);
  const int handle = text != nullptr ? std::atoi(text) : 0;
  return handle > 0 ? static_cast<uint16_t>(handle) : 0;
}

bool ConnectPeer(uint16_t proc, uint16_t handle, const char* failLine) {
  if (InitProcessEnv(proc, nullptr, handle != 0, handle, nullptr, true)) return true;
  if (failLine != nullptr) std::fprintf(stderr, "%s\n", failLine);
  return false;
}

bool AddPeerTaskMgr(int id, int threads, bool frame) {
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(id), threads);
  if (mgr->InitEnv() == 0) return false;
  app->TMInsertTaskMgr(mgr, frame);
  return true;
}

bool LoadPeerModule(const char* peer, const char* module) {
  if (ModuleMgr::Instance()->LoadModuleByName(module, 0) == nullptr) {
    std::fprintf(stderr, "%s: module %s not loaded\n", peer, module);
    return false;
  }
  const int rc = ModuleMgr::Instance()->InitAllModules();
  if (rc != 0) {
    std::fprintf(stderr, "%s: Init of %s failed: %d\n", peer, module, rc);
    ModuleMgr::Instance()->FiniAllModules();
    return false;
  }
  return true;
}

void WritePeerFile(const char* envName, const std::string& text) {
  const char* path = std::getenv(envName);
  if (path == nullptr || *path == '\0') return;
  const std::string tmp = std::string(path) + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path);
  }
}

void WritePeerReady(const char* envName) { WritePeerFile(envName, std::to_string(ZetoGetProcHandle()) + "\n"); }

int ServePeer(bool withModules) {
  ZetoAppMgr::Instance()->Run();
  EndPeer(withModules);
  return 0;
}

void EndPeer(bool withModules) {
  ZetoAppMgr::Instance()->ExitThreads();
  ZetoWaitThreadExit();
  if (withModules) ModuleMgr::Instance()->FiniAllModules();
  ZetoAppMgr::Destroy();
}

std::string PeerBody(const CmdMSG* msg) {
  return std::string(reinterpret_cast<const char*>(msg->Body()), msg->BodyLen());
}

int RelayToPeer(CmdMSG* req, std::string& answer, ZetoGnlTask* task, uint32_t cmd, const std::string& body) {
  unsigned number = 0, handle = 0;
  if (std::sscanf(PeerBody(req).c_str(), "%u/%u", &number, &handle) != 2) return ZETO_ERR_DECODE;
  CmdMSG* ask = ZetoMakeCmdMsg(body.data(), body.size());
  ask->m_ulCmdCode = cmd;
  ask->m_usDstProcId = static_cast<uint16_t>(number);
  ask->m_usDstHandle = static_cast<uint16_t>(handle);
  ask->m_ucDstTmId = 8;
  task->FillCmdMsgHead(ask);
  CmdMSG* reply = nullptr;
  const int rc = task->ZetoCmdSynSendCBEx(ask, reply, 5);
  if (reply != nullptr) answer = PeerBody(reply);
  delete reply;
  return rc;
}

std::string PeerHexLine(const CmdMSG* msg) {
  static const char* hex = "0123456789abcdef";
  std::string line = std::to_string(msg->m_ulCmdCode) + " ";
  const auto* p = msg->Body();
  for (size_t i = 0; i < msg->BodyLen(); ++i) {
    line += hex[p[i] >> 4];
    line += hex[p[i] & 15];
  }
  return line + "\n";
}

void AppendPeerLine(const std::string& path, const std::string& line) {
  static std::mutex mutex;
  if (path.empty()) return;
  std::lock_guard<std::mutex> lock(mutex);
  if (FILE* f = std::fopen(path.c_str(), "a")) {
    std::fputs(line.c_str(), f);
    std::fclose(f);
  }
}

}  // namespace tolva_test
