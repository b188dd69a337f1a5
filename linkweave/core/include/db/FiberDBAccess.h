#pragma once
// Data access of the fibre module: the fibre table "tFiber", the id-to-name
// table "tbl_FiberID2Names", the NE, ONE and resource-name tables. Every
// operation is static, opens its own session on "InventoryDB" (unless it is
// given one) and returns 0 or a result code of FiberErrors.h. The SQL lives in
// the module's catalogue, sql/linkweave.xml.
//
// The statement switch (IsEnableXDAOCode): on, the named statements run; off,
// the operations that build their SQL text run that text instead, and those
// without a text of their own refuse with FIBER_ERR_DB (nothing is reported as
// written when nothing ran). Record statements always run.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DaoCursor.h"
#include "DaoParam.h"
#include "DaoSession.h"
#include "FiberPO.h"
#include "FiberQueryCond.h"
#include "ID2NameIndex.h"
#include "ReflClassInfor.h"
#include "UtilMibLinkweave.h"
#include "UtilMibTrail.h"

template <>
struct dao::CRecordTraits<TEFiberPO> {
  static const dao::CRecordLayout<TEFiberPO>& Layout();
};

// Record to row: every column from the member of the same meaning, "cEms"
// from GetEmID().
void Linkweave2FiberPO(const ns_utilmib::TELinkweave& fiber, TEFiberPO& po);
// Row to record: "cEms" and the sub-slot names are not copied; an end on an
// NE below 0x300000 takes its NE name from the REST agent.
void FiberPO2Linkweave(const TEFiberPO& po, ns_utilmib::TELinkweave& fiber);

template <>
struct dao::CRecordTraits<ID2NameIndex> {
  static const dao::CRecordLayout<ID2NameIndex>& Layout();
};

// A registered resource view (type 41: port FDNs). It is the parameter
// record of the FDN back-fill statements.
struct RegViewInfo {
  int m_resourceType = 0;
  std::string m_dbName;
  std::string m_viewName;
  int m_iviewUpdatable = 0;

  // The reflection description "RegViewInfo": the four fields in this order,
  // with a destroyer that frees the record.
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot);
  static void ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access);
};

// One ONE of the management-centre database.
struct OneInfo {
  uint64_t m_oneID = 0;
  std::string m_name;
  int m_type = 0;
};

class TNFiberDBAccess {
 public:
  // The module's tables (and the centre's objects it reads, when missing).
  static uint32_t EnsureTables();

  static uint32_t CreateFiber(const ns_utilmib::TELinkweave& fiber);
  static void FiberToPO(const ns_utilmib::TELinkweave& fiber, TEFiberPO& po) { Linkweave2FiberPO(fiber, po); }
  static void POToFiber(const TEFiberPO& po, ns_utilmib::TELinkweave& fiber) { FiberPO2Linkweave(po, fiber); }
  // New fibres whose ids are allocated, kBatchRows rows per statement (a
  // statement stands or falls as a whole). A failed statement deletes the
  // rows of the statements before it again; the later ones are not tried.
  // 0 or the failing statement's code. The cache is not touched.
  static constexpr size_t kBatchRows = 300;
  static uint32_t CreateBatchFiber(const std::list<ns_utilmib::TELinkweave>& fibers);
  // One statement for the whole list (one fibre: CreateFiber; none: 0).
  // FIBER_ERR_DB when it fails or while the process exits.
  static uint32_t CreateFixNumFiber(const std::list<ns_utilmib::TELinkweave>& fibers);
  static uint32_t ModifyFiber(const ns_utilmib::TELinkweave& fiber);
  static uint32_t DeleteFiberRecord(int id);
  // The rows of the ids in one statement; ids without a row are no failure.
  static uint32_t DeleteFiberRecords(const std::list<int>& ids);
  static uint32_t DeleteFiberByIDList(const std::list<int>& ids) { return DeleteFiberRecords(ids); }
  // The rows of the ids and their pipe relations (with the pipes' fibre
  // counts) in one transaction: a failed step leaves every row as it was.
  // With mustExist a missing row fails (DeleteFiberRecord, one id), else ids
  // without a row are no failure. 0 or the code of the failing step.
  // `relationsFailed` (when given) tells whether the pipe relations failed.
  static uint32_t DeleteFibersAndRelations(const std::list<int>& ids, bool mustExist = false,
                                           bool* relationsFailed = nullptr);
  // Under the jumper root write lock: the rows of the ids and their pipe
  // relations (DeleteFibersAndRelations), then, under the fibre root write
  // lock, the cached fibres (sorted, each once). A failed deletion changes
  // nothing. 0 or the code of the failing step.
  static uint32_t DeleteBatchFibe(const std::list<int>& ids);
  static uint32_t DeleteBatchFibe(const std::list<ns_utilmib::TELinkweave>& fibers);
  // One record per remaining row, columns in the 53-column reading order.
  static void ReadFiberRows(dao::CExecResult& cursor, std::list<ns_utilmib::TELinkweave>& out);

  static uint32_t DeleteIDName(const ID2NameIndex& index, int kind);
  static uint32_t GetFiberIDBySQL(dao::CSqlSession& session, const std::string& sql, std::vector<int>& ids);
  static uint32_t GetFiberIDBySQL(const std::string& sql, std::vector<int>& ids);
  static uint32_t GetVirtualNeType(std::vector<int>& types);

  // Reads.
  static int GetTotalFiberNum();
  static uint32_t ExcuteSQLByCondition(dao::CSqlSession& session, const std::string& condition,
                                       std::list<ns_utilmib::TELinkweave>& out);
  static uint32_t GetFiberInfoByCondition(const std::string& condition, std::list<ns_utilmib::TELinkweave>& out,
                                          dao::CSqlSession& session);
  // No row: 0 and the record unchanged.
  static uint32_t GetFiberByID(int id, ns_utilmib::TELinkweave& fiber);
  static uint32_t GetFiberByID(const std::list<int>& ids, std::list<ns_utilmib::TELinkweave>& out);
  // The stored fibres of the ids (not the cache): an empty vector answers 0
  // and leaves the list; otherwise the list holds the matching rows (inline
  // ids below 100, a temporary id table of this call's session from 100 on;
  // a table that could not be made answers its code and reads nothing).
  static uint32_t GetFiberByID(const std::vector<int>& ids, std::list<ns_utilmib::TELinkweave>& out);
  // The same with the list emptied first.
  static uint32_t GetFiberByIDs(const std::vector<int>& ids, std::list<ns_utilmib::TELinkweave>& out);
  // " where cID <guard filter>" from 100 ids on (nothing when the filter is
  // empty), else " where cID in (a,b,...,-1)". 0.
  static int GenIDCondition(const std::vector<int>& ids, std::string& condition, const IDTempTableGuard& guard);
  // Per matching fibre (all without a condition) a record with only its id
  // and the two sub-slot names (appended).
  static uint32_t ExcuteSQLQuerySubSlotName(const std::string& condition, std::list<ns_utilmib::TELinkweave>& out);
  static uint32_t ExcuteSQLQuerySubSlotName(dao::CSqlSession& session, const std::string& condition,
                                            std::list<ns_utilmib::TELinkweave>& out);
  // The ids of the fibres meeting `condition` (SQL after "where", built by the
  // condition builders) in the order of the sort attribute: its columns from
  // `columns` (the filter's column expressions by attribute code), else
  // cBuildtime in the given direction. Appended to ids.
  static uint32_t GetAllFiberIDByFilter(dao::CSqlSession& session, std::vector<int>& ids, int sortAttribute,
                                        bool ascending, const std::map<int, FiberSqlColumnList>& columns,
                                        const std::string& condition);
  // The same with the filter's column expressions (GetFiberFilterColumnExpr)
  // and its sort attribute and direction.
  static uint32_t GetAllFiberIDByFilter(dao::CSqlSession& session, std::vector<int>& ids,
                                        const FiberFilterCondition& filter, const std::string& condition);
  // The ids of the fibres a client filter selects, in its order (the filter
  // SQL of FiberFilterSql.h). 0, or the query's code.
  static uint32_t GetAllFiberIDByCondition(std::vector<int>& ids, const FiberFilterCondition& cond);

  // Id-to-name rows and renames.
  static uint32_t CreateIDName(const ID2NameIndex& index, const std::string& name);
  // The names of a list (each object once, with its last non-empty name)
  // written together: renames and new rows in one transaction, nothing
  // written on a failure. 0, FIBER_ERR_DB (also while the process exits).
  static uint32_t CreateIDName(const std::list<ID2NameIndex>& names);
  static uint32_t CheckIDExists(dao::CSqlSession& session, const ID2NameIndex& index, const std::string& name,
                                bool& found);
  static uint32_t InsertIDName(dao::CSqlSession& session, const ID2NameIndex& index, const std::string& name);
  static uint32_t ModifyIDName(const ID2NameIndex& index, const std::string& name);
  static uint32_t ModifyNeName(int neId, const std::string& name);
  static uint32_t ModifyONEName(int oneId, const std::string& name);
  static uint32_t ModifyPortName(const ID2NameIndex& port, const std::string& name);
  static uint32_t ModifyCpName(const ID2NameIndex& board, const std::string& name);
};

class TNFiberDBAccessDAO {
 public:
  static dao::CExecStatus CreateIDName(dao::CSqlSession& session, const ID2NameIndex& index, dao::CExecResult& cursor);
  // Refreshes the ONE, NE, slot and port name columns of both ends from the
  // id-to-name table; failures are logged only.
  static void ModifyFiberNames(dao::CSqlSession& session);
  // The number of uses of the address by ports other than portFdn.
  static uint32_t CheckIpUseStatus__ExecSql(dao::CExecResult& cursor, uint32_t ipAddress, const std::string& portFdn);
};

// The id-to-name records of a fibre's end objects (list emptied first), in
// this order: the source and the sink ONE (each only when not 0), the source
// and sink NE, board, then port (with its CLI name); -1 where a level does not
// concern the record.
void BuildFiberID2Names(const ns_utilmib::TELinkweave& fiber, std::list<ID2NameIndex>& out);
// The sub-slot numbers coded in bits 24..27 of the end port numbers go to the
// fibres' sub-slots; the fibres that have one get their two sub-slot names
// from "tFiber" in one read (a temporary id table from 100 fibres on). 0, or
// the read's code (names then unchanged).
uint32_t FillFiberSubSlotNames(dao::CSqlSession& session, std::list<ns_utilmib::TELinkweave>& fibers);

namespace asnfiber {
class AsnAllotPortIpAddressRsp;
}
// One allotment row per fibre appended to the answer: both ends, the port
// FDNs, the sub-slot names (read per fibre when the record lacks them), the
// address allotted to each end's FDN when the map has one, and the fibre's
// permission (0 when the map has none).
void SetAllotPortIpAddressRsp(const std::list<ns_utilmib::TELinkweave>& fibers, const std::map<int, int>& permissions,
                              const std::map<std::string, std::string>& addresses,
                              asnfiber::AsnAllotPortIpAddressRsp& rsp);
// The id-to-name records of the fibre's ends. Every writer of those records
// here (this one and CreateIDName) takes one turn, so that two creations
// never both find a name missing and add it twice (creations store their
// fibres outside that turn). Every record is written; 0, or the first
// failed record's code.
uint32_t CreateFiberIDNames(const ns_utilmib::TELinkweave& fiber);

// One board of a ONE as the inventory service lists it.
struct FiberOneBoardIndex {
  uint64_t oneID = 0;
  uint64_t neID = 0;     // the shelf's NE
  int shelf = -1;        // -1 when the service gives none
  uint64_t bigSlot = 0;  // shelf and slot combined
  int subSlot = -1;
};

// Lists the boards of ONEs (appended): 0 or a code; the operations layer's
// query of the inventory service (GetTNCPIndexLst) serves.
using FiberOneBoardSource =
    std::function<uint32_t(const std::list<uint64_t>& oneIDs, std::vector<FiberOneBoardIndex>& out)>;

// One board of a ONE as GetOneShelfSlot lists it: the ONE, the shelf's NE,
// the shelf and the big slot (shelf and slot combined).
using OneCpKey = ns_utilmib::TNOneCPKey;

class OneShelfCPTempTableGuard;

class NeDBaccess {
 public:
  // The NE types of every NE of the NE proxy (entries are set, not cleared).
  static uint32_t GetNeTypeMap(std::map<uint64_t, int>& neTypes);
  static uint32_t GetOneInfoMap(std::map<uint64_t, OneInfo>& ones);
  static uint32_t UpdateFiberFdn(const std::list<RegViewInfo>& views);
  static uint32_t CreateResourceTmpTable();
  static uint32_t InitResourceTable();
  static uint32_t QueryResourceViewInfo(std::list<RegViewInfo>& views);
  static uint32_t GetResNotInIDNameTable(std::list<ID2NameIndex>& out);
  static int SyncIdleOne();
  // The source GetTNCPIndexLst asks (an empty one removes it).
  static void SetOneBoardSource(FiberOneBoardSource source);
  // The boards of the ONEs from the installed source; FIBER_ERR_DB without
  // one.
  static uint32_t GetTNCPIndexLst(const std::list<uint64_t>& oneIDs, std::vector<FiberOneBoardIndex>& out);
  // Appends the boards of the ONE (of every ONE for 0) as the inventory
  // service lists them (GetTNCPIndexLst); the NE id is only logged. 0 with
  // nothing added when the data layer interface is missing; otherwise the
  // query's code, with every board it read appended.
  static unsigned long GetOneShelfSlot(std::list<OneCpKey>& boards, unsigned long oneID, unsigned long neID);
  // Empties the list, then the boards of every ONE.
  static unsigned long GetOneShelfSlot(std::list<OneCpKey>& boards);
  // Fills the guard's table with the boards of the idle ONE 4063232; a failed
  // query is logged and leaves the guard's table unusable.
  static int InsertTmpvOneShelfCP(OneShelfCPTempTableGuard& guard);
  // The SQL text that inserts the ONE names into the id-to-name table (the
  // expansion's failure leaves the text as it was).
  static void GenInsertOneNameSQL(std::string& sql);
  // Logical NE id -> physical NE id (and the reverse), from the NE id pairs
  // of the IS service (ns_wicket::GetDevIDPhyIDPair): each pair overwrites
  // the entry of its key, other entries stay. The IP map is not filled. 0, or
  // the query's code with the map left as it was. (Defined with the fibre
  // scripts' NE maps.)
  static unsigned long GetPhyIDMap(std::map<uint64_t, uint64_t>& physical, std::map<std::string, uint64_t>* ipMap);
  static unsigned long GetLogicIDMap(std::map<uint64_t, uint64_t>& logical, std::map<std::string, uint64_t>* ipMap);
  // The ONE that holds a board, asked through the NE proxy (command 0x128004B
  // to process 178: the one of that number grouped with the NE's manager, or
  // process 178 itself for NE 0). 0 with the ONE id written; the receive
  // error (a failed process look-up included); an error answer's first error
  // code (0x42008139 when it names none).
  static unsigned long QiGetCPOneInfo(uint64_t neID, int shelf, uint64_t slot, uint64_t& oneID);
};

// Removes the id-to-name rows without a name; a failure is only logged. 0.
int InsertID2Names();

// Asks the NE's manager (command 0x280012 to the NE's owner) for its NE type.
// The type is written only by an answer that carries the NE (the last such
// answer decides); preset it.
void GetNeTypeByID(uint64_t neId, int& type);

class NeDBaccessDAO {
 public:
  // Deletes the id-to-name rows without a name (runs its text with the switch
  // off).
  static uint32_t InsertID2Names__ExecSql();
  // The ONE list of the management-centre database (id, name, type) into
  // the cursor.
  static void GetOneInfoMap__ExecSql(dao::CCursorTable& cursor);
  // The A ends and the Z ends of the fibres with the idle ONE (4063232) get
  // the ONE of their board from the ONE view, on the caller's session.
  static void SyncIdleOne__ExecSql(dao::CSqlSession& session, dao::CExecStatus& status);
  static void SyncIdleOne__ExecSql_2(dao::CSqlSession& session, dao::CExecStatus& status);
  // The A-end and the Z-end FDN back-fill from one port view (empty or null
  // FDNs only; the switch off runs the text): the code of the update.
  static uint32_t UpdateFiberFdn__ExecSql(const RegViewInfo& view);
  static uint32_t UpdateFiberFdn__ExecSql_2(const RegViewInfo& view);
  // The SQL text that inserts the names of the NEs, boards, ports or
  // sub-slot ports of the id-to-name table into the table `tableName` of the
  // database `dbName` (plain names; the expansion's failure leaves the text
  // as it was).
  static void GenInsertNeNameSQL__JoinSql(std::string& sql, const std::string& dbName, const std::string& tableName);
  static void GenInsertCpNameSQL__JoinSql(std::string& sql, const std::string& dbName, const std::string& tableName);
  static void GenInsertPortNameSQL__JoinSql(std::string& sql, const std::string& dbName, const std::string& tableName);
  static void GenInsertPTNSubSlotPortNameSQL__JoinSql(std::string& sql, const std::string& dbName,
                                                      const std::string& tableName);
};

// Empties the map, then NeDBaccess::GetNeTypeMap.
uint32_t LoadNeTypeMap(std::map<uint64_t, int>& neTypes);

// The connection's own table named "MCDB..vOneShelfCP" (ONEID, SHELFID,
// CPSLOTID: the ONE of each NE shelf and big slot, copied from the centre's
// table of that name, which it stands for on the connection) for the scope
// of the guard. The constructor drops a leftover one, makes it and reads its
// rows into the three vectors; the destructor drops it (never the centre's).
class TmpvOneShelfCPGuard {
 public:
  explicit TmpvOneShelfCPGuard(dao::CSqlSession* session);
  ~TmpvOneShelfCPGuard();
  TmpvOneShelfCPGuard(const TmpvOneShelfCPGuard&) = delete;
  TmpvOneShelfCPGuard& operator=(const TmpvOneShelfCPGuard&) = delete;

  dao::CSqlSession* m_pSession = nullptr;
  bool m_bExists = false;
  std::vector<uint64_t> m_oneIds;
  std::vector<uint64_t> m_shelfIds;   // the NE of the shelf
  std::vector<uint64_t> m_cpSlotIds;  // shelf * 65536 + slot, or the slot alone

 private:
  // Reads the table's rows into the three vectors.
  uint32_t ReadRows();
};

// The connection's own "MCDB..vOneShelfCP" of SyncIdleOne for the scope of
// the guard: made afresh (a copy of the centre's table of that name) and
// filled with the idle ONE's boards from the inventory service, so that the
// idle-ONE updates on the guard's session read both. m_bUsable turns false
// when a step fails; the destructor drops the connection's table while the
// flag is true, and a failed fill drops it at once (never the centre's).
class OneShelfCPTempTableGuard {
 public:
  explicit OneShelfCPTempTableGuard(dao::CSqlSession* session);
  ~OneShelfCPTempTableGuard();
  OneShelfCPTempTableGuard(const OneShelfCPTempTableGuard&) = delete;
  OneShelfCPTempTableGuard& operator=(const OneShelfCPTempTableGuard&) = delete;

  dao::CSqlSession* m_pSession = nullptr;
  bool m_bUsable = true;
  std::vector<uint64_t> m_vecOneId;
  std::vector<uint64_t> m_vecShelfId;   // the NE of the shelf
  std::vector<uint64_t> m_vecCpSlotId;  // shelf * 65536 + slot, or the slot alone

  // The parameter record of the fill: the three vectors, each described as
  // a container of kind "std::vector" (no factory: a guard needs its session).
  static refl::CClassInfor* ReflInitClassInfor(refl::CClassInfor*& slot);
  static void ReflRegister(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access);
};

// Gives the fibre ends that carry the idle ONE id 4063232 the ONE of their
// board in "MCDB..vOneShelfCP" (on its session the guard's filled copy). 0,
// or FIBER_ERR_DB when an update failed.
// One run at a time.
uint32_t SyncIdleOne();

// The ONE id of the guard's row of the NE and big slot of (shelf, slot); 0
// when none.
uint64_t FindOneByShelfSlot(const TmpvOneShelfCPGuard& rows, uint64_t neId, int shelf, unsigned long slot);

namespace VUDO_util {
class ReliableEventParam;
}
// A changed ONE (event 0x217015): its new name, when the attribute template
// carries the name, into the fibre and link rows.
void OnOneModify(const VUDO_util::ReliableEventParam* event);
// Changed boards (event 0x21700e): every listed board's name into the fibre
// and link rows; a failed board does not stop the others.
void OnCpModify(const VUDO_util::ReliableEventParam* event);
