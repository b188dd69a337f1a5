// The module object "routebook" and its three commands, registered when the
// library is loaded:
//   1134598  the whole command-to-process map          (TM 200)
//   1134599  the processes serving one command code    (TM 200)
//   4193199  the system RSA key pair                   (TM 1)
#include "ModuleMgr.h"
#include "OnAsnCmdRecvLog.h"
#include "Routebook.h"
#include "RsaKeyMsg.h"
#include "ZetoCmdRegistration.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "routebook.h"
#include "udao.h"

namespace {

// Gives the module manager a name and a number only. Its life-cycle calls have nothing to do,
// because the commands are registered by the global objects below and not by Init.
class routebook : public ModuleObject {
 public:
  ~routebook() override = default;
  std::string GetModuleName() override { return "routebook"; }
  int GetModuleID() override { return 1; }
  int Init() override { return 0; }
  int Stop() override { return 0; }
  int Fini() override { return 0; }
};

// Adds the receipt log that ProcCmd does not write itself. ProcGetRsaKey logs its own receipt and
// is therefore registered directly, without such a wrapper.
void OnGetCmdProc(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(ROUTEBOOK::kGetCmdProcAll);
  ROUTEBOOK::ProcCmd(req, rsp, task);
}

void OnGetCmdProcSingle(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(ROUTEBOOK::kGetCmdProcSingle);
  ROUTEBOOK::ProcCmdSingle(req, rsp, task);
}

// The constructor runs when the library is loaded. The handlers cast the messages without a check
// to the types these factories make, so a factory and the casts in its handler must be changed
// together.
CRegisterAsnCmd_WhenLoadModule g_cmd1134598(ROUTEBOOK::kGetCmdProcAll, &ZetoMakeAsn<asn_frame::AsnGetCmdProcReq>,
                                            &ZetoMakeAsn<asn_frame::AsnGetCmdProcRsp>, 200, &CreateZetoGnlTask,
                                            &OnGetCmdProc, false);
CRegisterAsnCmd_WhenLoadModule g_cmd1134599(ROUTEBOOK::kGetCmdProcSingle,
                                            &ZetoMakeAsn<asn_frame::AsnGetCmdProcSingleReq>,
                                            &ZetoMakeAsn<asn_frame::AsnGetCmdProcSingleRsp>, 200, &CreateZetoGnlTask,
                                            &OnGetCmdProcSingle, false);
// Registration does not limit who may send this command; the handler itself turns away senders
// that are not server processes.
CRegisterAsnCmd_WhenLoadModule g_cmd4193199(ROUTEBOOK::kGetRsaKey, &ZetoMakeAsn<asn_security::AsnGetRsaKeyReq>,
                                            &ZetoMakeAsn<asn_security::AsnGetRsaKeyRsp>, 1, &CreateZetoGnlTask,
                                            &ROUTEBOOK::ProcGetRsaKey, false);

// The manager is given the address of the member, which is built before the constructor body runs
// and destroyed after the destructor body. It is thus a whole object for as long as it is
// registered.
struct ModuleRegistrar {
  routebook module;
  ModuleRegistrar() { ModuleMgr::Instance()->RegisterModule(&module); }
  ~ModuleRegistrar() { ModuleMgr::Instance()->UnregisterModule(&module); }
};
ModuleRegistrar g_module;

}  // namespace

namespace ROUTEBOOK {
// Ignores its flag and sets nothing up; loading the library has already registered the module and
// its commands.
int Init(unsigned char) { return 0; }
}  // namespace ROUTEBOOK

ZETO_CMD_MARKER_ECHO(1134598)
ZETO_CMD_MARKER_ECHO(1134599)
ZETO_CMD_MARKER_ECHO(4193199)

static dao::CSpecifyPathOf_udao_xml_OnlyForPlugin_WhenLoadModule g_routebookSql(
    dao::CataloguePathBesideModule(&g_routebookSql, "sql/routebook.xml"));
