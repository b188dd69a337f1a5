// The pipe manager's reads, fibre additions, user filters and bulk stores.
#include <algorithm>
#include <ctime>
#include <mutex>

#include "AsnFiberPipe.h"
#include "DaoSession.h"
#include "FiberDebug.h"
#include "FiberErrors.h"
#include "FiberPipe.h"
#include "FiberPipeScript.h"
#include "FiberRights.h"
#include "FiberTextConv.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOTime.h"
#include "VUDOTrace.h"
#include "ZetoCommonDBUtility.h"
#include "asnglobal.h"

using ns_utilmib::TELinkweave;

namespace {

// The ids of the fibres in the set that the user may see.
std::set<int> AllowedFibers(const std::set<int>& ids, uint32_t userID) {
  // The rights filter shortens a vector in place, so the set is copied out and the remainder
  // copied back for quick lookups.
  std::vector<int> list(ids.begin(), ids.end());
  FilterFiberByUserRight(userID, list);
  return std::set<int>(list.begin(), list.end());
}

template <class Container>
uint32_t ReadPipeAndFiber(int id, std::vector<TEFiberPipe>& pipes, Container& fibers, bool byPipe) {
  // The meaning of the id depends on byPipe. When true, it is a pipe and the relation read yields
  // its fibres; when false, it is a fibre and the read yields the pipes holding it, with the
  // fibres argument left untouched. It takes no lock, so the callers hold the manager's mutex.
  std::vector<int> ids;
  uint32_t rc = TNFiberRelPipeDBAccessDAO::GetFiberByPipeID(id, ids, byPipe);
  if (rc != 0) {
    FiberTraceStep("Fail to get the fiberpipes!", static_cast<long>(rc));
    return rc;
  }
  std::vector<int> pipeIds = ids;
  if (byPipe) {
    rc = TNSDHDataMgrIF::GetFiberbyID(ids, fibers);
    if (rc != 0) {
      FiberTraceStep("Fail to get the fiber from pipes!", static_cast<long>(rc));
      return rc;
    }
    // In the by-pipe case the ids just read are fibres, so the pipe to load is the id asked for.
    pipeIds.assign(1, id);
  }
  // Cleared only once the earlier reads have succeeded; after an earlier failure the caller's
  // vector still has its old content.
  pipes.clear();
  rc = TNFiberPipeDBAccessDAO::GetPartPipe(pipeIds, pipes);
  if (rc != 0) FiberTraceStep("Fail to get the fiberpipes from fiber!", static_cast<long>(rc));
  return rc;
}

}  // namespace

uint32_t TEFiberPipeMgr::GetPipeAndFiber(int id, std::vector<TEFiberPipe>& pipes, std::vector<TELinkweave>& fibers,
                                         bool byPipe) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return ReadPipeAndFiber(id, pipes, fibers, byPipe);
}

uint32_t TEFiberPipeMgr::GetPipeAndFiber(int id, std::vector<TEFiberPipe>& pipes, std::list<TELinkweave>& fibers,
                                         bool byPipe) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return ReadPipeAndFiber(id, pipes, fibers, byPipe);
}

// Adds to the set rather than replacing it, so the delete command can gather the fibres of several
// pipes by calling it once for each. A failed read is only traced and leaves the set as it was. It
// locks the manager's mutex itself, so a caller must not already hold it.
void GetFiberIdByPipeId(int pipeId, std::set<int>& ids) {
  std::lock_guard<std::mutex> lock(TEFiberPipeMgr::Instance()->Mutex());
  std::vector<int> read;
  const uint32_t rc = TNFiberRelPipeDBAccessDAO::GetFiberByPipeID(pipeId, read, true);
  FiberTrace(1, "[GetFiberIdByPipeId] vecfiberId size:%d", static_cast<int>(read.size()));
  if (rc != 0) {
    FiberTraceStep("Fail to get the fiber!", static_cast<long>(rc));
    return;
  }
  ids.insert(read.begin(), read.end());
}

uint32_t TEFiberPipeMgr::FilterPipeAndFiber(const TEFiberPipeFilter& filter, PipeFiberMap& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<TEFiberPipe> pipes;
  uint32_t rc = TNFiberPipeDBAccessDAO::FilterFiberPipe(filter, pipes);
  if (rc != 0) {
    FiberTraceStep("Fail to filter the fiberpipes!", static_cast<long>(rc));
    return rc;
  }
  // A pipe whose fibres cannot be read is left out, and the answer says so
  // (a later pipe's success does not hide the failure).
  uint32_t result = 0;
  for (const TEFiberPipe& p : pipes) {
    std::vector<int> ids;
    std::vector<TELinkweave> fibers;
    rc = TNFiberRelPipeDBAccessDAO::GetFiberByPipeID(p.m_iPipeId, ids, true);
    if (rc == 0) rc = TNSDHDataMgrIF::GetFiberbyID(ids, fibers);
    if (rc != 0) {
      // The first failure is the one returned: if one pipe fails with 5 and a later one with 7,
      // the answer is 5, while the readable pipes are still in the map.
      if (result == 0) result = rc;
      continue;
    }
    out[p] = fibers;
  }
  return result;
}

// Takes no lock, for callers that already hold the manager's mutex. All relations are read at once
// and grouped here, which saves a relation query for each pipe. As in the filter, an unreadable
// pipe is skipped and the first failure returned.
uint32_t GetAllPipeAndFiberNoGuard(PipeFiberMap& out) {
  std::vector<TEFiberPipe> pipes;
  uint32_t rc = TNFiberPipeDBAccessDAO::GetAllPipe(pipes);
  if (rc != 0) {
    FiberTraceStep("Fail to get all of the fiberpipes!", static_cast<long>(rc));
    return rc;
  }
  std::vector<FiberPipeRel> rels;
  rc = TNFiberRelPipeDBAccessDAO::GetFiberRelPipe(rels);
  if (rc != 0) {
    FiberTraceStep("GetAllPipeAndFiberNoGuard call GetFiberRelPipe failed.", static_cast<long>(rc));
    return rc;
  }
  std::map<int, std::vector<int>> byPipe;
  // Relations (pipe 1, fibre 10), (2, 11), (1, 12) become 1 with 10 and 12, and 2 with 11.
  for (const FiberPipeRel& r : rels) byPipe[r.m_iPipeId].push_back(r.m_iFiberId);
  uint32_t result = 0;
  for (const TEFiberPipe& p : pipes) {
    std::vector<TELinkweave> fibers;
    auto it = byPipe.find(p.m_iPipeId);
    // A pipe without relations skips the fibre read and is still stored, with an empty list.
    if (it != byPipe.end()) {
      rc = TNSDHDataMgrIF::GetFiberbyID(it->second, fibers);
      if (rc != 0) {
        FiberTraceStep("Fail to get fiber !", static_cast<long>(rc));
        if (result == 0) result = rc;
        continue;
      }
    }
    out[p] = fibers;
  }
  return result;
}

uint32_t TEFiberPipeMgr::GetAllPipeAndFiber(PipeFiberMap& out, bool lock) {
  // Pass false only when the mutex is already held: std::mutex is not recursive, so locking it
  // twice on one thread is undefined and usually hangs.
  if (!lock) return GetAllPipeAndFiberNoGuard(out);
  std::lock_guard<std::mutex> guard(m_mutex);
  return GetAllPipeAndFiberNoGuard(out);
}

uint32_t TEFiberPipeMgr::GetAllPipes(std::vector<TEFiberPipe>& out) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return TNFiberPipeDBAccessDAO::GetAllPipe(out);
}

// Pairs each pipe with each fibre it does not hold yet and stores the new pairs in one batch. With
// pipes 1 and 2, fibres 10 and 11, and pipe 1 already holding 10, the pairs stored are (1, 11),
// (2, 10) and (2, 11).
uint32_t TEFiberPipeMgr::AddFiber2Pipe(const std::list<int>& pipeIds, const std::list<int>& fiberIds) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<FiberPipeRel> fresh;
  for (int pipe : pipeIds) {
    std::vector<int> have;
    const uint32_t rc = TNFiberRelPipeDBAccessDAO::GetFiberByPipeID(pipe, have, true);
    // Without a pipe's present fibres nothing is added anywhere: a partial
    // addition would be reported as the whole.
    if (rc != 0) {
      FiberTraceStep("add fiber fails: the fibres of a pipe cannot be read", static_cast<long>(rc));
      return rc;
    }
    for (int fiber : fiberIds)
      if (std::find(have.begin(), have.end(), fiber) == have.end()) {
        // Remembering the fibre as held keeps a repeated id in fiberIds from producing the same
        // relation twice.
        have.push_back(fiber);
        fresh.push_back(FiberPipeRel{pipe, fiber});
      }
  }
  // Reached when every pipe already holds every fibre asked for; the caller gets an error code,
  // not a silent success. One new pair is enough to avoid it.
  if (fresh.empty()) {
    VUDO_util::TETrace("add fiber fails: fiber  exist in fibepipe !");
    return FIBER_ERR_PIPE_NO_NEW_FIBER;
  }
  return TNFiberRelPipeDBAccessDAO::CreateBatchFiberRelPipe(fresh);
}

// Narrows each pipe to the fibres the user may see. The rights are checked once for the fibres of
// all pipes together, then each pipe's permitted fibres are read again by id. Pipes stay in the
// map even when no fibre is left, and a failed read is only traced, so the caller does not learn
// of it.
void GetFiberPipeByDomain(PipeFiberMap& map, uint32_t userID) {
  std::set<int> all;
  for (const auto& e : map)
    for (const TELinkweave& f : e.second) all.insert(f.m_iFiberID);
  const std::set<int> allowed = AllowedFibers(all, userID);
  for (auto& e : map) {
    std::vector<int> keep;
    for (const TELinkweave& f : e.second)
      if (allowed.count(f.m_iFiberID) != 0) keep.push_back(f.m_iFiberID);
    e.second.clear();
    const uint32_t rc = TNSDHDataMgrIF::GetFiberbyID(keep, e.second);
    if (rc != 0)
      FiberTrace(1, "[GetFiberPipeByDomain]TNSDHDataMgrIF::GetFiberbyID failed!, ret=%d, fiberPipeID=%d",
                 static_cast<int>(rc), e.first.m_iPipeId);
  }
}

void FilterPipeFiberListByDomain(PipeFiberListMap& map, uint32_t userID) {
  // An administrator's map is left as it is, without a rights query.
  if (ZetoCommonDBUtility::isAdmin(userID)) return;
  std::set<int> all;
  for (const auto& e : map)
    for (const TELinkweave& f : e.second) all.insert(f.m_iFiberID);
  const std::set<int> allowed = AllowedFibers(all, userID);
  // Removes in place from the lists already read, so the remaining fibres keep their order and
  // need no second read.
  for (auto& e : map) e.second.remove_if([&](const TELinkweave& f) { return allowed.count(f.m_iFiberID) == 0; });
}

uint32_t CreateBatchPipe_200(const std::vector<TEFiberPipe>& pipes) {
  if (pipes.empty()) {
    VUDO_util::TETrace("Record is empty when create batch fiberPipe!");
    return 0;
  }
  // Larger sets are refused, not split; splitting is the work of CreateBatchPipe.
  if (pipes.size() > FIBER_PIPE_BATCH) {
    VUDO_util::TETrace("[CreateBatchPipe_200] vecFiberPipe's size larger than BULKSIZE");
    return FIBER_ERR_DB;
  }
  return TNFiberPipeDBAccessDAO::CreateBatchPipe_200__WrapSql(pipes);
}

// More than one statement: they run on this thread's connection to the
// inventory database inside the transaction of the session opened here, so
// that a failing statement leaves none of the pipes stored.
uint32_t CreateBatchPipe(const std::vector<TEFiberPipe>& pipes) {
  if (pipes.empty()) {
    VUDO_util::TETrace("Record is empty when create batch fiberPipe!");
    return 0;
  }
  if (pipes.size() == 1) {
    VUDO_util::TETrace("Only single record  when create batch fiberPipe!");
    return TNFiberPipeDBAccess::CreatePipe(pipes.front());
  }
  // A set that fits one batch is stored by a single call, so no transaction is opened here.
  if (pipes.size() <= FIBER_PIPE_BATCH) return CreateBatchPipe_200(pipes);
  dao::CSqlSession session("InventoryDB");
  if (!session.BeginTransaction().IsOK()) {
    FiberTraceStep("[CreateBatchPipe] the transaction cannot be begun", static_cast<long>(FIBER_ERR_DB));
    return FIBER_ERR_DB;
  }
  std::vector<TEFiberPipe> chunk;
  for (const TEFiberPipe& p : pipes) {
    chunk.push_back(p);
    // Pipes gather until the chunk is full. For a batch size of N, 2N + 1 pipes make two full
    // chunks in the loop and leave one pipe for the call after it.
    if (chunk.size() < FIBER_PIPE_BATCH) continue;
    const uint32_t rc = CreateBatchPipe_200(chunk);
    if (rc != 0) {
      VUDO_util::TETrace("[CreateBatchPipe] call CreateBatchPipe_200 fail.");
      session.Rollback();
      return rc;
    }
    chunk.clear();
  }
  // The remainder is empty when the count is an exact multiple of the batch size.
  const uint32_t rc = chunk.empty() ? 0 : CreateBatchPipe_200(chunk);
  if (rc != 0) {
    session.Rollback();
    return rc;
  }
  if (!session.Commit().IsOK()) {
    FiberTraceStep("[CreateBatchPipe] the transaction cannot be committed", static_cast<long>(FIBER_ERR_DB));
    // A failed commit may already have ended the transaction, so it is rolled back only if still
    // open.
    if (session.InTransaction()) session.Rollback();
    return FIBER_ERR_DB;
  }
  return 0;
}

uint32_t CreateImportFiberRelPipe(FiberPipeReport& report, const std::vector<TEFiberPipe>& pipes,
                                  const PipeItemMap& items, const NeIdMapSource& logical) {
  // Without imported items there is nothing to relate; only the stored fibre counts are refreshed,
  // and nothing is reported. A pipe whose relations cannot be read keeps its count.
  if (items.empty()) {
    for (const TEFiberPipe& p : pipes) {
      std::vector<int> ids;
      if (TNFiberRelPipeDBAccessDAO::GetFiberByPipeID(p.m_iPipeId, ids, true) == 0)
        TNFiberPipeDBAccessDAO::ModifFiberCnt(p.m_iPipeId, static_cast<int>(ids.size()));
    }
    return 0;
  }
  uint32_t result = 0;
  std::vector<FiberPipeRel> rels;
  for (const auto& e : items) {
    auto pipe =
        std::find_if(pipes.begin(), pipes.end(), [&](const TEFiberPipe& p) { return p.m_strUniqueId == e.first; });
    // Items find their pipe by unique id; one with no match, or whose pipe has no positive id, is
    // passed over.
    if (pipe == pipes.end() || pipe->m_iPipeId <= 0) continue;
    std::vector<int> have;
    result = TNFiberRelPipeDBAccessDAO::GetFiberByPipeID(pipe->m_iPipeId, have, true);
    if (result != 0 || e.second.empty()) continue;
    std::set<int> related(have.begin(), have.end());
    // Relations gathered earlier in this loop are not in the database yet, so those of the same
    // pipe are added to the set the parser receives.
    for (const FiberPipeRel& r : rels)
      if (r.m_iPipeId == pipe->m_iPipeId) related.insert(r.m_iFiberId);
    ParsePipeFiberList(e.second, related, pipe->m_iPipeId, logical, rels);
  }
  if (!rels.empty()) result = TNFiberRelPipeDBAccessDAO::CreateBatchFiberRelPipe(rels);
  // Must follow the batch write, because count and report come from the relations read back from
  // the database. It also runs after a failed write, so the counts follow what is really stored.
  for (const TEFiberPipe& p : pipes) {
    std::vector<int> ids;
    if (TNFiberRelPipeDBAccessDAO::GetFiberByPipeID(p.m_iPipeId, ids, true) != 0) continue;
    TNFiberPipeDBAccessDAO::ModifFiberCnt(p.m_iPipeId, static_cast<int>(ids.size()));
    report.AddFiber2PipeReport(ids, p.m_iPipeId);
  }
  if (result != 0) VUDO_util::TETrace("Fail to create FiberRelPipe !");
  return result;
}

void TEFiberPipe2AsnFiberPipe(asnfiber::AsnFiberPipe& msg, const TEFiberPipe& pipe) {
  msg.id = pipe.m_iPipeId;
  msg.name = pipe.m_strName;
  std::tm utc{};
  VUDO_util::TEUTC2UTC(static_cast<int64_t>(pipe.m_iBuildTime), utc);
  // The build time is an optional field, so it is created before being filled.
  if (msg.buildTime.get() == nullptr) msg.buildTime.reset(new AsnDateTimeType());
  Tm2AsnDateTime(utc, *msg.buildTime);
  msg.buildPerson = pipe.m_strBuildUser;
  msg.memo = pipe.m_strMemo;
  msg.fiberCnt = pipe.m_iFiberCnt;
}
