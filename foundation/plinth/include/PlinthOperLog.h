#pragma once
// Operation logs completed from the current command message, and results
// reported to the call-chain tracing.

#include <cstdint>
#include <shared_mutex>

class CmdMSG;
class LocationInfo;
class TECmdMsg;
class ZetoLogInfo;

namespace Plinth {

// Fills in the client IP and the token's user id, reports a failed result to
// the call chain when flag bit 0 is set, and writes the record. The writer's
// result, or 0x42000030 for a null record.
unsigned int WriteOperationLog(ZetoLogInfo* info, int flag);
// Command part of a record from a message; 0, or 0xFFFFFFFF for null.
unsigned int TEFillLogInfo(ZetoLogInfo& info, const TECmdMsg* msg, const unsigned int& cmdCode,
                           const unsigned long& result);
unsigned int FillLogInfo(ZetoLogInfo& info, const CmdMSG* msg, unsigned long result);
// Seven annotations of a failed result (errCode != 0) for the "MRB" manager.
void SetCallChainReslut(int errCode, const char* errDesc, const LocationInfo& loc, int opsStatus);

// While one lives on a thread, the records that thread writes (the entries
// of one operation) find the module serving a command once: later records of
// the same command take what the first one found. Scopes nest; the outermost
// one ends the memory.
class OperLogCallerScope {
 public:
  OperLogCallerScope();
  ~OperLogCallerScope();
  OperLogCallerScope(const OperLogCallerScope&) = delete;
  OperLogCallerScope& operator=(const OperLogCallerScope&) = delete;
};

void SetFlag(unsigned int flag);
// The frame flag word, for the library's own use only (not exported).
__attribute__((visibility("hidden"))) unsigned int GetFlag();
// The process-wide reader/writer lock of the frame flag word, which also
// guards the cached EMS flag.
std::shared_mutex& FrameFlagLock();

}  // namespace Plinth
