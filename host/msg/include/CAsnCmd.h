#pragma once
// ASN.1 commands between processes. A command encodes its request, sends it
// to its target (a process and a task manager there) with a fresh serial
// number and receives the answer packages that carry that number, decoding
// each into the caller's response object.
//
//   CAsnPhyCmd   one request to one process; Exec is the one-call form
//   CAsnPackCmd  several commands sent together; Receive hands out each one's
//                answer (or failure) in turn
//   CAsnBcastCmd one request to every process of a number (or to a list)
//
// Results are 0 or a ZETO_ERR_* code (ZetoErrorCode.h), or the error code the
// target put into its answer.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "CProcID.h"
#include "ZetoErrorCode.h"

class AsnType;
class CmdMSG;
class ZetoAnswerSlot;
class ZetoTask;

class CAsnCmd {
 public:
  virtual ~CAsnCmd();
  // Sends the request. With a task, answers go to that task's inbox and
  // Receive waits there; without one (null), they go to a slot of this
  // command. 0 on success.
  virtual int Send(ZetoTask* task) = 0;
  // Waits for the next answer package and decodes it into `rsp` (may be null:
  // then nothing is decoded). `err` receives the error of that answer (the
  // target's code, a decode failure or a time-out). False when no further
  // package comes: after the last one, or when the time-out passed with none.
  virtual bool Receive(ZetoErrorCode& err, AsnType* rsp) = 0;
  bool Receive(ZetoErrorCode& err, AsnType& rsp) { return Receive(err, &rsp); }
  // Releases the command object (it was made with new).
  void Destroy() { delete this; }
};

// What a physical command knows of its exchange; the package-by-package
// relay uses it between Receive calls.
class CAsnPhyCmdBlockRef {
 public:
  virtual ~CAsnPhyCmdBlockRef() = default;
  // Number of the package just received: 1, 2, ...; the last of an answer
  // of N packages is N.
  uint16_t CurrRspMum() const { return m_usCurrRspNum; }
  // The wait for the next package starts anew with this many seconds.
  void ResetTimeout(int seconds) { m_nTimeout = seconds; }
  // Another package is expected after the one just received.
  void NeedNextRsp() { m_bNeedNext = true; }
  const CProcID& TargetProcID() const { return m_target; }
  // The request as given (not owned), or null.
  const AsnType* GetAsnReqPtr() const { return m_pReq; }
  // The number given to CAsnPackCmd::AddCmd.
  uint32_t UserCmdNo() const { return m_ulUserNo; }
  int Timeout() const { return m_nTimeout; }

 protected:
  CProcID m_target;
  const AsnType* m_pReq = nullptr;
  int m_nTimeout = 0;
  uint16_t m_usCurrRspNum = 0;
  bool m_bNeedNext = false;
  uint32_t m_ulUserNo = 0xFFFFFFFF;
  friend class CAsnPackCmd;
};

class CAsnPhyCmd : public CAsnCmd, public CAsnPhyCmdBlockRef {
 public:
  // The request is encoded at once; the object need not outlive the call,
  // but GetAsnReqPtr hands it back.
  CAsnPhyCmd(unsigned long cmdCode, const AsnType* req, const CProcID& target, int timeoutSec,
             unsigned char taskMgrId = 0, unsigned short taskId = 0);
  CAsnPhyCmd(unsigned long cmdCode, const AsnType& req, const CProcID& target, int timeoutSec,
             unsigned char taskMgrId = 0, unsigned short taskId = 0)
      : CAsnPhyCmd(cmdCode, &req, target, timeoutSec, taskMgrId, taskId) {}
  ~CAsnPhyCmd() override;

  int Send(ZetoTask* task) override;
  bool Receive(ZetoErrorCode& err, AsnType* rsp) override;
  using CAsnCmd::Receive;

  CAsnPhyCmdBlockRef& BlockRef() { return *this; }
  uint32_t CmdCode() const { return m_ulCmdCode; }
  uint16_t Sn() const { return m_usSn; }
  // The encoded request and whether the encoding worked.
  const std::string& EncodedReq() const { return m_strReq; }

  // Sends `req` and waits up to the time-out for the answer, decoding it into
  // `rsp` (the last package when several come). 0 on success.
  static int Exec(unsigned long cmdCode, const AsnType* req, AsnType* rsp, const CProcID& target, int timeoutSec,
                  unsigned char taskMgrId = 0, unsigned short taskId = 0);
  static int Exec(unsigned long cmdCode, const AsnType& req, AsnType& rsp, const CProcID& target, int timeoutSec,
                  unsigned char taskMgrId = 0, unsigned short taskId = 0) {
    return Exec(cmdCode, &req, &rsp, target, timeoutSec, taskMgrId, taskId);
  }

 protected:
  // Sends a copy of the request to one address; the broadcast uses it.
  int SendTo(const CProcID& target, bool broadcast);
  // The common start of a send: false when the send ends here with `rc`
  // (already sent, not encoded, process not registered); otherwise the answer
  // slot is set up and true is returned.
  bool BeginSend(ZetoTask* task, int& rc);

  uint32_t m_ulCmdCode;
  uint8_t m_ucTaskMgrId;
  uint16_t m_usTaskId;
  bool m_bEncoded = false;
  std::string m_strReq;
  uint16_t m_usSn = 0;
  ZetoTask* m_pTask = nullptr;
  std::unique_ptr<ZetoAnswerSlot> m_slot;
  bool m_bSent = false;
  bool m_bDone = false;
  int m_nSendError = 0;
};

class CAsnPackCmd : public CAsnCmd {
 public:
  explicit CAsnPackCmd(int flag = 0);
  // Destroys the commands it holds.
  ~CAsnPackCmd() override;
  // Takes the command (owned from then on); `userNo` comes back through
  // CAsnPhyCmdBlockRef::UserCmdNo. 0 on success.
  int AddCmd(CAsnPhyCmd* cmd, uint32_t userNo = 0xFFFFFFFF);
  size_t Count() const { return m_cmds.size(); }

  // Sends every command; 0 when all went out (a command that could not be
  // sent reports its error through Receive).
  int Send(ZetoTask* task) override;
  // The answer of the next command, in the order they were added: its error
  // (0, the target's code, a time-out) and its response. False once every
  // command has reported. A command's first answer is due one time-out after
  // the pack was sent, so silent targets cost the pack one time-out in all.
  bool Receive(ZetoErrorCode& err, AsnType* rsp) override;
  using CAsnCmd::Receive;
  // The same, naming the command the answer belongs to.
  bool Receive(ZetoErrorCode& err, AsnType* rsp, CAsnPhyCmdBlockRef*& ref);

 private:
  std::vector<CAsnPhyCmd*> m_cmds;
  size_t m_next = 0;
};

class CAsnBcastCmd : public CAsnPhyCmd {
 public:
  // To every process of the number `procType`.
  CAsnBcastCmd(unsigned long cmdCode, const AsnType* req, unsigned short procType, int timeoutSec = 60,
               unsigned char taskMgrId = 0);
  CAsnBcastCmd(unsigned long cmdCode, const AsnType& req, unsigned short procType, int timeoutSec = 60,
               unsigned char taskMgrId = 0)
      : CAsnBcastCmd(cmdCode, &req, procType, timeoutSec, taskMgrId) {}
  // To each process of the list (handle 0: every process of that number).
  CAsnBcastCmd(unsigned long cmdCode, const AsnType* req, const std::list<CProcID>& targets, int timeoutSec = 60,
               unsigned char taskMgrId = 0);
  CAsnBcastCmd(unsigned long cmdCode, const AsnType& req, const std::list<CProcID>& targets, int timeoutSec = 60,
               unsigned char taskMgrId = 0)
      : CAsnBcastCmd(cmdCode, &req, targets, timeoutSec, taskMgrId) {}

  int Send(ZetoTask* task) override;
  // Answers from any of the processes reached, as they come; false when none
  // came within the time-out.
  bool Receive(ZetoErrorCode& err, AsnType* rsp) override;
  using CAsnCmd::Receive;

 private:
  std::list<CProcID> m_targets;
};

// Sends `rsp` as one package of the answer to the command the calling task
// handles, without ending the command. 0 on success.
int SendAsnRsp(const AsnType* rsp);
inline int SendAsnRsp(const AsnType& rsp) { return SendAsnRsp(&rsp); }
