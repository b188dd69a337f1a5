#pragma once
// The Qx NE reports a test process hears from the NE manager, each as
// "NE/logic:qx4:code:data".

#include <string>

#include "NemgrProcessTest.h"
#include "NemgrQx.h"

namespace nemgr_test {

inline Reports& QxReports() {
  static Reports heard;
  return heard;
}

// The handler of the report command: adds the report to QxReports().
inline void OnQxReport(AsnType* req, AsnType*, ZetoGnlTask*) {
  auto* r = static_cast<nemgr_qx::AsnQxReport*>(req);
  QxReports().Add(std::to_string(r->neID.Value()) + "/" + std::to_string(r->logicID.Value()) + ":" +
                  std::to_string(r->qx4.Value()) + ":" + std::to_string(r->code.Value()) + ":" + r->data.str());
}
inline AsnType* MakeQxReport() { return new nemgr_qx::AsnQxReport(); }

}  // namespace nemgr_test
