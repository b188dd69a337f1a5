#include "NeDedetectEventHandle.h"

#include "NEDectDataMgr.h"
#include "ReliableEventParam.h"
#include "ReliableEventProxy.h"
#include "ScoutryUtil.h"
#include "VUDOTrace.h"
#include "qinventoryne.h"

CNeDedetectEventHandle::CNeDedetectEventHandle() { m_handlers[SCOUTRY_EVT_NE_DELETED] = &CNeDedetectEventHandle::OnDelNE; }

CNeDedetectEventHandle::~CNeDedetectEventHandle() { m_handlers.clear(); }

int CNeDedetectEventHandle::Subscribe(unsigned int taskMgrId) {
  return VUDO_util::ReliableEventProxy::Instance()->subscribe(this, SCOUTRY_EVT_NE_DELETED, taskMgrId);
}

int CNeDedetectEventHandle::ProcessEvent(unsigned long eventId, unsigned long subId,
                                         VUDO_util::ReliableEventParam* param) {
  auto it = m_handlers.find(eventId);
  if (it == m_handlers.end()) return static_cast<int>(0xFFFFFFFFu);
  return (this->*(it->second))(subId, param);
}

int CNeDedetectEventHandle::OnDelNE(unsigned long, VUDO_util::ReliableEventParam* param) {
  if (param == nullptr) return 0;
  ScoutryTrace(1, "[CNeDedetectEventHandle::OnDelNE]receive a QAsnDelNERpt\n");
  qinventoryne::QAsnDelNERpt rpt;
  if (param->GetAsnEvent(rpt) != 0) {
    ScoutryTrace(1, "[CNeDedetectEventHandle::OnDelNE] OnDelNE Decode failed!\n");
    return 0;
  }
  VUDO_util::AsnTrace(&rpt, VUDO_util::GetDefaultDebugInterface());
  NEDectDataMgr::instance().ResetNeID(static_cast<uint64_t>(rpt.neID.Value()));
  return 0;
}
