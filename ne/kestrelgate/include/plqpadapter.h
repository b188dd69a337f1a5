#pragma once
// PLQP (protocol 4): NE data inside Qx packets whose data begins "@SBS".
// The adapter sends a Qx packet the hosting module prepared and hands every
// received PLQP packet to all registered PLQP message adapters; it does not
// read PLQP itself.

#include <ace/Thread_Mutex.h>

#include <cstdint>
#include <vector>

#include "asn1adapter.h"
#include "teprotocoladapter.h"

struct TEQxPacket;

// The 32-byte PLQP head: four bytes, four 16-bit and five 32-bit fields.
#pragma pack(push, 1)
struct TEPLQPHead {
  uint8_t m_byField[4];
  uint16_t m_usField[4];
  uint32_t m_ulField[5];
  void HostToNet();
  void NetToHost();
};
#pragma pack(pop)
static_assert(sizeof(TEPLQPHead) == 32, "PLQP head is 32 bytes");

class TEPLQPMessage : public TEMessage {
 public:
  TEPLQPMessage();
  ~TEPLQPMessage() override;
  int InitMessage(int handle, const std::vector<unsigned char>& bytes, int length);
  // A non-zero kind: the id is the physical one, the logical one is looked
  // up; kind 0 the other way round.
  void SetNeId(unsigned long id, ESinkType kind);
  unsigned long GetNeId(ESinkType kind) const { return kind != 0 ? m_ulPhyId : m_ulLogicId; }
  const std::vector<unsigned char>& GetData() const { return m_data; }
  int HandleMessage() override { return 0; }
  TEMessageAdapter* GetMessageAdapter() { return nullptr; }
  // Hands the message to every registered PLQP message adapter.
  int HandleResponse();

 private:
  unsigned long m_ulPhyId = 0, m_ulLogicId = 0;
  std::vector<unsigned char> m_data;
};

class TEPLQPProtocolAdapter : public TEProtocolAdapter {
 public:
  static TEPLQPProtocolAdapter* Instance();
  static TEPLQPProtocolAdapter* Existing();
  static void Destroy();

  // The framework's message operations: PLQP messages are sent only as
  // prepared Qx packets (SendMessage below) and received only as bytes.
  unsigned long CancelMessage(TEMessage*) override { return 0; }
  unsigned long HandleMessage(TEMessage* message) override {
    return message != nullptr ? static_cast<unsigned long>(message->HandleMessage()) : static_cast<unsigned long>(-1);
  }
  unsigned long SendMessage(TEMessage*) override { return 0; }
  unsigned long SendMessage(int, TEMessage*) override { return 0; }
  // The byte-vector form is the base's (-1).
  using TEProtocolAdapter::CheckMessageValid;

  // Sends the packet (its head, in host order, is converted in place): 0,
  // 0x10000010 (no GNE, busy GNE, no connection), 0x9106 (NE not logged in,
  // asked only without a given handle) or the write's error.
  int SendMessage(int handle, TEQxPacket& packet);
  // A received PLQP packet goes to every adapter; the bytes always count as
  // consumed.
  int CheckMessageValid(int handle, std::vector<unsigned char>& bytes, int length);
  // A second registration of the same adapter adds a second entry.
  int RegistPLQPAdapter(const TEMessageAdapter* adapter);
  // Removes every entry of the adapter.
  int UnRegistPLQPAdapter(const TEMessageAdapter* adapter);
  int UnRegistPLQPAdapter() { return 0; }
  std::vector<TEMessageAdapter*>& GetPLQPAdapter() { return m_Adapters; }
  void AcquirePLQPMsgAdaptMtx() { m_AdapterLock.acquire(); }
  void ReleasePLQPMsgAdaptMtx() { m_AdapterLock.release(); }

 private:
  TEPLQPProtocolAdapter();
  ~TEPLQPProtocolAdapter() override = default;
  ACE_Thread_Mutex m_AdapterLock;
  std::vector<TEMessageAdapter*> m_Adapters;
};

// Base of the hosting module's PLQP message adapters.
class ZetoPLQPMessageAdapter : public TEAsn1MessageAdapter {
 public:
  ZetoPLQPMessageAdapter() : TEAsn1MessageAdapter(TEPLQPProtocolAdapter::Instance(), "ZetoPLQPMessageAdapter") {}
  // A TEAsn1Message whose version the adapter supports; the refusals are
  // printed.
  bool CanTranslate(TEMessage* message) override;
  int HandleMessage(TEMessage* message) override { return HandleMessageImpl(message); }
  int HandleResponse(TEMessage* response, TEMessage* source, void* userData, bool last) override;
  int HandleReport(TEMessage*) override { return -1; }
  virtual int HandleMessageImpl(TEMessage* message) = 0;
  virtual int HandleResponseImpl(TEMessage* response, TEMessage* source, void* userData) = 0;
};
