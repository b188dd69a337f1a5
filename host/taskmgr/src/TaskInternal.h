#pragma once
// Shared between the framework's own sources.

#include <cstddef>
#include <cstdint>
#include <string>

class CmdMSG;
class ZetoTask;
class ZetoTaskMgr;

namespace zeto_internal {

// The task whose code the calling thread runs; restored on scope exit.
class CurrentTaskScope {
 public:
  explicit CurrentTaskScope(ZetoTask* task);
  ~CurrentTaskScope();

 private:
  ZetoTask* m_prev;
};

ZetoTask* CurrentTask();
// The message the calling thread hands to its current task, if any.
CmdMSG* CurrentThreadMsg();
class CurrentMsgScope {
 public:
  explicit CurrentMsgScope(CmdMSG* msg);
  ~CurrentMsgScope();

 private:
  CmdMSG* m_prev;
};
ZetoTaskMgr* CurrentTaskMgr();
void SetCurrentTaskMgr(ZetoTaskMgr* mgr);

// A header-only message that carries an error code.
CmdMSG* MakeErrorMsg(uint32_t code);
// The answer to `req` with that body and error code, from task manager srcTm.
CmdMSG* MakeAnswer(const CmdMSG* req, const void* body, size_t len, uint32_t err, uint8_t srcTm);
inline CmdMSG* MakeAnswer(const CmdMSG* req, const std::string& body, uint32_t err, uint8_t srcTm) {
  return MakeAnswer(req, body.data(), body.size(), err, srcTm);
}
// True for the kinds that expect an answer.
bool ExpectsAnswer(const CmdMSG* req);
bool IsAnswer(const CmdMSG* msg);

}  // namespace zeto_internal
