#pragma once
// The Qx5 protocol adapter (protocol 3) as the Qx link layer uses it: the
// single exit of every Qx byte the link layer writes (through its send
// handlers or the connection) and the entry of the bytes received from GNE
// connections. A connection handler for hosting modules cuts a GNE
// connection's byte stream through it.

#include <functional>

#include "ZetoConnector.h"
#include "teprotocoladapter.h"

class TEQx5ProtocolAdapter : public TEProtocolAdapter {
 public:
  // Created on first use and registered with the adapter framework as
  // protocol 3 (the framework does not own it).
  static TEQx5ProtocolAdapter* Instance();
  static void Destroy();

  // The bytes of the first Qx packet in data, handled by the link layer:
  // consumed, 0 for more, negative when the stream is broken.
  int CheckMessageValid(int handle, const std::vector<unsigned char>& data);

 private:
  TEQx5ProtocolAdapter() : TEProtocolAdapter(3) {}
  ~TEQx5ProtocolAdapter() override = default;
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
  int CheckMessageValid(int handle, const std::vector<unsigned char>& data) override {
    return TEQx5ProtocolAdapter::Instance()->CheckMessageValid(handle, data);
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
