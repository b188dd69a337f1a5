#pragma once
// Result codes of the task framework and the message transport. They are small
// numbers, carried in the error-code field of an answer (ZetoMsgGetErrorCode)
// and returned by the send and receive calls; 0 is success.

#include <cstdint>

typedef uint32_t ZetoErrorCode;

enum : uint32_t {
  ZETO_SUCCESS = 0,
  ZETO_ERR_TIMEOUT = 1,         // no answer within the time-out
  ZETO_ERR_UNKNOWN_CMD = 2,     // the receiving process serves no such command
  ZETO_ERR_DECODE = 3,          // the body does not decode into the request
  ZETO_ERR_NO_ROUTE = 4,        // no task manager / task for the message
  ZETO_ERR_SEND = 5,            // the transport refused the message
  ZETO_ERR_ENCODE = 6,          // the value cannot be encoded
  ZETO_ERR_NOT_INIT = 7,        // the process is not registered
  ZETO_ERR_BAD_MSG = 8,         // lengths of the message do not fit
  ZETO_ERR_NULL_MSG = 9,        // no message given or received
  ZETO_ERR_STOPPED = 10,        // the process is stopping
  ZETO_ERR_NO_SN = 11,          // no free serial number
  ZETO_ERR_NO_CODEC = 12,       // no ASN.1 coding available in this process
  ZETO_ERR_HANDLER = 13,        // the handler failed (threw)
  ZETO_ERR_REFUSED = 14,        // the pre-work hook refused the message
  ZETO_ERR_NOT_SUPPORTED = 15,  // the command is registered but this build does not serve it
  // A request that carries neither a valid user token nor a valid service
  // token: the refusal code of the rights checks.
  ZETO_ERR_CALLER_REFUSED = 0x42005079,
};

// A short text for a code (for logs).
const char* ZetoErrorText(uint32_t code);
