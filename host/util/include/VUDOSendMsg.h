#pragma once
// Sending an ASN.1 message as a command to the processes of one number,
// without waiting for an answer.

class AsnType;
class ZetoTask;

namespace VUDO_util {

// Sends `msg` as command `cmdCode` from `task` to process number `procType`:
// to every process of that number when `everyProcess` is set or `procHandle`
// is 0, else to the process of that handle; the command carries the time-out
// `timeoutSec` and the task manager `taskMgrId` (0: the receiver's default).
// 0, or the transport's code.
int SendMsgToProc(ZetoTask* task, const AsnType& msg, unsigned long cmdCode, unsigned short procType,
                  unsigned short procHandle, unsigned char taskMgrId, int timeoutSec, bool everyProcess);

}  // namespace VUDO_util
