#pragma once
// The answer of a registered command whose service this build does not have:
// logs "[<handler>] not supported by this build" on the module's channel and
// ends the command with ZETO_ERR_NOT_SUPPORTED.

void FiberCmdNotSupported(const char* handler);
