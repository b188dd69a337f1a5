// The fibre script import: commands 0x620001 read in batches of 501, their
// ends resolved to ports, new fibres created and stored fibres changed; every
// line that cannot be imported is reported to the script error list.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>

#include "AsnInt.h"
#include "CAsnCmd.h"
#include "FiberCaller.h"
#include "FiberChange.h"
#include "FiberCmdHandlers.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberInvRestAgent.h"
#include "FiberInventAccessIF.h"
#include "FiberLookups.h"
#include "FiberNeMaps.h"
#include "FiberPipe.h"
#include "FiberPortIPRest.h"
#include "FiberScriptParaNames.h"
#include "FiberScriptSupport.h"
#include "FiberToClient.h"
#include "Fiber_TypeMapping.h"
#include "InvRestAgent.h"
#include "InvUtil.h"
#include "ModuleMgr.h"
#include "SDHDataManager.h"
#include "ScriptFiberLines.h"
#include "ScriptFiberparaIF.h"
#include "ScriptPortStateCache.h"
#include "TNFiberAdapter.h"
#include "TNInvtDataLayerIF.h"
#include "TNLockMgr.h"
#include "TNSDHDataMgrIF.h"
#include "UtilMibIds.h"
#include "VUDOScriptEnum.h"
#include "VUDOScriptErrMgr.h"
#include "VUDOScriptProgress.h"
#include "VUDOText.h"
#include "VUDOTime.h"
#include "VUDOTimeZone.h"
#include "VUDOTrace.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoRes.h"

namespace {

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

// The flag lets callers tell a parameter that is absent from one that is there with an empty
// value; several defaults apply only to the absent case.
std::string Param(const VUDO_script::TScriptCmdRef& cmd, const char* name, bool& present) {
  std::string v;
  present = cmd.GetPara(name, v, true);
  return v;
}

// A key without a text is returned as it is, so the report still says something and no string is
// built from null.
std::string Res(const char* key) {
  const char* t = ZetoGetResString(key);
  return t != nullptr ? std::string(t) : std::string(key);
}

void Report(const std::string& file, long line, unsigned long code, const std::string& text) {
  VUDO_script::TEScriptErrMgr::Instance()->AppendScriptResult(file, static_cast<int32_t>(line), code, text);
}

// Serves formats with one or two %s: the surplus argument of a one-place format is ignored. The
// result is cut at 1023 bytes.
std::string Format(const std::string& fmt, const std::string& a, const std::string& b = std::string()) {
  char buf[1024];
  std::snprintf(buf, sizeof(buf), fmt.c_str(), a.c_str(), b.c_str());
  return buf;
}

// False covers both an absent parameter and a text the table does not know. Callers do not rely on
// the output after false but set their default again.
bool ReadEnum(const VUDO_script::TScriptCmdRef& cmd, const char* para, int& out) {
  bool present = false;
  const std::string text = Param(cmd, para, present);
  if (!present) return false;
  return VUDO_script::ValueS2C(FIBER_SCRIPT_CMD, para, text, out) == 0;
}

using OpticalNeList = std::list<std::pair<unsigned long, unsigned long>>;
using ScriptPortMap = std::map<TNScriptPortKey, TNCPPortIndex>;

// Writes the end (source or sink) of the item; the ONE is the board's,
// set afterwards.
void WriteEnd(TELinkweave& f, bool source, int shelf, long slot, const std::string& slotName, int subSlot,
              unsigned long port, const std::string& fdn, unsigned long ne) {
  (source ? f.m_llSrcNeID : f.m_llSnkNeID) = static_cast<long>(ne);
  (source ? f.m_iSrcShelfID : f.m_iSnkShelfID) = shelf;
  (source ? f.m_llSrcSlotID : f.m_llSnkSlotID) = slot;
  (source ? f.m_strSrcSlotName : f.m_strSnkSlotName) = slotName;
  (source ? f.m_iSrcSubSlotID : f.m_iSnkSubSlotID) = subSlot;
  (source ? f.m_llSrcPortID : f.m_llSnkPortID) = static_cast<long>(port);
  (source ? f.m_strSrcFDN : f.m_strSnkFDN) = fdn;
}

// The end without a slot in its FDN: the key's NE, the FDN's frame as shelf,
// slot 0 and the port.
int CopyEndWithoutSlot(FiberCreateItem& item, int frame, const TNScriptPortKey& key, const ScriptPortMap& ports,
                       bool source) {
  auto it = ports.find(key);
  if (it == ports.end()) {
    FiberTrace(1, source ? "[GetNotAFiberInfo]: find fdn:%s fail" : "[GetNotZFiberInfo]: find fdn:%s fail",
               key.m_strFDN.c_str());
    return -1;
  }
  // The NE comes from the key and the shelf from the FDN; of the resolved port only the port ID is
  // used. Without an FR value in the FDN the shelf is the caller's start value, -1.
  WriteEnd(item.m_fiber, source, frame, 0, std::string(), -1, it->second.m_ulPortID, key.m_strFDN, key.m_ulNeID);
  return 0;
}

int GetNotAFiberInfo(FiberCreateItem& item, int frame, const TNScriptPortKey& key, const ScriptPortMap& ports) {
  return CopyEndWithoutSlot(item, frame, key, ports, true);
}

int GetNotZFiberInfo(FiberCreateItem& item, int frame, const TNScriptPortKey& key, const ScriptPortMap& ports) {
  return CopyEndWithoutSlot(item, frame, key, ports, false);
}

// The end on a slot: the port's NE, shelf and slot (a transmission NE's big
// slot split), slot name, sub-slot, port and CLI name.
int CopyEndOnSlot(const std::map<uint64_t, int>& neTypes, const ScriptPortMap& ports, FiberCreateItem& item,
                  const TNScriptPortKey& key, bool source) {
  auto it = ports.find(key);
  if (it == ports.end()) {
    FiberTrace(1, source ? "[GetAFiberInfo]:find fdn:%s fail" : "[GetZFiberInfo]:find fdn:%s fail",
               key.m_strFDN.c_str());
    return -1;
  }
  const TNCPPortIndex& p = it->second;
  int shelf = p.m_iShelfID;
  long slot = static_cast<long>(p.m_ulSlotID);
  // Shelf and slot are adjusted for transmission NEs alone; other ends keep the values of the
  // resolved port.
  if (IsTransNe(p.m_ulNeID)) {
    int type = 0;
    auto t = neTypes.find(p.m_ulNeID);
    // An NE without a known type is logged and goes on as type 0, so the end is still filled.
    if (t == neTypes.end() || t->second == 0)
      FiberTrace(1, "Can't find NE:%d NEType", static_cast<int>(p.m_ulNeID));
    else
      type = t->second;
    const bool shelfType = Fiber_TypeMapping::IsSupportShelfNeType(type);
    // A slot above 65535 carries the shelf in its upper half: 0x00020003 (131075) becomes shelf 2,
    // slot 3. A smaller slot stays as it is, and on an NE type with shelves a negative shelf
    // becomes 0.
    if (static_cast<int32_t>(slot) > 65535 || shelfType) {
      if (static_cast<int32_t>(slot) > 65535) {
        // The shelf must be taken before the next line masks the slot, which removes the upper
        // half.
        shelf = static_cast<int>((slot >> 16) & 0xFFFF);
        slot &= 0xFFFF;
      } else if (shelf < 0) {
        shelf = 0;
      }
    }
  }
  TNCPInfo board;
  // The script's port text stands in for the board name from which the slot name is built.
  board.m_strName = key.m_strPort;
  WriteEnd(item.m_fiber, source, shelf, slot, BuildSlotNameFromCPName(board, static_cast<unsigned long>(slot)),
           p.m_iSubSlotID, p.m_ulPortID, key.m_strFDN, p.m_ulNeID);
  // An empty CLI name does not overwrite the one in the item.
  if (!p.m_strCliName.empty()) (source ? item.m_fiber.m_strSrcCliName : item.m_fiber.m_strSnkCliName) = p.m_strCliName;
  return 0;
}

int GetAFiberInfo(const std::map<uint64_t, int>& neTypes, const ScriptPortMap& ports, FiberCreateItem& item,
                  const TNScriptPortKey& key) {
  return CopyEndOnSlot(neTypes, ports, item, key, true);
}

int GetZFiberInfo(const std::map<uint64_t, int>& neTypes, const ScriptPortMap& ports, FiberCreateItem& item,
                  const TNScriptPortKey& key) {
  return CopyEndOnSlot(neTypes, ports, item, key, false);
}

// Reads NE, shelf and slot back from the item, so the end must have been copied into it first. The
// ONE is sought by shelf and slot, then in the database, and for an end without slot by its FDN.
int SetEndOneId(const TNScriptPortKey& key, FiberCreateItem& item, bool slotKey, const OpticalNeList& opticalNes,
                bool source) {
  TELinkweave& f = item.m_fiber;
  long& one = source ? f.m_llSrcOneID : f.m_llSnkOneID;
  const uint64_t ne = static_cast<uint64_t>(source ? f.m_llSrcNeID : f.m_llSnkNeID);
  const int shelf = source ? f.m_iSrcShelfID : f.m_iSnkShelfID;
  const unsigned long slot = static_cast<unsigned long>(source ? f.m_llSrcSlotID : f.m_llSnkSlotID);
  // A key without an NE skips this lookup and starts from 0.
  uint64_t oneId = key.m_ulNeID != 0 ? GetONEIDByShelfSlot(ne, shelf, slot) : 0;
  if (ns_utilmib::IsIdelONeID(static_cast<unsigned long>(oneId))) {
    const unsigned long rc = NeDBaccess::QiGetCPOneInfo(ne, shelf, slot, oneId);
    if (rc != 0) {
      if (source)
        FiberTrace(1, "get NeDBaccess::QiGetCPOneInfo failed %d, line %d", static_cast<int>(rc),
                   static_cast<int>(item.m_ullLineNo));
      else
        VUDO_util::TETrace("get NeDBaccess::QiGetCPOneInfo failed %d line %d", static_cast<int>(rc),
                           static_cast<int>(item.m_ullLineNo));
      // The code set here marks the item as failed; the caller then puts it in the output list,
      // from which ImportFunc reports it.
      item.m_ullResult = FIBER_SCRIPT_ONE_FAILED;
      return static_cast<int>(rc);
    }
  }
  // An ONE of 0 means none was found so far. An end with a slot keeps that 0; only one without a
  // slot is searched by FDN.
  if (oneId == 0 && !slotKey) oneId = FindOneByNeFdn(key.m_strFDN, opticalNes, key.m_ulNeID);
  one = static_cast<long>(oneId);
  return 0;
}

int SetAEndOneId(const TNScriptPortKey& key, FiberCreateItem& item, bool slotKey, const OpticalNeList& opticalNes) {
  return SetEndOneId(key, item, slotKey, opticalNes, true);
}

int SetZEndOneId(const TNScriptPortKey& key, FiberCreateItem& item, bool slotKey, const OpticalNeList& opticalNes) {
  return SetEndOneId(key, item, slotKey, opticalNes, false);
}

// Resolves one end of a line: finds its port, copies the end, then sets its ONE. An item that
// fails on the port or the ONE is appended to the output with its error, so the caller has to drop
// the line without adding it again.
int GetFiberAndOpticalNEId(const std::map<uint64_t, int>& neTypes, const ScriptPortMap& ports, FiberCreateItem& item,
                           const TNScriptPortKey& key, const OpticalNeList& opticalNes,
                           std::vector<FiberCreateItem>& out, bool source) {
  if (ports.find(key) == ports.end()) {
    if (source)
      FiberTrace(1, "Port number is wrong ! neid:%d,portinfo:%s", static_cast<int>(key.m_ulNeID),
                 key.m_strPort.c_str());
    else
      FiberTrace(1, "Port number is wrong ! NEID : %d ! \n", static_cast<int>(key.m_ulNeID));
    // Result 1 is a marker for a bad port or level; ImportFunc replaces it with
    // FIBER_SCRIPT_NO_PORT when it reports the line.
    item.m_ullResult = 1;
    item.m_strErrText =
        (source ? "source port not found: " : "sink port not found: ") + key.m_strPort + " " + key.m_strFDN;
    out.push_back(item);
    return -1;
  }
  int frame = -1;
  // Decides the kind of copy: with a slot the resolved port gives the position, without one the
  // frame read here becomes the shelf.
  const bool slotKey = EndFdnHasSlot(key.m_strFDN, frame);
  const int copied = slotKey ? (source ? GetAFiberInfo(neTypes, ports, item, key) : GetZFiberInfo(neTypes, ports, item, key))
                             : (source ? GetNotAFiberInfo(item, frame, key, ports)
                                       : GetNotZFiberInfo(item, frame, key, ports));
  // The copy fails only on a key missing from the port map, which was ruled out above, so nothing
  // needs to be appended here.
  if (copied != 0) return copied;
  const int rc = source ? SetAEndOneId(key, item, slotKey, opticalNes) : SetZEndOneId(key, item, slotKey, opticalNes);
  if (rc != 0) out.push_back(item);
  if (source) FiberTrace(3, "GetAFiberAndOpticalNEId End: %s ms", GetCurTimeMsStr().c_str());
  return rc;
}

int GetAFiberAndOpticalNEId(const std::map<uint64_t, int>& neTypes, const ScriptPortMap& ports, FiberCreateItem& item,
                            const TNScriptPortKey& key, const OpticalNeList& opticalNes,
                            std::vector<FiberCreateItem>& out) {
  return GetFiberAndOpticalNEId(neTypes, ports, item, key, opticalNes, out, true);
}

int GetZFiberAndOpticalNEId(const std::map<uint64_t, int>& neTypes, const ScriptPortMap& ports, FiberCreateItem& item,
                            const TNScriptPortKey& key, const OpticalNeList& opticalNes,
                            std::vector<FiberCreateItem>& out) {
  return GetFiberAndOpticalNEId(neTypes, ports, item, key, opticalNes, out, false);
}

}  // namespace

void ScriptFiberparaIF::FillFiberInfo(const VUDO_script::TScriptCmdRef& cmd, FiberCreateItem& item,
                                      const std::set<std::string>& cachedUniqueIDs,
                                      std::list<std::string>& importUniqueIDs) {
  bool present = false;
  std::string name = Param(cmd, PN_NAME, present);
  // An absent name becomes one blank, while a name given as empty stays empty.
  if (!present) name = " ";
  // Characters, not bytes: a UTF-8 sequence is never cut.
  size_t chars = 0, cut = name.size();
  // Bytes of the form 10xxxxxx continue a character and are not counted, and the cut falls on the
  // first byte of character 256. 300 ASCII letters give a cut at 255; 255 two-byte characters fill
  // 510 bytes and stay whole.
  for (size_t i = 0; i < name.size(); ++i)
    if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && chars++ == 255) cut = i;
  FiberTrace(3, "[ScriptFiberparaIF::FillFiberInfo] fiber name size:%d", static_cast<int>(chars));
  if (chars > 255) {
    name.resize(cut);
    FiberTrace(1, "[ScriptFiberparaIF::FillFiberInfo] fiber name:%s", name.c_str());
  }
  std::string unique = Param(cmd, PN_UniqueID, present);
  FiberTrace(3, "[ScriptFiberparaIF::FillFiberInfo]strUniqueID reset begin \n");
  if (!unique.empty()) {
    FiberTrace(3, "[ScriptFiberparaIF::FillFiberInfo]the current strUniqueID is %s ! \n", unique.c_str());
    std::list<std::string>& taken = importUniqueIDs;
    // An ID is used up when a cached fibre or an earlier line of this import has it; the later
    // line goes on with an empty ID. A line for a stored fibre loses its own ID here too, and
    // ImportFunc gives it back from the stored fibre.
    bool used = cachedUniqueIDs.count(unique) != 0;
    for (auto it = taken.begin(); !used && it != taken.end(); ++it) used = *it == unique;
    if (used)
      unique.clear();
    else
      taken.push_back(unique);
    FiberTrace(3, "[ScriptFiberparaIF::FillFiberInfo]the reseted strUniqueID is %s ! \n", unique.c_str());
  }
  item.m_fiber.m_strName = name;
  item.m_fiber.m_strUniqueID = unique;
  item.m_fiber.m_ucState = 0;
}

namespace {

// Fails only when the level is absent, and then appends the item itself. The direction has
// defaults and rejects no line.
int FillFiberLevelAndDir(const VUDO_script::TScriptCmdRef& cmd, FiberCreateItem& item, std::vector<FiberCreateItem>& out) {
  bool present = false;
  const std::string text = Param(cmd, PN_LEVEL, present);
  if (!present) {
    FiberTrace(3, "Fail to get fiber level when importing! \n");
    item.m_ullResult = 1;
    item.m_strErrText = "the line has no level";
    out.push_back(item);
    return -1;
  }
  int level = 0;
  if (text.find("Hybrid") != std::string::npos) {
    // The counterpart of the export's hybrid form: 61440,Hybrid yields 61440. Without a comma the
    // whole text is converted.
    level = static_cast<int>(std::strtol(text.substr(0, text.find(',')).c_str(), nullptr, 10));
  } else if (VUDO_script::ValueS2C(FIBER_SCRIPT_CMD, PN_LEVEL, text, level) != 0) {
    // Covers levels the export wrote as plain numbers. A text that does not start with a number
    // gives 0.
    level = static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
  }
  std::string ignored;
  // Both conditions are needed: the extra parameter changes level 0x3001 to 0x3007 and has no
  // effect on another level.
  if (level == 0x3001 && cmd.GetPara(PN_WDM_CORD, ignored, true)) level = 0x3007;
  item.m_fiber.m_iLevel = level;
  int dir = 0;
  std::string dirText;
  if (cmd.GetPara(PN_DIR, dirText, true)) {
    // A direction that is present but unknown becomes 1, whereas an absent one becomes 0.
    if (!ReadEnum(cmd, PN_DIR, dir)) dir = 1;
  } else {
    FiberTrace(1, "Fail to get fiber direction when importing! \n");
    dir = 0;
  }
  item.m_fiber.m_ucDirection = static_cast<unsigned char>(dir);
  return 0;
}

// Rejects no line. The numeric defaults stand in for absent parameters only: without a length the
// fibre gets 1.0, but a length text that is not a number converts to 0.
void FillFiberReserveAndMetrics(const VUDO_script::TScriptCmdRef& cmd, FiberCreateItem& item) {
  TELinkweave& f = item.m_fiber;
  int reserve = 0;
  std::string text;
  if (cmd.GetPara(PN_RESERVESTATUS, text, true)) {
    if (!ReadEnum(cmd, PN_RESERVESTATUS, reserve)) reserve = 0;
  } else {
    FiberTrace(3, "Fail to get fiber reserve status when importing! \n");
  }
  f.m_usReserveStatus = static_cast<unsigned short>(reserve);
  bool present = false;
  text = Param(cmd, PN_LENGTH, present);
  f.m_dLength = present ? std::strtod(text.c_str(), nullptr) : 1.0;
  text = Param(cmd, PN_FAILURE_RATE, present);
  f.m_fFailureRate = present ? static_cast<float>(std::strtod(text.c_str(), nullptr)) : 0.3f;
  text = Param(cmd, PN_MTTR, present);
  f.m_iMttr = present ? static_cast<int>(std::strtol(text.c_str(), nullptr, 10)) : 14400;
  text = Param(cmd, PN_ATTERN, present);
  f.m_fWane = present ? static_cast<float>(std::strtod(text.c_str(), nullptr)) : 0.0f;
  int type = 1;
  if (!ReadEnum(cmd, PN_FIBERTYPE, type)) type = 1;
  // A value that names no type stands for 1, a G.652 fibre.
  if (!f.TransFiberType(type)) f.TransFiberType(1);
}

// The time is carried from line to line: a line without ctime takes that of the line before, and
// the first takes the time at which the batch was started. A ctime that cannot be read resets it
// to the current time. Lines must therefore be handled in file order.
void FillFiberBuildTime(const VUDO_script::TScriptCmdRef& cmd, FiberCreateItem& item, tm& running) {
  std::string text;
  if (cmd.GetPara(PN_CTIME, text, true)) {
    tm t{};
    if (VUDO_util::TEStr2DateTime(text.c_str(), t, false)) {
      running = t;
    } else {
      const time_t now = time(nullptr);
      gmtime_r(&now, &running);
    }
  }
  // Converts the carried time whether or not this line had one, so the build time is set in each
  // case.
  item.m_fiber.m_llBuildTime = static_cast<long>(VUDO_util::TEUTC2UTC(running));
}

void FillFiberOwnerAndState(const VUDO_script::TScriptCmdRef& cmd, FiberCreateItem& item) {
  TELinkweave& f = item.m_fiber;
  std::string defaultUser;
  // Any result but 1 counts as a failure and leaves the default user empty rather than with
  // whatever the call had written.
  if (ZetoCommonDBUtility::ZetoGetUserName(10, defaultUser) != 1) defaultUser.clear();
  f.m_iWeight = 10;
  bool present = false;
  f.m_strRatio = Param(cmd, PN_RATIO, present);
  const std::string ms = Param(cmd, PN_MAINTAINSTATE, present);
  f.m_iMaintainState = present ? static_cast<int>(std::strtol(ms.c_str(), nullptr, 10)) : 0;
  const std::string creator = Param(cmd, PN_CREATE, present);
  // The default user replaces an absent creator only; one given as empty is kept, and the same
  // holds for the maintainer below.
  f.m_strBuildUser = present ? creator : defaultUser;
  const std::string maintainer = Param(cmd, PN_MTN, present);
  f.m_strMaintainUser = present ? maintainer : defaultUser;
  const std::string remarks = Param(cmd, PN_MEMO, present);
  f.m_strMemo = present ? remarks : " ";
  item.m_uiOperateOn = FIBER_OPERATE_ON_NM;
  item.m_ucFlag = 1;
  item.m_strTaskFlag.clear();
}

// The port index of every key with an FDN, read from the FDN. Always 0.
int GetPortInfoFromFdn(const std::vector<TNScriptPortKey>& keys, std::map<TNScriptPortKey, TNCPPortIndex>& ports) {
  for (const TNScriptPortKey& k : keys) {
    if (k.m_strFDN.empty()) continue;
    TNCPPortIndex index;
    UMINV_util::ParseIndexFromFDN(k.m_strFDN, index);
    // An index without NE or port is not stored, so a port already found for this key from its
    // text stays in the map.
    if (index.m_ulNeID == 0 || index.m_ulPortID == static_cast<unsigned long>(-1)) continue;
    // Replaces an entry found from the port text: a usable FDN takes precedence.
    ports[k] = index;
  }
  return 0;
}

// The keys of one side that name a port text.
std::list<TNScriptPortKey> WithPortText(const std::vector<TNScriptPortKey>& keys) {
  std::list<TNScriptPortKey> withText;
  for (const TNScriptPortKey& k : keys)
    if (!k.m_strPort.empty()) withText.push_back(k);
  return withText;
}

// Resolves the port texts of one side into the map: 0, or the inventory's
// code.
unsigned long ResolvePorts(FiberInventAccessIF& inv, const std::vector<TNScriptPortKey>& keys,
                           std::map<TNScriptPortKey, TNCPPortIndex>& ports, bool source) {
  const std::list<TNScriptPortKey> withText = WithPortText(keys);
  // An empty list counts as success without a call, so a batch described by FDNs alone can go on.
  const unsigned long rc = withText.empty() ? 0 : inv.GetPortByScriptPortKey(withText, ports);
  if (rc != 0)
    FiberTrace(1,
               source ? "fail to get srcport info from script! error=%d\n"
                      : "fail to get snkport info from script! error=%d\n",
               static_cast<int>(rc));
  return rc;
}

// Checks the resolved ports of one side: 0, or the inventory's code. Only the
// keys that were found are checked: the others are reported by their lines.
unsigned long CheckPorts(FiberInventAccessIF& inv, const std::vector<TNScriptPortKey>& keys,
                         std::map<TNScriptPortKey, TNCPPortIndex>& ports, bool source) {
  std::list<TNScriptPortKey> found;
  // Depends on ResolvePorts having filled the map for this side before.
  for (const TNScriptPortKey& k : WithPortText(keys))
    if (ports.count(k) != 0) found.push_back(k);
  const unsigned long rc = found.empty() ? 0 : inv.CheckScriptPortKey(found, ports);
  if (rc != 0)
    FiberTrace(1, source ? "Port number is wrong! error=%d\n" : "Port number is wrong! error=%d \n",
               static_cast<int>(rc));
  return rc;
}

// `failed` takes the send's code.
void SendNotice(uint32_t code, uint16_t proc, const char* failed) {
  AsnInt req(0), rsp(0);
  const int rc = CAsnPhyCmd::Exec(code, req, rsp, CProcID(proc, 0), 20);
  if (rc != 0) FiberTrace(1, failed, rc);
}

}  // namespace

// Finds the logical NE and puts it into the FDN. The value passed in comes first, then the NE ID
// parameter, and the IP address only when no NE ID parameter is present. On success both the FDN
// and logicalNe may change.
bool FillFDN_LogicNeID(long line, const VUDO_script::TScriptCmdRef& cmd, const ScriptNeIds& ids,
                       const std::map<std::string, uint64_t>& ipMap, std::string& fdn, bool source,
                       uint64_t& logicalNe) {
  // Works on a copy, so logicalNe keeps its value when nothing is found.
  uint64_t logical = logicalNe;
  std::string neText, ipText;
  if (logical == 0) {
    bool present = false;
    neText = Param(cmd, source ? PN_SRCNE : PN_SNKNE, present);
    if (present) {
      uint64_t phy = 0;
      if (!VUDO_util::TEStr2NEID(neText, phy)) {
        FiberTrace(2, "FillFDN_LogicNeID:TEStr2NEID failed! strPhyNeName %s, portFdn %s, lineNO %d", neText.c_str(),
                   fdn.c_str(), static_cast<int>(line));
      } else {
        // An ID that reads well but is unknown gives 0; the IP address is not tried after that.
        logical = ids.Logical(phy);
        if (logical == 0)
          FiberTrace(2,
                     "FillFDN_LogicNeID:phyIDToNEIDMap find failed! phyneid %d, strPhyNeName %s, portFdn %s; "
                     "phyIDToNEIDMap size %d, lineNO %d",
                     static_cast<int>(phy), neText.c_str(), fdn.c_str(), static_cast<int>(ids.PhysicalMap().size()),
                     static_cast<int>(line));
      }
    } else {
      ipText = Param(cmd, source ? PN_SRCNEIP : PN_SNKNEIP, present);
      if (!present) {
        FiberTrace(1, "FillFDN_LogicNeID for %s failed, lineNO %d", fdn.c_str(), static_cast<int>(line));
      } else {
        // The agent's answer is used for this line only: the IP map is not
        // extended, so a transient failure fails no later line.
        auto known = ipMap.find(ipText);
        unsigned long dev = 0;
        if (known != ipMap.end())
          logical = known->second;  // a found 0 fails the line without the trace
        else if (GetInvEmfRestAgent().GetDevIDByDevIP(ipText, dev) >= 0 && dev != 0)
          logical = dev;
        else
          FiberTrace(2, "FillFDN_LogicNeID:mapStrNeIp2LogNeID size %d find failed! strNeIp %s, portFdn %s, lineNO %d",
                     static_cast<int>(ipMap.size()), ipText.c_str(), fdn.c_str(), static_cast<int>(line));
      }
    }
  }
  // Without an NE from the line, the FDN is accepted as it stands if it names one itself. The
  // function then returns true although logicalNe is still 0, so callers must test that value
  // separately.
  if (logical == 0) return fdn.find("NE=") != std::string::npos;
  logicalNe = logical;
  const size_t at = fdn.find("NE=");
  if (at != std::string::npos) {
    TNCPPortIndex index;
    UMINV_util::ParseIndexFromFDN(fdn, index);
    // The digits are replaced only when the NE differs: with logical NE 57, NE=12,S=3 becomes
    // NE=57,S=3. An FDN without an NE, such as S=3, gets NE=57, put in front.
    if (index.m_ulNeID != logical) {
      size_t end = at + 3;
      while (end < fdn.size() && fdn[end] >= '0' && fdn[end] <= '9') ++end;
      // The range starts after the three characters of NE= and ends at the first non-digit, so the
      // rest of the FDN is untouched.
      fdn.replace(at + 3, end - at - 3, std::to_string(logical));
    }
  } else {
    fdn = "NE=" + std::to_string(logical) + "," + fdn;
  }
  FiberTrace(2, "FillFDN_LogicNeID:%s by strPhyNeName %s or strNeIp %s, lineNO %d", fdn.c_str(), neText.c_str(),
             ipText.c_str(), static_cast<int>(line));
  return true;
}

// Turns the batch into fibre items. Entry i of the keys, commands and lines belongs to the same
// script line. The output mixes good items, whose result is still clear, with failed ones, so the
// caller has to test the result of each.
void ScriptFiberparaIF::FillFiberInfo(const std::vector<TNScriptPortKey>& srcKeys,
                                      const std::vector<TNScriptPortKey>& snkKeys,
                                      const std::map<TNScriptPortKey, TNCPPortIndex>& srcPorts,
                                      const std::map<TNScriptPortKey, TNCPPortIndex>& snkPorts,
                                      std::vector<FiberCreateItem>& out,
                                      const std::vector<VUDO_script::TScriptCmdRef>& cmds,
                                      const std::vector<long>& lines) {
  OpticalNeList opticalNes;
  uint64_t v = TNINVTDATALAYER_IF_VERSION;
  if (auto* layer = dynamic_cast<TNInvtDataLayerIF*>(
          ModuleMgr::Instance()->GetModuleInterface("tn_invtdatalayer", "TNInvtDataLayerIF", &v)))
    layer->GetOpticalNEList(opticalNes);
  tm running{};
  const time_t now = time(nullptr);
  // Start value for the build time that FillFiberBuildTime carries through the loop.
  gmtime_r(&now, &running);
  std::list<std::string> unique;
  if (pSDHDataManager != nullptr) {
    // Other task threads change the cache: its fibre list is read under the
    // fibre root lock in read mode.
    TNGuardRoot guard(1, 0x12);
    // The guard lives only in this block, so the lock is let go before the NE types are loaded and
    // the lines are worked through. Without the lock the list stays empty and IDs are compared
    // within the script only.
    if (guard.m_iResult == 0)
      pSDHDataManager->GetAllUniqueID(unique);
    else
      FiberTrace(1, "TNGuardRoot return %d,%s,%d", guard.m_iResult, __FILE__, __LINE__);
  }
  // A set keeps the test per line fast, however many fibres are cached.
  const std::set<std::string> cachedUniqueIDs(unique.begin(), unique.end());
  std::map<uint64_t, int> neTypes;
  LoadNeTypeMap(neTypes);
  const size_t n = std::min(srcKeys.size(), snkKeys.size());
  for (size_t i = 0; i < n && i < cmds.size() && i < lines.size(); ++i) {
    FiberCreateItem item;
    item.m_uiOperateOn = FIBER_OPERATE_ON_NM;
    item.m_ucFlag = 1;
    item.m_ullLineNo = static_cast<uint64_t>(lines[i]);
    // Both ends are tried before either result is tested, so a line with two bad ends is reported
    // for both.
    const int a = GetAFiberAndOpticalNEId(neTypes, srcPorts, item, srcKeys[i], opticalNes, out);
    const int z = GetZFiberAndOpticalNEId(neTypes, snkPorts, item, snkKeys[i], opticalNes, out);
    if (a != 0 || z != 0) continue;
    const VUDO_script::TScriptCmdRef& cmd = cmds[i];
    // Takes the unique ID before the level is checked, so a line rejected for its level has still
    // used up its ID.
    FillFiberInfo(cmd, item, cachedUniqueIDs, m_lstUniqueIDs);
    if (FillFiberLevelAndDir(cmd, item, out) != 0) continue;
    FillFiberReserveAndMetrics(cmd, item);
    FillFiberBuildTime(cmd, item, running);
    FillFiberOwnerAndState(cmd, item);
    // Asked for each line that is otherwise complete; a skipped line leaves nothing in the output.
    if (SkipImport()) {
      TraceImportFail();
      continue;
    }
    out.push_back(item);
  }
}

// Opens an import run that PostImport has to close. It empties the IDs of the run, fills the port
// state cache with the stored fibres and takes the adapter. A skipped run does nothing beyond
// setting its mark and emptying the IDs.
void ScriptFiberparaIF::PreImport(bool skip) {
  FiberTrace(3, "Begin Import fibers");
  m_lstUniqueIDs.clear();
  if (skip) {
    // PostImport reads this mark to know that no adapter was taken.
    m_iSkip = 1;
    return;
  }
  m_iSkip = 0;
  // No cache only when the host's static-object lock cannot be taken.
  if (ScriptPortStateCache* cache = ScriptPortStateCache::Instance()) {
    cache->SetImportRunning(true);
    std::list<TELinkweave> all;
    if (TNSDHDataMgrIF::GetAllFiber(all, 0xFFFFFFFF) == 0)
      for (const TELinkweave& f : all) cache->AddFiber(f);
  }
  TNFiberAdapter::Init();  // one adapter user until PostImport
  AsnInt req(0), rsp(0);
  // A failure is traced and the import continues; the call has no result to stop it with.
  const int rc = CAsnPhyCmd::Exec(FIBER_SCRIPT_IMPORT_BEGIN, req, rsp, CProcID(1089, 0), 20);
  if (rc != 0) FiberTrace(1, "ScriptFiberparaIF::PreImport error: %d", rc);
}

// Clears the cache, sends the end notices and synchronises names for a skipped run as well; only
// the release of the adapter depends on the mark.
void ScriptFiberparaIF::PostImport() {
  if (ScriptPortStateCache* cache = ScriptPortStateCache::Instance()) cache->Clear();
  // The end is told to three processes, while PreImport tells the begin to process 1089 alone. One
  // failed send does not hold back the others.
  for (uint16_t proc : {1089, 165, 164})
    SendNotice(FIBER_SCRIPT_IMPORT_END, proc, "ScriptFiberparaIF::PostImport error: %d");
  // Pairs with the Init in PreImport, which a skipped run did not reach; releasing there would
  // give up a use that was not taken.
  if (m_iSkip == 0) TNFiberAdapter::Release();
  m_lstUniqueIDs.clear();
  FiberTrace(3, "[ScriptFiberparaIF::PostImport]TNFiberUtil::SyncNameFromNemgr begin");
  if (TNFiberUtil::SyncNameFromNemgr() != 0) FiberTrace(1, "ScriptFiberparaIF::PostImport Call SyncNameFromNemgr() failed ");
  FiberTrace(3, "End Import fibers");
}

// Handles one batch from the current position of the file: reads lines, resolves their ends,
// builds items, then creates new fibres and changes stored ones. Bad lines are reported and passed
// over, so the return code speaks of the batch as a whole and can be clear although lines failed.
VUDO_script::TESingleReturn ScriptFiberparaIF::ImportFunc(unsigned long, unsigned long, VUDO_script::ScriptFile* file) {
  FiberTrace(3, "start ScriptFiberparaIF::ImportFunc");
  VUDO_util::TESimpleTimeGuard timer("Script Fiber:");
  VUDO_script::TESingleReturn ret;
  if (file == nullptr || Fiber_TypeMapping::Instance() == nullptr) {
    ret.m_ulRetCode = static_cast<uint64_t>(-1);
    return ret;
  }
  const std::string fileName = file->GetFileName();
  FiberInventAccessIF* inv = TNFiberAdapter::GetFiberInvtIf();
  if (inv == nullptr) {
    FiberTrace(1, "Failed to get the pointer! \n");
    return ret;
  }
  // Loaded before any line is read, so a failure returns with the file position unchanged.
  ScriptNeIds ids;
  if (const unsigned long idRc = ids.Load(); idRc != 0) {
    ret.m_ulRetCode = static_cast<uint64_t>(idRc);
    return ret;
  }
  std::map<uint64_t, uint64_t> physical = ids.PhysicalMap();
  std::map<std::string, uint64_t> byName;
  const unsigned long nameRc = GetNaNeName2IDMap(physical, byName);
  // Not fatal: lines without an NE name are resolved by ID, and a name that is not in the map is
  // reported with its line.
  if (nameRc != 0)
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "call NeDBaccess::GetNaNeName2IDMap error ",
               static_cast<int>(nameRc));
  VUDO_script::TEScriptEnumDataMgr enums;
  // Not filled: an address is asked of the resource service's agent.
  const std::map<std::string, uint64_t> ipMap;

  ScriptImportBatch batch;
  size_t taken = 0;
  uint32_t code = 0;
  // The command code is looked at before reading, so the first command of another kind stays in
  // the file. Rejected lines count towards the limit too, since it bounds the lines read and not
  // those accepted.
  while (taken < FIBER_SCRIPT_BATCH && file->PeekCmdCode(code) && code == FIBER_SCRIPT_CMD) {
    // Must be asked before ReadCmd, which moves the file on.
    const long line = file->GetLineNo();
    VUDO_script::TScriptCmdRef cmd;
    if (!file->ReadCmd(cmd)) break;
    ++taken;
    std::string srcText = "--", snkText = "--";
    uint64_t srcLogic = 0, snkLogic = 0, srcPhy = 0, snkPhy = 0;
    bool srcGiven = false, snkGiven = false;
    // True means that the line has a readable NE ID, not that the NE is known; an unknown one
    // leaves logic at 0. A non-empty NE name decides alone, and the ID is not tried when the name
    // is not found.
    auto endNe = [&](const char* neKey, const char* nameKey, std::string& text, uint64_t& phy, uint64_t& logic) {
      bool present = false;
      const std::string ne = Param(cmd, neKey, present);
      if (!present || !VUDO_util::TEStr2NEID(ne, phy)) return false;
      text = ne;
      const std::string name = Param(cmd, nameKey, present);
      if (present && !name.empty()) {
        auto it = byName.find(name);
        logic = it != byName.end() ? it->second : 0;
      } else {
        logic = ids.Logical(phy);
      }
      return true;
    };
    srcGiven = endNe(PN_SRCNE, PN_SRC_NENAME, srcText, srcPhy, srcLogic);
    snkGiven = endNe(PN_SNKNE, PN_SNK_NENAME, snkText, snkPhy, snkLogic);
    std::string srcFdn, snkFdn;
    bool srcFdnPresent = false, snkFdnPresent = false, fdnResolved = false;
    srcFdn = Param(cmd, PN_SRCFDN, srcFdnPresent);
    snkFdn = Param(cmd, PN_SNKFDN, snkFdnPresent);
    // FDNs are used in pairs only: when one end has none, the other is dropped as well and the
    // line relies on its NE and port texts.
    if (srcFdnPresent && snkFdnPresent) {
      // Copies keep the pair consistent: if the sink fails after the source succeeded, neither
      // logical NE is replaced.
      uint64_t a = srcLogic, z = snkLogic;
      if (FillFDN_LogicNeID(line, cmd, ids, ipMap, srcFdn, true, a) &&
          FillFDN_LogicNeID(line, cmd, ids, ipMap, snkFdn, false, z)) {
        fdnResolved = true;
        srcLogic = a;
        snkLogic = z;
      } else {
        FiberTrace(1, "in ImportFunc lineNO=%d failed fill FDN NE", static_cast<int>(line));
      }
    } else {
      srcFdn.clear();
      snkFdn.clear();
    }
    // Tested after the FDN step, because that step can still supply a logical NE which the ID or
    // name did not give.
    if ((srcGiven && srcLogic == 0) || (snkGiven && snkLogic == 0)) {
      // When both ends are unknown, the message names the source as the failed object.
      const bool src = srcGiven && srcLogic == 0;
      FiberTrace(1,
                 src ? "fail to get logicID in ImportFunc,lineNO=%d, strsrc=%s, srcPhyID:%d, srcLogicID:%d"
                     : "fail to get logicID in ImportFunc,lineNO=%d, strsnk=%s, snkPhyID:%d, snkLogicID:%d",
                 static_cast<int>(line), (src ? srcText : snkText).c_str(), static_cast<int>(src ? srcPhy : snkPhy),
                 static_cast<int>(src ? srcLogic : snkLogic));
      if (VUDO_script::TEScriptErrMgr::Instance() == nullptr) {
        ret.m_ulRetCode = static_cast<uint64_t>(-1);
        return ret;
      }
      Report(fileName, line, FIBER_SCRIPT_NE_UNKNOWN,
             Format(Res("NE_ID"), srcText, snkText) + Format(Res("FAILED_OBJECT"), src ? srcText : snkText));
      continue;
    }
    // One end with an NE is enough to pass here. The other end is then judged by the port lookup,
    // which reports it if nothing is found.
    if (!srcGiven && !snkGiven && !fdnResolved) {
      FiberTrace(1, "Fail to get portid when importing,lineNO=%d", static_cast<int>(line));
      if (VUDO_script::TEScriptErrMgr::Instance() == nullptr) {
        ret.m_ulRetCode = static_cast<uint64_t>(-1);
        return ret;
      }
      Report(fileName, line, FIBER_SCRIPT_NO_PORT, Res("SCRIPT_PORT_NOT_EXISTED"));
      continue;
    }
    bool present = false;
    TNScriptPortKey a, z;
    a.m_ulNeID = static_cast<unsigned long>(srcLogic);
    a.m_strPort = Param(cmd, PN_SRC, present);
    a.m_strFDN = srcFdn;
    // An absent domain gives an empty text and so domain 0.
    a.m_ulDomain = std::strtoul(Param(cmd, PN_SRC_DOMAIN, present).c_str(), nullptr, 10);
    z.m_ulNeID = static_cast<unsigned long>(snkLogic);
    z.m_strPort = Param(cmd, PN_SNK, present);
    z.m_strFDN = snkFdn;
    z.m_ulDomain = std::strtoul(Param(cmd, PN_SNK_DOMAIN, present).c_str(), nullptr, 10);
    // These four lists grow together and nowhere else in the loop, which keeps their indexes in
    // step for FillFiberInfo.
    batch.srcKeys.push_back(a);
    batch.snkKeys.push_back(z);
    batch.cmds.push_back(cmd);
    batch.lines.push_back(line);
  }
  VUDO_script::SendDetail();
  // Reached also when lines were read but all of them were rejected; their reports have been made
  // by then.
  if (batch.cmds.empty()) {
    FiberTrace(3, "cmds srcscriptportlist or snkscriptportlist is empty!");
    return ret;
  }
  // The checks follow the lookups because they cover only keys already in the maps. The first
  // failure stops the chain, and the batch ends with no fibre created or changed.
  if (ResolvePorts(*inv, batch.srcKeys, batch.srcPorts, true) != 0 ||
      ResolvePorts(*inv, batch.snkKeys, batch.snkPorts, false) != 0 ||
      CheckPorts(*inv, batch.srcKeys, batch.srcPorts, true) != 0 ||
      CheckPorts(*inv, batch.snkKeys, batch.snkPorts, false) != 0)
    return ret;
  // Follows the inventory calls on purpose of order: an index read from the FDN then replaces the
  // one found by port text.
  if (const int rc = GetPortInfoFromFdn(batch.srcKeys, batch.srcPorts); rc != 0)
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "ImportFunc call GetPortInfoFromFdn src fail", rc);
  if (const int rc = GetPortInfoFromFdn(batch.snkKeys, batch.snkPorts); rc != 0)
    FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "ImportFunc call GetPortInfoFromFdn snk fail", rc);

  std::vector<FiberCreateItem> items;
  FillFiberInfo(batch.srcKeys, batch.snkKeys, batch.srcPorts, batch.snkPorts, items, batch.cmds, batch.lines);
  FiberTrace(3, "import fiber, FillFiberInfo end ");
  std::set<TELinkweave> cached;
  LoadAllFiberSet(cached);
  std::map<std::pair<TNCPPortIndex, TNCPPortIndex>, const TELinkweave*> byEnds;
  // The map points into the set, so the set must stay alive and unchanged while the map is used.
  // If two fibres share both ends, the later one in the set is the one found.
  for (const TELinkweave& f : cached) byEnds[{f.GetSrcPort(), f.GetSnkPort()}] = &f;
  VUDO_script::SendDetail();

  // New fibres are split by type so that the virtual ones can be created after the others.
  std::list<FiberCreateItem> others, virtuals;
  std::list<TELinkweave> storedOfChanges, changes;
  std::map<int, long> changeLines;  // fibre id -> its line
  for (FiberCreateItem& item : items) {
    if (item.m_ullResult != 0) {
      // A line whose port or level was not found is reported here: the
      // creation reports only the failures of its own steps.
      Report(fileName, static_cast<long>(item.m_ullLineNo),
             item.m_ullResult == 1 ? FIBER_SCRIPT_NO_PORT : item.m_ullResult, item.m_strErrText);
      VUDO_script::SendDetail();
      continue;
    }
    TELinkweave& f = item.m_fiber;
    // The pair is ordered, so a line whose ends are swapped against a stored fibre is not matched
    // here.
    auto stored = byEnds.find({f.GetSrcPort(), f.GetSnkPort()});
    if (stored != byEnds.end()) {
      const TELinkweave& s = *stored->second;
      FiberTrace(2, "[ScriptFiberparaIF::ImportFunc]existed fiber:scrpt file lineNO%d,name=%s,UniqueID=%s",
                 static_cast<int>(item.m_ullLineNo), f.m_strName.c_str(), s.m_strUniqueID.c_str());
      if (f.m_strUniqueID.empty()) f.m_strUniqueID = s.m_strUniqueID;  // the line names the stored fibre
      // A line equal to the stored fibre in these attributes causes no change and no report, so
      // importing an unchanged export leaves such fibres alone.
      if (!ns_utilmib::TELinkweaveDBAttrib_equal()(s, f)) {
        // The change starts from a copy of the stored fibre, so whatever SetLinkweaveDBAttrib does
        // not touch keeps its stored value.
        TELinkweave changed = s;
        ns_utilmib::TELinkweaveDBAttrib_equal::SetLinkweaveDBAttrib(changed, f);
        storedOfChanges.push_back(s);
        changes.push_back(changed);
        // Failures come back by fibre ID, and this map leads them to a line. If two lines change
        // the same fibre, the later line is the one reported.
        changeLines[s.m_iFiberID] = static_cast<long>(item.m_ullLineNo);
      }
    } else {
      (f.m_usType == ns_utilmib::FIBER_TYPE_VIRTUAL ? virtuals : others).push_back(item);
    }
    VUDO_script::SendDetail();
  }
  // The import's fibre events go out under its event-send state registrar.
  auto eventStat = std::make_unique<CFiberScriptEventStat::Scope>();
  // Tested before the first creation, so leaving here has created and changed nothing.
  if (!eventStat->Ok()) {
    FiberTrace(1, "[ScriptFiberparaIF::ImportFunc]ReliableEventProxy::Instance() return null");
    ret.m_ulRetCode = static_cast<uint64_t>(-1);
    return ret;
  }
  FiberTrace(3, "BatchImportFibers FiberInfos begin, the otherFiberInfos is:%d, the virtualFiberInfos is:%d",
             static_cast<int>(others.size()), static_cast<int>(virtuals.size()));
  // The two lists are created one after the other, and stored fibres are changed only afterwards.
  CreateImportFibers(others, fileName);
  CreateImportFibers(virtuals, fileName);
  if (!changes.empty()) {
    FiberTrace(3, "BatchImportModifyFibers fiberList size %d:", static_cast<int>(changes.size()));
    // The stored state is traced before the change and the new state after it, which lets both be
    // compared in the log.
    for (const TELinkweave& stored : storedOfChanges) stored.TraceSelf(GetFiberDebugInterface());
    FiberChangeFailures failures;
    const uint32_t rc = VUDO_fiber::ChangeFiberAndNotif(changes, failures, 0, false, "");
    FiberTrace(3, "BatchImportModifyFibers fiberList result %d size %d:", static_cast<int>(rc),
               static_cast<int>(changes.size()));
    for (const TELinkweave& changed : changes) changed.TraceSelf(GetFiberDebugInterface());
    for (const auto& fail : failures) {
      auto line = changeLines.find(fail.first);
      Report(fileName, line != changeLines.end() ? line->second : 0, fail.second.second, fail.second.first);
    }
  }
  VUDO_script::SendDetail();
  // Removes the registrar only now, after the creations and changes that run under it.
  eventStat.reset();
  FiberTrace(3, "end ScriptFiberparaIF::ImportFunc");
  return ret;
}

namespace {

// The import notices are passed on to process 1089 (the client's token kept,
// else as this process's own) and hold a worker for the answer: only a server
// process or a user holding the command's right is passed on; anybody else is
// answered the refusal at once. True when refused.
bool RefuseNotice(ZetoGnlTask* task, AsnType* rsp) {
  const uint32_t refused = lwcaller::Check(task, lwcaller::CallerNeed::kRight);
  if (refused == 0) return false;
  // The code is written only into an integer answer; with another answer type the notice is still
  // refused.
  if (auto* answer = dynamic_cast<AsnInt*>(rsp)) *answer = static_cast<long long>(refused);
  return true;
}

}  // namespace

// Relays the caller's request and answer objects, so the caller receives what process 1089
// answers. Null arguments end the call before the right is checked, because that check needs the
// task and the refusal needs the answer.
void OnScriptFiberImportBegin(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "TE_SCRIPT_FIBER_IMPORT_BEGIN Parameter Invalid.");
    return;
  }
  if (RefuseNotice(task, rsp)) return;
  VUDO_util::AsnTrace(req);
  const int rc = CAsnPhyCmd::Exec(FIBER_SCRIPT_IMPORT_BEGIN, req, rsp, CProcID(1089, 0), 20);
  // A failed relay is traced only; no code of this handler is put into the answer.
  if (rc != 0) FiberTrace(1, "CAsnPhyCmd Exec error: %d", rc);
  VUDO_util::AsnTrace(rsp);
}

// Works as the begin handler does, with the end command. It passes the notice to process 1089
// alone, unlike PostImport, which informs three processes.
void OnScriptFiberImportEnd(AsnType* req, AsnType* rsp, ZetoGnlTask* task) {
  if (req == nullptr || rsp == nullptr || task == nullptr) {
    FiberTrace(1, "TE_SCRIPT_FIBER_IMPORT_END Parameter Invalid.");
    return;
  }
  // Comes before the relay, so a refused caller does not hold the worker while process 1089
  // answers.
  if (RefuseNotice(task, rsp)) return;
  VUDO_util::AsnTrace(req);
  const int rc = CAsnPhyCmd::Exec(FIBER_SCRIPT_IMPORT_END, req, rsp, CProcID(1089, 0), 20);
  if (rc != 0) FiberTrace(1, "CAsnPhyCmd Exec error: %d", rc);
  VUDO_util::AsnTrace(rsp);
}
