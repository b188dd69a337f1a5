#pragma once
// The module object "skellit" (id 9800) and its registration timer.
#include <list>
#include <string>

#include "ModuleMgr.h"
#include "ZetoAppMgr.h"
#include "ZetoTask.h"

constexpr unsigned long kProjdocCmd = 10003;

class skellit : public ModuleObject {
 public:
  ~skellit() override = default;
  std::string GetModuleName() override { return "skellit"; }
  int GetModuleID() override { return 9800; }
  // 0, or -1 when task manager 1 does not exist.
  int Init() override;
  int Stop() override {
    m_state = 3;
    return 0;
  }
  // The module offers no interface.
  int Fini() override { return 0; }
  int State() const { return m_state; }

 private:
  int m_state = 0;
};

// Fires once, 2 s after Init, and announces command 10003 to the dispatcher.
class SkellitTimer : public ZetoGnlTask {
 public:
  explicit SkellitTimer(ZetoTaskMgr* mgr);
  ~SkellitTimer() override;
  int ZetoTaskTimeInterval(long timerId) override;
  void SetTimerId(long id) { m_timerId = id; }
  long TimerId() const { return m_timerId; }

 private:
  long m_timerId = -1;
};

namespace skellit_impl {
// The registration frame of command 10003, zeroed and filled field by field.
void FillRegFrame(RegReqFrame& frame);
}  // namespace skellit_impl
