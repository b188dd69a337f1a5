#pragma once
// Synchronous requests to a task of another process, and command registration
// at library load.
class AsnType;
class ZetoGnlTask;
class ZetoTaskMgr;

namespace Plinth {

struct SMsgTarget {
  unsigned short procType = 0;    // process number of the receiver
  unsigned short procHandle = 0;  // its instance, 0 for any
  unsigned char taskMgrId = 0;
  unsigned short taskId = 0;      // 0 for any
};

// Sends the request and, when `response` is given, waits up to `timeoutSec`
// for the answer and decodes it. 0 on success, else an error code.
int SynSendMsg(const SMsgTarget& target, unsigned long cmdCode, AsnType& request, AsnType* response, int timeoutSec);

}  // namespace Plinth

class TModel_RegisterCmd {
public:
  TModel_RegisterCmd(unsigned long cmdCode, AsnType* (*reqFactory)(), AsnType* (*rspFactory)(), unsigned char taskMgrId,
                     ZetoGnlTask* (*taskFactory)(ZetoTaskMgr*), void (*handler)(AsnType*, AsnType*, ZetoGnlTask*),
                     bool onFrameTaskMgr);
  ~TModel_RegisterCmd() {}
};
