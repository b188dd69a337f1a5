#pragma once
// The target of a task message: what the message is for (an NE, the SMP
// process...). Protocol adapters derive the kinds they know.

#include "ZetoAdapterObject.h"

class ZetoTarget : public ZetoAdapterObject {
  ZETO_ADAPTER_DECLARE_DYNCREATE(ZetoTarget)

 public:
  ZetoTarget() = default;
  ~ZetoTarget() override = default;
  // The protocol the target is reached by; 0 when it is not known.
  virtual int GetProtocolID() { return 0; }
};
