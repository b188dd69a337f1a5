#pragma once
// The transport layer of the proxy: one command message per send, handed to
// the host's message transport, with a synchronous wait for the matching
// answer where one is wanted, and the answer to a received request.

#include <cstdint>

#include "DFWDefs.h"

class AsnType;
class CmdMSG;

class MessageHelper {
 public:
  // body: an AsnType* (ASN.1 mode) or a raw buffer of bufLen bytes (bufMode).
  // response: ASN.1 mode, the address of the caller's AsnType* that receives
  // the decoded reply (may hold null: then the reply is only matched);
  // buffer mode, a void** that receives a new[] reply buffer (the caller
  // frees it) and rspLen its length. Time-out in seconds; -1 with no response
  // object only sends.
  static uint32_t SendDFWSyncMsg(uint64_t cmdCode, const DFWTarget& target, const void* body, void* response,
                                 int timeout, bool transFlag, bool bufMode, uint32_t bufLen, uint32_t* rspLen);
  static uint32_t SendDFWAsyncMsg(uint64_t cmdCode, const DFWTarget& target, const void* body, bool transFlag,
                                  bool bufMode, uint32_t bufLen);
  // Answers a received request with the body (AsnType*, may be null, or a
  // raw buffer).
  static uint32_t SendDFWResp(const CmdMSG* request, const void* body, bool bufMode, uint32_t bufLen);
};
