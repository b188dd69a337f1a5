#pragma once
// TL1 NE messages (a command to one NE, a response or autonomous message
// from one) and the framework message that carries a vector of them:
// type 1 a request (and, as the sink of a task's request, the collector of
// its answers), type 2 the complete answers of a request, type 3 one
// autonomous message for its report adapter.

#include <pthread.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "ZetoMessage.h"
#include "tl1nameparamblock.h"
#include "tl1nemsg.h"
#include "tl1paramlineimpl.h"

// A command to one NE. Its serial, drawn from the TL1 adapter when the
// message is made, is the command's ctag.
class ZetoTL1InputMessage : public ZetoTL1NeMsg {
 public:
  ZetoTL1InputMessage();
  ~ZetoTL1InputMessage() override;
  ZetoTL1InputMessage(const ZetoTL1InputMessage&) = delete;
  ZetoTL1InputMessage& operator=(const ZetoTL1InputMessage&) = delete;

  // The TL1 text; generated from the message when no text is held yet.
  void getMsgContent(std::string& out) override;
  // A position-defined AID value (at most two, each at most 512 characters).
  bool addAIDParam(const std::string& value);
  // A name-defined AID entry (at most two).
  bool addAIDNameParam(const std::string& name, const std::string& value);
  std::string getAid() const;
  // "a=b,..." makes a name-defined AID, anything else a position-defined one.
  bool setAid(const std::string& text);
  // The raw parameter text written after "::".
  bool addParamLine(const std::string& text) { return m_pParamLine->setStrParam(text); }
  ZetoTL1ParamLineImpl* getParamLine() { return m_pParamLine; }
  void clear();
  void clearAID();

 private:
  ZetoTL1ParamLineImpl* m_pParamLine;
  ZetoTL1PosParamBlock* m_pPosAid = nullptr;
  ZetoTL1NameParamBlock* m_pNameAid = nullptr;
};

// A response (or, with type 2, an autonomous message) from one NE.
class ZetoTL1ResponseMsg : public ZetoTL1NeMsg {
 public:
  ZetoTL1ResponseMsg() { m_type = ZetoTL1_RESPONSE; }
  ZetoTL1ResponseMsg(const ZetoTL1ResponseMsg& o);
  ZetoTL1ResponseMsg& operator=(const ZetoTL1ResponseMsg&) { return *this; }
  ~ZetoTL1ResponseMsg() override;

  void getDate(struct tm& out) const;
  void setDate(const struct tm& in);
  void getTime(struct tm& out) const;
  void setTime(const struct tm& in);
  std::vector<ZetoTL1ParamLine*>& getParamLines() { return m_paramLines; }
  std::vector<std::string>& getErrCodes() { return m_errCodes; }
  std::vector<std::string>& getErrComments() { return m_errComments; }
  std::vector<std::string>& getAutoMsgs() { return m_errComments; }
  std::vector<std::string>& getATAG() { return m_atags; }
  void setATAG(const std::vector<char*>& atags);
  ZetoTL1COMPLETECODE getCompleteCode() const { return m_completeCode; }
  void setCompleteCode(ZetoTL1COMPLETECODE c) { m_completeCode = c; }
  ZetoTL1ALARMCODE getAlmcode() const { return m_almCode; }
  void setAlmcode(ZetoTL1ALARMCODE c) { m_almCode = c; }
  ZetoTL1ENACKCODE getAck() const { return m_ackCode; }
  void setACK(ZetoTL1ENACKCODE c) { m_ackCode = c; }
  void setPosParamVct(const std::vector<std::string>* names) { m_pPosNames = names; }
  const std::vector<std::string>* getPosParamVct() const { return m_pPosNames; }
  void cleanCloneMsg();

 private:
  struct tm m_dateTime {};
  ZetoTL1COMPLETECODE m_completeCode = ZetoTL1_COMPLETE_NONE;
  ZetoTL1ALARMCODE m_almCode = ZetoTL1_NOALARM;
  ZetoTL1ENACKCODE m_ackCode = ZetoTL1_ACK_NONE;
  bool m_bClone = false;
  std::vector<ZetoTL1ParamLine*> m_paramLines;
  std::vector<std::string> m_atags;
  std::vector<std::string> m_errCodes;
  std::vector<std::string> m_errComments;
  const std::vector<std::string>* m_pPosNames = nullptr;
};

typedef std::vector<ZetoTL1NeMsg*> ZetoTL1NeMsgVct;

class ZetoTL1Msg : public TEMessage {
 public:
  ZetoTL1Msg();
  // Plain ZetoTL1NeMsg copies of the NE messages.
  ZetoTL1Msg(const ZetoTL1Msg& o);
  ZetoTL1Msg& operator=(const ZetoTL1Msg&) { return *this; }
  // An owning message wipes the texts of its NE messages before freeing them.
  ~ZetoTL1Msg() override;

  unsigned long GetCommandCount() const override { return static_cast<unsigned long>(m_vctMsg->size()); }
  ZetoTL1NeMsgVct* getMsgVect() { return m_vctMsg; }
  // Frees the current NE messages when owned, then takes the vector.
  void setMsgVect(ZetoTL1NeMsgVct* vct, int owns);
  void setFlag(int owns) { m_nOwns = owns; }
  int getFlag() const { return m_nOwns; }
  void SetPri(unsigned char p) { m_ucPri = p; }
  unsigned char GetPri() const { return m_ucPri; }
  pthread_t GetThreadSelf() const { return m_creator; }
  void setTEMessageUnit(const TEMessageUnit& u) { m_unit = u; }
  const TEMessageUnit& getTEMessageUnit() const { return m_unit; }
  // The first NE message with the serial, or null.
  ZetoTL1NeMsg* getNeMsg(uint64_t serial);
  // Overwrites the texts of the NE messages (log-in commands carry
  // passwords).
  void ClearPassword();
  // Appends an NE message the message then owns.
  void addNeMsg(ZetoTL1NeMsg* m) { m_vctMsg->push_back(m); }

  // Sends on the given connection.
  int HandleMessage(int handle);
  // By type: 1 sent, 2 delivered to the waiting request, 3 to the report
  // adapter of its command.
  int HandleMessage() override;
  int HandleResponse();
  // TL1 messages find their adapters through the framework's message
  // information or the report registry: none here.
  TEMessageAdapter* GetMessageAdapter() override;
  int HandleReport();

 private:
  void FreeMessages(bool wipe, const char* nullReason);

  ZetoTL1NeMsgVct* m_vctMsg;
  TEMessageUnit m_unit{0, 2, 0};
  int m_nOwns = 1;
  unsigned char m_ucPri = 0;
  pthread_t m_creator;
};
