#include "NeDedetectEventHandle.h"

#include "NEDectDataMgr.h"
#include "ReliableEventParam.h"
#include "ReliableEventProxy.h"
#include "ScoutryUtil.h"
#include "qinventoryne.h"

int CNeDedetectEventHandle::Subscribe(unsigned int taskMgrId) {
  return VUDO_util::ReliableEventProxy::Instance()->subscribe(this, SCOUTRY_EVT_NE_DELETED, taskMgrId);
}

int CNeDedetectEventHandle::ProcessEvent(unsigned long eventId, unsigned long, VUDO_util::ReliableEventParam* param) {
  if (eventId == SCOUTRY_EVT_NE_DELETED) OnDelNE(param);
  return 0;  // a body that does not decode is not worth a second delivery
}

void CNeDedetectEventHandle::OnDelNE(VUDO_util::ReliableEventParam* param) {
  qinventoryne::QAsnDelNERpt rpt;
  if (param == nullptr || param->GetAsnEvent(rpt) != 0) {
    ScoutryTrace(1, "[CNeDedetectEventHandle::OnDelNE]event body does not decode");
    return;
  }
  const int64_t ne = rpt.neID.Value();
  if (ne <= 0) {
    ScoutryTrace(1, "[CNeDedetectEventHandle::OnDelNE]no NE id in the event");
    return;
  }
  NEDectDataMgr::instance().ResetNeID(static_cast<uint64_t>(ne));
}
