#pragma once
// Message adapters of the tests and benchmarks: a TL1 adapter whose every
// request is one RTRV-EQPT, and what an adapter sees while it handles an
// answer with MsgHandleMode 0.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "VUDOEmsUtilAgent.h"
#include "ZetoAdapter.h"
#include "ZetoMessage.h"
#include "tl1msgadapter.h"
#include "tl1protocolmgr.h"

namespace kgtest {

// A TL1 adapter for any NE version whose every request is one RTRV-EQPT to
// each of `nes` (at `aid`, "" for none); the answers are the subclass's.
class RtrvEqptAdapter : public ZetoTL1MessageAdapter {
 public:
  explicit RtrvEqptAdapter(std::vector<unsigned long> nes, std::string aid = "")
      : m_nes(std::move(nes)), m_aid(std::move(aid)) {}
  bool IsVersionSupport(TEAsn1Message*) override { return true; }
  int HandleMessage(TEMessage* message) override {
    ZetoTL1Msg sink;
    for (unsigned long ne : m_nes) {
      auto* in = new ZetoTL1InputMessage();
      in->setCmdCode("RTRV");
      in->appendModifier("EQPT");
      if (!m_aid.empty()) in->setAid(m_aid);
      in->setNEID(ne, 1);
      sink.addNeMsg(in);
    }
    if (RegisterMessage(static_cast<TEAsn1Message*>(message), &sink) != 0) return -1;
    return ZetoTL1ProtocolAdapter::Instance()->HandleMessage(&sink);
  }

 private:
  std::vector<unsigned long> m_nes;
  std::string m_aid;
};

// What an adapter saw while it handled an answer (See, from its
// HandleResponse): the thread information registered, the source's
// time-out, whether the source's write lock was held, and whether another
// thread took the map lock meanwhile (`other`, for the test to join).
struct HandlingSeen {
  void See(TEMessage* source) {
    VUDO_EMSUTIL_AGENT::GetEmsThreadInfo(VUDO_EMSUTIL_AGENT::CurrentThreadID(), info);
    timeout = source->GetTimeOut();
    writeLocked = source->Lock().tryacquire_read() != 0;
    if (!writeLocked) source->Lock().release();
    other = std::thread([this] {
      TEMsgMapGuard g;
      mapFree = true;
    });
    for (int i = 0; i < 400 && !mapFree; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  VUDO_EMSUTIL_AGENT::Info info;
  int timeout = 0;
  bool writeLocked = false;
  std::atomic<bool> mapFree{false};
  std::thread other;
};

}  // namespace kgtest
