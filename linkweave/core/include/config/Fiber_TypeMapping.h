#pragma once
// What fibre types may do: the port types a fibre of each type may end on
// (and the inverse), the media of each type, the NE types with shelf-level
// handling, the port-level pairs that may be joined (all from "fiber.cfg"),
// and the default link style of each fibre type (the mirror of the table
// InventoryDB..tbl_FiberLinkStyle).
//
// One object per process (Instance). The module's Init calls Init once before
// any command is served; after that the configuration part is only read, so
// readers take no lock. The link-style mirror alone changes later and is
// guarded by m_mutex.

#include <ace/Thread_Mutex.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "FiberErrors.h"
#include "FiberPortInfo.h"
#include "UtilMibLinkweave.h"  // the fibre type codes

class TNCPPort;

// Result codes of the configuration.
constexpr unsigned int FIBER_ERR_CONF_PATH = 0x42008123;       // the configuration path is empty
constexpr unsigned int FIBER_ERR_TYPE_UNDECIDED = 0x42008103;  // a fibre type that cannot be settled
constexpr unsigned int FIBER_ERR_PORT_USED = 0x42008119;       // the port is already used that way

// The default drawing of a fibre type's links.
class FiberLinkStyle {
 public:
  int m_iLinkStyle = 0;
  int m_iLinkWidth = 0;
  int m_iLinkDirection = 0;
  bool operator==(const FiberLinkStyle& o) const {
    return m_iLinkStyle == o.m_iLinkStyle && m_iLinkWidth == o.m_iLinkWidth && m_iLinkDirection == o.m_iLinkDirection;
  }
};

class Fiber_TypeMapping {
 public:
  // The process's object, built on first use (its file: the package root +
  // "common/inventory/conf/fiber.cfg").
  static Fiber_TypeMapping* Instance();

  // The process's object: empty tables, the flags at their initial values,
  // then the file fixed (DefaultConfFile). Reads nothing yet.
  Fiber_TypeMapping();
  // An object reading the given file (empty: every read step refuses with
  // FIBER_ERR_CONF_PATH). Reads nothing yet.
  explicit Fiber_TypeMapping(const std::string& confFile);
  // The file of the process's object: the package root +
  // "common/inventory/conf/fiber.cfg", "../common/inventory/conf/fiber.cfg"
  // when the root is unknown.
  static std::string DefaultConfFile();

  // Loads the configuration and the default link styles; every step runs
  // whatever the earlier ones gave (failures are logged); always 0.
  unsigned int Init();

  unsigned int readFiber2PortFromDB();
  unsigned int readFiber2MediumFromDB();
  unsigned int GetConfiguration();
  // Appends the numbers of a number-list key of the file to out; a key that
  // cannot be read is traced and leaves out as it was, an empty key name
  // reads nothing. Always 0.
  unsigned int GetConfToInvVec(const std::string& key, std::vector<int>& out) const;

  // ---- port checks ----
  // Appends the fibre types a port (type, signal kind 0 electrical, 1
  // optical, 255 unknown) supports to `supported`; 0 or FIBER_ERR_PORT_TYPE.
  unsigned int GetPortSupportFiber(int portType, unsigned char signalKind, int requestedType,
                                   std::vector<int>& supported) const;
  // The same for a port record: its type and signal kind, its list of
  // supported fibre types.
  unsigned int GetPortSupportFiber(FiberPortInfo& port, int requestedType) const {
    return GetPortSupportFiber(port.m_iPortType, port.m_ucSignalKind, requestedType, port.m_vecSupportFiberType);
  }
  // 0 when the port may carry a fibre of the type, FIBER_ERR_PORT_TYPE when
  // not.
  unsigned int CheckMatchPortType(const TNCPPort& port, int fiberType) const;
  // Settles the undecided type 300 from the ends' signal kinds (fibre 310
  // with medium 1, or cable 312 with medium 6); a known type is kept; any
  // other type gives FIBER_ERR_TYPE_UNDECIDED and leaves the record.
  unsigned int ChangeFBTypeBySignal(const TNCPPort& aPort, const TNCPPort& zPort, ns_utilmib::TELinkweave& fiber) const;
  // Whether the NE type is one of the configured shelf-capable types of the
  // module's configuration (false when there is none).
  static bool IsSupportShelfNeType(int neType);
  // The port-level rule of the fibre operations: a (source, sink) pair is
  // refused only when both are non-zero, one is below 0xF000, they differ and
  // the pair is not configured.
  bool IsPortLevelPairAllowed(int srcLevel, int snkLevel) const;

  // ---- default link styles ----
  // Reads the table into the mirror (entries without a row keep theirs).
  unsigned int GetDefaultLinkStyleFromDB();
  // Re-reads the table, then copies the mirror into out.
  unsigned int GetFiberLinkStyleFromDB(std::map<int, FiberLinkStyle>& out);
  // The mirror entry of a type (an all-zero entry is made for a type without
  // one).
  FiberLinkStyle GetDefaultLinkStyle(int fiberType);
  // The whole mirror.
  void GetDefaultLinkStyle(std::map<int, FiberLinkStyle>& out);
  // Writes the table row of the type (made when missing), then the mirror;
  // on a failed write the mirror keeps the old style.
  unsigned int UpdateDefaultLinkStyle(int fiberType, const FiberLinkStyle& style);

  // Read by the fibre operations, the filter and the script import.
  std::map<int, std::vector<int>> m_mapFiber2Port;
  std::map<int, std::vector<int>> m_mapPort2Fiber;
  std::map<int, std::vector<int>> m_mapFiber2Medium;
  std::string m_strConfFile;
  bool m_bNeedFilterBySignal = true;
  bool m_bSortPortByOne = false;
  bool m_bImportFiberForNmNetwork = true;
  std::set<int> m_setShelfNeType;
  std::vector<std::pair<int, int>> m_vecPortLevel;

 private:
  bool ReadPortLevelPairs(const std::string& key);
  void ReadNumberKeys(const char* const* keys, std::map<int, std::vector<int>>& map, bool inverse);

  std::map<int, FiberLinkStyle> m_mapDefaultLinkStyle;
  ACE_Thread_Mutex m_mutex;  // guards m_mapDefaultLinkStyle only
};

// The statements of the link-style table.
namespace dao {
class CSqlSession;
class CExecResult;
class CExecStatus;
}  // namespace dao
class Fiber_TypeMappingDAO {
 public:
  static dao::CExecStatus GetDefaultLinkStyleFromDB(dao::CExecResult& cursor, dao::CSqlSession& session);
  // Rows changed in `changed`.
  static dao::CExecStatus UpdateDefaultLinkStyle(dao::CSqlSession& session, int fiberType, int linkStyle, int linkWidth,
                                                 int linkDirection, long long& changed);
  static dao::CExecStatus InsertDefaultLinkStyle(dao::CSqlSession& session, int fiberType, int linkStyle, int linkWidth,
                                                 int linkDirection);
};

// The use check of a fibre end: refuses a port already used the way the new
// fibre would use it (direction 2 one way, 1 and 3 both ways; `sourceEnd`
// for the A end). Fills the port's second use state from the script import
// while one runs, else from the fibre cache. 0, FIBER_ERR_PORT_USED or
// 0xFFFFFFFF without the import cache.
unsigned int CheckPortState(TNCPPort& port, unsigned char direction, int fiberType, bool sourceEnd);
