#pragma once
// Fibre creation: the creation record, the end resources of a new fibre,
// the verification of its ends and the creation pipeline from the client
// commands down to the cache, the database and the NEs.
//
// Result codes are unsigned; 0 is success.

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "HostInvRecords.h"
#include "UtilMibLinkweave.h"

class AsnType;
class ZetoGnlTask;
class Fiber_TypeMapping;
namespace asnfiber {
class AsnCreateFiberReq;
class AsnCreateFiberRsp;
class AsnCreateFibersReq;
class AsnCreateFibersRsp;
}  // namespace asnfiber

// Result codes of the creation.
constexpr unsigned int FIBER_ERR_SAME_PORT = 0x42008119;     // both ends one port, not unidirectional
constexpr unsigned int FIBER_ERR_VF_DIRECTION = 0x42008117;  // a virtual fibre must be bidirectional
constexpr unsigned int FIBER_ERR_VF_PORT = 0x42008114;       // the port may not carry a virtual fibre
constexpr unsigned int FIBER_ERR_VF_SDH_REG = 0x42008116;    // a registered SDH port
constexpr unsigned int FIBER_ERR_VF_EXISTS = 0x42008115;     // a virtual fibre already uses a port
constexpr unsigned int FIBER_ERR_NO_END = 0x4200813C;        // an end without ONE and NE id; no response
constexpr unsigned int FIBER_ERR_IDLE_ONE = 0x4200813A;      // an end on an unresolved ONE
constexpr unsigned int FIBER_ERR_TOPO_SEND = 0x4200813B;     // created, the topology was not told
constexpr unsigned int FIBER_ERR_CACHE_INSERT = 0xB000000;   // cache and database insertion failed
constexpr unsigned int FIBER_ERR_IP_ALLOC = 0x4200812F;      // an IP allocation failed
constexpr unsigned int FIBER_ERR_ALL_FAILED = 0x42008120;    // every item failed
constexpr unsigned int FIBER_ERR_SOME_FAILED = 0x42008121;   // some items failed
constexpr unsigned int FIBER_ERR_DB_BACKUP = 0x47FEE949;     // a database backup is running
constexpr unsigned int FIBER_ERR_VF_ON_PORT = 0x42008118;    // a virtual fibre lies on the fibre's ports
constexpr unsigned int FIBER_ERR_ID_ALLOC = 0x42008132;      // fibre ids could not be allocated
constexpr unsigned int FIBER_ERR_TOPO_KEEP = 0x4101F003;     // topology refusal that keeps the fibres

// The name the database-backup guard knows the fibre writers by.
constexpr const char* FIBER_BACKUP_GUARD_NAME = "CONCORDMGR_FIBER_MANAGE_BLACK_GUARD";

// Operate-on values of a creation record.
enum FiberOperateOn : uint32_t {
  FIBER_OPERATE_ON_AUTO = 0,   // bulk creation: decided by the NEs' fibre synchronisation
  FIBER_OPERATE_ON_NM = 1,     // the NM only
  FIBER_OPERATE_ON_NONE = 2,   // nothing here
  FIBER_OPERATE_ON_NM_NE = 3,  // the NM, then the NEs
};

// The end resources of one fibre, filled by GetSrcSnkResource.
//
// Port records: m_ucFiberDir is the direction attribute (1 by default),
// m_ucSignalKind the port's mode (255: any), m_ucCode4 the ratio flag (0
// clear), m_strText5 the speed text.
struct SrcSnkResource {
  TNNEInfo m_srcNe;
  TNNEInfo m_snkNe;
  TNCPInfo m_srcBoard;
  TNCPInfo m_snkBoard;
  TNCPPort m_srcPort;
  TNCPPort m_snkPort;
};

// One fibre to create. The flag byte: 1 (default) creates the default edge
// points of WDM ends and posts fibres of virtual NEs to the NE manager.
struct FiberCreateItem {
  ns_utilmib::TELinkweave m_fiber;
  uint32_t m_uiOperateOn = FIBER_OPERATE_ON_NM;
  uint8_t m_ucFlag = 1;
  std::string m_strTaskFlag;
  uint64_t m_ullResult = 0;
  uint64_t m_ullLineNo = 0;  // the import script line, or the link's position in its request
  std::string m_strErrText;
  // Records a northbound caller allocates per item (not read here).
  TNNEInfo* m_pSrcNe = nullptr;
  TNNEInfo* m_pSnkNe = nullptr;
  TNCPInfo* m_pSrcBoard = nullptr;
  TNCPInfo* m_pSnkBoard = nullptr;
  TNCPPort* m_pSrcPort = nullptr;
  TNCPPort* m_pSnkPort = nullptr;
};

// ---- verification of the ends ----
// 0 when the ends may carry the fibre; skips every check when an end NE is
// virtual or below 0x300000.
unsigned int VerifyFiberEnds(SrcSnkResource& res, FiberCreateItem& item);
unsigned int VerifyAll(FiberCreateItem& item, const TNNEInfo& srcNe, const TNNEInfo& snkNe, const TNCPInfo& srcBoard,
                       const TNCPInfo& snkBoard, TNCPPort& srcPort, TNCPPort& snkPort);
unsigned int VerifyResource(TNCPPort& srcPort, TNCPPort& snkPort, unsigned char direction, int fiberType);
// The same on port indexes (the ports are read here; virtual NEs are not
// skipped).
unsigned int VerifyResource(const ns_utilmib::TNCPPortIndex& src, const ns_utilmib::TNCPPortIndex& snk,
                            unsigned char direction, int fiberType);
unsigned int VerifyVFResource(const ns_utilmib::TNCPPortIndex& src, const ns_utilmib::TNCPPortIndex& snk,
                              unsigned char direction, const std::string& srcFdn, const std::string& snkFdn,
                              const TNCPPort& srcPort, const TNCPPort& snkPort);
void DetectMicrowaveLink(FiberCreateItem& item, const TNNEInfo& srcNe, const TNNEInfo& snkNe, const TNCPInfo& srcBoard,
                         const TNCPInfo& snkBoard, const TNCPPort& srcPort, const TNCPPort& snkPort);
bool isVirtualNe(unsigned long neId, int neType);
void isVirtualNe(const std::list<TNNEInfo>& nes, std::set<std::pair<unsigned long, bool>>& out);
// Clears the flag when a and b differ and neither is 255 (any).
void ClearFlagIfDiffer(bool& flag, unsigned char a, unsigned char b);
void CheckMicrowaveLevelPair(const Fiber_TypeMapping& conf, bool& flag, unsigned int srcLevel, unsigned int snkLevel);
// Decimal text in the classic locale; "" when the conversion fails.
std::string UInt2Str(unsigned int value);

// The virtual-fibre port picture of NEs: the end ports of their virtual
// fibres (sorted, no duplicates) and, for every other fibre, source to sink
// and sink to source.
unsigned int GetVFPortsUseState(const std::list<unsigned long>& neIds,
                                std::map<ns_utilmib::TNCPPortIndex, ns_utilmib::TNCPPortIndex>& srcToSnk,
                                std::map<ns_utilmib::TNCPPortIndex, ns_utilmib::TNCPPortIndex>& snkToSrc,
                                std::list<ns_utilmib::TNCPPortIndex>& vfPorts);

// Usable as the source end of a new fibre: inventory and cache use states 0
// or 3 (the cache state is written into m_usUseState2).
bool FilterSrcPort(TNCPPort& port);
// Usable as the sink end: both states 0 or 2.
bool FilterDstPort(TNCPPort& port);

// ---- end resources ----
// Fills the resources of both ends and the record's names. On failure the
// code and the readable description of the failing object (m_strReason).
TESingleReturn GetSrcSnkResource(ns_utilmib::TELinkweave& fiber, TNNEInfo& srcNe, TNNEInfo& snkNe, TNCPInfo& srcBoard,
                                 TNCPInfo& snkBoard, TNCPPort& srcPort, TNCPPort& snkPort,
                                 std::map<int, int>& boardTypes);
// kind 2 board, 3 port; end 0 source, 1 sink.
std::string BuildImportFailInfo(const ns_utilmib::TELinkweave& fiber, int kind, int end);

// ---- the creation pipeline ----
// Holds the module-wide creation mutex while in scope, so that the NM parts
// of all creations run one after the other; when locking fails the creation
// goes on without it.
class FiberCreationLock {
 public:
  FiberCreationLock();
  ~FiberCreationLock();
  FiberCreationLock(const FiberCreationLock&) = delete;
  FiberCreationLock& operator=(const FiberCreationLock&) = delete;

 private:
  bool m_bLocked = false;
};
// Completes and verifies the record from its ends' resources: the ends, the
// direction, level and speed taken from the ports, the verification, the
// fibre type, the link state and the shelves.
unsigned int FillFiberInfo(FiberCreateItem& item, SrcSnkResource& res);
// Creates one fibre in the NM under the creation mutex: FillFiberInfo, the
// cache and database insertion, the hand-over to the NE manager and the
// default edge points.
uint64_t CreateFiberOnOSS(FiberCreateItem& item, const std::string& text);
// By operate-on: the NM only, the NM then the NEs, or nothing.
TESingleReturn CreateFiber(FiberCreateItem& item, const std::string& text);
TESingleReturn CreateFiberAndNotif2(asnfiber::AsnCreateFiberReq& req, asnfiber::AsnCreateFiberRsp& rsp,
                                    ZetoGnlTask* task, ns_utilmib::TELinkweave& out, bool notify,
                                    const std::string& uniqueId);
void CreateFiberAndNotif(asnfiber::AsnCreateFiberReq& req, asnfiber::AsnCreateFiberRsp& rsp, ZetoGnlTask* task,
                         ns_utilmib::TELinkweave& out, bool notify);
void WriteCreateFiberLog(unsigned int result, const asnfiber::AsnCreateFiberReq& req,
                         const asnfiber::AsnCreateFiberRsp& rsp, ZetoGnlTask* task);
// Every requested fibre gets 0x47fee949, its fake id and name; totalPackage 1.
void FillCreateFibersBackupError(const asnfiber::AsnCreateFibersReq& req, asnfiber::AsnCreateFibersRsp& rsp);

// ---- bulk creation (northbound) ----
struct BulkFiberResult {
  int m_iFiberID = 0;
  std::string m_strText1;
  int m_iResult = 0;
  std::string m_strTag;
  std::vector<long> m_vecKeyID;
  std::string m_strText3;
  std::string m_strText4;
};
uint64_t CreateBulkFiber(std::list<FiberCreateItem>& items, const std::map<int, int>& ipRequests,
                         std::list<BulkFiberResult>& results, std::list<int>& createdIds, const std::string& text);

// ---- import and NE download ----
// Errors of failed records (result 2 or more) go to the script error list
// under the file name.
void CreateImportFibers(std::list<FiberCreateItem>& items, const std::string& scriptFile);

// ---- fibres of one NE ----
unsigned int GetFiberIDsByNE(unsigned long neId, std::vector<int>& ids);
