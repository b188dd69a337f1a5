// NE information, NE state, NE list and partition-rule check, answered from
// the foreign-NE table. None of them writes to the table.
//
// A failed table read answers the database error code (0x42008125) rather
// than an empty success, so callers can tell "no foreign NE" from "unknown".
#include <list>
#include <vector>

#include "OnAsnCmdRecvLog.h"
#include "OutlanderCommands.h"
#include "OutlanderDeploy.h"
#include "OutlanderUtil.h"
#include "ThirdNeDBAccess.h"
#include "VUDOTrace.h"
#include "qcommon.h"
#include "qinventoryne.h"

namespace {

std::vector<int> Ids(const qcommon::QAsnNEIDList& list) {
  std::vector<int> ids;
  ids.reserve(list.Count());
  for (unsigned long i = 0; i < list.Count(); ++i) ids.push_back(static_cast<int>(list.At(i)->Value()));
  return ids;
}

// The stored rows of the NEs a request lists; false, the failure traced and
// answered, when they cannot be read.
template <class Rsp>
bool ReadListedNEs(const qcommon::QAsnNEIDList& list, Rsp* s, std::list<ThirdNeDevInfo>& rows) {
  const long rc = CThirdNeDBAccess::SelectNEInstFromDB(Ids(list), rows);
  if (rc == 0) return true;
  OutlanderTrace(1, "CThirdNeDBAccess::SelectNEInstFromDB failed. error. %ld", rc);
  s->result->result.Set(static_cast<long long>(rc));
  return false;
}

}  // namespace

void OnGetNEInfo(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(OUTLANDER_CMD_GET_NE_INFO);
  auto* r = dynamic_cast<qinventoryne::QAsnGetNEInfoReq*>(req);
  auto* s = dynamic_cast<qinventoryne::QAsnGetNEInfoRsp*>(rsp);
  if (r == nullptr || s == nullptr) return;
  OutlanderDumpToDefault(r);
  std::list<ThirdNeDevInfo> rows;
  if (!ReadListedNEs(r->neList, s, rows)) return;
  const bool withName = r->attrTemplate && r->attrTemplate->name;
  const bool withAddress = r->attrTemplate && r->attrTemplate->address;
  for (const ThirdNeDevInfo& row : rows) {
    qinventoryne::QAsnNEInfo* info = s->neInfoList.Append();
    info->emsID.Set(0);
    info->oneID.Set(0);
    info->neID.Set(static_cast<long long>(row.iDevID));
    info->phyID.Set(0);
    info->neType.Set(static_cast<long long>(row.iDevType));
    info->shelfType.Set(0);
    if (withName) info->name.Set(row.strDevName);
    if (withAddress) info->address.GetOrCreate()->Set(row.strDevIPAddress);
  }
  s->result->result.Set(0);
  OutlanderDumpToDefault(s);
}

void OnGetNEState(AsnType* req, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(OUTLANDER_CMD_GET_NE_STATE);
  auto* r = dynamic_cast<qinventoryne::QAsnGetNEStateReq*>(req);
  auto* s = dynamic_cast<qinventoryne::QAsnGetNEStateRsp*>(rsp);
  if (r == nullptr || s == nullptr) return;
  OutlanderDumpToDefault(r);
  std::list<ThirdNeDevInfo> rows;
  if (!ReadListedNEs(r->neList, s, rows)) return;
  // The module keeps no state of foreign NEs: asked for, they are reported
  // synchronised and in communication.
  const bool withSync = r->attrTemplate && r->attrTemplate->syncState;
  const bool withComm = r->attrTemplate && r->attrTemplate->commState;
  for (const ThirdNeDevInfo& row : rows) {
    qinventoryne::QAsnNEState* st = s->neStateList.Append();
    st->oneID.Set(0);
    st->neID.Set(static_cast<long long>(row.iDevID));
    st->syncState.Set(withSync ? 1 : 0);
    st->commState.Set(withComm ? 1 : 0);
  }
  s->result->result.Set(0);
  OutlanderDumpToDefault(s);
}

void OnQueryNEList(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(OUTLANDER_CMD_QUERY_NE_LIST);
  auto* s = dynamic_cast<q_nedeployment::QAsnQueryNEListRsp*>(rsp);
  if (s == nullptr) return;
  std::list<ThirdNeDevInfo> rows;
  const long rc = CThirdNeDBAccess::SelectNEInstFromDB({}, rows);
  if (rc != 0) {
    VUDO_util::TETrace("CThirdNeDBAccess::SelectNEInstFromDB failed. error. %ld", rc);
    s->errCode.Set(static_cast<long long>(rc));
    return;
  }
  // An empty table answers an empty list, not an absent one.
  q_nedeployment::AsnNEInstList* list = s->nelist.GetOrCreate();
  for (const ThirdNeDevInfo& row : rows) {
    q_nedeployment::AsnNEInst* inst = list->Append();
    inst->neID.Set(static_cast<long long>(row.iDevID));
    inst->neName.Set(row.strDevName);
    inst->neTypeDesc.Set(row.strReserve1);
    inst->neAddr.Set(row.strDevIPAddress);
  }
  s->errCode.Set(0);
}

// No foreign NE ever violates a partition rule.
void OnCheckPartitionRule(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(OUTLANDER_CMD_CHECK_PARTITION);
  if (auto* s = dynamic_cast<q_nedeployment::QAsnCheckPartitionRuleRsp*>(rsp)) s->errCode.Set(0);
}
