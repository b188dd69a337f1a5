#pragma once
// The receipt line a command handler writes before it works.
#include <cstdint>

// Logs "receive command <code> (0x<hex>)" with the sender of the command the
// calling task handles, at info level.
void OnAsnCmdRecvLog(uint32_t cmdCode);
