#pragma once
// The command handlers of the NM module and their operation log.

#include <cstdint>
#include <string>

class AsnType;
class CmdMSG;
class ZetoGnlTask;

namespace NSTN_verdan {

void OnCreateNM(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnSetNMAttrib(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnLoadAllNM(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetNMAttrib(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnGetResultFileList(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
// The topology's delete-equipment command: deletes the NM of an id of the
// local NM range (0x3F8000..0x3F8FFF) after CheckDelRight.
void OnTopoDeleteEquipment(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
// 0 when the token's user holds the right to delete NMs (object type 201,
// subtype 3, command 103); else 0x42005079.
uint32_t CheckDelRight();

// The alarm synchronisation of the server; both check token and rights, and
// the checked one's operation log carries the forwarding's result.
void OnAlarmOfVerdan(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnQimplAlarmOfVerdan(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

// One operation-log record: object type `objType`, subtype `subType`, the
// object text of "CMDCODE_VERDAN" and the detail text.
void WriteVerdanOperLog(const CmdMSG* msg, uint32_t userId, uint32_t code, uint8_t objType, uint32_t subType,
                        const std::string& detail);

// The event of a changed NM or server information.
constexpr unsigned long kSetOSInfoEvent = 2621641;

}  // namespace NSTN_verdan
