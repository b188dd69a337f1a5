#include "TNOutlander.h"

#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Static_Object_Lock.h>

#include <atomic>

#include "CAsnCmd.h"
#include "CProcID.h"
#include "OutlanderUtil.h"
#include "VUDOTrace.h"
#include "serviceinfo.h"

TNOutlander& TNOutlander::Instance() {
  static std::atomic<TNOutlander*> instance{nullptr};
  if (TNOutlander* p = instance.load(std::memory_order_acquire)) return *p;
  // Made under the host's static-object lock; a lock that cannot be taken
  // still leaves the caller an object.
  ACE_Guard<ACE_Recursive_Thread_Mutex> guard(*ACE_Static_Object_Lock::instance());
  TNOutlander* p = instance.load(std::memory_order_relaxed);
  if (p == nullptr) {
    p = new TNOutlander();
    instance.store(p, std::memory_order_release);
  }
  return *p;
}

void TNOutlander::AddRouterDeployed() {
  m_bRouterDeployed.store(true);
  OutlanderTrace(1, "[TNOutlander::AddRouterDeployed] is used");
}

void TNOutlander::DelRouterDeployed() {
  m_bRouterDeployed.store(false);
  OutlanderTrace(1, "[TNOutlander::DelRouterDeployed] is used");
}

void TNOutlander::ParseIsRouterDeployed() {
  asn_serviceinfo::AsnGetServiceInfoReq req;
  req.iUserID = 0;
  req.appName = OUTLANDER_ROUTER_APP;
  asn_serviceinfo::AsnGetServiceInfoRsp rsp;
  CAsnPhyCmd cmd(OUTLANDER_CMD_GET_SERVICE_INFO, &req, CProcID(OUTLANDER_SERVICE_MONITOR_PROC, 0), 30, 0, 0);
  // A failed send comes back as the error code of the first receive.
  cmd.Send(nullptr);
  for (;;) {
    ZetoErrorCode err = 0;
    if (!cmd.Receive(err, &rsp)) {
      OutlanderDumpToDefault(&rsp);
      return;
    }
    if (err != 0) {
      OutlanderTrace(1, "[TNOutlander::ParseIsRouterDeployed]asn send failed，errCode=%d", static_cast<int>(err));
      return;
    }
    if (rsp.iResult != 0) {
      OutlanderTrace(1, "[TNOutlander::ParseIsRouterDeployed]The %s is not Deployed!", OUTLANDER_ROUTER_APP);
      OutlanderDumpToDefault(&rsp);
      return;
    }
    m_bRouterDeployed.store(true);
  }
}
