// A CLI plug-in for the stack's own tests: a callback for NE ids 1000..1999
// that answers "Proceed? [Y/N]" with "Y", takes a line ending in "#" as the
// prompt, refuses commands starting with "reload" and sends "display short"
// for "short". It counts the callbacks it made and those still alive.
#include <atomic>

#include "CProtocolCallback.h"

namespace {
std::atomic<int> g_created{0}, g_live{0};

class TestCallback : public CProtocolCallback {
 public:
  TestCallback() { ++g_live; }
  ~TestCallback() override { --g_live; }
  int CheckLogin(std::string& received, std::string& reply) override {
    if (received.find("Proceed? [Y/N]") != std::string::npos) {
      reply = "Y";
      return SEND_REPLY;
    }
    size_t e = received.find_last_not_of(" \r\n");
    if (e != std::string::npos && received[e] == '#') return PROMPT_REACHED;
    return KEEP_READING;
  }
  int CheckSendCmd(std::string& command, std::string& reply) override {
    if (command.rfind("reload", 0) == 0) return -1;
    if (command == "short") {
      reply = "display short";
      return SEND_REPLY;
    }
    return KEEP_READING;
  }
};
}  // namespace

extern "C" CProtocolCallback* CreateProtocolCallback(const CliSessionParam& param) {
  ++g_created;
  if (param.m_ullNeId < 1000 || param.m_ullNeId >= 2000) return nullptr;
  return new TestCallback();
}
extern "C" int CliTestPluginCreated() { return g_created; }
extern "C" int CliTestPluginLive() { return g_live; }
