// ONE and board renames reported by the inventory.
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "InvUtil.h"
#include "ReliableEventParam.h"
#include "VUDOTrace.h"
#include "qcommon.h"
#include "qinventorycp.h"
#include "qinvinventoryone.h"

// Turns inventory change notifications into name updates in the fibre database. Each handler
// decodes the event into its message type, traces it, and hands the new name to TNFiberDBAccess
// under the id or index found in the message. Nothing is returned to the notifier: a null or
// undecodable event ends the handler, and a failed update is only traced.
void OnOneModify(const VUDO_util::ReliableEventParam* event) {
  if (event == nullptr) return;
  qinvinventoryone::QAsnSetONEAttribReq msg;
  if (event->GetAsnEvent(msg) != 0) {
    FiberTrace(1, "OnOneModify: GetAsnEvent fail");
    return;
  }
  VUDO_util::AsnTrace(&msg, VUDO_util::GetDefaultDebugInterface());
  FiberTrace(1, "The notification of change one");
  const qinvinventoryone::QAsnONEInfoTemplate* tmpl = msg.attrTemplate.get();
  const qinvinventoryone::QAsnONEInfo* one = msg.oneInfo.get();
  if (tmpl == nullptr || one == nullptr || tmpl->name.get() == nullptr) return;
  uint32_t rc =
      TNFiberDBAccess::ModifyONEName(static_cast<int>(one->oneID.Value()), UMINV_util::AsnOcts2Str(one->name));
  if (rc != 0) FiberTraceStep("OnOneModify ModifyIDName failed.", static_cast<long>(rc));
}

void OnCpModify(const VUDO_util::ReliableEventParam* event) {
  if (event == nullptr) return;
  qinventorycp::QAsnCPInfoChgRpt msg;
  if (event->GetAsnEvent(msg) != 0) {
    FiberTrace(1, "OnCpModify: GetAsnEvent fail");
    return;
  }
  VUDO_util::AsnTrace(&msg, VUDO_util::GetDefaultDebugInterface());
  FiberTrace(1, "The notification of change board");
  // One report can carry several boards. An entry without an index is skipped, and a failed update
  // is traced without stopping the loop, so the remaining boards are still renamed.
  for (const qinventorycp::QAsnCPInfo& cp : msg.cpInfoList) {
    const qcommon::QAsnCPIndex* index = cp.cpIndex.get();
    if (index == nullptr) continue;
    ID2NameIndex board;
    board.m_neID = index->neID.Value();
    // The shelf is optional in the index; -1 marks a board reported without one.
    board.m_shelfID = index->shelfID.get() != nullptr ? index->shelfID.get()->Value() : -1;
    board.m_slotID = index->slotID.Value();
    uint32_t rc = TNFiberDBAccess::ModifyCpName(board, UMINV_util::AsnOcts2Str(cp.name));
    if (rc != 0) FiberTraceStep("OnCpModify ModifyIDName failed.", static_cast<long>(rc));
  }
}
