#pragma once
// Fibre pipes ("tFiberPipe"), fibre-to-pipe relations ("tFiberPipeRel") and
// jumpers ("tJumper") in the inventory database, and the pipe manager whose
// mutex serialises pipe reads and changes. Conventions as FiberDBAccess.h.

#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "DaoColumnTable.h"
#include "DaoCursor.h"
#include "DaoParam.h"
#include "DaoSession.h"
#include "TEJumper.h"
#include "UtilMibLinkweave.h"

// 0x42008131: another pipe already has the name.
constexpr unsigned int FIBER_ERR_PIPE_NAME_EXISTS = 0x42008131;

class TEFiberPipe {
 public:
  std::string m_strName;
  std::string m_strMemo;
  std::string m_strBuildUser;
  int m_iBuildTime = 0;
  int m_iFiberCnt = 0;
  int m_iPipeId = 0;
  std::string m_strUniqueId;

  // "<local date and time> - <pipe id>".
  void GenUniqueId();
  // By pipe id, then by unique id.
  bool operator<(const TEFiberPipe& o) const {
    return m_iPipeId != o.m_iPipeId ? m_iPipeId < o.m_iPipeId : m_strUniqueId < o.m_strUniqueId;
  }
};

// Sort order of pipe records by pipe id alone.
inline bool ComparePipeID(const TEFiberPipe& a, const TEFiberPipe& b) { return a.m_iPipeId < b.m_iPipeId; }

template <>
struct dao::CRecordTraits<TEFiberPipe> {
  static const dao::CRecordLayout<TEFiberPipe>& Layout();
};

// One row of "tFiberPipeRel": a fibre lying in a pipe.
struct FiberPipeRel {
  int m_iPipeId = 0;
  int m_iFiberId = 0;
};

// A pipe filter: name, memo and build user match anywhere (LIKE), build time
// and fibre count within bounds.
struct TEFiberPipeFilter {
  std::string m_strName;
  std::string m_strMemo;
  std::string m_strBuildUser;
  int m_iMinFiberCnt = 0;
  int m_iMaxFiberCnt = 0x7FFFFFFF;
  int m_iStartBuildTime = 0;
  int m_iEndBuildTime = 0x7FFFFFFF;
};

class TNFiberPipeDBAccess {
 public:
  // Pipe ids start at 1: a pipe id 0 (the id of "every pipe" elsewhere) or
  // below is refused with FIBER_ERR_DB and nothing is written.
  static uint32_t CreatePipe(const TEFiberPipe& pipe);
  static uint32_t DeletePipeRecords(const std::list<int>& ids);
  static uint32_t DeletePipeRelations(const std::list<int>& ids);
  static uint32_t DeletePipesAndRels(const std::list<int>& ids);
};

class TNFiberPipeDBAccessDAO {
 public:
  static uint32_t ModifPipe(const TEFiberPipe& pipe);
  static uint32_t ModifFiberCnt(int pipeId, int count);
  static uint32_t ModifFiberCnt(const std::map<int, int>& counts, const std::vector<int>& ids);
  // Recounts the listed pipes from the relation rows (0 for a pipe without).
  static uint32_t ModifFiberCnt(const std::vector<int>& ids);
  static uint32_t GetPartPipe(const std::vector<int>& ids, std::vector<TEFiberPipe>& out);
  static uint32_t FilterFiberPipe(const TEFiberPipeFilter& filter, std::vector<TEFiberPipe>& out);
  // Sets `exists` when another pipe has the name (an empty name counts as
  // taken); never clears it.
  static uint32_t IsExistPipe(const TEFiberPipe& pipe, bool& exists);
  // All pipes (byId: those whose id is at least `number`) into the column
  // table: cID, cName, cBuildUser, cMemo, cBuildtime, cFiberCnt, cUniqueId.
  static dao::CExecStatus GetAllPipe__WrapSql(dao::CSqlSession& session, dao::CColumnTable& table, bool byId,
                                              int number);
  // Every stored pipe in id order (the vector replaced); a failed read
  // leaves the vector as it was.
  static uint32_t GetAllPipe(std::vector<TEFiberPipe>& out);
  // The pipes (at most 200 per call, by the caller) in one statement; a pipe
  // id below 1 refuses the whole call (FIBER_ERR_DB, nothing written).
  static uint32_t CreateBatchPipe_200__WrapSql(const std::vector<TEFiberPipe>& pipes);
};

class TNFiberRelPipeDBAccessDAO {
 public:
  static const char* const kTable;  // "tFiberPipeRel"
  static dao::CExecStatus CreateFiberRelPipe__WrapSql(dao::CSqlSession& session, int fiberId, int pipeId,
                                                      const std::string& table);
  // The relation row only (no recount).
  static uint32_t CreateFiberRelPipe(int fiberId, int pipeId);
  // The relation row, then the pipe's "cFiberCnt" from its relations: 0 when
  // the recount's read fails (logged), the count update's code when that
  // fails.
  static uint32_t CreateFiberRelPipe(const FiberPipeRel& rel);
  // All relations in one statement, then every pipe concerned recounted
  // (one pair: CreateFiberRelPipe).
  static uint32_t CreateBatchFiberRelPipe(const std::vector<FiberPipeRel>& rels);
  // byPipe: the fibre ids of pipe `id`; else the pipe ids holding fibre `id`.
  static uint32_t GetFiberByPipeID(int id, std::vector<int>& ids, bool byPipe);
  // Every relation (the vector emptied first).
  static uint32_t GetFiberRelPipe(std::vector<FiberPipeRel>& out);
  // Removes the fibres from every pipe and recounts the pipes concerned.
  static uint32_t RemoveFiberFromAllPipes(const std::list<int>& fiberIds);
  // Stores for every listed pipe its number of distinct fibres (0 without).
  static uint32_t UpdatePipeFiberCount(const std::vector<int>& pipeIds);
  // Per pipe id its number of distinct fibres.
  static uint32_t GetFiberCountMap(std::map<int, int>& counts);
  // The rows (pipe id, number of distinct fibres) of the count query, traced;
  // without rows while the statement switch is off and its text is not run.
  static void GetFiberCountMap__ExecSql(dao::CCursorTable& cursor);
  // Appends the pipe ids of the pipes holding the fibres (once per relation).
  static uint32_t GetPipeIDByFiber(const std::list<int>& fiberIds, std::vector<int>& pipeIds);
  // Every relation: columns cpipeId, cfiberId.
  static dao::CExecStatus GetFiberRelPipe__WrapSql(dao::CSqlSession& session, const std::string& table,
                                                   dao::CColumnTable& out);
  // Relations (cpipeId, cfiberId) of the pipe `pipeId` (withPipe) or of the
  // fibre given under the same parameter.
  static dao::CExecStatus GetFiberByPipeID__WrapSql(dao::CSqlSession& session, bool withPipe, int pipeId,
                                                    const std::string& table, dao::CColumnTable& out);
  static void RemoveFiberAndPipeRel__ExecSql(dao::CExecStatus& status, const std::string& condition);
  static std::string GenRemoveCondition(int pipeId, const std::list<int>& fiberIds);
};

// " cpipeId = <id>" and the fibres' terms (numbers only).
std::string BuildPipeRelCondition(int pipeId, const std::list<int>& fiberIds);
std::string BuildPipeFilterCondition(const TEFiberPipeFilter& filter);

// Deletes the relations of the fibres and recounts the pipes that held them,
// in one transaction: a failed recount leaves the relations in place.
uint32_t DeleteFiberPipeRelByFiber(const std::list<int>& fiberIds);
// The same without a result: a failure is traced.
void DeleteFiberPipeRelByFiberID(const std::list<int>& fiberIds);

// Removes the fibres from the pipe (every fibre of it when the list is
// empty) and recounts the pipe (a failed recount is not reported). 0 or
// FIBER_ERR_DB.
uint32_t RemoveFiberAndPipeRel(int pipeId, const std::list<int>& fiberIds);

class TNJumperDBAccess {
 public:
  static uint32_t DeleteJumper(int id);
  static uint32_t DeleteBatchJumper(const std::list<int>& ids);
};

class TNJumperDBAccessDAO {
 public:
  static const char* const kTable;  // "tJumper"
  static uint32_t CreateJumper(const TEJumper& jumper);
  static uint32_t ModifyJumper(const TEJumper& jumper);
  // Columns cID, cFiberID, cInIndex, cOutIndex, cName, cMemo, cAddr.
  static dao::CExecStatus LoadJumper__WrapSql(dao::CSqlSession& session, const std::string& table,
                                              dao::CColumnTable& out);
  static uint32_t LoadJumper(std::vector<TEJumper>& out);
};

// The pipe manager: one mutex, held for the whole run of each of its pipe
// reads and changes below, so that pipe reads and changes of all threads
// are serialised (a name test, id choice and insert form one step).
class TEFiberPipeMgr {
 public:
  static TEFiberPipeMgr* Instance();
  static void Destroy();

  uint32_t DeletePipes(const std::list<int>& ids);
  // The lowest-id cached fibre with the unique id, 0 when none.
  int GetFiberByUniqueStr(const std::string& uniqueId);
  int GetPipeIdByUniqueId(const std::string& uniqueId, const std::vector<TEFiberPipe>& pipes);
  // FIBER_ERR_PIPE_NAME_EXISTS when another pipe has the name.
  uint32_t ModifyPipe(const TEFiberPipe& pipe);
  // Pipe id 0: from every pipe.
  uint32_t RemoveFiberFromPipe(int pipeId, const std::list<int>& fiberIds);
  // A new pipe: name check (FIBER_ERR_PIPE_NAME_EXISTS), the next free id
  // (AllocPipeId), a generated unique id when it has none, fibre count 0,
  // then its row. A failed read of the pipes refuses the creation with that
  // code instead of creating a pipe 0. On success the record carries its id.
  uint32_t CreatePipe(TEFiberPipe& pipe);
  // The id for a new pipe: 1 without pipes; the highest + 1 without gaps,
  // else the first gap. 0 when the pipes cannot be read (rc then holds the
  // code). Takes no lock: it runs inside CreatePipe.
  int AllocPipeId(uint32_t* rc = nullptr);

  // ---- reads and fibre additions (ops/src/pipe/FiberPipeMgrOps.cpp).
  // byPipe: the pipe `id` (when stored) and its cached fibres; otherwise the
  // pipes holding the fibre `id` (the fibre container untouched).
  uint32_t GetPipeAndFiber(int id, std::vector<TEFiberPipe>& pipes, std::vector<ns_utilmib::TELinkweave>& fibers,
                           bool byPipe);
  uint32_t GetPipeAndFiber(int id, std::vector<TEFiberPipe>& pipes, std::list<ns_utilmib::TELinkweave>& fibers,
                           bool byPipe);
  // The pipes matching the filter with their cached fibres.
  uint32_t FilterPipeAndFiber(const TEFiberPipeFilter& filter,
                              std::map<TEFiberPipe, std::vector<ns_utilmib::TELinkweave>>& out);
  // Relates every fibre to every pipe (pairs already stored are skipped).
  uint32_t AddFiber2Pipe(const std::list<int>& pipeIds, const std::list<int>& fiberIds);
  // Every pipe with its cached fibres (GetAllPipeAndFiberNoGuard), under
  // the mutex when `lock` is set.
  uint32_t GetAllPipeAndFiber(std::map<TEFiberPipe, std::vector<ns_utilmib::TELinkweave>>& out, bool lock);
  uint32_t GetAllPipes(std::vector<TEFiberPipe>& out);
  // The manager's mutex, for the work that holds it around calls that take
  // none (GetFiberIdByPipeId, the script import of pipes).
  std::mutex& Mutex() { return m_mutex; }

 private:
  std::mutex m_mutex;
};
