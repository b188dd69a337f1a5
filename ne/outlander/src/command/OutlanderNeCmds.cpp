// NE information, NE state, NE list and partition-rule check, answered from
// the foreign-NE table. None of them writes to the table.
//
// A failed table read answers the database error code (0x42008125) rather
// than an empty success, so callers can tell "no foreign NE" from "unknown".
// Every caller of the NE reads needs a valid token (a user's or a server
// process's); a user is answered only about the NEs the user manages.
#include <list>
#include <set>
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

// Leaves of `rows` only the NEs the request's caller manages; the user
// directory's failure when that cannot be told.
int32_t KeepManaged(ZetoGnlTask* task, const char* what, std::list<ThirdNeDevInfo>& rows) {
  std::set<uint64_t> ids, managed;
  for (const ThirdNeDevInfo& row : rows) ids.insert(static_cast<uint64_t>(static_cast<uint32_t>(row.iDevID)));
  const int32_t rc = ManagedNEsOfCaller(task, what, ids, managed);
  if (rc != 0) return rc;
  rows.remove_if([&](const ThirdNeDevInfo& row) {
    return managed.count(static_cast<uint64_t>(static_cast<uint32_t>(row.iDevID))) == 0;
  });
  return 0;
}

// The stored rows of the NEs a request lists that its caller may see; false,
// the refusal or failure traced and answered, when the caller holds no valid
// token or the rows cannot be read.
template <class Rsp>
bool ReadListedNEs(ZetoGnlTask* task, const char* what, const qcommon::QAsnNEIDList& list, Rsp* s,
                   std::list<ThirdNeDevInfo>& rows) {
  if (const uint32_t refused = CheckReadCaller(task, what); refused != 0) {
    s->result->result.Set(static_cast<long long>(refused));
    return false;
  }
  const long rc = CThirdNeDBAccess::SelectNEInstFromDB(Ids(list), rows);
  if (rc != 0) {
    OutlanderTrace(1, "CThirdNeDBAccess::SelectNEInstFromDB failed. error. %d", static_cast<int>(rc));
    s->result->result.Set(static_cast<long long>(rc));
    return false;
  }
  if (const int32_t failed = KeepManaged(task, what, rows); failed != 0) {
    rows.clear();
    s->result->result.Set(static_cast<long long>(static_cast<uint32_t>(failed)));
    return false;
  }
  return true;
}

}  // namespace

void OnGetNEInfo(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(OUTLANDER_CMD_GET_NE_INFO);
  auto* r = dynamic_cast<qinventoryne::QAsnGetNEInfoReq*>(req);
  auto* s = dynamic_cast<qinventoryne::QAsnGetNEInfoRsp*>(rsp);
  if (r == nullptr || s == nullptr) return;
  OutlanderDumpToDefault(r);
  std::list<ThirdNeDevInfo> rows;
  if (!ReadListedNEs(task, "NE information", r->neList, s, rows)) return;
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

void OnGetNEState(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(OUTLANDER_CMD_GET_NE_STATE);
  auto* r = dynamic_cast<qinventoryne::QAsnGetNEStateReq*>(req);
  auto* s = dynamic_cast<qinventoryne::QAsnGetNEStateRsp*>(rsp);
  if (r == nullptr || s == nullptr) return;
  OutlanderDumpToDefault(r);
  std::list<ThirdNeDevInfo> rows;
  if (!ReadListedNEs(task, "NE state", r->neList, s, rows)) return;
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

void OnQueryNEList(AsnType*, AsnType* rsp, ZetoGnlTask* task) {
  OnAsnCmdRecvLog(OUTLANDER_CMD_QUERY_NE_LIST);
  auto* s = dynamic_cast<q_nedeployment::QAsnQueryNEListRsp*>(rsp);
  if (s == nullptr) return;
  if (const uint32_t refused = CheckReadCaller(task, "NE list"); refused != 0) {
    s->errCode.Set(static_cast<long long>(refused));
    return;
  }
  std::list<ThirdNeDevInfo> rows;
  const long rc = CThirdNeDBAccess::SelectNEInstFromDB({}, rows);
  if (rc != 0) {
    VUDO_util::TETrace("CThirdNeDBAccess::SelectNEInstFromDB failed. error. %d", static_cast<int>(rc));
    s->errCode.Set(static_cast<long long>(rc));
    return;
  }
  if (const int32_t failed = KeepManaged(task, "NE list", rows); failed != 0) {
    s->errCode.Set(static_cast<long long>(static_cast<uint32_t>(failed)));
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

// No foreign NE ever violates a partition rule. The answer reveals nothing,
// so any caller is answered.
void OnCheckPartitionRule(AsnType*, AsnType* rsp, ZetoGnlTask*) {
  OnAsnCmdRecvLog(OUTLANDER_CMD_CHECK_PARTITION);
  auto* s = dynamic_cast<q_nedeployment::QAsnCheckPartitionRuleRsp*>(rsp);
  if (s == nullptr) return;
  s->errCode.Set(0);
}
