#pragma once
// The named interface the fibre module offers to the other modules of the
// process: "TEFiberIF", version 0x2010001, fetched through ModuleMgr. Other
// modules are built against the order of its operations and the layout of
// IFFiberInfo: add new operations at the end only.

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ID2NameIndex.h"
#include "ModuleMgr.h"
#include "UtilMibLinkweave.h"

constexpr const char* TEFIBERIF_NAME = "TEFiberIF";
constexpr uint64_t TEFIBERIF_VERSION = 0x2010001;

// A fibre as the interface hands it out.
struct IFFiberInfo {
  int32_t m_iFiberID = 0;
  std::string m_strName;
  uint64_t m_ullSrcOneID = 0;
  ns_utilmib::TNCPPortIndex m_srcPort;
  uint64_t m_ullSnkOneID = 0;
  ns_utilmib::TNCPPortIndex m_snkPort;
  int32_t m_iLevel = -1;
  uint8_t m_ucDirection = 0;
  float m_fLength = 0;
  float m_fWane = 0;
  std::string m_strMaintainUser;
  std::string m_strBuildUser;
  std::string m_strMemo;
  std::string m_strUniqueID;
  std::string m_strDN;
  std::string m_strUserLabel;
  uint16_t m_usType = 0;
  uint32_t m_uState = 0;
  bool m_bReserved = false;
  std::string m_strAFDN;
  std::string m_strZFDN;
};

// Fills info from the fibre record.
void Linkweave2IFFiberInfo(const ns_utilmib::TELinkweave& fiber, IFFiberInfo& info);

// The display colours of fibres: (topology link id, colour), the colour the
// most severe alarm level of the fibre's end ports (0 none).
typedef std::vector<std::pair<std::string, int>> FiberColorList;
// A fibre type's default link line: style and width.
typedef std::map<int, std::pair<int, int>> FiberLinkStyleMap;

// The name, version and IsMatch of the interface come first (ModuleInterface).
class TEFiberIF : public ModuleInterface {
 public:
  TEFiberIF() : ModuleInterface(TEFIBERIF_NAME, TEFIBERIF_VERSION) {}
  ~TEFiberIF() override = default;

  virtual uint32_t GetAllFiberID(std::vector<int>& ids) = 0;
  virtual uint32_t GetFiberByID(const int& id, IFFiberInfo& info) = 0;
  virtual uint32_t GetFiberByNativeID(const std::string& nativeId, IFFiberInfo& info) = 0;
  virtual uint32_t GetResIDByFiberIDs(const std::vector<int>& ids, std::vector<std::string>& resIds) = 0;
  virtual uint32_t GetResIDByFiberID(uint32_t id, std::string& resId) = 0;
  virtual uint32_t GetFiberIDByNativeID(const std::string& nativeId, int& id) = 0;
  virtual uint32_t GetAllFiberPort(std::list<ns_utilmib::TNCPPortIndex>& ports) = 0;
  virtual uint32_t ModifyPortName(const std::list<ID2NameIndex>& names) = 0;
  virtual uint32_t DeleteIDName(const ID2NameIndex& index, uint32_t kind) = 0;
  virtual uint32_t SendAlmChangeToClient(const std::vector<int>& fiberIds) = 0;
  virtual uint32_t GetAllFiberColor(FiberColorList& out) = 0;
  virtual uint32_t GetFiberColorByNE(const std::vector<uint64_t>& neIds, FiberColorList& out) = 0;
  virtual uint32_t GetFiberIDByPort(const ns_utilmib::TNCPPortIndex& port, int& outId, int& inId) = 0;
  virtual uint32_t GetAllFiberNEID(std::vector<uint64_t>& neIds) = 0;
  virtual uint32_t GetFiberbyID(int id, ns_utilmib::TELinkweave& fiber) = 0;
  virtual uint32_t GetFiberbyNativeIDs(const std::set<std::string>& nativeIds, std::list<ns_utilmib::TELinkweave>& out,
                                       std::map<std::string, uint64_t>& codes) = 0;
  virtual uint32_t GetUniqueFiberByNE(const std::vector<uint64_t>& neIds, std::list<ns_utilmib::TELinkweave>& out) = 0;
  virtual uint32_t GetFiberLinkStyle(FiberLinkStyleMap& styles) = 0;
  virtual uint32_t GetFiberbyID2(const int& id, ns_utilmib::TELinkweave& fiber) = 0;
  virtual std::pair<std::string, std::string> GetFiberEndNames(const ns_utilmib::TELinkweave& fiber) = 0;
  virtual uint32_t GetAllFiber(std::list<ns_utilmib::TELinkweave>& out) = 0;
  virtual uint32_t GetFiberInfoByPortIndex(const ns_utilmib::TNCPPortIndex& port, ns_utilmib::TELinkweave& outFiber,
                                           ns_utilmib::TELinkweave& inFiber) = 0;
  virtual uint32_t GetVirtualFiberByPort(const ns_utilmib::TNCPPortIndex& a, const ns_utilmib::TNCPPortIndex& z,
                                         bool& found, int& fiberId) = 0;
};

// The module's implementation: forwarders to the fibre cache (its locks),
// the fibre tables and the name table. It holds no state.
class TEFiberIFImpl : public TEFiberIF {
 public:
  TEFiberIFImpl() = default;
  ~TEFiberIFImpl() override = default;

  std::string GetInterfaceName() override { return TEFIBERIF_NAME; }
  uint64_t GetInterfaceVersion() override { return TEFIBERIF_VERSION; }
  // True exactly for "TEFiberIF" and 0x2010001.
  bool IsMatch(const std::string& name, uint64_t& version) override;
  uint32_t GetAllFiberID(std::vector<int>& ids) override;
  // 0 and the fibre, or 0x42008133.
  uint32_t GetFiberByID(const int& id, IFFiberInfo& info) override;
  uint32_t GetFiberByNativeID(const std::string& nativeId, IFFiberInfo& info) override;
  // An empty vector: 0 at once, nothing locked.
  uint32_t GetResIDByFiberIDs(const std::vector<int>& ids, std::vector<std::string>& resIds) override;
  uint32_t GetResIDByFiberID(uint32_t id, std::string& resId) override;
  uint32_t GetFiberIDByNativeID(const std::string& nativeId, int& id) override;
  uint32_t GetAllFiberPort(std::list<ns_utilmib::TNCPPortIndex>& ports) override;
  // Each record into the name table; the last record's result (0 for none).
  // 0x42008125 and nothing written while the process is exiting.
  uint32_t ModifyPortName(const std::list<ID2NameIndex>& names) override;
  uint32_t DeleteIDName(const ID2NameIndex& index, uint32_t kind) override;
  // The alarm-state notification of the fibres to the clients; 0.
  uint32_t SendAlmChangeToClient(const std::vector<int>& fiberIds) override;
  // Colours of all fibres (of the NEs') from their end ports' states and
  // the alarm interface (CalcFiberAlarmColor, appended to out): the fibre
  // read's or the port-state collection's code (0 when both worked).
  uint32_t GetAllFiberColor(FiberColorList& out) override;
  // An empty NE list: 0 at once. Else the colour step's code.
  uint32_t GetFiberColorByNE(const std::vector<uint64_t>& neIds, FiberColorList& out) override;
  // -1 where the port has no fibre in that direction.
  uint32_t GetFiberIDByPort(const ns_utilmib::TNCPPortIndex& port, int& outId, int& inId) override;
  uint32_t GetAllFiberNEID(std::vector<uint64_t>& neIds) override;
  // Id 0: 0 and the record untouched.
  uint32_t GetFiberbyID(int id, ns_utilmib::TELinkweave& fiber) override;
  // The fibres found, replacing both outputs; codes holds 0x4200812e for
  // every native id no cached fibre carries.
  uint32_t GetFiberbyNativeIDs(const std::set<std::string>& nativeIds, std::list<ns_utilmib::TELinkweave>& out,
                               std::map<std::string, uint64_t>& codes) override;
  // The cached fibres of the NEs, replacing out, in unique-id order with one
  // fibre per unique id.
  uint32_t GetUniqueFiberByNE(const std::vector<uint64_t>& neIds, std::list<ns_utilmib::TELinkweave>& out) override;
  // The default link style and width of each fibre type (replacing entries
  // of the map); the map unchanged without the type configuration. 0.
  uint32_t GetFiberLinkStyle(FiberLinkStyleMap& styles) override;
  uint32_t GetFiberbyID2(const int& id, ns_utilmib::TELinkweave& fiber) override;
  // The source and sink end names, e.g. "Shelf1-3-board-2(Port-2)"; "--"
  // for an end on an NE below 0x300000. Never fails.
  std::pair<std::string, std::string> GetFiberEndNames(const ns_utilmib::TELinkweave& fiber) override;
  uint32_t GetAllFiber(std::list<ns_utilmib::TELinkweave>& out) override;
  uint32_t GetFiberInfoByPortIndex(const ns_utilmib::TNCPPortIndex& port, ns_utilmib::TELinkweave& outFiber,
                                   ns_utilmib::TELinkweave& inFiber) override;
  // The first cached virtual fibre with an end on either port: found set
  // and its id given; both untouched when there is none. 0 in both cases.
  uint32_t GetVirtualFiberByPort(const ns_utilmib::TNCPPortIndex& a, const ns_utilmib::TNCPPortIndex& z, bool& found,
                                 int& fiberId) override;
};

// The states of the end ports of the fibres (port -> the two state words as
// one 64-bit value): ends on transport NEs or on non-NE ids get -1 and are
// not asked; the ports are asked in batches once more than 100 are
// collected (both ends of a fibre go in before the count is looked at). 0,
// 0x42008101 without the inventory, or the last failing batch's code.
uint32_t GetPortStatusMap(std::map<ns_utilmib::TNCPPortIndex, int64_t>& states,
                          const std::list<ns_utilmib::TELinkweave>& fibers);
// The colours of the fibres as (topology link id, colour) from the two
// alarm values of each end port (a port not in the map enters it with
// zeros; all four -1 when the source end is on a transmission NE) through
// the alarm interface; fibres with both ends on transmission NEs and
// negative colours are left out. Nothing without the alarm interface.
void CalcFiberAlarmColor(std::vector<std::pair<std::string, int>>& out,
                         std::map<ns_utilmib::TNCPPortIndex, std::pair<int, int>>& alarms,
                         const std::list<ns_utilmib::TELinkweave>& fibers);
