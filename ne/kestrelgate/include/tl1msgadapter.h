#pragma once
// The task side of the TL1 road: the base of the message adapters that turn
// a task message into a ZetoTL1Msg of input messages and the collected
// responses back into the task's answer, and the registration object of the
// report adapters.

#include <map>
#include <string>
#include <vector>

#include "asn1adapter.h"

class ZetoTL1Msg;

class ZetoTL1MessageAdapter : public TEAsn1MessageAdapter {
 public:
  // Sink: ZetoTL1ProtocolAdapter::Instance().
  ZetoTL1MessageAdapter();
  ~ZetoTL1MessageAdapter() override;
  int HandleMessage(TEMessage*) override { return -1; }
  int HandleResponse(TEMessage*, TEMessage*, void*, bool) override { return -1; }
  int HandleReport(TEMessage*) override { return -1; }

  // The positional parameter names of a command ("RTRV_EQPT"): the exact
  // key, else the longest registered key inside a name with "_"; null
  // without one. The NE id is not used.
  virtual const std::vector<std::string>* getPosParamsName(const std::string& command, unsigned long neId);
  // Registers every NE message of the sink (ctag = its serial) as awaited by
  // the source, with a collecting message of empty responses in the
  // source's record: 0, or -1 without a sink or NE messages.
  int RegisterMessage(TEAsn1Message* source, ZetoTL1Msg* sink);
  // The framework's registration: a sink that is not a ZetoTL1Msg counts as
  // none, a source that is not a TEAsn1Message as none.
  int RegisterMessage(TEMessage* source, TEMessage* sink) override;

 protected:
  // Names per command; derived classes fill it.
  void SetPosParamsName(const std::string& command, const std::vector<std::string>& names);

 private:
  std::map<std::string, std::vector<std::string>*> m_PosParams;
};

// Registers a report adapter for a command key at load time.
class ZetoInitTL1MsgAdapter {
 public:
  ZetoInitTL1MsgAdapter(const std::string& key, ZetoTL1MessageAdapter* adapter);
};
