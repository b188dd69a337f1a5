// The module object, its command table, start-up and the one-shot timer.
#include "Verdan.h"

#include "AsnVerdanCommands.h"
#include "CmdMSG.h"
#include "MantlePaths.h"
#include "ReliableEventProxy.h"
#include "SatchelUtil.h"
#include "ScriptVerdanparaIF.h"
#include "SysConfReader.h"
#include "TEVerdanProxy.h"
#include "TNVerdanIf.h"
#include "VUDOScript.h"
#include "VUDOTrace.h"
#include "VerdanCommands.h"
#include "VerdanDebug.h"
#include "ZetoAppMgr.h"
#include "ZetoProcess.h"
#include "ZetoRes.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "asnkolnadalarm.h"
#include "msg_if_verdan.h"

namespace NSTN_verdan {

namespace {

// Maps a command code to its handler, or to null for a code it does not know. A new command needs
// a case here as well as a row in the table.
ZetoAsnCmdHandler HandlerOf(unsigned long code) {
  switch (code) {
    case 11534896:
      return &OnCreateNM;
    case 11534895:
      return &OnSetNMAttrib;
    case 11534894:
      return &OnLoadAllNM;
    case 11534893:
      return &OnGetNMAttrib;
    case 11535442:
      return &OnGetResultFileList;
    case 103:
      return &OnTopoDeleteEquipment;
    case 11535620:
      return &OnQCreateNM;
    case 11535621:
      return &OnQGetNMInfoList;
    case 2621489:
      return &OnQSetOSInfo;
    case 2621488:
      return &OnQGetOSInfo;
    case 11534865:
      return &OnAlarmOfVerdan;
    case 11538098:
      return &OnQimplAlarmOfVerdan;
    default:
      return nullptr;
  }
}

// Joins the handler with the request and response creators registered for the same code. A code
// without such a registration gets null creators instead of failing.
CmdTableEntry Row(unsigned long code) {
  const asnverdan::AsnVerdanCommand* c = asnverdan::FindAsnVerdanCommand(code);
  CmdTableEntry e{};
  e.m_ulTaskMgrId = 1;
  e.m_ulCmdCode = code;
  e.m_pfnCreateTask = &CreateZetoGnlTask;
  e.m_pfnCreateReq = c != nullptr ? c->createRequest : nullptr;
  e.m_pfnCreateRsp = c != nullptr ? c->createResponse : nullptr;
  e.m_ulReserved = 0;
  e.m_pfnHandler = HandlerOf(code);
  return e;
}

// Only the first slot is ever filled, by the module's constructor, so the loops over this array
// skip null entries.
ModuleInterface* g_interfaces[2] = {nullptr, nullptr};
ScriptVerdanparaIF* g_scriptIF = nullptr;

// Constructed during static initialisation; its constructor registers the module, so
// ModuleMgr::Instance() has to work that early.
verdan g_module;

}  // namespace

// Built on the first call and kept, so Init and Stop pass the same address. The table is handed
// over without a length, and an all-zero row closes it.
const CmdTableEntry* verdan::CommandTable() {
  static const CmdTableEntry table[] = {Row(11534896), Row(11534895), Row(11534894),  Row(11535442), Row(11534893),
                                        Row(103),      Row(11535620), Row(11535621),  Row(2621489),  Row(2621488),
                                        Row(11534865), Row(11538098), CmdTableEntry{}};
  return table;
}

verdan::verdan() {
  ModuleMgr::Instance()->RegisterModule(this);
  g_interfaces[0] = new TNVerdanImpl();
}

// Prepares scripts, texts, commands, storage and the timer, in that order. The result covers only
// the proxy and the event proxy; trouble with the path, the resource file or the timer is traced
// and start-up goes on. The state becomes 1 even when the result is not 0.
int verdan::Init() {
  ns_satchel::HighLevelTimeLog timeLog("Init verdan");
  if (g_scriptIF == nullptr) g_scriptIF = new ScriptVerdanparaIF();
  VUDO_script::ScriptManagerIF::Instance()->Register(ScriptVerdanparaIF::Record(), g_scriptIF);

  std::string path;
  if (!ns_mantlekit::EmfGetServerPath(path, "", "")) VUDO_util::TETrace("get config file path failure !\n");
  // No separator is added after path, so it has to end with one.
  const std::string res =
      path + "common/concordmgr/res/" + ZETOcommon::ZETOMsg::instance()->getLanguage() + "/verdan.res";
  ZetoInitResMgr();
  if (ZetoAddResFileWithAbsolute(res.c_str()) == 0)
    VUDO_util::TETrace("Initializing resource fileverdan.res failed...");

  ZetoTaskCreator::Instance()->RegisterCmdTable(CommandTable());

  int rc = static_cast<int>(TEVerdanProxyImpl::Instance()->Init("MCDB"));
  if (rc != 0) {
    VUDO_util::TETrace("TEVerdanProxy Init failed!\n");
  } else {
    // The event proxy is set up only after the storage proxy succeeded, on the same "MCDB" name. A
    // missing instance counts as -1.
    VUDO_util::ReliableEventOption option;
    option.m_bSendOnly = false;
    option.m_bDurable = true;
    VUDO_util::ReliableEventProxy* events = VUDO_util::ReliableEventProxy::Instance();
    rc = events != nullptr ? events->init("MCDB", option, nullptr, 1) : -1;
    if (rc != 0) VUDO_util::TETrace("ReliableEventProxy Init failed!\n");
  }

  ZetoTaskMgr* tm = ZetoAppMgr::Instance()->FindTaskMgrByID(1);
  if (tm == nullptr) {
    VUDO_util::TETrace("verdan: no task manager 1, the server's record is not checked\n");
  } else {
    auto* timer = new VerdanTimerTask(tm);
    // Once inserted, the task is left to the task manager; if the insertion is refused, it still
    // belongs to this code and is deleted. The timer is started only after insertion.
    if (tm->TMInsertStaticTask(timer, 5))
      timer->InitTaskCmdReqProcess(nullptr);
    else
      delete timer;
  }

  m_iState = 1;
  return rc;
}

// Undoes the command and script registrations of Init. The script object itself is kept, and a
// later Init registers the same one again.
int verdan::Stop() {
  ZetoTaskCreator* creator = ZetoTaskCreator::Instance();
  if (creator == nullptr)
    VUDO_util::TETrace("ZetoTaskCreator::Instance() is null");
  else
    creator->UnregisterCmdTable(CommandTable());
  m_iState = 3;
  return VUDO_script::ScriptManagerIF::Instance()->Unregister(ScriptVerdanparaIF::Record(), g_scriptIF);
}

ModuleInterface* verdan::QueryInterface(const std::string& name, uint64_t& version) {
  for (ModuleInterface* i : g_interfaces)
    if (i != nullptr && i->IsMatch(name, version)) return i;
  return nullptr;
}

void verdan::GetInterfaceList(std::list<ModuleInterface*>& interfaces) {
  for (ModuleInterface* i : g_interfaces)
    if (i != nullptr) interfaces.push_back(i);
}

void verdan::ReleaseInterfaces() {
  // Taken by reference so that the slot itself becomes null; a second call then finds nothing to
  // delete, and lookups skip the slot.
  for (ModuleInterface*& i : g_interfaces) {
    delete i;
    i = nullptr;
  }
}

// Starts the timer and keeps its id, by which the callback recognises its own timer; 0 stands for
// none.
int VerdanTimerTask::InitTaskCmdReqProcess(CmdMSG*) {
  m_lTimerId = SetTaskTimeInterval(60);
  ZetoSetTaskState(5);
  return 0;
}

int VerdanTimerTask::ZetoTaskTimeInterval(long timerId) {
  if (timerId == m_lTimerId && m_lTimerId != 0) {
    // The timer is removed before the work, so the check runs once although the interval would
    // repeat.
    DelTaskTimeInterval(timerId);
    m_lTimerId = 0;
    if (ZetoIsExit()) return 0;
    TEVerdanProxyImpl* proxy = TEVerdanProxyImpl::Instance();
    // The records are reloaded only after InitVerdanNM succeeded, so that they include what it
    // stored. A failure is not retried, as the timer is already gone.
    if (proxy->InitVerdanNM() == 0) proxy->ReloadAllNM();
  }
  ZetoSetTaskState(5);
  return 0;
}

uint64_t TNVerdanImpl::syncOSSAlarm(const asnkolnadalarm::AsnSynNEAlmReq& req,
                                    asnkolnadalarm::AsnSynNEAlmRetList& rsp) {
  TEVerdanProxyImpl proxy;
  const uint64_t rc = proxy.SendAlarmReqToRleProcEM(&req, &rsp);
  // The leading :: is needed because the class verdan hides the namespace of that name here. The
  // 64-bit code is cut to int to match %d, while the caller gets it in full.
  if (rc != 0)
    ::verdan::Trace(1, "TNVerdanImpl::syncOSSAlarm, oProxyImpl.SendAlarmReqToRleProcEM failed(%d)",
                    static_cast<int>(rc));
  return rc;
}

}  // namespace NSTN_verdan
