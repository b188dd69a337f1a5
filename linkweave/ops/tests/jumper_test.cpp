// Jumpers: the three jumper commands sent to this process (the module's
// command table) with the tokens of users of a real security store, their
// rows in "tJumper" and the fibre's jumper list in the cache (both back
// ends); the token, right and managed-NE checks of every command, the log
// user taken from the token; and the operations behind them: change, the
// duplicate and foreign ids, the rollbacks, and a cache refusal that is
// never reported as success.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "AsnCodec.h"
#include "AsnFiberPipe.h"
#include "CmdInfoUtil.h"
#include "FiberCmdHandlers.h"
#include "FiberDBAccess.h"
#include "FiberErrors.h"
#include "FiberJumper.h"
#include "FiberPipeDBAccess.h"
#include "LinkweaveDbEnv.h"
#include "LinkweavePeers.h"
#include "LinkweaveTestEnv.h"
#include "LinkweaveUsers.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TNLockMgr.h"
#include "TNSDHDataMgrIF.h"
#include "TestDatabase.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoTask.h"
#include "asnglobal.h"

namespace {

using lwtest::Call;
using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr unsigned long kCreate = 11534914, kDelete = 11534915, kList = 11534917;

long RetCode(const AsnSingleReturn& r) { return r.retCode.get() != nullptr ? r.retCode.get()->Value() : -1; }

class Jumpers : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    lwtest::StartProcess();
    if (lwtest::LoadBackend(GetParam()) == nullptr) return;
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
    Exec("delete from InventoryDB..tJumper");
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    // The jumper commands are client commands of object type 201.
    ASSERT_TRUE(lwtest::InstallCommandTables());
    m_ann = User("ann-" + GetParam(), true, {0x300001, 0x300002});
    m_ben = User("ben-" + GetParam(), false, {0x300001, 0x300002});  // no rights
    m_cid = User("cid-" + GetParam(), true, {0x300001});             // not the sink NE
    TELinkweave f;
    f.m_iFiberID = 5;
    f.m_strName = "F5";
    f.m_strUniqueID = "u5";
    f.SetSrcPort(TNCPPortIndex(0, 0x300001, -1, 1, -1, 1));
    f.SetSnkPort(TNCPPortIndex(0, 0x300002, -1, 1, -1, 1));
    TEJumper old;
    old.m_iJumperID = 40;
    old.m_iFiberID = 5;
    old.m_strName = "old";
    f.m_lstJumperID = {40};
    ASSERT_EQ(0u, TNJumperDBAccessDAO::CreateJumper(old));
    ASSERT_EQ(0u, pSDHDataManager->LoadRecords({f}, {old}));
  }
  void TearDown() override {
    pSDHDataManager->LoadRecords({}, {});
    ZetoKeyStore::Instance().SetPath("");
  }

  std::string User(const std::string& name, bool rights, const std::vector<uint32_t>& nes) {
    return lwtest::FibreUser(name, rights, nes);
  }
  std::vector<std::string> Rows() {
    dao::CSqlSession s("InventoryDB");
    dao::CExecResult r;
    EXPECT_TRUE(s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY,
                                       "select cID, cFiberID, cName, cInIndex from InventoryDB..tJumper order by cID",
                                       dao::no_param, r)
                    .IsOK());
    std::vector<std::string> out;
    while (r.FetchNextRow())
      out.push_back(r.GetValue(0).AsText() + ":" + r.GetValue(1).AsText() + ":" + r.GetValue(2).AsText() + ":" +
                    r.GetValue(3).AsText());
    return out;
  }
  std::list<int> ListOfFiber(int id) {
    TELinkweave f;
    EXPECT_EQ(0u, pSDHDataManager->GetFiberbyID(id, f));
    return f.m_lstJumperID;
  }
  // The list command's answer for fibre 5, asked with `token`.
  asnfiber::AsnJumperInFiberRsp ListOfFiber5(const std::string& token) {
    asnfiber::AsnJumperInFiberReq listReq;
    listReq.userID = 1;
    listReq.fiberId = 5;
    asnfiber::AsnJumperInFiberRsp listed;
    EXPECT_EQ(0u, Call(kList, listReq, token, listed));
    EXPECT_TRUE(listed.result->isSuccess.Value());
    return listed;
  }
  static asnfiber::AsnCreateJumperReq CreateReq(int fiber, const std::vector<std::string>& names) {
    asnfiber::AsnCreateJumperReq req;
    req.userID = 999;
    req.fiberId = fiber;
    long in = 100;
    for (const std::string& n : names) {
      asnfiber::AsnJumper* j = req.jumperList.Append();
      j->name = n;
      j->inIndex = in++;
      j->outIndex = in++;
      j->addr = "rack " + n;
      j->memo = "memo " + n;
    }
    return req;
  }

  tolva_test::TempDir m_dir;
  std::string m_ann, m_ben, m_cid;
};

TEST_P(Jumpers, CreateListDelete) {
  // Two new jumpers on a fibre with one: old, new, new.
  asnfiber::AsnCreateJumperRsp created;
  ASSERT_EQ(0u, Call(kCreate, CreateReq(5, {"J1", "J2"}), m_ann, created));
  EXPECT_TRUE(created.result->isSuccess.Value()) << std::hex << RetCode(*created.result);
  EXPECT_EQ(5, created.fiberId.Value());
  ASSERT_EQ(2u, created.jumperList.Count());
  const int j1 = static_cast<int>(created.jumperList.At(0)->id.Value());
  const int j2 = static_cast<int>(created.jumperList.At(1)->id.Value());
  EXPECT_GT(j1, 40);
  EXPECT_EQ(j1 + 1, j2);
  EXPECT_EQ("J2", created.jumperList.At(1)->name.str());
  EXPECT_EQ((std::list<int>{40, j1, j2}), ListOfFiber(5));
  EXPECT_EQ(
      (std::vector<std::string>{"40:5:old:0", std::to_string(j1) + ":5:J1:100", std::to_string(j2) + ":5:J2:102"}),
      Rows());

  const asnfiber::AsnJumperInFiberRsp listed = ListOfFiber5(m_ann);
  std::vector<std::string> names;
  for (const asnfiber::AsnJumper& j : listed.jumperlist) names.push_back(j.name.str() + "@" + j.addr.str());
  EXPECT_EQ((std::vector<std::string>{"old@", "J1@rack J1", "J2@rack J2"}), names);

  // Deleting (j1, j1, 77): j1 once, 77 (not the fibre's) ignored.
  asnfiber::AsnDeleteJumperReq del;
  del.userID = 999;  // a user the request names: not what the log records
  del.fiberId = 5;
  for (int id : {j1, j1, 77}) *del.listJumperId.Append() = id;
  AsnSingleReturn deleted;
  ASSERT_EQ(0u, Call(kDelete, del, m_ann, deleted));
  EXPECT_TRUE(deleted.isSuccess.Value()) << RetCode(deleted);
  EXPECT_EQ((std::list<int>{40, j2}), ListOfFiber(5));
  EXPECT_EQ(2u, Rows().size());
  TEJumper gone;
  EXPECT_EQ(FIBER_ERR_NOT_CACHED, pSDHDataManager->GetJumperbyID(j1, gone));
}

TEST_P(Jumpers, EveryCommandChecksTokenRightAndNEs) {
  asnfiber::AsnJumperInFiberReq listReq;
  listReq.fiberId = 5;
  asnfiber::AsnDeleteJumperReq del;
  del.fiberId = 5;
  *del.listJumperId.Append() = 40;
  struct Case {
    const char* who;
    std::string token;
    long createCode;  // -1: the answer left as it is
    long code;
    long listCode;  // the list asks no right, only the fibre's NEs
    size_t listed;
  };
  for (const Case& c : std::vector<Case>{
           // A message of this process without a token is a server
           // process's; nobody is a token that does not verify. The
           // create reads the token's user first and leaves the answer
           // of a token without one as it is; the delete answers the
           // right check's refusal.
           {"no valid token", "not-a-token", -1, 0x42005079, 0x42005079, 0},
           {"no right", m_ben, 0x42005079, 0x42005079, 0, 1},
           {"sink NE not managed", m_cid, 0x42005079, 0x42005079, 0x42005079, 0},
       }) {
    asnfiber::AsnCreateJumperRsp created;
    ASSERT_EQ(0u, Call(kCreate, CreateReq(5, {"X"}), c.token, created));
    EXPECT_FALSE(created.result->isSuccess.Value()) << c.who;
    EXPECT_EQ(c.createCode, RetCode(*created.result)) << c.who;
    EXPECT_EQ(0u, created.jumperList.Count()) << c.who;
    asnfiber::AsnJumperInFiberRsp listed;
    ASSERT_EQ(0u, Call(kList, listReq, c.token, listed));
    EXPECT_EQ(c.listCode, RetCode(*listed.result)) << c.who;
    EXPECT_EQ(c.listed, listed.jumperlist.Count()) << c.who;
    AsnSingleReturn deleted;
    ASSERT_EQ(0u, Call(kDelete, del, c.token, deleted));
    EXPECT_EQ(c.code, RetCode(deleted)) << c.who;
  }
  // Nothing changed.
  EXPECT_EQ((std::list<int>{40}), ListOfFiber(5));
  EXPECT_EQ((std::vector<std::string>{"40:5:old:0"}), Rows());
  // A create request without jumpers: no jumper ids can be allocated.
  asnfiber::AsnCreateJumperRsp empty;
  ASSERT_EQ(0u, Call(kCreate, CreateReq(5, {}), m_ann, empty));
  EXPECT_EQ(static_cast<long>(FIBER_ERR_NO_JUMPER_ID), RetCode(*empty.result));
  EXPECT_EQ(0u, empty.jumperList.Count());
  // A fibre that is not cached (no fibre has id 0): the cache's code,
  // nothing created.
  for (int fiber : {99, 0}) {
    SCOPED_TRACE(fiber);
    asnfiber::AsnCreateJumperRsp missing;
    ASSERT_EQ(0u, Call(kCreate, CreateReq(fiber, {"X"}), m_ann, missing));
    EXPECT_EQ(static_cast<long>(FIBER_ERR_NOT_CACHED), RetCode(*missing.result));
    EXPECT_EQ(1u, Rows().size());
  }
}

// The delete runs the command's right check first: a task serving no
// request is answered its code (0x42000042), no task at all the refusal
// (0x42005079); neither deletes anything.
TEST_P(Jumpers, DeleteRunsTheRightCheckFirst) {
  asnfiber::AsnDeleteJumperReq del;
  del.fiberId = 5;
  *del.listJumperId.Append() = 40;
  struct Way {
    const char* what;
    bool withTask;
    long code;
  };
  for (const Way& w : {Way{"a task serving no request", true, 0x42000042}, Way{"no task", false, 0x42005079}}) {
    ZetoGnlTask bare(nullptr, "jumper-test");
    AsnSingleReturn deleted;
    OnDeleteJumper(&del, &deleted, w.withTask ? &bare : nullptr);
    EXPECT_FALSE(deleted.isSuccess.Value()) << w.what;
    EXPECT_EQ(w.code, RetCode(deleted)) << w.what;
  }
  EXPECT_EQ((std::list<int>{40}), ListOfFiber(5));
  EXPECT_EQ((std::vector<std::string>{"40:5:old:0"}), Rows());
}

// The delete's operation log names the user the request names when a server
// process sends it (a message of this process without a token), and the
// token's user, not the request's, for a client.
TEST_P(Jumpers, DeleteLogNamesTheRequestsUserForAServerProcess) {
  const std::string dora = "dora-" + GetParam();
  const uint32_t doraID = lwtest::StoreUser(ZetoGetSecStore(), dora, {}, {});
  const std::string ann = "ann-" + GetParam();
  struct Way {
    const char* what;
    std::string token;
    const std::string& logged;
  };
  for (const Way& w : {Way{"a server process", "", dora}, Way{"a client", m_ann, ann}}) {
    asnfiber::AsnCreateJumperRsp created;
    ASSERT_EQ(0u, Call(kCreate, CreateReq(5, {"J"}), m_ann, created)) << w.what;
    ASSERT_EQ(1u, created.jumperList.Count()) << w.what;
    asnfiber::AsnDeleteJumperReq del;
    del.userID = doraID;
    del.fiberId = 5;
    *del.listJumperId.Append() = created.jumperList.At(0)->id.Value();
    const size_t doraBefore = lwtest::AuditRecordsOf(dora);
    const size_t loggedBefore = lwtest::AuditRecordsOf(w.logged);
    AsnSingleReturn deleted;
    ASSERT_EQ(0u, Call(kDelete, del, w.token, deleted)) << w.what;
    EXPECT_TRUE(deleted.isSuccess.Value()) << w.what << " " << RetCode(deleted);
    EXPECT_EQ(loggedBefore + 1, lwtest::AuditRecordsOf(w.logged)) << w.what;
    if (&w.logged != &dora) EXPECT_EQ(doraBefore, lwtest::AuditRecordsOf(dora)) << w.what;
  }
  EXPECT_EQ((std::list<int>{40}), ListOfFiber(5));
}

TEST_P(Jumpers, ChangeAndRollbacks) {
  TEJumper change;
  change.m_iJumperID = 40;
  change.m_iFiberID = 77;  // the fibre id stays the jumper's
  change.m_strName = "renamed";
  change.m_ulInIndex = 9;
  EXPECT_EQ(0u, ChangeJumper(5, change));
  EXPECT_EQ((std::vector<std::string>{"40:5:renamed:9"}), Rows());
  change.m_iJumperID = 41;
  EXPECT_EQ(FIBER_ERR_NO_SUCH_JUMPER, ChangeJumper(5, change));
  EXPECT_EQ(FIBER_ERR_NOT_CACHED, ChangeJumper(99, change));

  // Ids none of which is the fibre's delete nothing of any fibre: the
  // deletion of no row answers its code.
  EXPECT_EQ(FIBER_ERR_NO_ROW, VUDO_fiber::DeleteJumper(5, {1, 2}));
  EXPECT_EQ(1u, Rows().size());
  EXPECT_EQ((std::list<int>{40}), ListOfFiber(5));
  // No records: no jumper ids can be allocated.
  std::list<TEJumper> none;
  EXPECT_EQ(FIBER_ERR_NO_JUMPER_ID, CreateJumper(5, none));
  EXPECT_EQ((std::list<int>{40}), ListOfFiber(5));

  // A table failure leaves the fibre and the cache untouched.
  Exec("drop table InventoryDB..tJumper");
  std::list<TEJumper> more(1);
  more.front().m_strName = "lost";
  EXPECT_EQ(FIBER_ERR_DB, CreateJumper(5, more));
  EXPECT_EQ((std::list<int>{40}), ListOfFiber(5));
  std::list<TEJumper> cached;
  ASSERT_EQ(0u, TNSDHDataMgrIF::GetJumperListByFiber(5, cached));
  EXPECT_EQ(1u, cached.size());
  ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
}

TEST_P(Jumpers, ConcurrentCreationsOnOneFibreLoseNoJumper) {
  auto work = [](const std::string& prefix) {
    for (int i = 0; i < 10; ++i) {
      std::list<TEJumper> one(1);
      one.front().m_strName = prefix + std::to_string(i);
      EXPECT_EQ(0u, CreateJumper(5, one));
    }
  };
  std::thread a(work, "a"), b(work, "b");
  a.join();
  b.join();
  EXPECT_EQ(21u, ListOfFiber(5).size());
  EXPECT_EQ(21u, Rows().size());
}

// Jumper work on one fibre waits only for work on the same fibre: while a
// change of fibre 5's jumper waits for fibre 5, whose deletion waits for its
// row (another session holds it), a change on fibre 6 is done.
TEST_P(Jumpers, WorkOnAnotherFibreGoesOnWhileOneWaitsForItsFibre) {
  TELinkweave five, six;
  ASSERT_EQ(0u, pSDHDataManager->GetFiberbyID(5, five));
  six = five;
  six.m_iFiberID = 6;
  six.m_strName = "F6";
  six.m_strUniqueID = "u6";
  six.SetSrcPort(TNCPPortIndex(0, 0x300001, -1, 1, -1, 2));
  six.SetSnkPort(TNCPPortIndex(0, 0x300002, -1, 1, -1, 2));
  six.m_lstJumperID = {41};
  TEJumper old, other;
  ASSERT_EQ(0u, pSDHDataManager->GetJumperbyID(40, old));
  other = old;
  other.m_iJumperID = 41;
  other.m_iFiberID = 6;
  other.m_strName = "other";
  Exec("delete from InventoryDB..tFiber");
  ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber({five, six}));
  ASSERT_EQ(0u, TNJumperDBAccessDAO::CreateJumper(other));
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({five, six}, {old, other}));
  TEJumper change5 = old, change6 = other;
  change5.m_strName = "held";
  change6.m_strName = "free";
  if (GetParam() != "postgresql") {
    // One writer at a time on this back end: the two in turn.
    EXPECT_EQ(0u, ChangeJumper(5, change5));
    EXPECT_EQ(0u, ChangeJumper(6, change6));
    EXPECT_EQ((std::vector<std::string>{"40:5:held:0", "41:6:free:0"}), Rows());
    return;
  }
  dao::CSqlSession holder("InventoryDB");
  ASSERT_TRUE(lwtest::HoldRows(holder, "update InventoryDB..tFiber set cName = cName where cID = 5"));
  auto deletion = std::async(std::launch::async, [] { return TNSDHDataMgrIF::DeleteTEFiber(5); });
  ASSERT_TRUE(lwtest::WaitForLockWaiters(holder, 1));
  auto held = std::async(std::launch::async, [&] { return ChangeJumper(5, change5); });
  SynContianer* fibres = TNLockTable::Instance().GetContainer(LOCK_TYPE_FIBER);
  EXPECT_TRUE(lwtest::WaitFor([&] { return fibres->ObjectWaiterCount(5) == 1; }, 30000));
  auto free = std::async(std::launch::async, [&] { return ChangeJumper(6, change6); });
  const bool done = free.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(done) << "the change on fibre 6 waited for the work on fibre 5";
  EXPECT_EQ(std::future_status::timeout, held.wait_for(std::chrono::seconds(0)));
  EXPECT_TRUE(holder.Rollback().IsOK());
  EXPECT_EQ(0u, deletion.get());
  EXPECT_EQ(FIBER_ERR_NOT_CACHED, held.get()) << "fibre 5 is gone";
  EXPECT_EQ(0u, free.get());
  EXPECT_EQ((std::vector<std::string>{"40:5:old:0", "41:6:free:0"}), Rows());
}

// Storing a fibre's jumper list takes the fibre's object lock in the jumper
// container: while another holder has it, the store waits, and it goes on
// once that lock is released.
TEST_P(Jumpers, JumperListStoreWaitsForTheFibresLockInTheJumperContainer) {
  std::mutex m;
  std::condition_variable cv;
  bool held = false, release = false;
  std::thread holder([&] {
    TNGuard guard(LOCK_TYPE_JUMPER, 5, LOCK_OBJ_CHANGE);
    EXPECT_EQ(0, guard.m_iResult);
    std::unique_lock<std::mutex> lock(m);
    held = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return held; });
  }
  TELinkweave f;
  ASSERT_EQ(0u, pSDHDataManager->GetFiberbyID(5, f));
  TEJumper j;
  j.m_iJumperID = 77;
  auto store = std::async(std::launch::async, [&] { return TNSDHDataMgrIF::SetJumperListofFiber(f, {j}); });
  SynContianer* jumpers = TNLockTable::Instance().GetContainer(LOCK_TYPE_JUMPER);
  EXPECT_TRUE(lwtest::WaitFor([&] { return jumpers->ObjectWaiterCount(5) == 1; }, 30000));
  EXPECT_EQ(std::future_status::timeout, store.wait_for(std::chrono::seconds(0)));
  EXPECT_EQ((std::list<int>{40}), ListOfFiber(5));
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  holder.join();
  EXPECT_EQ(0u, store.get());
  EXPECT_EQ((std::list<int>{77}), ListOfFiber(5));
}

// The jumper list is stored into the cached fibre record: a change of the
// fibre made after the caller read it (here a rename) is not undone by the
// caller's older copy.
TEST_P(Jumpers, JumperListStoreKeepsALaterChangeOfTheFibre) {
  TELinkweave read;
  ASSERT_EQ(0u, pSDHDataManager->GetFiberbyID(5, read));
  TELinkweave renamed = read;
  renamed.m_strName = "F5 renamed";
  ASSERT_EQ(0u, pSDHDataManager->UpdateFiber(renamed));
  TEJumper j;
  j.m_iJumperID = 40;
  TEJumper k;
  k.m_iJumperID = 78;
  ASSERT_EQ(0u, TNSDHDataMgrIF::SetJumperListofFiber(read, {j, k}));
  TELinkweave after;
  ASSERT_EQ(0u, pSDHDataManager->GetFiberbyID(5, after));
  EXPECT_EQ("F5 renamed", after.m_strName);
  EXPECT_EQ((std::list<int>{40, 78}), after.m_lstJumperID);
}

// The list names the cached jumpers of the fibre, whatever its own list of
// jumper ids holds.
TEST_P(Jumpers, ListNamesTheCachedJumpersOfTheFibre) {
  TELinkweave f;
  ASSERT_EQ(0u, pSDHDataManager->GetFiberbyID(5, f));
  TEJumper old, extra;
  ASSERT_EQ(0u, pSDHDataManager->GetJumperbyID(40, old));
  extra = old;
  extra.m_iJumperID = 41;
  extra.m_strName = "extra";
  ASSERT_EQ(0u, pSDHDataManager->LoadRecords({f}, {old, extra}));  // the fibre's list stays {40}
  const asnfiber::AsnJumperInFiberRsp listed = ListOfFiber5(m_ann);
  std::set<std::string> names;
  for (const asnfiber::AsnJumper& j : listed.jumperlist) names.insert(j.name.str());
  EXPECT_EQ((std::set<std::string>{"old", "extra"}), names);
}

INSTANTIATE_TEST_SUITE_P(Backends, Jumpers, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
