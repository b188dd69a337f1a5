#pragma once
// The commands the IP allocation module serves (task managers 16 and 17):
// for each code the factories of its request and response, each returning a
// new default message that the caller owns. The used-IP synchronisation
// (11537212) registers no response: its answer is a series of
// QAsnSynUsedIPRsp frames, made with createFrame.
//
// The events the module subscribes to and the NE queries it sends: for each
// code the factory of the event body, or of the query's request and response.

#include <cstddef>

class AsnType;

namespace qconcordmgripalloc {

typedef AsnType* (*IpAllocFactory)();

struct IpAllocCommand {
  unsigned long code;
  IpAllocFactory createRequest;
  IpAllocFactory createResponse;  // null for 11537212
  int taskManager;
};

// All commands, ascending by code; *count receives their number.
const IpAllocCommand* IpAllocCommands(size_t* count);
// The command of code, or null.
const IpAllocCommand* FindIpAllocCommand(unsigned long code);
// A new frame of the used-IP synchronisation answer.
AsnType* CreateSynUsedIpFrame();

enum IpAllocMessageKind { kIpAllocEvent = 1, kIpAllocNeQuery = 2 };

struct IpAllocMessage {
  unsigned long code;
  IpAllocMessageKind kind;
  IpAllocFactory createBody;      // the event body, or the query's request
  IpAllocFactory createResponse;  // the query's response; null for an event
};

// The events and NE queries, ascending by code; *count receives their number.
const IpAllocMessage* IpAllocMessages(size_t* count);
// The event or NE query of code, or null.
const IpAllocMessage* FindIpAllocMessage(unsigned long code);

}  // namespace qconcordmgripalloc
