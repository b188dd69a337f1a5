#include "warden.h"

#include <cstdio>
#include <locale>
#include <mutex>
#include <sstream>

#include "FtpAppAccount.h"
#include "GatehouseRest.h"
#include "NeTrapServer.h"
#include "PlinthTrace.h"
#include "ZETOWebServer.h"
#include "ZetoGnlTaskMgrDesc.h"

namespace {

std::mutex g_pathMutex;
std::vector<std::string> g_paths;

void Register(const std::string& path, HandlerFactory* factory) {
  ZETOWebServer* web = ZETOWebServer::Instance();
  if (web == nullptr) {
    delete factory;
    return;
  }
  web->regURI(path, factory);
  std::lock_guard<std::mutex> lock(g_pathMutex);
  g_paths.push_back(path);
}

// Registers the REST resources of the module: deploy, fingerprint, then the
// three trap-server paths.
void InitRestResources() {
  namespace trap = GATEHOUSE_NETRAPSERVER_MANAGER;
  Register(GATEHOUSE_INIT::kDeployPath, new GATEHOUSE_INIT::GatehouseDelpoyPubHandlerFactory());
  Register(GATEHOUSE_INIT::kFingerprintPath, new GATEHOUSE_INIT::GatehouseFingerPrintHandlerFactory());
  for (const std::string* path : {&trap::kRegistPath, &trap::kQueryPath, &trap::kDeletePath})
    Register(*path, new trap::NeTrapServerFactory());
  Plinth::Trace("end of handle deploy init !");
}

}  // namespace

warden::~warden() = default;

std::string warden::GetModuleName() { return "warden"; }

int warden::GetModuleID() { return 1; }

int warden::Init() {
  static const ZetoGnlTaskMgrDesc kTaskMgrs[] = {{1, 20}, {2, 20}, {3, 50}, {4, 50}, {0, 0}};
  const int ret = ZetoCreateGnlTaskmgrFromDesc(kTaskMgrs);
  if (ret != 0) {
    std::printf("create gnltaskmgr failure. iRet = %d\n", ret);
    std::fflush(stdout);
    return -1;
  }
  InitRestResources();
  Register(GATEHOUSE_FTPAPP_MANAGER::kFtpAppPath, new GATEHOUSE_FTPAPP_MANAGER::FtpAppFactory());
  return 0;
}

std::string StreamCast(const std::string& text) {
  std::stringstream words;
  words.imbue(std::locale::classic());
  words << text;
  std::string word;
  words >> word;
  return word;
}

void SplitByChar(const std::string& text, std::vector<std::string>& out, char delim) {
  std::istringstream in(text);
  std::string piece;
  while (std::getline(in, piece, delim)) {
    if (piece.empty()) continue;
    out.push_back(StreamCast(piece));
  }
}

std::vector<std::string> WardenRegisteredPaths() {
  std::lock_guard<std::mutex> lock(g_pathMutex);
  return g_paths;
}

namespace {
struct WardenRegistrar {
  warden module;
  WardenRegistrar() { ModuleMgr::Instance()->RegisterModule(&module); }
  ~WardenRegistrar() { ModuleMgr::Instance()->UnregisterModule(&module); }
};
WardenRegistrar g_registrar;
}  // namespace
