#pragma once
// The command handlers of the NM module and their operation log.

#include <cstdint>
#include <string>

class AsnType;
class CmdMSG;
class ZetoGnlTask;
struct TEVerdanRecord;
namespace qcommon {
class QAsnNVSList;
}

namespace NSTN_verdan {

void OnCreateNM(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnSetNMAttrib(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnLoadAllNM(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetNMAttrib(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetResultFileList(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
// The topology's delete-equipment command: deletes the NM of an id of the
// local NM range (0x3F8000..0x3F8FFF) for a caller with the module's row of
// the command (object type 201, subtype 3, command 103) who manages the NM,
// after CheckDelRight.
void OnTopoDeleteEquipment(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
// 0 when the access-check adapter grants the token of the current command
// the right of deleting NEs in the topology application ("TopoAPP"
// "Delete_Ne"); else 0x42005079 (no adapter, its exception, no verdict, or
// no right). A command without a token is asked with an empty one.
uint32_t CheckDelRight();

// The alarm synchronisation of the server; both check token and rights, and
// the checked one's operation log carries the forwarding's result.
void OnAlarmOfVerdan(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQimplAlarmOfVerdan(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

// One operation-log record: object type `objType`, subtype `subType`, the
// object text of "CMDCODE_VERDAN" and the detail text.
void WriteVerdanOperLog(const CmdMSG* msg, uint32_t userId, uint32_t code, uint8_t objType, uint32_t subType,
                        const std::string& detail);

// The server (OS) information of the Q-interface. The set checks the right
// and announces 2621641 only for a stored change.
void OnQGetOSInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQSetOSInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

// The event of a changed NM or server information.
constexpr unsigned long kSetOSInfoEvent = 2621641;

// The extended attributes of the server information: "nmNeCounts",
// "nmMaxNE" (MGMTSIZE, when set), "state", "nmCreateTm", "nmCreatorName".
// The entry checks of the Q-interface commands: the caller (token), then the
// request, response and task; false when the command ends here (traced).
bool QEntry(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

void FillNMExAttribList(const TEVerdanRecord& record, qcommon::QAsnNVSList& list);

// The server's own record (NM 1) is missing.
constexpr uint32_t VERDAN_ERR_NO_LOCAL_NM = 0x420082f4;

}  // namespace NSTN_verdan
