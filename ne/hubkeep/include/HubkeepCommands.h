#pragma once
// Command handlers of the centre defined outside the registration table's
// file, and the equivalent-NE reads they share with the NE-event handling.
#include <cstdint>
#include <string>
#include <vector>

#include "CMCStoreProc.h"
#include "CProcID.h"
#include "HubkeepNemgrInfo.h"
#include "NETPIsQuery.h"

class AsnType;
class ZetoGnlTask;
namespace q_nedeployment {
class QAsnPartitionRule;
}

namespace Hubkeep {

// Every NE manager's (or one's) equivalent-NE number with its state; a
// process the state list does not know is entered with state 0.
unsigned long GetNEMgrEquNENum(std::vector<NETP::CNEMgrEquNE>& rows, uint16_t procType, uint16_t procHandle);
// The rows of the wanted types in the order wanted (all rows for none).
uint32_t GetEquipTypeEquNeNum(std::vector<CEquipTypeEquNE>& out, const std::vector<uint64_t>& wanted);

void OnAsnCmd_4193220(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_2256905(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193221(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_2256901(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193235(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193236(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_2256910(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_2256911(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_2256898(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_2191364(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnTestNEMgrStateCmd(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_2256899(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_TECMDCODE_GET_NEMGRLIST(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_1134597(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_2256909(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
// The capacity table's rows: the data-access code.
int64_t GetNemgrCapacityFromDB(std::vector<CNEMgrCapacity>& out);
void OnAsnCmd_1134595(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193222(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193223(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_11534345(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_11534350(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193200(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193225(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
void OnAsnCmd_4193224(AsnType* req, AsnType* rsp, ZetoGnlTask* task);

// The rule's operation-log text: one line of at most 255 characters and a
// line feed ("" when longer).
std::string GetPartitionRuleText(const q_nedeployment::QAsnPartitionRule& rule);
// The NE managers whose rule of the type covers the value (unsigned).
void GetNeMgrListByPartitionRule(std::vector<CProcID>& procs, uint32_t ruleType, uint32_t value);
// Appends every rule: the data-access code.
int64_t GetNEPartitionRuleFromDB(std::vector<CNEPartitionRule>& rules);

}  // namespace Hubkeep
