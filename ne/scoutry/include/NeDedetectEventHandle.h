#pragma once
// The NE-deleted event (2191370, a QAsnDelNERpt): when a managed NE is
// deleted, the detected record that created it gets NE id 0 again.

#include <map>

#include "ReliableEventHandler.h"

constexpr unsigned long SCOUTRY_EVT_NE_DELETED = 2191370;

class CNeDedetectEventHandle : public VUDO_util::ReliableEventHandler {
 public:
  using Handler = int (CNeDedetectEventHandle::*)(unsigned long subId, VUDO_util::ReliableEventParam* param);

  // Enters OnDelNE under the NE-deleted event.
  CNeDedetectEventHandle();
  ~CNeDedetectEventHandle() override;
  // Subscribes to the event on the process's reliable event proxy; 0 or its code.
  int Subscribe(unsigned int taskMgrId = 1);
  // The result of the event's handler, or 0xFFFFFFFF for an event without one.
  int ProcessEvent(unsigned long eventId, unsigned long subId, VUDO_util::ReliableEventParam* param) override;
  // Resets the NE id of the deleted NE (a body that does not decode is
  // traced); always 0.
  int OnDelNE(unsigned long subId, VUDO_util::ReliableEventParam* param);

 private:
  std::map<unsigned long, Handler> m_handlers;
};
