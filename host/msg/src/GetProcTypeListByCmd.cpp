#include "GetProcTypeListByCmd.h"

#include <atomic>

#include "ZetoTransport.h"

namespace {
std::atomic<int> g_windowMs{300};
}

int GetProcTypeListByCmd(std::vector<uint16_t>& procTypes, uint32_t cmdCode) {
  return ZetoTransport::Instance()->QueryCodeServers(cmdCode, procTypes, g_windowMs.load());
}

void SetProcTypeQueryWindow(int milliseconds) { g_windowMs.store(milliseconds > 0 ? milliseconds : 1); }
