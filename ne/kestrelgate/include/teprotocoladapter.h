#pragma once
// The common base of the adapter's protocol adapters (Qx4 2, Qx5 3, PLQP 4,
// NE MML 5, TL1 10, SMP 11) and the hand-over point for NE data: a
// registered receive handler takes received NE data before the adapter
// processes it, a registered send handler takes outgoing NE data instead of
// the connection. Only the first handler of a set (lowest address) is
// called. The adapter does not own the handlers.

#include <ace/Thread_Mutex.h>

#include <cstdint>
#include <set>
#include <vector>

#include "KeyInfoForHandle.h"
#include "ZetoAdapter.h"

// NE ids of Qx and TL1 buffers, shared by the handlers.
class TELyrexMsghandler {
 public:
  // Destination NE of a Qx packet being sent; 0 for a short head.
  static uint64_t GetNEIDQxSendBuff(const std::vector<unsigned char>& buf);
  // Source NE of a received Qx packet; 0 for a short head.
  static uint64_t GetNEIDQxRecvBuff(const std::vector<unsigned char>& buf);
  // The NE named by the TID (or SID) of a framed TL1 text; 0 when the frame
  // has no body, the text does not parse or the name is unknown.
  static uint64_t GetNEIDTL1Buff(const std::vector<unsigned char>& buf);
};

class TELyrexMsgReceiveHandler : public TELyrexMsghandler {
 public:
  // The NE id of received data: GetNEIDFromRecvBuff.
  virtual uint64_t GetNEIDFromBuff(uint32_t protocolType, const std::vector<unsigned char>& buf) {
    return GetNEIDFromRecvBuff(protocolType, buf);
  }
  virtual ~TELyrexMsgReceiveHandler() = default;
  virtual void OnReceiveMessage(KeyInfoForHandle* key, std::vector<unsigned char>& buf) = 0;
  // By protocol type: 2, 3, 4, 5, 7 Qx packets, 10 TL1 frames, else 0.
  static uint64_t GetNEIDFromRecvBuff(uint32_t protocolType, const std::vector<unsigned char>& buf);
};

class TELyrexMsgSendHandler : public TELyrexMsghandler {
 public:
  // The NE id of data being sent: GetNEIDFromSendBuff.
  virtual uint64_t GetNEIDFromBuff(uint32_t protocolType, const std::vector<unsigned char>& buf) {
    return GetNEIDFromSendBuff(protocolType, buf);
  }
  virtual ~TELyrexMsgSendHandler() = default;
  virtual void OnSendMessage(KeyInfoForHandle* key, const unsigned char* data, unsigned long length) = 0;
  // The same with the outcome, which the sending adapter passes on: 0 when
  // the data went out, else the error. By default OnSendMessage runs and
  // counts as done.
  virtual int SendData(KeyInfoForHandle* key, const unsigned char* data, unsigned long length) {
    OnSendMessage(key, data, length);
    return 0;
  }
  static uint64_t GetNEIDFromSendBuff(uint32_t protocolType, const std::vector<unsigned char>& buf);
};

class TEProtocolAdapter : public ZetoProtocolAdapter {
 public:
  explicit TEProtocolAdapter(unsigned long protocolId) : ZetoProtocolAdapter(protocolId) {}
  ~TEProtocolAdapter() override = default;

  // The framework's message operations, not supported here: -1.
  unsigned long CancelMessage(TEMessage*) override { return static_cast<unsigned long>(-1); }
  unsigned long HandleMessage(TEMessage*) override { return static_cast<unsigned long>(-1); }
  unsigned long SendMessage(TEMessage*) override { return static_cast<unsigned long>(-1); }
  unsigned long SendMessage(int, TEMessage*) override { return static_cast<unsigned long>(-1); }
  int CheckMessageValid(int, const std::vector<unsigned char>&) override { return -1; }

  // Add a handler to (or remove it from) its set under the handler mutex.
  virtual void RegMessageReceiveHandler(TELyrexMsgReceiveHandler* handler);
  virtual void UnRegMessageReceiveHandler(TELyrexMsgReceiveHandler* handler);
  virtual void RegMessageSendHandler(TELyrexMsgSendHandler* handler);
  virtual void UnRegMessageSendHandler(TELyrexMsgSendHandler* handler);

  // Received data to the first receive handler: 0, or -1 when there is none
  // (the caller then processes the data itself).
  int HandleReceiveMessage(KeyInfoForHandle* key, std::vector<unsigned char>& buf);
  // The single exit for NE data: the first send handler gets it (its
  // SendData result), else it is written on the connection of
  // key->m_ulHandle (the write's result).
  int HandleSendMessage(KeyInfoForHandle* key, const unsigned char* data, unsigned long length);

 private:
  ACE_Thread_Mutex m_HandlerLock;
  std::set<TELyrexMsgReceiveHandler*> m_RecvHandlers;
  std::set<TELyrexMsgSendHandler*> m_SendHandlers;
};
