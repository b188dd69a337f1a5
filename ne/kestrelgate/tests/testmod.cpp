// A hosting module of its own shared object: registers one message adapter
// under the same class and adapter name as the test program does.
#include "ZetoAdapter.h"
#include "lyrexadaptermgr.h"

namespace {
TEMessageAdapter g_adapter;
TEInitLyrexMessageAdapter g_reg("TEAsn1Message", "common", g_adapter);
}  // namespace

TEMessageAdapter* KestrelgateTestModAdapter() { return &g_adapter; }
