// The fibre-type configuration ("fiber.cfg") and the port checks.

#include <ace/Guard_T.h>
#include <ace/Object_Manager.h>
#include <ace/Recursive_Thread_Mutex.h>

#include <atomic>
#include <mutex>

#include "FiberDebug.h"
#include "Fiber_TypeMapping.h"
#include "HostInvRecords.h"
#include "MantlePaths.h"
#include "SDHDataManager.h"
#include "ScriptPortStateCache.h"
#include "UtilMibLinkweave.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZetoReg.h"

using namespace ns_utilmib;  // the fibre type codes

namespace {

// Loads the fibre settings from the configuration file into maps, sets and flags, then answers
// from them which fibre types a port takes and whether two port levels may be joined. Init runs
// the loading steps and the const queries read what those leave behind, so load before querying.
// CheckPortState stands apart: it takes a port's use state from the running script import or from
// the data manager and decides whether one more fibre may end there.
const char* const kPortKeys[] = {"FB_TYPE_FIBER", "FB_TYPE_VIRTUAL", "FB_TYPE_CABLE", "FB_TYPE_MICROWAVE"};
const char* const kMediumKeys[] = {"FB_TYPE_FIBER_MEDIUM", "FB_TYPE_VIRTUAL_MEDIUM", "FB_TYPE_CABLE_MEDIUM",
                                   "FB_TYPE_MICROWAVE_MEDIUM"};
// Parallel to kPortKeys and kMediumKeys: the numbers under key i are filed under type i, so the
// three arrays must keep one order and the length of 4 that ReadNumberKeys loops over.
const int kKeyTypes[] = {FIBER_TYPE_FIBER, FIBER_TYPE_VIRTUAL, FIBER_TYPE_CABLE, FIBER_TYPE_MICROWAVE};

const int kDefaultShelfNeTypes[] = {2013, 2024, 1966, 2043, 1973, 1975, 2002, 2008, 2026, 1967};
// Pairs are directed, source level first, which is why each combination is listed in both
// directions.
const std::pair<int, int> kDefaultPortLevels[] = {
    {0x4005, 0x4006}, {0x4006, 0x4005}, {0x4003, 0x4004}, {0x4004, 0x4003}};

constexpr int kVirtualFiberPortType = 65572;  // 0x10024: always a virtual-fibre end
constexpr unsigned long kFirstCheckedNe = 0x300000;

// A text key of the file; false when it cannot be read.
bool ReadText(const std::string& file, const char* key, std::string& out) {
  char buf[4096] = {};
  int len = 4095;
  if (ZetoGetRegString(key, buf, len, file.c_str()) == 0) return false;
  if (len < 0) len = 0;
  // The reader hands the length back through len; clamping it to 0..4095 keeps assign inside buf
  // whatever comes back.
  if (len > 4095) len = 4095;
  out.assign(buf, static_cast<size_t>(len));
  return true;
}

void TraceStep3(const char* step, unsigned int code) {
  FiberTrace(3, "FIBER_TRACE: '%s', errCode(%d). \n", step, static_cast<int>(code));
}

}  // namespace

// Made on the first call under ACE's static-object lock (tested again once
// held) and kept until the process ends; none when the lock is not taken.
Fiber_TypeMapping* Fiber_TypeMapping::Instance() {
  static std::atomic<Fiber_TypeMapping*> slot{nullptr};
  // The acquire load pairs with the release store below, so a thread that skips the lock still
  // sees a fully constructed object. The object comes without its settings: the constructor sets
  // only the path, and Init has to be called separately.
  if (Fiber_TypeMapping* p = slot.load(std::memory_order_acquire)) return p;
  ACE_GUARD_RETURN(ACE_Recursive_Thread_Mutex, guard, *ACE_Static_Object_Lock::instance(), nullptr);
  Fiber_TypeMapping* p = slot.load(std::memory_order_relaxed);
  if (p == nullptr) {
    p = new Fiber_TypeMapping();
    slot.store(p, std::memory_order_release);
  }
  return p;
}

// Answers false both for a type that is not in the set and when no instance could be obtained.
bool Fiber_TypeMapping::IsSupportShelfNeType(int neType) {
  const Fiber_TypeMapping* mapping = Instance();
  return mapping != nullptr && mapping->m_setShelfNeType.count(neType) != 0;
}

std::string Fiber_TypeMapping::DefaultConfFile() {
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
    VUDO_util::TETrace("Fiber_TypeMapping::Fiber_TypeMapping() call EmfGetServerPath get config file path failure !\n");
    return "../common/inventory/conf/fiber.cfg";
  }
  // No separator is inserted, so root has to end with one. The fallback path above is relative and
  // therefore depends on the working directory of the process.
  return root + "common/inventory/conf/fiber.cfg";
}

Fiber_TypeMapping::Fiber_TypeMapping() { m_strConfFile = DefaultConfFile(); }

Fiber_TypeMapping::Fiber_TypeMapping(const std::string& confFile) : m_strConfFile(confFile) {}

// The steps are independent: a failed one is traced and the next still runs. The result is 0 even
// then, so callers learn of a failure only from the trace.
unsigned int Fiber_TypeMapping::Init() {
  if (unsigned int rc = readFiber2PortFromDB()) TraceStep3("Call readFiber2PortFromDB!", rc);
  if (unsigned int rc = readFiber2MediumFromDB()) TraceStep3("Call readFiber2MediumFromDB!", rc);
  if (unsigned int rc = GetConfiguration()) TraceStep3("Call GetConfiguration!", rc);
  if (unsigned int rc = GetDefaultLinkStyleFromDB()) TraceStep3("Call GetDefaultLinkStyleFromDB!", rc);
  return 0;
}

// A key that cannot be read is skipped, leaving its type without an entry in the map.
void Fiber_TypeMapping::ReadNumberKeys(const char* const* keys, std::map<int, std::vector<int>>& map, bool inverse) {
  for (int i = 0; i < 4; ++i) {
    std::string text;
    if (!ReadText(m_strConfFile, keys[i], text)) continue;
    std::vector<int> numbers;
    VUDO_util::StrToNumList(text, numbers);
    for (int n : numbers) {
      map[kKeyTypes[i]].push_back(n);
      // Builds the reverse lookup used by GetPortSupportFiber. A port type listed under both the
      // fibre and the cable key ends up with both types, in key order. Media pass inverse as
      // false, since their numbers would otherwise mix with port types in this map.
      if (inverse) m_mapPort2Fiber[n].push_back(kKeyTypes[i]);
    }
  }
}

unsigned int Fiber_TypeMapping::readFiber2PortFromDB() {
  if (m_strConfFile.empty()) return FIBER_ERR_CONF_PATH;
  ReadNumberKeys(kPortKeys, m_mapFiber2Port, true);
  return 0;
}

unsigned int Fiber_TypeMapping::readFiber2MediumFromDB() {
  if (m_strConfFile.empty()) return FIBER_ERR_CONF_PATH;
  ReadNumberKeys(kMediumKeys, m_mapFiber2Medium, false);
  return 0;
}

unsigned int Fiber_TypeMapping::GetConfToInvVec(const std::string& key, std::vector<int>& out) const {
  if (key.empty()) return 0;
  std::string text;
  if (!ReadText(m_strConfFile, key.c_str(), text)) {
    VUDO_util::TETrace("Fiber_TypeMapping::GetConfToInvVec read conf failed! key:%s", key.c_str());
    return 0;
  }
  VUDO_util::StrToNumList(text, out);
  return 0;
}

// Splits the text at ';' and expects exactly two numbers in each segment. One bad segment rejects
// the whole text, and so does a trailing ';', because it leaves an empty last segment. Pairs read
// before the bad one are already in m_vecPortLevel by then, so the caller must replace the
// contents on false.
bool Fiber_TypeMapping::ReadPortLevelPairs(const std::string& key) {
  std::string text;
  if (!ReadText(m_strConfFile, key.c_str(), text) || text.empty()) return false;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(';', start);
    const std::string segment = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::vector<int> numbers;
    if (segment.empty() || !VUDO_util::StrToNumList(segment, numbers) || numbers.size() != 2) return false;
    m_vecPortLevel.emplace_back(numbers[0], numbers[1]);
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

unsigned int Fiber_TypeMapping::GetConfiguration() {
  if (m_strConfFile.empty()) return FIBER_ERR_CONF_PATH;
  const char* file = m_strConfFile.c_str();
  int value = 0;
  // A nonzero return means the key was read. The flags move only on one value: 0 switches this
  // filter off, while 1, 7 or an unreadable key leave the member as it was.
  if (ZetoGetRegInt("NEED_FILTER_BY_SIGNAL", value, file) != 0) {
    if (value == 0) m_bNeedFilterBySignal = false;
  } else {
    VUDO_util::TETrace("Get NEED_FILTER_BY_SIGNAL failed.");
  }
  if (ZetoGetRegInt("SORT_PORT_BY_ONE", value, file) != 0) {
    if (value == 1) m_bSortPortByOne = true;
  } else {
    VUDO_util::TETrace("Get SORT_PORT_BY_ONE failed.");
  }

  m_setShelfNeType.clear();
  std::vector<int> neTypes;
  if (GetConfToInvVec("SUPPORT_SHELF_NETYPE", neTypes) == 0) {
    m_setShelfNeType.insert(neTypes.begin(), neTypes.end());
  } else {
    FiberTrace(3, "GetConfToInvVec SUPPORT_SHELF_NETYPE. set default netype.");
    m_setShelfNeType.insert(std::begin(kDefaultShelfNeTypes), std::end(kDefaultShelfNeTypes));
  }

  m_vecPortLevel.clear();
  if (!ReadPortLevelPairs("SUPPORT_PORT_LEVEL")) {
    FiberTrace(3, "GetConfToInvVec SUPPORT_PORT_LEVEL failed. set default portlevel.");
    // assign rather than insert, so that pairs kept from a half-read text do not survive beside
    // the defaults.
    m_vecPortLevel.assign(std::begin(kDefaultPortLevels), std::end(kDefaultPortLevels));
  }
  for (const auto& p : m_vecPortLevel) FiberTrace(3, "src:%d,dst:%d", p.first, p.second);

  if (ZetoGetRegInt("IMPORTFIBER_FOR_NMNETWORK", value, file) != 0) {
    if (value == 0) m_bImportFiberForNmNetwork = false;
  } else {
    VUDO_util::TETrace("Get IMPORTFIBER_FOR_NMNETWORK failed.");
  }
  return 0;
}

// Appends to supported without clearing it. A result of 0 does not promise a type: an unmapped
// port type, or a signal kind other than 0, 1 and 255 while the filter is on, returns 0 and adds
// nothing.
unsigned int Fiber_TypeMapping::GetPortSupportFiber(int portType, unsigned char signalKind, int requestedType,
                                                    std::vector<int>& supported) const {
  // Tested before the signal kind, so this port type yields a virtual fibre whatever its signal
  // and whatever type was requested.
  if (portType == kVirtualFiberPortType) {
    FiberTrace(1, "step into fiberPort.portType is %d", portType);
    supported.push_back(FIBER_TYPE_VIRTUAL);
    return 0;
  }
  // Without a usable signal kind the configured port map decides; otherwise the signal alone does,
  // and the map is not consulted.
  if (!m_bNeedFilterBySignal || signalKind == 255) {
    auto it = m_mapPort2Fiber.find(portType);
    if (it != m_mapPort2Fiber.end()) supported.insert(supported.end(), it->second.begin(), it->second.end());
    return 0;
  }
  if (signalKind == 0) {
    if (requestedType == FIBER_TYPE_FIBER) {
      FiberTrace(1, "[Fiber_TypeMapping::GetPortSupportFiber]err:signal=elec,type=fiber");
      return FIBER_ERR_PORT_TYPE;
    }
    supported.push_back(FIBER_TYPE_CABLE);
    return 0;
  }
  if (signalKind == 1) {
    if (requestedType == FIBER_TYPE_CABLE) {
      FiberTrace(1, "[Fiber_TypeMapping::GetPortSupportFiber]err:signal=opt,type=cable");
      return FIBER_ERR_PORT_TYPE;
    }
    supported.push_back(FIBER_TYPE_FIBER);
  }
  return 0;
}

// Fibre type 0 and NE ids below 0x300000 pass unchecked. Beyond that an electrical port (kind 0)
// refuses a fibre and an optical one (kind 1) refuses a cable, while other kinds pass this test.
unsigned int Fiber_TypeMapping::CheckMatchPortType(const TNCPPort& port, int fiberType) const {
  if (fiberType == 0) return 0;
  if (port.m_index.m_ulNeID < kFirstCheckedNe) return 0;
  if ((port.m_ucSignalKind == 0 && fiberType == FIBER_TYPE_FIBER) ||
      (port.m_ucSignalKind == 1 && fiberType == FIBER_TYPE_CABLE))
    return FIBER_ERR_PORT_TYPE;
  // Microwave is the one type checked against the configured port list, and a missing list refuses
  // every port that gets this far.
  if (fiberType == FIBER_TYPE_MICROWAVE) {
    auto it = m_mapFiber2Port.find(FIBER_TYPE_MICROWAVE);
    if (it == m_mapFiber2Port.end()) return FIBER_ERR_PORT_TYPE;
    for (int t : it->second)
      if (t == port.m_iPortType) return 0;
    return FIBER_ERR_PORT_TYPE;
  }
  return 0;
}

unsigned int Fiber_TypeMapping::ChangeFBTypeBySignal(const TNCPPort& aPort, const TNCPPort& zPort,
                                                     ns_utilmib::TELinkweave& fiber) const {
  const int type = fiber.m_usType;
  // A type already decided is left alone together with its medium; only FIBER_TYPE_UNKNOWN is
  // derived from the ports, and other codes outside the range are an error.
  if (type >= FIBER_TYPE_FIBER && type <= FIBER_TYPE_STATIC) return 0;
  if (type != FIBER_TYPE_UNKNOWN) return FIBER_ERR_TYPE_UNDECIDED;
  // An electrical Z end gives a cable; an electrical A end a fibre only with
  // an optical Z end.
  const unsigned char a = aPort.m_ucSignalKind;
  const unsigned char z = zPort.m_ucSignalKind;
  // With a = 0 and z = 255 this is false, giving a cable with medium 6; with both at 255 it is
  // true, giving a fibre with medium 1.
  const bool fibre = z != 0 && (a != 0 || z == 1);
  fiber.m_usType = static_cast<unsigned short>(fibre ? FIBER_TYPE_FIBER : FIBER_TYPE_CABLE);
  fiber.m_ucMediumType = static_cast<unsigned char>(fibre ? 1 : 6);
  return 0;
}

// Level 0 at either end matches anything, as do equal levels and two levels from 0xF000 up. The
// rest need a listed pair in this direction: by default 0x4005 to 0x4006 passes, 0x4005 to 0x4003
// does not.
bool Fiber_TypeMapping::IsPortLevelPairAllowed(int srcLevel, int snkLevel) const {
  if (srcLevel == 0 || snkLevel == 0) return true;
  if (srcLevel >= 0xF000 && snkLevel >= 0xF000) return true;
  if (srcLevel == snkLevel) return true;
  for (const auto& p : m_vecPortLevel)
    if (p.first == srcLevel && p.second == snkLevel) return true;
  return false;
}

// Besides answering, this overwrites port.m_usUseState2. The port is refused if either that state
// or the m_usUseState it came with conflicts with the new fibre.
unsigned int CheckPortState(TNCPPort& port, unsigned char direction, int /*fiberType*/, bool sourceEnd) {
  ScriptPortStateCache* import = ScriptPortStateCache::Instance();
  if (import == nullptr) return 0xFFFFFFFF;
  if (import->IsImportRunning())
    port.m_usUseState2 = import->GetState(port.m_index);
  else
    port.m_usUseState2 = pSDHDataManager != nullptr ? pSDHDataManager->GetPortUseState(port.m_index) : 0;
  const unsigned short s1 = port.m_usUseState;
  const unsigned short s2 = port.m_usUseState2;
  // For these directions any existing use at all blocks the port.
  if (direction == 1 || direction == 3) return s1 != 0 || s2 != 0 ? FIBER_ERR_PORT_USED : 0;
  if (direction == 2) {
    // States follow ScriptPortStateCache: 1 both ways, 2 source, 3 sink. A one-way fibre may
    // therefore start at a port in state 3, which only receives so far, but not at one in state 1
    // or 2.
    const unsigned short other = sourceEnd ? 2 : 3;  // a fibre already leaves / enters
    auto refused = [other](unsigned short s) { return s == 1 || s == other; };
    return refused(s1) || refused(s2) ? FIBER_ERR_PORT_USED : 0;
  }
  FiberTrace(1, "CheckPortState do assert log");
  return 0;
}
