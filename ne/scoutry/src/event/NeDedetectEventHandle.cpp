#include "NeDedetectEventHandle.h"

#include "NEDectDataMgr.h"
#include "ReliableEventParam.h"
#include "ReliableEventProxy.h"
#include "ScoutryUtil.h"
#include "VUDOTrace.h"
#include "qinventoryne.h"

int CNeDedetectEventHandle::Subscribe(unsigned int taskMgrId) {
  return VUDO_util::ReliableEventProxy::Instance()->subscribe(this, SCOUTRY_EVT_NE_DELETED, taskMgrId);
}

int CNeDedetectEventHandle::ProcessEvent(unsigned long eventId, unsigned long, VUDO_util::ReliableEventParam* param) {
  if (eventId == SCOUTRY_EVT_NE_DELETED) OnDelNE(param);
  return 0;  // a body that does not decode is not worth a second delivery
}

void CNeDedetectEventHandle::OnDelNE(VUDO_util::ReliableEventParam* param) {
  if (param == nullptr) return;
  ScoutryTrace(1, "[CNeDedetectEventHandle::OnDelNE]receive a QAsnDelNERpt\n");
  qinventoryne::QAsnDelNERpt rpt;
  if (param->GetAsnEvent(rpt) != 0) {
    ScoutryTrace(1, "[CNeDedetectEventHandle::OnDelNE] OnDelNE Decode failed!\n");
    return;
  }
  VUDO_util::AsnTrace(&rpt, VUDO_util::GetDefaultDebugInterface());
  NEDectDataMgr::instance().ResetNeID(static_cast<uint64_t>(rpt.neID.Value()));
}
