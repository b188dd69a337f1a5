#pragma once
// The eleven address commands of the module (task managers 16 and 17) and
// their helpers. Registered when the library is loaded.

#include <cstdint>
#include <vector>

#include "IpAllocRecords.h"

class AsnType;
class ZetoGnlTask;

// The user of the command being handled: 0, or -1 (token or user unknown).
int GetCmdUserID(uint32_t& userId);
// The records of the NEs the user manages, NE by NE in the order the user
// directory answers, input order within an NE.
void FilterByManagedNE(uint32_t userId, const std::vector<CIPResDispInfo>& in, std::vector<CIPResDispInfo>& out);

// Display records are completed in batches of this many.
constexpr size_t IPALLOC_DISP_BATCH = 50;

void OnAsnCmd_QCMD_GETPORTIP(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_QCMD_ALLOC_LSRID(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_CONCORDMGR_RELEASEPORTIP_REQ(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_SynUsedIP(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_QCMD_OCCUPY_IP_APPLY(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_QCMD_FORCE_OCCUPY_IP(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_QCMD_SET_USEDIP_INFO(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_IPINFO_CMD_SYNC(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_IPCONFLICTLIST_CMD_GET(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_IPALLOC_GET_IPOCCUPYINFO(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_QCMD_CHECK_IP_USESTATUS(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
