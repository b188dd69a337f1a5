// The module "skellit": two seconds after Init a one-shot timer announces
// command 10003 to the message dispatcher with a 24-byte registration frame.
#include <cstring>

#include "CCAES.h"
#include "ModuleMgr.h"
#include "SkellitModule.h"
#include "VUDOTrace.h"
#include "ZetoAppMgr.h"
#include "ZetoOutputString.h"
#include "ZetoProcess.h"
#include "ZetoTask.h"
#include "ZetoTaskMgr.h"

namespace {

constexpr uint8_t kTaskMgr = 1;
constexpr uint16_t kTimerTaskNo = 9;
constexpr long kDelaySec = 2;
constexpr int kIdleState = 5;

}  // namespace

namespace skellit_impl {

void FillRegFrame(RegReqFrame& frame) {
  if (std::memset(&frame, 0, sizeof frame) != &frame)
    VUDO_util::GetDefaultDebugInterface()->Trace(1, "file:%s:%d,%s", "skellit_module", 121,
                                                 "memset_s check of the registration frame failed");
  frame.m_ucType = 1;
  frame.m_usProcType = 51;
  frame.m_usDstProc = 48;
  frame.m_ucTaskMgrId = 1;
  frame.m_ulCmdCode = kProjdocCmd;
}

}  // namespace skellit_impl

SkellitTimer::SkellitTimer(ZetoTaskMgr* mgr) : ZetoGnlTask(mgr, "SkellitTimer") {}

SkellitTimer::~SkellitTimer() = default;

int SkellitTimer::ZetoTaskTimeInterval(long timerId) {
  if (timerId != m_timerId) {
    ZetoSetTaskState(kIdleState);
    return 0;
  }
  DelTaskTimeInterval(m_timerId);
  if (ZetoIsExit()) return 0;
  RegReqFrame frame;
  skellit_impl::FillRegFrame(frame);
  RespToRegFrame* answer = nullptr;
  if (ZetoAppMgr::Instance()->ZetoSendRegReqMsgToMDP(sizeof frame, &frame, answer, 30)) {
    delete answer;
  } else {
    ZetoOutputString("ZetoSendRegReqMsgToMDP return false!", 0, 1);
  }
  ZetoSetTaskState(kIdleState);
  return 0;
}

int skellit::Init() {
  ZetoTaskMgr* mgr = ZetoAppMgr::Instance()->FindTaskMgrByID(kTaskMgr);
  if (mgr == nullptr) return -1;
  auto* timer = new SkellitTimer(mgr);
  timer->SetTimerId(timer->SetTaskTimeInterval(kDelaySec));
  timer->ZetoSetTaskState(kIdleState);
  mgr->TMInsertStaticTask(timer, kTimerTaskNo);
  timer->InitTaskCmdReqProcess(nullptr);
  // The database version of the data packets is read from this view.
  EnsureVersionView();
  m_state = 1;
  return 0;
}

namespace {
struct SkellitHolder {
  skellit module;
  SkellitHolder() { ModuleMgr::Instance()->RegisterModule(&module); }
};
SkellitHolder g_skellit;
}  // namespace
