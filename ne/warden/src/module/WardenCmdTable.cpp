/*
 * Binds command codes to handlers: static registration objects, built while the module loads, hand
 * the framework the makers of request and reply, a task manager number, the task factory and an
 * entry function for each code. The entry function logs the receipt, applies the check chosen for
 * that command, if it has one, and then calls the handler. WardenCmdTable gives the same codes as
 * plain data, and the functions at the end export one symbol for each. A new command therefore
 * needs an entry in all three places, with the same code, manager number and name.
 */
#include "WardenCmdTable.h"

#include <set>

#include "FingerprintCmds.h"
#include "FtpServerTest.h"
#include "HubkeepFrame.h"
#include "OnAsnCmdRecvLog.h"
#include "PlinthSecurity.h"
#include "PlinthTrace.h"
#include "RelaywickCommon.h"
#include "RsaKeyMsg.h"
#include "SatchelCaller.h"
#include "ServiceProcInfoCatache.h"
#include "WardenAcl.h"
#include "WardenAddDev.h"
#include "WardenCaller.h"
#include "WardenDevice.h"
#include "WardenForward.h"
#include "WardenFtp.h"
#include "WardenFtpAccount.h"
#include "WardenGatehouse.h"
#include "WardenLink.h"
#include "WardenMoni.h"
#include "WardenRights.h"
#include "WardenRsaKey.h"
#include "WardenSecurity.h"
#include "ZetoCmdRegistration.h"
#include "ZetoErrorCode.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "asnemsif.h"
#include "asntopo.h"

namespace Warden {

namespace {

using ns_satchel::CallerNeed;

// Entry steps: the receipt log, the gate, then the work.
template <unsigned long Code, void (*Work)(AsnType*, AsnType*, ZetoGnlTask*)>
void Open(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(Code);
  // No caller check happens in this entry, unlike in Read and ServerOnly. Work is a template
  // argument, so each row gets a plain function of its own that the registration can take by
  // address.
  Work(req, rsp, task);
}

// A command that makes the NE manager act for every known caller: a user
// whose token names no user (any more) is refused.
template <unsigned long Code, void (*Work)(AsnType*, AsnType*, ZetoGnlTask*)>
void Read(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  // Logged before the check, so a refused request leaves its receipt too.
  OnAsnCmdRecvLog(Code);
  if (CheckCommandCaller(task, CallerNeed::kToken) != 0) {
    // The template does not know the reply's type, so the refusal goes out as the framework's
    // command error code and rsp is left untouched.
    ZetoSetCmdErrorCode(ZETO_ERR_CALLER_REFUSED);
    return;
  }
  Work(req, rsp, task);
}

// For commands reserved to server processes. It never looks into rsp, so it also fits the rows
// registered without a reply maker.
template <unsigned long Code, void (*Work)(AsnType*, AsnType*, ZetoGnlTask*)>
void ServerOnly(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(Code);
  // A refusal sets neither a reply field nor an error code here; the command just ends without its
  // work.
  if (!FromServer(task, static_cast<uint32_t>(Code))) return;
  Work(req, rsp, task);
}

// Deletion has an entry of its own because its right check needs the device ID from the request
// and its refusal goes into the reply's iReturnCode.
void DeleteGate(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(103);
  auto* r = dynamic_cast<AsnDelDevReq*>(req);
  auto* s = dynamic_cast<AsnTopoRespMsg*>(rsp);
  // Both casts must succeed before the check: without the request there is no device to check,
  // without the reply no place for a refusal. Otherwise nothing is deleted.
  if (r == nullptr || s == nullptr) return;
  if (unsigned int rc = TopoDeleteNECheckRight(static_cast<uint32_t>(r->iDevID.Value())); rc != 0) {
    s->iReturnCode.Set(static_cast<long long>(rc));
    return;
  }
  OnAsnCmd_TOPO_CMD_DEL_DEV(req, rsp, task);
}

// The right of object type 201, subtype 320 (no NE) for the command; then the
// caller itself: a user token with that right and, for a save, every listed
// device managed, or a server process.
uint32_t RightGate(ZetoGnlTask* task, unsigned long code, const std::set<uint64_t>& nes = {}) {
  // Two checks in series, and the first nonzero code wins; callers may go on only when the result
  // is 0.
  if (const unsigned int rc = Plinth::CheckRightNotNeOper(static_cast<int>(code), 201, 320); rc != 0) return rc;
  // Built once, on the first call, and then shared, so the address passed below stays valid. Its
  // numbers must match those in the check above.
  static const ns_satchel::CmdObject kObject{201, 320};
  return ns_satchel::AsRightCheckRefusal(ns_satchel::CheckRequestCaller(task, CallerNeed::kRight, nes, nullptr, &kObject));
}

// Gathers the devices named in the request first, since RightGate needs them all at once: one
// refused device refuses the whole save.
void SaveFingerprintGate(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(kCmdSaveFingerprint);
  std::set<uint64_t> nes;
  // The set drops repeats: entries for 7, 7 and 9 give {7, 9}. The cast keeps IDs in 32 bits, so a
  // neid of -1 enters as 4294967295 and not as a 64-bit value. A request of another type leaves
  // the set empty.
  if (auto* r = dynamic_cast<asn_security::AsnSaveSSHFingerReq*>(req))
    for (unsigned long i = 0; i < r->fingerList.Count(); ++i)
      nes.insert(static_cast<uint32_t>(r->fingerList.At(i)->neid.Value()));
  const uint32_t r = RightGate(task, kCmdSaveFingerprint, nes);
  if (r != 0) {
    // The return stands outside this cast: a reply of another type loses the code, but the save is
    // still refused.
    if (auto* s = dynamic_cast<asn_security::AsnTestFtpRsp*>(rsp)) s->result.Set(static_cast<long long>(r));
    return;
  }
  OnAsnCmd_4193228(req, rsp, task);
}

// The handler makes this process connect to an address taken from the request and may create a
// directory there, so the right must be settled before it is called.
void FtpTestGate(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(4193210);
  // No device set is passed: the test concerns a file server, not a managed device.
  const uint32_t r = RightGate(task, 4193210);
  if (r != 0) {
    if (auto* s = dynamic_cast<asn_security::AsnTestFtpRsp*>(rsp)) s->result.Set(static_cast<long long>(r));
    return;
  }
  OnAsnCmd_4193210(req, rsp, task);
}

// Written out instead of using Open, because the function called takes the cache and typed
// messages, not the three arguments of a handler.
void ProcInfo(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(4193202);
  GetServiceProcInfoFromCatche(ServiceProcInfoCatache::Instance(), dynamic_cast<AsnMoniUserID*>(req),
                               dynamic_cast<AsnMoniGetAllProcInfoAck*>(rsp));
}

// The task of every command of the module: a generic task of the row's task
// manager, named "ZetoGnlTask"; the framework owns it.
ZetoGnlTask* CreateWardenCmdTask(ZetoTaskMgr* mgr) { return CreateZetoGnlTask(mgr); }

// Each use defines one static object whose constructor arguments are the row. A handler with
// template arguments needs its own parentheses: the comma in Open<100, &X> would otherwise split
// it into two macro arguments.
#define WARDEN_CMD(var, code, req, rsp, tm, handler) \
  CRegisterAsnCmd_WhenLoadModule var(code, req, rsp, tm, &CreateWardenCmdTask, handler, false)

// The code stands twice in such a row: the first is registered, the one in the template argument
// is logged or checked. They must be equal.
WARDEN_CMD(g_addDev, 100, &ZetoMakeAsn<AsnAddSnmpDevReq>, &ZetoMakeAsn<AsnTopoRespMsg>, 1,
           (&Open<100, &OnAsnCmd_TOPO_CMD_ADD_SNMP_DEV>));
WARDEN_CMD(g_scriptOwner, 11536753, &ZetoMakeAsn<asn_gatehouse::QAsnGetProcIDReq>,
           &ZetoMakeAsn<asn_gatehouse::QAsnGetProcIDRsp>, 1, (&Open<11536753, &OnAsnCmd_11536753>));
// A null reply maker marks a command that has no reply message.
WARDEN_CMD(g_createDev, 91, &ZetoMakeAsn<AsnAddSnmpDevReq>, nullptr, 1, (&Open<91, &OnAsnCmd_TOPO_CMD_CREATE_DEV>));
WARDEN_CMD(g_delDev, 103, &ZetoMakeAsn<AsnDelDevReq>, &ZetoMakeAsn<AsnTopoRespMsg>, 1, &DeleteGate);
WARDEN_CMD(g_delByIp, 161, &ZetoMakeAsn<AsnTopoIfDelDevByIPAddrReq>, &ZetoMakeAsn<AsnTopoRespMsg>, 1,
           (&Open<161, &OnAsnCmd_TOPO_CMD_DELETE_DEV_BY_IPADDR>));
WARDEN_CMD(g_refresh, 104, &ZetoMakeAsn<AsnRefreshDevReq>, &ZetoMakeAsn<AsnTopoRespMsg>, 1,
           (&Read<104, &OnAsnCmd_TOPO_CMD_REFRESH_NODE_STATUS>));
WARDEN_CMD(g_zoneQuery, 52, &ZetoMakeAsn<AsnQueryDevZoneInfoReq>, &ZetoMakeAsn<AsnQueryDevZoneInfoRsp>, 1,
           (&Open<52, &OnAsnCmd_52>));
WARDEN_CMD(g_zoneSet, 96, &ZetoMakeAsn<AsnUpdateDevZoneInfoReq>, &ZetoMakeAsn<AsnResultRsp>, 1,
           (&ServerOnly<96, &OnAsnCmd_TOPO_CMD_UPDATE_ZONEINFO_BY_EMS>));
WARDEN_CMD(g_linkCreated, 90, &ZetoMakeAsn<AsnLinkPort>, nullptr, 1,
           (&ServerOnly<90, &OnAsnCmd_TOPO_CMD_NOTIFY_CREATED_LINK>));
WARDEN_CMD(g_linkDeleted, 92, &ZetoMakeAsn<AsnEmsIfDelLinkReq>, nullptr, 1,
           (&ServerOnly<92, &OnAsnCmd_TOPO_CMD_NOTIFY_DELETED_LINK>));
WARDEN_CMD(g_resAttr, 184, &ZetoMakeAsn<AsnResourceNotifyList>, nullptr, 1,
           (&ServerOnly<184, &OnAsnCmd_TOPO_CMD_UPDATEATTR_RES_SEND2NB>));
WARDEN_CMD(g_snmpChanged, 93, &ZetoMakeAsn<AsnTopoIfRefreshDevSnmpParaReq>, nullptr, 1,
           (&ServerOnly<93, &OnAsnCmd_TOPO_CMD_NOTIFY_DEV_SNMP_CHANGED>));
WARDEN_CMD(g_ftpTest, 4193210, &ZetoMakeAsn<asn_security::AsnTestFtpReq>, &ZetoMakeAsn<asn_security::AsnTestFtpRsp>, 1,
           &FtpTestGate);
WARDEN_CMD(g_rsaPublic, 4193198, &ZetoMakeAsn<asn_security::AsnGetRsaPublicKeyReq>,
           &ZetoMakeAsn<asn_security::AsnGetRsaPublicKeyRsp>, 1, (&Open<4193198, &OnAsnCmd_4193198>));
// The private key goes to server processes only.
WARDEN_CMD(g_rsaKey, 4193199, &ZetoMakeAsn<asn_security::AsnGetRsaKeyReq>, &ZetoMakeAsn<asn_security::AsnGetRsaKeyRsp>,
           1, (&ServerOnly<4193199, &OnAsnCmd_4193199>));
WARDEN_CMD(g_procInfo, 4193202, &ZetoMakeAsn<AsnMoniUserID>, &ZetoMakeAsn<AsnMoniGetAllProcInfoAck>, 1, &ProcInfo);
// This row and the next use task manager 2; their entries in WardenCmdTable carry the same number.
WARDEN_CMD(g_ftpApp, 11538236, &ZetoMakeAsn<qcommonftpaccount::QAsnFTPAppInfoReq>,
           &ZetoMakeAsn<qcommonftpaccount::QAsnFTPAppInfoRsp>, 2, (&ServerOnly<11538236, &OnAsnCmd_11538236>));
WARDEN_CMD(g_ftpInfo, 4193197, &ZetoMakeAsn<asn_frame::AsnNameList>, &ZetoMakeAsn<asn_frame::AsnNameList>, 2,
           (&ServerOnly<4193197, &OnAsnCmd_4193197>));
// Adding and deleting share their request and reply types, so only the code tells the two apart.
WARDEN_CMD(g_aclAdd, 4193203, &ZetoMakeAsn<asn_security::AsnPortTrunkReq>, &ZetoMakeAsn<asn_security::AsnPortTrunkRsp>,
           1, (&ServerOnly<4193203, &OnAsnCmd_4193203>));
WARDEN_CMD(g_aclDel, 4193204, &ZetoMakeAsn<asn_security::AsnPortTrunkReq>, &ZetoMakeAsn<asn_security::AsnPortTrunkRsp>,
           1, (&ServerOnly<4193204, &OnAsnCmd_4193204>));
WARDEN_CMD(g_getFinger, 4193227, &ZetoMakeAsn<asn_security::AsnGetSSHFingerReq>,
           &ZetoMakeAsn<asn_security::AsnGetSSHFingerRsp>, 1, (&Open<4193227, &OnAsnCmd_4193227>));
// The reply type must stay the one SaveFingerprintGate casts to, or a refusal would no longer
// reach the caller as a result.
WARDEN_CMD(g_saveFinger, 4193228, &ZetoMakeAsn<asn_security::AsnSaveSSHFingerReq>,
           &ZetoMakeAsn<asn_security::AsnTestFtpRsp>, 1, &SaveFingerprintGate);

#undef WARDEN_CMD

}  // namespace

const std::vector<WardenCmdInfo>& WardenCmdTable() {
  // Built on the first call, so the table does not depend on the order in which static objects of
  // different source files are initialised. The names must be spelled like the exported functions
  // below.
  static const std::vector<WardenCmdInfo> kTable{
      {100, 1, "cmdcode___TOPO_CMD_ADD_SNMP_DEV"},
      {11536753, 1, "cmdcode___11536753"},
      {91, 1, "cmdcode___TOPO_CMD_CREATE_DEV"},
      {103, 1, "cmdcode___TOPO_CMD_DEL_DEV"},
      {161, 1, "cmdcode___TOPO_CMD_DELETE_DEV_BY_IPADDR"},
      {104, 1, "cmdcode___TOPO_CMD_REFRESH_NODE_STATUS"},
      {52, 1, "cmdcode___52"},
      {96, 1, "cmdcode___TOPO_CMD_UPDATE_ZONEINFO_BY_EMS"},
      {90, 1, "cmdcode___TOPO_CMD_NOTIFY_CREATED_LINK"},
      {92, 1, "cmdcode___TOPO_CMD_NOTIFY_DELETED_LINK"},
      {184, 1, "cmdcode___TOPO_CMD_UPDATEATTR_RES_SEND2NB"},
      {93, 1, "cmdcode___TOPO_CMD_NOTIFY_DEV_SNMP_CHANGED"},
      {4193210, 1, "cmdcode___4193210"},
      {4193198, 1, "cmdcode___4193198"},
      {4193199, 1, "cmdcode___4193199"},
      {4193202, 1, "cmdcode___4193202"},
      {11538236, 2, "cmdcode___11538236"},
      {4193197, 2, "cmdcode___4193197"},
      {4193203, 1, "cmdcode___4193203"},
      {4193204, 1, "cmdcode___4193204"},
      {4193227, 1, "cmdcode___4193227"},
      {4193228, 1, "cmdcode___4193228"},
  };
  return kTable;
}

}  // namespace Warden

// The command markers: one exported function per registered code.
#define WARDEN_MARKER(name) \
  extern "C" __attribute__((visibility("default"))) unsigned long name(unsigned long v) { return v; }
// C linkage keeps the symbol equal to the name in the table, for example cmdcode___52, where C++
// would mangle it. These names are global to the program, so a second definition elsewhere would
// clash.
WARDEN_MARKER(cmdcode___TOPO_CMD_ADD_SNMP_DEV)
WARDEN_MARKER(cmdcode___11536753)
WARDEN_MARKER(cmdcode___TOPO_CMD_CREATE_DEV)
WARDEN_MARKER(cmdcode___TOPO_CMD_DEL_DEV)
WARDEN_MARKER(cmdcode___TOPO_CMD_DELETE_DEV_BY_IPADDR)
WARDEN_MARKER(cmdcode___TOPO_CMD_REFRESH_NODE_STATUS)
WARDEN_MARKER(cmdcode___52)
WARDEN_MARKER(cmdcode___TOPO_CMD_UPDATE_ZONEINFO_BY_EMS)
WARDEN_MARKER(cmdcode___TOPO_CMD_NOTIFY_CREATED_LINK)
WARDEN_MARKER(cmdcode___TOPO_CMD_NOTIFY_DELETED_LINK)
WARDEN_MARKER(cmdcode___TOPO_CMD_UPDATEATTR_RES_SEND2NB)
WARDEN_MARKER(cmdcode___TOPO_CMD_NOTIFY_DEV_SNMP_CHANGED)
WARDEN_MARKER(cmdcode___4193210)
WARDEN_MARKER(cmdcode___4193198)
WARDEN_MARKER(cmdcode___4193199)
WARDEN_MARKER(cmdcode___4193202)
WARDEN_MARKER(cmdcode___11538236)
WARDEN_MARKER(cmdcode___4193197)
WARDEN_MARKER(cmdcode___4193203)
WARDEN_MARKER(cmdcode___4193204)
WARDEN_MARKER(cmdcode___4193227)
WARDEN_MARKER(cmdcode___4193228)
#undef WARDEN_MARKER
