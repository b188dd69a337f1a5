#pragma once
// Device commands handed to the NE manager process that owns the device: the
// waiting ones (104, 52, 96, 103, 161) answer with the owner's response
// unchanged, or with the code of the failed look-up or forward in their
// error field; the notices (90, 92, 184, 93) are sent one way.
#include <cstdint>

class AsnType;
class ZetoGnlTask;

namespace Warden {

constexpr int kForwardTimeout = 60;
constexpr int kDeleteTimeout = 180;
constexpr unsigned int kBadInput = 0x3FFFFFB;
constexpr unsigned int kNoMessage = 0x3FFFFFE;
constexpr unsigned int kNoAddress = 0x45312D1A;

void OnAsnCmd_TOPO_CMD_REFRESH_NODE_STATUS(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_52(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_TOPO_CMD_UPDATE_ZONEINFO_BY_EMS(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
// After the delete right was checked.
void OnAsnCmd_TOPO_CMD_DEL_DEV(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_TOPO_CMD_DELETE_DEV_BY_IPADDR(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_TOPO_CMD_NOTIFY_CREATED_LINK(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_TOPO_CMD_NOTIFY_DELETED_LINK(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_TOPO_CMD_UPDATEATTR_RES_SEND2NB(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_TOPO_CMD_NOTIFY_DEV_SNMP_CHANGED(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

}  // namespace Warden
