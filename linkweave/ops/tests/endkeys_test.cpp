// Every fibre end counts for the managed-NE check of the commands that act
// on stored fibres, whatever the id range of its NE: a fibre from NE
// 0x300001 to NE 0x200001 (an NE of the low id range) is refused, with the
// command's code and nothing changed, to a user who manages only 0x300001,
// and served to a user who manages both (commands sent to this process with
// real users' tokens, both back ends).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "AsnCodec.h"
#include "AsnFiberCreate.h"
#include "AsnFiberPipe.h"
#include "CmdInfoUtil.h"
#include "FiberDBAccess.h"
#include "FiberErrors.h"
#include "FiberJumper.h"
#include "FiberOperLog.h"
#include "FiberPipeDBAccess.h"
#include "FibreRecords.h"
#include "LinkweaveDbEnv.h"
#include "LinkweaveTestEnv.h"
#include "LinkweaveUsers.h"
#include "PipeIrPeer.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TNSDHDataMgrIF.h"
#include "TestDatabase.h"
#include "VUDOProgress.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoTask.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

namespace {

using lwtest::Exec;
using ns_utilmib::TELinkweave;
using pipetest::IrPeer;

// Two NEs and one refusal code carry the whole test: fibre 5 runs from kNeA to kLowNe, and
// kNotManaged is the code every case expects for the user who manages kNeA alone.
constexpr unsigned long kNeA = 0x300001, kLowNe = 0x200001;
constexpr long kNotManaged = 0x42005079;
constexpr int kFibre = 5, kJumper = 40;

// The returned value tells whether the call itself went through, and the cases expect 0 even for a
// refused command. The refusal is inside rsp, so a case must read both.
uint32_t Call(unsigned long code, const AsnType& req, const std::string& token, AsnType& rsp) {
  return lwtest::Call(code, req, token, rsp, 60);
}

// The code of a single return: 0 for a success, else its code (-1 without).
template <class R>
long CodeOf(const R& r) {
  // Success is looked at first, so a code sent along with a success is ignored. The -1 keeps a
  // failure without a code apart from both 0 and kNotManaged.
  if (r.isSuccess.Value()) return 0;
  return r.retCode.get() != nullptr ? static_cast<long>(r.retCode.get()->Value()) : -1;
}

// An answer without a result gives -1, so it cannot pass for the 0 of a served command.
long ResultOf(const AsnErrInfoReturn& r) { return r.result.get() != nullptr ? r.result.get()->Value() : -1; }

// Progress reports of the delete commands are taken and dropped.
int DropReport(CmdMSG*, std::string&, ZetoGnlTask*) { return -1; }

// Fixture for one back end per parameter. SetUp prepares the process, the key file and two users'
// tokens; the test then calls Reset before each case, so that every command starts from the same
// fibre, jumper and pipe in the tables and in the cache.
class EndKeys : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    IrPeer::Get();
    lwtest::StartProcess();
    auto* b = lwtest::UseBackend(GetParam());
    // This plain return raises no fatal failure here, so the test body would still run; m_ready
    // stays false and makes it leave before it uses empty tokens.
    if (b == nullptr) return;
    // A function-local static runs its initialiser once per process, while SetUp runs for every
    // back end, so the task manager and the raw command are registered a single time. A failed
    // attempt is remembered as false and stops each later SetUp that gets to the assertion.
    static bool progress = [] {
      if (VUDO_util::InitProgressTask(246) != 0) return false;
      ZetoAppMgr* app = ZetoAppMgr::Instance();
      auto* reports = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 6, 1);
      // Mind the opposite conventions: InitEnv reports failure with 0, whereas InitProgressTask
      // above reports it with anything but 0.
      if (reports->InitEnv() == 0) return false;
      app->TMInsertTaskMgr(reports, false);
      ZetoTaskCreator::Instance()->RegisterRawCmd(VUDO_util::ZETO_PROGRESS_REPORT_CMD, 6, nullptr, &DropReport);
      return true;
    }();
    ASSERT_TRUE(progress);
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(b->DeployFile()));
    ASSERT_NO_FATAL_FAILURE(lwtest::EmptyFibreTable());
    // The key file lies in m_dir, which goes away with the fixture object, so TearDown has to
    // replace this path. It is set before the tokens are obtained.
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    ASSERT_TRUE(lwtest::InstallCommandTables());
    // The back end's name is part of the user names, so the runs on different back ends do not
    // share users.
    m_partial = lwtest::FibreUser("ek-part-" + GetParam(), true, {kNeA});
    m_both = lwtest::FibreUser("ek-both-" + GetParam(), true, {kNeA, kLowNe});
    FiberLangRes::SetResStr("FIBERPIPE_NAME_RES", "Fiber Pipe:");
    m_ready = true;
  }
  void TearDown() override {
    // The cache belongs to the process and outlives the fixture; left filled, fibre 5 would still
    // be there for the next test.
    pSDHDataManager->LoadRecords({}, {});
    ZetoKeyStore::Instance().SetPath("");
  }

  // Fibre 5 from NE 0x300001 to the low-range NE with jumper 40, in the
  // tables and the cache, and one empty pipe.
  void Reset() {
    // What an earlier case did is still in the tables, such as the pipe relation 1:5 or a deleted
    // jumper, so all four are emptied before the records are created again. The assertions below
    // only leave Reset, which is why the caller wraps it in ASSERT_NO_FATAL_FAILURE.
    for (const char* t : {"tFiber", "tJumper", "tFiberPipe", "tFiberPipeRel"})
      Exec(std::string("delete from InventoryDB..") + t);
    TELinkweave f = lwtest::PortFibre(kFibre, kNeA, 1, kLowNe, 1);
    // The same text is a key of the IrPeer entries set at the end of Reset; change both together.
    f.m_strDN = "FIBER-N5";
    f.m_ucDirection = 1;
    TEJumper j;
    j.m_iJumperID = kJumper;
    j.m_iFiberID = kFibre;
    j.m_strName = "old";
    // Fibre and jumper refer to each other: the jumper holds the fibre's id and the fibre lists
    // the jumper's. The list must be filled before the fibre is stored and cached, since the
    // create-jumper case counts from this one entry.
    f.m_lstJumperID = {kJumper};
    ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
    ASSERT_EQ(0u, TNJumperDBAccessDAO::CreateJumper(j));
    // Tables and cache are filled separately from the same objects. Most cases look for their
    // change in the cache, the pipe case in the table.
    ASSERT_EQ(0u, pSDHDataManager->LoadRecords({f}, {j}));
    TEFiberPipe p;
    p.m_iPipeId = 1;
    p.m_strName = "p1";
    ASSERT_EQ(0u, TNFiberPipeDBAccess::CreatePipe(p));
    IrPeer::Get().Reset({{"SRLG=1", "r1"}, {"FIBER-N5", "res-5"}});
  }

  static TELinkweave Cached() {
    TELinkweave f;
    // The return code is dropped here, so this cannot tell whether the fibre exists; FibreGone
    // does that.
    pSDHDataManager->GetFiberbyID(kFibre, f);
    return f;
  }
  static bool FibreGone() {
    TELinkweave f;
    return pSDHDataManager->GetFiberbyID(kFibre, f) != 0;
  }
  // The QIF form of fibre 5, named by its ends.
  static qinventoryfiber::QAsnCreateFibersReq QifDeleteReq() {
    qinventoryfiber::QAsnCreateFibersReq req;
    req.operateOn = 1;
    qinventoryfiber::QAsnFiberInfo* f = req.fiberInfoList.Append();
    // 501 is not the cached id 5, so when FibreGone later finds fibre 5 deleted, it was not found
    // through this number.
    f->fiberPhyID = 501;
    f->fiberUniqueID = std::string("u5");
    f->name = std::string("F5");
    f->type = 310;
    f->direction = 1;
    // Each end's port is paired with its NE so that one loop body fills both; slot and port are 1
    // at either end.
    for (auto end : {std::make_pair(&*f->srcPort, kNeA), std::make_pair(&*f->snkPort, kLowNe)}) {
      end.first->oneID = 0;
      end.first->neID = static_cast<int>(end.second);
      end.first->slotID = 1;
      end.first->portID = 1;
      *end.first->cliname.GetOrCreate() = "P1";
    }
    return req;
  }
  static asnfiber::AsnDeleteFiberReq DeleteReq() {
    asnfiber::AsnDeleteFiberReq req;
    // The request is the same for both users, 999 included, so a different answer can only come
    // from the token.
    req.userID = 999;
    req.missionID = 7;
    req.operateOn = 1;
    *req.fiberIdList.Append() = kFibre;
    return req;
  }

  tolva_test::TempDir m_dir;
  std::string m_partial, m_both;
  // Set as the last step of SetUp, so true means that every earlier step was reached and passed.
  bool m_ready = false;
};

// Each case is a command sent twice, first with the token for kNeA alone and then with the token
// for both NEs. A new command needs a run function, its refusal code and a check that is false
// right after Reset and true once the command has worked.
TEST_P(EndKeys, ALowRangeEndNeIsCheckedLikeAnyOther) {
  if (!m_ready) return;
  struct Case {
    const char* what;
    std::function<long(const std::string& token)> run;  // the command's answer code
    long refusal;
    std::function<bool()> done;  // whether the command's change is there
    // The code expected for the user of both NEs. It is 0 unless a case names another, as the last
    // one does.
    long served = 0;
  };
  const std::vector<Case> cases{
      {"delete 11534910",
       [](const std::string& token) {
         AsnErrInfoReturn rsp;
         EXPECT_EQ(0u, Call(11534910, DeleteReq(), token, rsp));
         return ResultOf(rsp);
       },
       kNotManaged, &FibreGone},
      {"forced delete 11535413",
       [](const std::string& token) {
         AsnErrInfoReturn rsp;
         EXPECT_EQ(0u, Call(11535413, DeleteReq(), token, rsp));
         return ResultOf(rsp);
       },
       kNotManaged, &FibreGone},
      {"create jumper 11534914",
       [](const std::string& token) {
         // Reset leaves the fibre with one jumper, 40, so a served request brings the cached list
         // to two entries and a refused one leaves it at one.
         asnfiber::AsnCreateJumperReq req;
         req.userID = 999;
         req.fiberId = kFibre;
         asnfiber::AsnJumper* j = req.jumperList.Append();
         j->name = "J1";
         j->inIndex = 100;
         j->outIndex = 101;
         asnfiber::AsnCreateJumperRsp rsp;
         EXPECT_EQ(0u, Call(11534914, req, token, rsp));
         return CodeOf(*rsp.result);
       },
       kNotManaged, [] { return Cached().m_lstJumperID.size() == 2; }},
      {"change jumper 11534916",
       [](const std::string& token) {
         asnfiber::AsnChangeJumperReq req;
         req.userID = 999;
         req.fiberId = kFibre;
         req.chgAsnJumper->id = kJumper;
         // Reset names the jumper "old", so finding "new" in the cache can only be this command's
         // work.
         req.chgAsnJumper->name = "new";
         req.chgAsnJumper->inIndex = 7;
         req.chgAsnJumper->outIndex = 8;
         AsnSingleReturn rsp;
         EXPECT_EQ(0u, Call(11534916, req, token, rsp));
         return CodeOf(rsp);
       },
       kNotManaged,
       [] {
         TEJumper j;
         return pSDHDataManager->GetJumperbyID(kJumper, j) == 0 && j.m_strName == "new";
       }},
      {"delete jumper 11534915",
       [](const std::string& token) {
         asnfiber::AsnDeleteJumperReq req;
         req.userID = 999;
         req.fiberId = kFibre;
         *req.listJumperId.Append() = kJumper;
         AsnSingleReturn rsp;
         EXPECT_EQ(0u, Call(11534915, req, token, rsp));
         return CodeOf(rsp);
       },
       kNotManaged,
       [] {
         TEJumper j;
         return pSDHDataManager->GetJumperbyID(kJumper, j) != 0;
       }},
      {"fibre into a pipe 11534907",
       [](const std::string& token) {
         // Pipe 1 is created empty by Reset, so any relation row must come from this command.
         asnfiber::AsnAddOrRemoveFiberReq req;
         *req.fiberpipeIdList.Append() = 1;
         *req.fiberIdList.Append() = kFibre;
         req.staus = 0;
         asnfiber::AsnAddOrRemoveFiberRsp rsp;
         EXPECT_EQ(0u, Call(11534907, req, token, rsp));
         return CodeOf(*rsp.result);
       },
       kNotManaged,
       [] {
         // The row is read as pipe id, colon, fibre id: pipe 1 and fibre 5 give "1:5". Comparing
         // the whole list also catches surplus rows.
         return lwtest::QueryRows("select cpipeId, cfiberId from InventoryDB..tFiberPipeRel", ":") ==
                std::vector<std::string>{"1:5"};
       }},
      {"QIF delete 2621584",
       [](const std::string& token) {
         qcommon::QAsnErrInfoReturn rsp;
         EXPECT_EQ(0u, Call(2621584, QifDeleteReq(), token, rsp));
         return static_cast<long>(rsp.result.Value());
       },
       kNotManaged, &FibreGone},
      {"attributes by unique id 3276800",
       [](const std::string& token) {
         qinventoryfiber::QAsnSetFiberInfoReq req;
         // Creating the template's name marks it as present; the new value itself travels in
         // fiberInfo.
         req.attrTemplate.GetOrCreate()->name.GetOrCreate();
         // No fiberPhyID is sent, so the fibre has to be found by this unique id.
         req.fiberInfo->fiberUniqueID = std::string("u5");
         req.fiberInfo->name = std::string("renamed");
         qcommon::QAsnSingleReturn rsp;
         EXPECT_EQ(0u, Call(3276800, req, token, rsp));
         return CodeOf(rsp);
       },
       kNotManaged, [] { return Cached().m_strName == "renamed"; },
       // The change stays; this process has no inventory access to tell.
       static_cast<long>(FIBER_ERR_NO_INVENT_ACCESS)},
  };
  for (const Case& c : cases) {
    // Reset runs once per case and not between the two users. The refused run must come first: it
    // has to leave everything as it was for the served run, whereas a served delete would leave
    // nothing to refuse.
    ASSERT_NO_FATAL_FAILURE(Reset());
    EXPECT_EQ(c.refusal, c.run(m_partial)) << c.what << ": the low-range NE is not the user's";
    // A refusal code alone is not enough, since a command could change the fibre and still answer
    // with an error.
    EXPECT_FALSE(c.done()) << c.what;
    EXPECT_EQ(c.served, c.run(m_both)) << c.what << ": both NEs are the user's";
    EXPECT_TRUE(c.done()) << c.what;
  }
}

// Each back end name becomes one run of the test and reaches SetUp through GetParam.
INSTANTIATE_TEST_SUITE_P(Backends, EndKeys, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
