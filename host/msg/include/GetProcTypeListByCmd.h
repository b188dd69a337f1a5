#pragma once
// Which process types (process numbers) serve a command code, answered by
// the registered processes themselves from the codes they registered (see
// ZetoTransport::QueryCodeServers): ascending, each type once.
#include <cstdint>
#include <vector>

// 0 on success (an empty list when no process serves the code), else a
// ZETO_ERR_* code: ZETO_ERR_NOT_INIT before the process registered,
// ZETO_ERR_SEND when the question cannot be sent.
int GetProcTypeListByCmd(std::vector<uint16_t>& procTypes, uint32_t cmdCode);

// How long the question waits for answers, in milliseconds (default 300).
void SetProcTypeQueryWindow(int milliseconds);
