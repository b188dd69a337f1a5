// Command 10003: writes the server's project-document data packets into a
// folder inside the export root. No response; exports run one at a time.
#include <ace/Guard_T.h>
#include <ace/Thread_Mutex.h>

#include <list>
#include <set>
#include <string>

#include "CCAES.h"
#include "CInfoObjImp.h"
#include "LogProcess.h"
#include "OnAsnCmdRecvLog.h"
#include "PSyncHelp.h"
#include "SatchelCaller.h"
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

// A server process, or a user holding the right to command 10003 who
// manages every NE the request names.
bool Authorised(ZetoGnlTask* task, const std::set<uint64_t>& nes) {
  uint32_t user = 0;
  if (ns_satchel::CheckRequestCaller(task, ns_satchel::CallerNeed::kRight, nes, &user) == 0) return true;
  if (ns_satchel::CallerOf().kind == ns_satchel::CallerKind::kNone)
    Refuse(kErrTokenRefused, "no valid client token");
  else
    Refuse(kErrRightRefused, "user " + std::to_string(user) + " holds no right to export these NEs");
  return false;
}

void OnProjdocExport(AsnType* req, AsnType*, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(kProjdocCmd);
  auto* request = static_cast<AsnTopoExportProjdocOSSReq*>(req);
  std::set<uint64_t> nes;
  for (const AsnInt& id : request->lstDevID) nes.insert(static_cast<uint32_t>(static_cast<int>(id)));
  if (!Authorised(task, nes)) return;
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
  // The result reaches no one: the command has no response.
  imp.ExportVerdanInfo(devIds, {fileName, dir});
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
  if (domains.iAccessTag == 1) facts.ExportSingleDomainVerdanInfo(kAccessDomain, fileName, dir, clients);
  if (domains.iIPTag == 1) facts.ExportSingleDomainVerdanInfo(kIPDomain, fileName, dir, clients);
  // The transport domain is not exported by this command.
  return 0;
}

extern "C" __attribute__((visibility("default"))) unsigned long cmdcode___10003(unsigned long code) { return code; }
