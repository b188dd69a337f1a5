// Command 10003: writes the server's project-document data packets into a
// folder inside the export root. No response; exports run one at a time.
#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>

#include <list>
#include <string>

#include "CCAES.h"
#include "CInfoObjImp.h"
#include "LogProcess.h"
#include "OnAsnCmdRecvLog.h"
#include "PSyncHelp.h"
#include "PlinthSecurity.h"
#include "SkellitModule.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "skellit.h"

namespace {

constexpr const char* kSource = "skellit";
// Refusals of the command, as they appear in the log.
constexpr unsigned int kErrTokenRefused = 0x42009801;
constexpr unsigned int kErrRightRefused = 0x42009802;
constexpr unsigned int kErrPathRefused = 0x42009803;

class TETask : public ZetoGnlTask, public PSyncHelp {
 public:
  explicit TETask(ZetoTaskMgr* mgr) : ZetoGnlTask(mgr, "TETask") {}
  ~TETask() override = default;
};

const std::string kCallError = "Call Function return Error:";
CInfoObjImp g_unusedInfoObj;
ACE_Thread_Mutex g_exportMutex;

ZetoGnlTask* CreateTask(ZetoTaskMgr* mgr) { return new TETask(mgr); }
AsnType* CreateReq() { return new AsnTopoExportProjdocOSSReq(); }

std::string OctetsText(const AsnOcts& o) {
  std::string s = o.str();
  return s.substr(0, s.find('\0'));
}

void Refuse(unsigned int code, const std::string& why) {
  LogProcess::Error(code, "[skellit] command 10003 refused: " + why, LocationInfo(kSource, "OnProjdocExport", 0));
}

// A message from a client carries a token: its token and its right to
// command 10003 must both hold. Server processes send no token.
bool Authorised() {
  int trust = Plinth::checkMsgFromTrustDomain(nullptr);
  if (trust == 0) return true;
  if (trust < 0) {
    Refuse(kErrTokenRefused, "the client token cannot be read");
    return false;
  }
  std::string token;
  if (Plinth::CheckTokenValid(nullptr, token) != 0) {
    Refuse(kErrTokenRefused, "the client token is not valid");
    return false;
  }
  unsigned int right = Plinth::CheckRightNotNeOper(static_cast<int>(kProjdocCmd), 0, 0);
  if (right != 0) {
    Refuse(kErrRightRefused, "the user holds no right to export (" + std::to_string(right) + ")");
    return false;
  }
  return true;
}

void OnProjdocExport(AsnType* req, AsnType*, ZetoGnlTask*) {
  OnAsnCmdRecvLog(kProjdocCmd);
  if (!Authorised()) return;
  auto* request = static_cast<AsnTopoExportProjdocOSSReq*>(req);
  ACE_Guard<ACE_Thread_Mutex> guard(g_exportMutex);
  std::list<int> devIds;
  for (const AsnInt& id : request->lstDevID) devIds.push_back(static_cast<int>(id));
  const std::string fileName = OctetsText(request->strFileName);
  const std::string path = OctetsText(request->strPath);
  std::string dir, why;
  if (!ResolveExportDir(path, dir, why)) {
    Refuse(kErrPathRefused, why);
    return;
  }
  CInfoObjImp imp;
  int rc = imp.ExportVerdanInfo(devIds, {fileName, dir});
  if (rc != 0)
    LogProcess::Warn("[skellit] " + kCallError + " ExportVerdanInfo " + std::to_string(rc),
                     LocationInfo(kSource, "OnProjdocExport", 0));
}

CRegisterAsnCmd_WhenLoadModule g_projdocCmd(kProjdocCmd, &CreateReq, nullptr, 1, &CreateTask, &OnProjdocExport, false);

}  // namespace

int CInfoObjImp::ExportVerdanInfo(const std::list<int>&, const std::list<std::string>& texts) {
  if (texts.size() != 2) return 1;
  CCAES facts;
  std::string ip;
  if (!facts.GetNmsServerIP(ip)) return 1;
  struDomainNum domains;
  if (!facts.GetDeployDomainNum(domains)) return 1;
  const int clients = SkellitClientCount();
  const std::string& fileName = texts.front();
  const std::string& dir = texts.back();
  if (domains.iAccessTag == 1) facts.ExportSingleDomainVerdanInfo("Zpv-B", fileName, dir, clients);
  if (domains.iIPTag == 1) facts.ExportSingleDomainVerdanInfo("Tolva-IP", fileName, dir, clients);
  return 0;
}

extern "C" __attribute__((visibility("default"))) unsigned long cmdcode___10003(unsigned long code) { return code; }
