/*
 * Answers an unsupported command by tracing its handler's name, empty for null, and setting
 * ZETO_ERR_NOT_SUPPORTED.
 */
#include "FiberCmdPending.h"

#include "FiberDebug.h"
#include "ZetoErrorCode.h"
#include "ZetoTask.h"

void FiberCmdNotSupported(const char* handler) {
  FiberTrace(1, "[%s] not supported by this build", handler != nullptr ? handler : "");
  ZetoSetCmdErrorCode(ZETO_ERR_NOT_SUPPORTED);
}
