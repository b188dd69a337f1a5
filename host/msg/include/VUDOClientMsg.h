#pragma once
// Notifications to the client processes.

class AsnType;

namespace VUDO_util {

// Sends `msg` as command `cmdCode` to every process of the number `target`
// (the clients), without waiting for answers. 0, ZETO_ERR_NULL_MSG without a
// message, ZETO_ERR_NOT_INIT while this process is not on the message
// transport, or the transport's code.
int SendClientBCMsg(unsigned long cmdCode, const AsnType* msg, unsigned short target);

}  // namespace VUDO_util
