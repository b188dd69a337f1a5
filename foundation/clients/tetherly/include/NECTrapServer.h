#pragma once
// NE-to-trap-server bindings, told to the device-access REST service and to
// the trap dispatcher (in that order). Failures are traced only.

#include <list>
#include <string>

#include "LightString.h"

namespace NEC {

using NEIPString = light_basic_string<char, std::char_traits<char>, smallobj_allocator<char> >;

struct _NEIP2SERVERID {
  NEIPString strNEIP;
  short sServerID = 0;
};

class CTrapServer {
 public:
  static void NotifyNECreated(std::list<_NEIP2SERVERID>& bindings);
  static void NotifyNECreated(const char* neIp, short serverId);
  // Deletes the addresses, then registers the bindings.
  static void NotifyNETransfer(std::list<_NEIP2SERVERID>& bindings);
  static void NotifyNETransfer(const char* neIp, short serverId);
  static void NotifyNEDelete(std::list<NEIPString>& neIps);
  static void NotifyNEDelete(const char* neIp);
};

// The text requests of the trap dispatcher.
class TrapProxy {
 public:
  virtual ~TrapProxy() = default;
  static constexpr unsigned long CMD_NE_BOUND = 0x3FFB9F;
  static constexpr unsigned long CMD_NE_REMOVED = 0x3FFBA0;
  // "address,id,address,id,..." / "address,address,...": 0 when answered.
  static int SendNEBound(const std::string& text);
  static int SendNERemoved(const std::string& text);
};

}  // namespace NEC
