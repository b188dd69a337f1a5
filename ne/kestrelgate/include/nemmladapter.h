#pragma once
// NE MML (protocol 5): NE command texts in Qx packets of type 3, MML traffic
// received wrapped in SMP frames (protocols 5 and 7). Received packets go to
// a registered receive handler or else to the MML object the hosting module
// registered for the sending NE (matched on the low 24 bits of its id);
// echo requests (type 1) are answered here.

#include <ace/Event_Handler.h>
#include <ace/Thread_Mutex.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "teprotocoladapter.h"

class TEMessage;
struct TEQxPacket;

// Base of the hosting module's per-NE MML object.
class TENeMmlCommuInfo {
 public:
  TENeMmlCommuInfo() = default;
  virtual ~TENeMmlCommuInfo() = default;
  // By packet type: 0 an MML frame, 1 echo, 2 and 100 ignored, 103 the
  // answer to an NMID request (result code in data bytes 0 to 3).
  virtual int HandleNeMmlPacket(int handle, TEQxPacket& packet);
  virtual int HandleNeMmlFrame(int, TEQxPacket&) { return 0; }
  virtual void SendNMIDPacket(int, unsigned short) {}
  virtual bool IsNeMmlHandlerOver() { return false; }
  uint64_t GetNeId() const { return m_ullNeId; }
  bool IsNmidPending();

 protected:
  uint64_t m_ullNeId = 0;
  ACE_Thread_Mutex m_Lock;
  bool m_bNmidPending = true;
};

class TENeMmlProtocolAdapter : public TEProtocolAdapter {
 public:
  static TENeMmlProtocolAdapter* Instance();
  static TENeMmlProtocolAdapter* Existing();
  static void Destroy();

  // The framework's message operations: MML goes out only as command texts
  // (SendMessage below) and comes in only as bytes.
  unsigned long CancelMessage(TEMessage*) override { return 0; }
  unsigned long HandleMessage(TEMessage*) override { return 0; }
  using TEProtocolAdapter::SendMessage;
  // The text as one Qx packet of type 3: the send path's result.
  int SendMessage(int handle, unsigned long neId, std::string& text);
  // One packet at the front: its length, 0 when more are needed, -2 under
  // 16 bytes, -5 for a packet that does not read or an unknown type.
  int CheckMessageValid(int handle, std::vector<unsigned char>& bytes);
  // The same for bytes the caller keeps read-only (the framework's form): a
  // receive handler gets a copy of them.
  int CheckMessageValid(int handle, const std::vector<unsigned char>& bytes) override {
    std::vector<unsigned char> copy(bytes);
    return CheckMessageValid(handle, copy);
  }
  void RegisterDownInfo(TENeMmlCommuInfo* info);
  // Removes the object's entries and deletes it when it was listed; an
  // object that was not listed is left to its owner.
  void UnregisterDownInfo(TENeMmlCommuInfo* info);
  void HandleTimeout();
  // The head sent back with word 0 = its source and word 4 = 0.
  int SendEcho(int handle, const TEQxPacket& packet);
  size_t DownInfoCount();

 private:
  TENeMmlProtocolAdapter() : TEProtocolAdapter(5) {}
  ~TENeMmlProtocolAdapter() override = default;
  ACE_Thread_Mutex m_ListLock;
  std::list<TENeMmlCommuInfo*> m_Infos;
};

class TENeMmlTimerHandler : public ACE_Event_Handler {
 public:
  int handle_timeout(const ACE_Time_Value&, const void*) override {
    TENeMmlProtocolAdapter::Instance()->HandleTimeout();
    return 0;
  }
};
