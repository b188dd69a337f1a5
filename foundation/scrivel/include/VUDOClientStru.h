#pragma once
// Messages to clients and to the topology process without waiting, events with
// three untyped values, event posting that dispatches directly inside an
// "EventReport" task, event parameters that carry the task's flags, and
// attribute values from a TEValue.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "TEClientID.h"
#include "TEEventParam.h"

class AsnType;
class AsnAttribValue;
class TEValue;
class ZetoGnlTask;

namespace VUDO_util {

constexpr uint32_t TE_ERR_SEND_ARG = 0x4101F000;  // a null task or message
constexpr long TE_ERR_NO_EVENTMGR = 0xB000009;    // no event manager in the process

struct TEClientStru {
  uint64_t m_ullClientNo = 0;
  uint16_t m_usWord1 = 0;
  uint16_t m_usProcInstance = 0;
  uint16_t m_usExtraWord = 0;
  uint16_t m_usProcNumber = 0;
  uint8_t m_ucExtraByte = 0;

  TEClientStru() = default;
  // Arguments in the order client number, word 1, process instance, process
  // number, extra word, extra byte.
  TEClientStru(unsigned long clientNo, unsigned short word1, unsigned short procInstance, unsigned short procNumber,
               unsigned short extraWord, unsigned char extraByte);
  bool operator==(const TEClientStru& o) const;
  bool operator!=(const TEClientStru& o) const { return !(*this == o); }
  bool operator<(const TEClientStru& o) const;
};

// To process (procNumber, 0), time-out 0, with the two routing values (task
// manager and task id). 0, or TE_ERR_SEND_ARG for a null task or message.
int SendTopoMsg(ZetoGnlTask* task, unsigned long cmdCode, AsnType* msg, unsigned char procNumber,
                unsigned char taskMgrId, unsigned short taskId);
// To the topology process (51, 0), time-out 30.
int SendTopoMsg(ZetoGnlTask* task, unsigned long cmdCode, AsnType* msg);
// To the client process of the identifier; a null message sends an ASN.1 NULL.
int SendClientMsg(TEClientID client, unsigned long cmdCode, AsnType* msg, unsigned char unused, bool trace);
int SendClientMsg(const TEClientStru& client, unsigned long cmdCode, AsnType* msg, unsigned char unused, bool withExtra,
                  bool trace);

// An event parameter with one number and two untyped pointers (not owned).
class TECommonEvtPrm : public TEEventParam {
 public:
  TECommonEvtPrm(unsigned long value, void* p1, void* p2) : m_ulValue(value), m_p1(p1), m_p2(p2) {}
  ~TECommonEvtPrm() override = default;
  unsigned long m_ulValue;
  void* m_p1;
  void* m_p2;
};

// Dispatches the event in the calling thread with a fresh TECommonEvtPrm;
// the handlers' merged result, or TE_ERR_NO_EVENTMGR.
long CfgSendEvent(unsigned long eventId, unsigned long value, void* p1, void* p2);

class TransTEEventMgr {
 public:
  static TransTEEventMgr* Instance();
  // Inside a task whose context describes its mission as "EventReport", the
  // handlers run at once in this thread; otherwise the event is queued for
  // the handlers' tasks. 1 without an event manager.
  int PostEvent(unsigned long eventId, unsigned long subId, TEEventParam* param);
};

// Writes the value into exactly one optional member: floatValue (float,
// double), strValue (std::string, null), intValue (everything else).
void SetAsn1Value(AsnAttribValue& attr, const TEValue& value);

}  // namespace VUDO_util

// An event parameter that carries the flags of the task that made it.
class TEUtilEventParam : public TEEventParam {
 public:
  using FlagPairs = std::vector<std::pair<std::string, std::string>>;
  // Takes the calling task's flags, when it runs in a task context.
  TEUtilEventParam();
  TEUtilEventParam(const TEUtilEventParam& other);
  // Takes the other's flags when it has any; otherwise keeps its own.
  TEUtilEventParam& operator=(const TEUtilEventParam& other);
  ~TEUtilEventParam() override;

  void SetTaskFlagPair(const std::string& name, const std::string& value);
  std::string GetTaskFlagDec(const std::string& name) const;
  // False (out untouched) when there are no flags.
  bool GetTaskFlagPairVec(FlagPairs& out) const;

 private:
  FlagPairs m_flags;
};
