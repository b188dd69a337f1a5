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
void SetCurrentTask(ZetoTask* task);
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
// Holds the answer a raw handler run in its lifetime on the calling thread
// builds with ZetoAnswerBody; restored on scope exit, which deletes an answer
// not taken. A large answer's body is often made from its request's (`req`):
// it is placed where a copy from there runs at full speed.
class AnswerBodyScope {
 public:
  explicit AnswerBodyScope(const CmdMSG* req);
  ~AnswerBodyScope();
  // The answer built, or null; the caller's from now on.
  CmdMSG* Take();
  uint8_t* Reserve(size_t len);

 private:
  CmdMSG* m_msg = nullptr;
  const CmdMSG* m_req;
  AnswerBodyScope* m_prev;
};
AnswerBodyScope* CurrentAnswerBody();
// Addresses an answer whose body is in place as MakeAnswer does.
void AddressAnswer(CmdMSG* ans, const CmdMSG* req, uint32_t err, uint8_t srcTm);
// True for the kinds that expect an answer.
bool ExpectsAnswer(const CmdMSG* req);
bool IsAnswer(const CmdMSG* msg);

}  // namespace zeto_internal
