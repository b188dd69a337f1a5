#pragma once
// The fibre-capable ports of the port queries as client messages, and their
// trace lines.

#include <cstdint>
#include <list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace asnfiber {
class AsnFiberPortList;
}

// One port a fibre may start or end at.
struct TEFiberPort {
  uint64_t neID = 0;
  int shelfID = -1;
  uint64_t slotID = 0;
  int ssID = -1;
  uint64_t portID = 0;
  std::string cliname;
  int level = 0;
  bool usable = false;
  std::string portName;
  std::vector<int> codes;  // the fibre types the port's checks settled on
  int singnal = 0;         // signal type
  int type = 0;            // port type
  int state = 0;
  int useState = 0;
  int bdtype = 0;  // board type
  std::string boardName;
  // The port's board is an Ethernet, a WDM, an interface board.
  bool bETH = false;
  bool bWDM = false;
  bool bIF = false;
  int direction = 0;
  std::string speed;
  int tdd = 0;
  std::string portFDN;
  std::list<std::pair<std::string, std::string>> nvList;
};

// One message per port, in order: the NE name (asked again only when the
// NE changes), the fibre types of the port type and the medium types of its
// last code from the fibre configuration. 0; -1 without the configuration;
// else the last NE-name error (that port's name stays empty).
int FiberPortList2AsnPhyFiberPort(uint64_t oneID, const std::list<TEFiberPort>& ports, asnfiber::AsnFiberPortList& out);
// The port's description: "TEFiberPort:neID=...,bdtype=..." with its fields.
std::string FiberPortText(const TEFiberPort& port);
// One trace line of a port (its description) at a level of the module's channel.
void TraceFiberPort(std::ostringstream& work, const TEFiberPort& port, int level);

class TNCPPort;
namespace ns_utilmib {
class TNCPPortIndex;
}

// Filter of the port selection of OnGetFilterFiberPort: true unless the
// port's inventory use state is 1 (in use).
bool IsPortTypeNotOne(TNCPPort& port);

// NE, shelf, slot, port and type of a port record into a fibre-port record,
// which becomes unusable until checked.
void FiberPort2TEFiberPort(const TNCPPort& port, TEFiberPort& out);
// The fibres leaving and entering the port in the module's fibre cache (-1
// for none). Always 0.
uint32_t GetFiberIDByPortIndex(const ns_utilmib::TNCPPortIndex& port, int& outId, int& inId);
