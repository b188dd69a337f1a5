#pragma once
// The Qx5 protocol adapter (protocol 3) as the Qx link layer uses it: the
// single exit of every Qx byte the link layer writes (through its send
// handlers or the connection) and the entry of the bytes received from GNE
// connections. A connection handler for hosting modules cuts a GNE
// connection's byte stream through it.

#include <functional>
#include <list>
#include <map>

#include "ZetoConnector.h"
#include "lyrexprotocolmgr.h"
#include "teprotocoladapter.h"

class TEMessage;
class TEMessageAdapter;

class TEQx5ProtocolAdapter : public TEProtocolAdapter, public TEQxMessageHandler {
 public:
  // Created on first use and registered with the adapter framework as
  // protocol 3 (the framework does not own it).
  static TEQx5ProtocolAdapter* Instance();
  static void Destroy();

  // Serials 1, 2, ...: in the normal registration mode 65535 is never
  // handed out (1 follows 65534), in the others 0xFFFFFFFF.
  unsigned long RequireMessageSerial() override;
  unsigned long GetCurrentSerialNo();

  // Request: SendMessage; response or report: the message's HandleMessage.
  unsigned long HandleMessage(TEMessage* message) override;
  // Checks GNE, connection, NMID and login, then sends: 0, 0x4101800F
  // empty, 0x10000010 no GNE or connection, 0x41018010 NMID refused,
  // 0x9106 NE not logged in, or the link layer's result.
  unsigned long SendMessage(TEMessage* message) override;
  // Serialises and hands the stream to the link layer for `handle`.
  unsigned long SendMessage(int handle, TEMessage* message) override;
  unsigned long CancelMessage(TEMessage* message) override;

  // The bytes of the first Qx packet in data, handled by the link layer:
  // consumed, 0 for more, negative when the stream is broken.
  int CheckMessageValid(int handle, const std::vector<unsigned char>& data) override;

  // Report adapters by command code; a later registration replaces.
  void AddRptMsgAdapter(unsigned short code, TEMessageAdapter* adapter);
  TEMessageAdapter* GetRptMsgAdapter(unsigned short code);
  void GetAllRegRptCmd(std::list<unsigned short>& codes);

  // A complete Qx message from the link layer: Qx5 streams are parsed and
  // handed on (reports to the report queue, responses to the assembly);
  // Qx4 streams go to the Qx4 adapter.
  int HandleQxMessage(int handle, uint32_t srcNeId, bool qx5, TEByteVec& message) override;
  // In the SMP process every report arrives on the SMP connection, which is
  // no NE's own: a Qx5 report is still handled when the destination's low
  // 24 bits are 0, 0xFFFFFF or the source's GNE.
  int HandleQxMessageTo(int handle, uint32_t srcNeId, uint32_t dstWord, bool qx5, TEByteVec& message) override;

 private:
  int HandleQx(int handle, uint32_t srcNeId, const uint32_t* dstWord, bool qx5, TEByteVec& message);
  TEQx5ProtocolAdapter() : TEProtocolAdapter(3) {}
  ~TEQx5ProtocolAdapter() override = default;

  // Report adapters are also registered while NEs report (the NE manager's
  // subscription command adds them on a task thread while the receive
  // threads look them up), so the map has a lock of its own.
  std::mutex m_RptLock;
  std::map<unsigned short, TEMessageAdapter*> m_RptAdapters;
};

// Registers a report adapter for a code when constructed (modules define
// these statically).
struct TEInitQx5ReportMsgAdapter {
  TEInitQx5ReportMsgAdapter(unsigned short code, TEMessageAdapter* adapter) {
    TEQx5ProtocolAdapter::Instance()->AddRptMsgAdapter(code, adapter);
  }
};

// The connection handler of GNE connections: received bytes go through the
// Qx5 adapter into the link layer (which handles each packet as it cuts
// it); connection changes go to the callbacks (the hosting module
// registers its NEs again on a connect and forgets them on a drop).
class TEQxConnectionHandler : public ZetoConnectionHandler {
 public:
  using Event = std::function<void(ZetoConnector&)>;
  TEQxConnectionHandler(Event onConnected = nullptr, Event onDisconnected = nullptr)
      : m_OnConnected(std::move(onConnected)), m_OnDisconnected(std::move(onDisconnected)) {}
  // A packet head split by the stream (under 16 bytes so far) waits for
  // its rest; it does not reset the connection.
  int CheckMessageValid(int handle, const std::vector<unsigned char>& data) override {
    const int used = TEQx5ProtocolAdapter::Instance()->CheckMessageValid(handle, data);
    return used == QX_SHORT_BUFFER ? 0 : used;
  }
  // The packet was handled while it was cut.
  void HandleRecvData(ZetoConnector&, const unsigned char*, size_t) override {}
  void OnConnected(ZetoConnector& c) override {
    if (m_OnConnected) m_OnConnected(c);
  }
  void OnDisconnected(ZetoConnector& c) override {
    if (m_OnDisconnected) m_OnDisconnected(c);
  }

 private:
  Event m_OnConnected, m_OnDisconnected;
};
