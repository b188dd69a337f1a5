// Fibre pipes: the seven pipe commands sent to this process with the tokens
// of users of a real security store, their rows in "tFiberPipe" and
// "tFiberPipeRel" (both back ends), and every body they post to a stand-in
// IR service (id mappings, SRLG, fixed-network-link and relation
// notifications) checked member by member; the pipe manager's id gaps,
// additions and batch stores.
#include "FiberPipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "AsnCodec.h"
#include "AsnFiberPipe.h"
#include "AsnFiberRecord.h"
#include "CmdInfoUtil.h"
#include "FiberDBAccess.h"
#include "FiberErrors.h"
#include "FiberOperLog.h"
#include "FiberPipeDBAccess.h"
#include "FiberPipeScript.h"
#include "LinkweaveDbEnv.h"
#include "LinkweaveTestEnv.h"
#include "LinkweaveUsers.h"
#include "PipeIrPeer.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "ZETOCheckAccess.h"
#include "ZetoClock.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "asnglobal.h"
#include "qcommon.h"
#include "qinventoryfiber.h"

namespace {

using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;
using pipetest::IrPeer;

// Seven consecutive codes, one for each pipe command. kGet and kFilter are both answered with an
// AsnGetFiberPipeRsp, so Listed reads either answer, while kAll takes its request and response
// from the qinventoryfiber module.
constexpr unsigned long kCreate = 11534902, kModify = 11534903, kDelete = 11534904, kFilter = 11534905, kGet = 11534906,
                        kAddRemove = 11534907, kAll = 11534908;
// Codes as a response carries them in retCode. Tests that call the manager directly compare with
// the FIBER_ERR constants instead.
constexpr long kNoRight = 0x42005079, kNameUsed = 0x42008131, kNoNewPair = 0x42008130;
// The numbers show up again in decimal inside FDN text: NE1 is 3145729, so the source end of fibre
// 5 reads "NE=3145729,PTP=5".
constexpr unsigned long NE1 = 0x300001, NE2 = 0x300002, NE3 = 0x300003;

// A request with a token (none when empty), answered into rsp within 30 s.
uint32_t Call(unsigned long code, const AsnType& req, const std::string& token, AsnType& rsp) {
  return lwtest::Call(code, req, token, rsp, 30);
}

// A result without a return code gives -1 here, so the helper can be used on refused and
// unanswered results alike without testing the pointer first.
template <class R>
long RetCode(const R& r) {
  return r.retCode.get() != nullptr ? static_cast<long>(r.retCode.get()->Value()) : -1;
}

// Everything that must be told apart later is derived from the id: fibre 5 gets the name "F5", the
// unique id "u5" and the DN "FIBER-N5", which is the native id the IR peer is asked for. Both
// ports carry the id as port number, in slot 1 at the source and slot 2 at the sink.
TELinkweave Fibre(int id, unsigned long srcNe, unsigned long snkNe) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strName = "F" + std::to_string(id);
  f.m_strUniqueID = "u" + std::to_string(id);
  f.m_strDN = "FIBER-N" + std::to_string(id);
  f.m_iLevel = 16;
  f.m_ucDirection = 1;
  f.m_iWeight = 3;
  f.m_strSrcFDN = "NE=" + std::to_string(srcNe) + ",PTP=" + std::to_string(id);
  f.SetSrcPort(TNCPPortIndex(0, srcNe, -1, 1, -1, static_cast<unsigned long>(id)));
  f.SetSnkPort(TNCPPortIndex(0, snkNe, -1, 2, -1, static_cast<unsigned long>(id)));
  return f;
}

// Runs each test once for every back end name, against emptied tables and with the same three
// users and three fibres. The tests count pipe ids from 1 and compare whole tables, so they rely
// on nothing being left over from the test before.
class Pipes : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    IrPeer::Get();
    lwtest::StartProcess();
    m_backend = lwtest::LoadBackend(GetParam());
    // Returning from SetUp does not by itself keep gtest from running the test body; that takes a
    // skip or a fatal failure recorded by the time SetUp ends.
    if (m_backend == nullptr) return;
    ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
    // Emptying the pipe table is what makes the first pipe created by a test get id 1, a number
    // most expectations below are written with.
    for (const char* t : {"tFiber", "tFiberPipe", "tFiberPipeRel"}) Exec(std::string("delete from InventoryDB..") + t);
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    ASSERT_TRUE(lwtest::InstallCommandTables());
    // The back end name is part of each user name, so audit records, which are looked up by user
    // name, are not mixed up between the runs for different back ends.
    m_ann = User("pipe-ann-" + GetParam(), true, {NE1, NE2, NE3});
    m_ben = User("pipe-ben-" + GetParam(), false, {NE1, NE2, NE3});  // no rights
    m_cid = User("pipe-cid-" + GetParam(), true, {NE1});             // NE1 only
    // Fibre 5 runs from NE1 to NE2, fibre 6 stays on NE1 and fibre 7 runs from NE1 to NE3. That
    // makes 6 the one fibre with both ends on an NE of cid, which the visibility tests depend on.
    std::vector<TELinkweave> fibers{Fibre(5, NE1, NE2), Fibre(6, NE1, NE1), Fibre(7, NE1, NE3)};
    for (const TELinkweave& f : fibers) ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
    // The fibres go into the table and into the data manager's memory with the same values; a
    // fibre added to the list above reaches both.
    ASSERT_EQ(0u, pSDHDataManager->LoadRecords(fibers, {}));
    // The pairs map a native id to the resource id the peer knows for it. No SRLG is listed, so
    // the first creation of a pipe has to register its SRLG. The tests call Reset again between
    // steps to change these pairs and to start with no recorded bodies.
    IrPeer::Get().Reset({{"FIBER-N5", "res-5"}, {"FIBER-N6", "res-6"}, {"FIBER-N7", "res-7"}});
    // These two texts end up in the operation log: the first stands before the pipe name in the
    // detail, as in "Fiber Pipe:Duct A", and the second is the operated object.
    FiberLangRes::SetResStr("FIBERPIPE_NAME_RES", "Fiber Pipe:");
    FiberLangRes::SetResStr("FIBER_MODULE_NAME", "Fiber Management");
  }
  void TearDown() override {
    // The data manager is shared by the whole process and outlives the fixture, so the three
    // fibres are taken out again.
    pSDHDataManager->LoadRecords({}, {});
    ZetoKeyStore::Instance().SetPath("");
  }

  std::string User(const std::string& name, bool rights, const std::vector<uint32_t>& nes) {
    return lwtest::FibreUser(name, rights, nes);
  }
  // Columns of a row are joined with a colon, so a pipe row reads "1:Duct A:memo of Duct A:0" and
  // an empty memo shows as two colons in a row.
  static std::vector<std::string> Query(const std::string& sql) { return lwtest::QueryRows(sql, ":"); }
  // Stores the pipes of the ids, each named "p<id>".
  static void StorePipes(std::initializer_list<int> ids) {
    for (int id : ids) {
      TEFiberPipe p;
      p.m_iPipeId = id;
      p.m_strName = "p" + std::to_string(id);
      // A fatal assertion leaves just this helper, not the test that called it. Callers therefore
      // wrap the call in ASSERT_NO_FATAL_FAILURE.
      ASSERT_EQ(0u, TNFiberPipeDBAccess::CreatePipe(p));
    }
  }
  std::vector<std::string> PipeRows() {
    return Query("select cID, cName, cMemo, cFiberCnt from InventoryDB..tFiberPipe order by cID");
  }
  std::vector<std::string> RelRows() {
    return Query("select cpipeId, cfiberId from InventoryDB..tFiberPipeRel order by cpipeId, cfiberId");
  }

  // An empty token is replaced by ann's, so this helper cannot send a request without a token. The
  // operation log test builds its own request for that case.
  asnfiber::AsnCreateFiberPipeRsp Create(const std::string& name, const std::string& token = "") {
    asnfiber::AsnCreateFiberPipeReq req;
    req.userId = 1;
    req.name = name;
    req.buildPerson = "builder";
    req.memo = "memo of " + name;
    req.fiberCnt = 9;  // not kept
    asnfiber::AsnCreateFiberPipeRsp rsp;
    EXPECT_EQ(0u, Call(kCreate, req, token.empty() ? m_ann : token, rsp));
    return rsp;
  }
  // The ids are sent in the order given, and the order of the pipes matters: the answer lists
  // pipes and counts in it, and a removal reports the first pipe of the list.
  asnfiber::AsnAddOrRemoveFiberRsp AddRemove(const std::vector<int>& pipes, const std::vector<int>& fibers, bool remove,
                                             const std::string& token) {
    asnfiber::AsnAddOrRemoveFiberReq req;
    for (int p : pipes) *req.fiberpipeIdList.Append() = p;
    for (int f : fibers) *req.fiberIdList.Append() = f;
    // The field is a switch: 1 takes the fibres out of the pipes, 0 puts them in.
    req.staus = remove ? 1 : 0;
    asnfiber::AsnAddOrRemoveFiberRsp rsp;
    EXPECT_EQ(0u, Call(kAddRemove, req, token, rsp));
    return rsp;
  }
  // The mode decides what is listed and what the id means: 0 lists all pipes, 1 the pipe with that
  // id, 2 the pipes that hold the fibre with that id, and 3 all pipes without their fibres. In
  // mode 2 the fibre id travels in pipeID.
  asnfiber::AsnGetFiberPipeRsp Get(int mode, int id, const std::string& token) {
    asnfiber::AsnGetFiberPipeReq req;
    req.staus = mode;
    req.pipeID = id;
    asnfiber::AsnGetFiberPipeRsp rsp;
    EXPECT_EQ(0u, Call(kGet, req, token, rsp));
    return rsp;
  }
  // "pipe id:fibre ids" per answered pipe.
  static std::vector<std::string> Listed(const asnfiber::AsnGetFiberPipeRsp& rsp) {
    std::vector<std::string> out;
    for (const asnfiber::AsnPipeRelFiber& r : rsp.fiberPipeLst) {
      std::string s = std::to_string(r.pipeInfo->id.Value()) + ":";
      // A comma follows every fibre id, the last one too, so pipe 1 with fibres 5 and 6 becomes
      // "1:5,6," and a pipe without fibres is just "3:".
      for (const asnfiber::AsnFiber& f : r.listFiber) s += std::to_string(f.id.Value()) + ",";
      out.push_back(s);
    }
    return out;
  }
  // Checks the members that SRLG, link and relation notifications have in common. The total is
  // passed in rather than taken from the data list, because the two can differ when an entry is
  // left out for want of a resource id.
  static void ExpectHead(const Json::Value& b, const std::string& event, int total, const std::string& cls,
                         const std::string& type) {
    EXPECT_EQ("00000000", b["retCode"].asString());
    // The type is tested as well as the text, since JsonCpp turns a missing member into an empty
    // string too. The checks with isIntegral and isBool further down are there for the same kind
    // of reason.
    EXPECT_TRUE(b["errorMsg"].isString() && b["errorMsg"].asString().empty());
    EXPECT_EQ(event, b["event"].asString());
    // Fatal, because std::stoll throws on text without a number, and a missing member would give
    // exactly that.
    ASSERT_TRUE(b["unixTimeStamp"].isString());
    const long long ms = std::stoll(b["unixTimeStamp"].asString());
    // The stamp is in milliseconds and sent as a string; divided by 1000 it must lie within ten
    // minutes of the current time.
    EXPECT_NEAR(static_cast<double>(std::time(nullptr)), static_cast<double>(ms / 1000), 600.0);
    EXPECT_TRUE(b["totalNum"].isIntegral());
    EXPECT_EQ(total, b["totalNum"].asInt());
    EXPECT_EQ(1, b["pageSize"].asInt());
    EXPECT_EQ(1, b["currentPage"].asInt());
    EXPECT_EQ(cls, b["reportClass"].asString());
    EXPECT_TRUE(b["coordination"].isBool() && !b["coordination"].asBool());
    EXPECT_EQ("KordanelTolvaNMS", b["ownerNativeId"].asString());
    EXPECT_EQ(type, b["reportType"].asString());
    EXPECT_EQ("KolnaInvCollectorService_0_101", b["taskId"].asString());
  }

  tolva_test::TempDir m_dir;
  const tolva_test::DbBackend* m_backend = nullptr;
  std::string m_ann, m_ben, m_cid;
};

// Follows one creation through the answer, the stored row, the registration at the peer and the
// notification, and then shows that a refused creation leaves no trace except in the operation
// log.
TEST_P(Pipes, CreateRegistersTheSrlgAndReportsIt) {
  asnfiber::AsnCreateFiberPipeRsp rsp = Create("Duct A");
  EXPECT_TRUE(rsp.result->isSuccess.Value()) << std::hex << RetCode(*rsp.result);
  EXPECT_EQ(1, rsp.fiberPipe->id.Value());
  EXPECT_EQ("Duct A", rsp.fiberPipe->name.str());
  EXPECT_EQ("builder", rsp.fiberPipe->buildPerson.str());
  // The request asked for a count of 9; a new pipe starts at 0 whatever the client sends.
  EXPECT_EQ(0, rsp.fiberPipe->fiberCnt.Value());
  EXPECT_GE(rsp.fiberPipe->buildTime->year.Value(), 2024);
  EXPECT_EQ((std::vector<std::string>{"1:Duct A:memo of Duct A:0"}), PipeRows());

  // The registration first, then the ADD notification naming that UUID.
  const auto created = IrPeer::Get().Bodies(IrPeer::kCreate);
  ASSERT_EQ(1u, created.size());
  EXPECT_EQ("Stockhost-FiberPipe", created[0]["sourceTag"].asString());
  // The peer knew no resource id for SRLG=1, so one is made up and registered here. The same id
  // has to appear as resId in the notification below, otherwise the peer could not connect the
  // two.
  ASSERT_EQ(1u, created[0]["idMappings"].size());
  const std::string uuid = created[0]["idMappings"][0]["id"].asString();
  // The text form of a UUID has 32 hexadecimal digits and four hyphens.
  EXPECT_EQ(36u, uuid.size());
  EXPECT_EQ("SRLG=1", created[0]["idMappings"][0]["nativeId"].asString());
  const auto adds = IrPeer::Get().Reports("SRLG");
  ASSERT_EQ(1u, adds.size());
  ExpectHead(adds[0], "ADD", 1, "SRLG", "Resource");
  ASSERT_EQ(1u, adds[0]["data"].size());
  const Json::Value& o = adds[0]["data"][0];
  EXPECT_EQ(uuid, o["resId"].asString());
  EXPECT_EQ("SRLG=1", o["nativeId"].asString());
  EXPECT_EQ("Duct A", o["name"].asString());
  EXPECT_EQ("memo of Duct A", o["remark"].asString());
  EXPECT_TRUE(o["srlgId"].isIntegral());
  EXPECT_EQ(1, o["srlgId"].asInt());
  EXPECT_EQ("FiberPipe", o["srlgType"].asString());
  EXPECT_TRUE(o["ownerId"].isIntegral());
  EXPECT_EQ(100, o["ownerId"].asInt());
  // Seven members are compared above, so a member added to the notification fails here until it
  // gets a check of its own.
  EXPECT_EQ(7u, o.size());

  // The same name again: refused, nothing stored, nothing reported; the
  // operation log records both attempts under the token's user.
  rsp = Create("Duct A");
  EXPECT_FALSE(rsp.result->isSuccess.Value());
  EXPECT_EQ(kNameUsed, RetCode(*rsp.result));
  EXPECT_EQ(1u, PipeRows().size());
  EXPECT_EQ(1u, IrPeer::Get().Bodies(IrPeer::kNotify).size());
  EXPECT_EQ(1u, IrPeer::Get().Bodies(IrPeer::kCreate).size());
  std::vector<ZetoAuditRecord> audit;
  ASSERT_EQ(0, ZetoGetSecStore().ReadAudit(1000, audit));
  std::vector<int> codes;
  // A record counts when it began within the last ten minutes and its detail ends in "Fiber
  // Pipe:Duct A", which is 11 plus 6, so 17 characters. The length test comes first because
  // compare throws when the start position lies beyond the end, and the subtraction would wrap
  // round for shorter text.
  for (const ZetoAuditRecord& a : audit)
    if (a.startTime + 600 > std::time(nullptr) && a.detail.size() >= 17 &&
        a.detail.compare(a.detail.size() - 17, 17, "Fiber Pipe:Duct A") == 0) {
      codes.push_back(a.errCode);
      EXPECT_EQ("pipe-ann-" + GetParam(), a.userName);
      EXPECT_EQ("Fiber Management", a.operateObject);
    }
  // Further matching records may exist, so just the last two are looked at: the creation that
  // worked with code 0, then the refused one with another code. This needs the records in the
  // order they were written.
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ(0, codes[codes.size() - 2]);
  EXPECT_NE(0, codes.back());
}

TEST_P(Pipes, AFibreWithoutResourceIdIsAskedForItThreeTimes) {
  ASSERT_TRUE(Create("Duct A").result->isSuccess.Value());
  // Pipe 1 and fibre 5 can be resolved at once, so the repeated lookups below are due to fibre 7.
  IrPeer::Get().Reset({{"SRLG=1", "r1"}, {"FIBER-N5", "res-5"}});  // fibre 7 unknown
  // The command waits between its lookups by the process clock. With a clock moved by hand the
  // test does not have to sit through those waits in real time.
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  std::atomic<bool> done{false};
  // Call blocks until the answer arrives, so a second thread has to move the clock meanwhile. It
  // adds half a second about every 2 ms of real time until the command has been answered.
  std::thread mover([&] {
    while (!done) {
      clock.Advance(std::chrono::milliseconds(500));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  asnfiber::AsnAddOrRemoveFiberRsp added = AddRemove({1}, {7, 5}, false, m_ann);
  done = true;
  // The thread is joined before the clock is taken out of use, and both happen before the local
  // clock object goes out of scope; otherwise the thread or the process would touch a destroyed
  // clock.
  mover.join();
  zeto::SetClock(nullptr);
  EXPECT_TRUE(added.result->isSuccess.Value());
  // Three lookups are made before the report goes out without the id of fibre 7.
  EXPECT_EQ(3u, IrPeer::Get().Count("/rest/resource/v3/instances/objects/FixedNetworkLink"));
  const auto links = IrPeer::Get().Reports("FixedNetworkLink");
  ASSERT_EQ(1u, links.size());
  ASSERT_EQ(2u, links[0]["data"].size());
  // The request named 7 before 5, yet the entries come in ascending fibre id.
  EXPECT_EQ("FIBER-N5", links[0]["data"][0]["nativeId"].asString());
  EXPECT_EQ("", links[0]["data"][1]["id"].asString());  // sent without one
  EXPECT_EQ("FIBER-N7", links[0]["data"][1]["nativeId"].asString());
  // Relations only for the fibre with a resource id.
  const auto relations = IrPeer::Get().Reports("SrlgHasLinks");
  ASSERT_EQ(1u, relations.size());
  // The total counts both pairs that were added, 1 with 5 and 1 with 7, although the list below
  // carries one entry.
  EXPECT_EQ(2, relations[0]["totalNum"].asInt());
  ASSERT_EQ(1u, relations[0]["data"].size());
  EXPECT_EQ("res-5", relations[0]["data"][0]["dstInstanceId"].asString());
}

// The peer answers every registration with status 500. The pipe itself is still created, since
// reporting comes after the change and cannot undo it.
TEST_P(Pipes, AFailedRegistrationSuppressesTheNotification) {
  IrPeer::Get().SetCreateStatus(500);
  asnfiber::AsnCreateFiberPipeRsp rsp = Create("Duct R");
  EXPECT_TRUE(rsp.result->isSuccess.Value());  // a report never changes the result
  // The registration is posted three times before it is given up. Without a registered id no
  // notification may follow, because it would name a resource the peer does not know.
  EXPECT_EQ(3u, IrPeer::Get().Bodies(IrPeer::kCreate).size());
  EXPECT_TRUE(IrPeer::Get().Bodies(IrPeer::kNotify).empty());
}

// A list that names one pipe twice, whose SRLG already has its resource id:
// the lookup finds fewer entries than ids, so the registration is posted,
// with nothing new in it, and the notification follows.
TEST_P(Pipes, ARegistrationWithNothingNewIsPostedAsBuilt) {
  IrPeer::Get().Reset({{"SRLG=4", "r4"}});
  TEFiberPipe p;
  p.m_iPipeId = 4;
  p.m_strName = "twice";
  FiberPipeReport report;
  report.SendFiberPipeUpdateEvent({p, p});
  const auto created = IrPeer::Get().Bodies(IrPeer::kCreate);
  ASSERT_EQ(1u, created.size());
  EXPECT_EQ("Stockhost-FiberPipe", created[0]["sourceTag"].asString());
  EXPECT_TRUE(created[0]["idMappings"].isArray());
  EXPECT_EQ(0u, created[0]["idMappings"].size());
  const auto srlg = IrPeer::Get().Reports("SRLG");
  ASSERT_EQ(1u, srlg.size());
  // The notification keeps one entry for each pipe in the list, so the pipe named twice appears
  // twice, both times with the known id r4.
  ASSERT_EQ(2u, srlg[0]["data"].size());
  EXPECT_EQ("r4", srlg[0]["data"][1]["resId"].asString());
}

// A new pipe gets the lowest id that is not in use, rather than the highest id plus one.
TEST_P(Pipes, NewIdsFillTheGaps) {
  // Stored directly in the table, because the create command chooses its own ids and could not
  // leave a gap at 3 and 4.
  for (int id : {1, 2, 5}) {
    TEFiberPipe p;
    p.m_iPipeId = id;
    p.m_strName = "stored " + std::to_string(id);
    ASSERT_EQ(0u, TNFiberPipeDBAccess::CreatePipe(p));
  }
  std::vector<long> ids;
  for (const char* name : {"n1", "n2", "n3"}) ids.push_back(Create(name).fiberPipe->id.Value());
  // 3 and 4 fill the gap, 5 is taken, so the third pipe gets 6.
  EXPECT_EQ((std::vector<long>{3, 4, 6}), ids);

  // The script import's allocation: the same rule for several ids at once.
  struct Case {
    std::vector<int> stored;
    size_t count;
    std::vector<int> want;
  };
  // The last case shows the whole rule: with 5 stored and six ids wanted, 1 to 4 are taken, 5 is
  // stepped over, and 6 and 7 complete the six. With 2 and 3 stored, a single id is 1, below the
  // lowest stored one. In every case here the stored pipes are in ascending order.
  for (const Case& c : std::vector<Case>{{{1, 2, 5}, 3, {3, 4, 6}},
                                         {{2, 3}, 1, {1}},
                                         {{1, 2, 3, 4}, 2, {5, 6}},
                                         {{}, 2, {1, 2}},
                                         {{5}, 6, {1, 2, 3, 4, 6, 7}}}) {
    std::vector<TEFiberPipe> stored;
    for (int id : c.stored) {
      TEFiberPipe p;
      p.m_iPipeId = id;
      stored.push_back(p);
    }
    std::vector<int> got;
    AllocatePipeIds(c.count, got, stored);
    // The message gives the number of stored pipes, which tells the cases apart except for the two
    // that store different ids in equal number.
    EXPECT_EQ(c.want, got) << c.stored.size();
  }
}

// One request changes three pipes with different outcomes. A refused pipe neither stops the ones
// after it nor undoes the ones before it.
TEST_P(Pipes, ChangeReportsTheChangedPipesAndListsTheFailure) {
  for (const char* name : {"Duct A", "Duct B", "Duct C"}) ASSERT_TRUE(Create(name).result->isSuccess.Value());
  IrPeer::Get().Reset({{"SRLG=1", "r1"}, {"SRLG=2", "r2"}, {"SRLG=3", "r3"}});
  asnfiber::AsnModifFiberPipeReq req;
  // Pipe 1 gets a free name. Pipe 2 asks for "Duct C", which pipe 3 holds, and is refused. Pipe 3
  // sends its own present name with a new memo, and keeping its name must not count as a clash
  // with itself.
  for (auto [id, name] : std::vector<std::pair<int, std::string>>{{1, "Duct A2"}, {2, "Duct C"}, {3, "Duct C"}}) {
    asnfiber::AsnFiberPipe* p = req.pipeIdList.Append();
    p->id = id;
    p->name = name;
    p->memo = "new memo " + std::to_string(id);
  }
  asnfiber::AsnModifFiberPipeRsp rsp;
  ASSERT_EQ(0u, Call(kModify, req, m_ann, rsp));
  // The overall result carries the code of the failure even though two of the three pipes were
  // changed; the caller has to read the failure list to learn which ones were not.
  EXPECT_EQ(kNameUsed, RetCode(*rsp.result));
  ASSERT_EQ(1u, rsp.failIDList.Count());
  EXPECT_EQ(2, rsp.failIDList.At(0)->pipeid.Value());
  EXPECT_EQ("Duct B", rsp.failIDList.At(0)->name.str());  // the stored name
  EXPECT_EQ(kNameUsed, RetCode(*rsp.failIDList.At(0)->errCode));
  EXPECT_EQ((std::vector<std::string>{"1:Duct A2:new memo 1:0", "2:Duct B:memo of Duct B:0", "3:Duct C:new memo 3:0"}),
            PipeRows());
  const auto updates = IrPeer::Get().Reports("SRLG");
  ASSERT_EQ(1u, updates.size());
  // The total is 2 because the refused pipe is left out of the report.
  ExpectHead(updates[0], "UPDATE", 2, "SRLG", "Resource");
  ASSERT_EQ(2u, updates[0]["data"].size());
  EXPECT_EQ("r1", updates[0]["data"][0]["resId"].asString());
  EXPECT_EQ("Duct A2", updates[0]["data"][0]["name"].asString());
  EXPECT_EQ("new memo 1", updates[0]["data"][0]["remark"].asString());
  EXPECT_EQ("r3", updates[0]["data"][1]["resId"].asString());
  EXPECT_EQ(3, updates[0]["data"][1]["srlgId"].asInt());
  EXPECT_TRUE(IrPeer::Get().Bodies(IrPeer::kCreate).empty());  // all SRLGs were known
}

// One story told in steps: two pipes take in fibres, lose one, and one pipe is deleted. Each step
// starts from the rows the step before left, so they cannot be reordered. The peer is reset before
// a step whose reports are read afresh.
TEST_P(Pipes, FibresJoinAndLeavePipesWithTheirReports) {
  for (const char* name : {"Duct A", "Duct B"}) ASSERT_TRUE(Create(name).result->isSuccess.Value());
  IrPeer::Get().Reset({{"SRLG=1", "r1"}, {"SRLG=2", "r2"}, {"FIBER-N5", "res-5"}, {"FIBER-N6", "res-6"}});

  // Fibres 5 and 6 into both pipes (99 does not exist and is dropped).
  asnfiber::AsnAddOrRemoveFiberRsp added = AddRemove({2, 1}, {5, 6, 99}, false, m_ann);
  EXPECT_TRUE(added.result->isSuccess.Value()) << std::hex << RetCode(*added.result);
  EXPECT_EQ((std::vector<std::string>{"1:5", "1:6", "2:5", "2:6"}), RelRows());
  // The stored fibre count of each pipe moves together with the relation rows: two fibres each,
  // not three, since 99 was dropped.
  EXPECT_EQ((std::vector<std::string>{"1:Duct A:memo of Duct A:2", "2:Duct B:memo of Duct B:2"}), PipeRows());
  ASSERT_EQ(2u, added.fiberpipeIdList.Count());
  // The answer follows the order of the request, which named pipe 2 first, while rows and reports
  // are in ascending order.
  EXPECT_EQ(2, added.fiberpipeIdList.At(0)->Value());
  EXPECT_EQ(2, added.fiberCnt.At(0)->Value());
  auto links = IrPeer::Get().Reports("FixedNetworkLink");
  ASSERT_EQ(1u, links.size());
  // One notification covers all fibres, with one entry per fibre and not one per pair, so the
  // total is 2 although four pairs were added.
  ExpectHead(links[0], "UPDATE", 2, "FixedNetworkLink", "Resource");
  ASSERT_EQ(2u, links[0]["data"].size());
  const Json::Value& l5 = links[0]["data"][0];
  EXPECT_EQ("res-5", l5["id"].asString());
  EXPECT_EQ("FIBER-N5", l5["nativeId"].asString());
  ASSERT_TRUE(l5["refSRLGList"].isArray());
  ASSERT_EQ(2u, l5["refSRLGList"].size());
  // The quotation marks are part of the string: each list element is the resource id already
  // wrapped in quotes, not the plain id.
  EXPECT_EQ("\"r1\"", l5["refSRLGList"][0].asString());
  EXPECT_EQ("\"r2\"", l5["refSRLGList"][1].asString());
  auto relations = IrPeer::Get().Reports("SrlgHasLinks");
  ASSERT_EQ(1u, relations.size());
  // Relations are counted by pair: two pipes times two fibres make 4.
  ExpectHead(relations[0], "ADD", 4, "SrlgHasLinks", "Relation");
  ASSERT_EQ(4u, relations[0]["data"].size());
  // The pairs run pipe by pipe in ascending order, 1 with 5, 1 with 6, 2 with 5, 2 with 6, so
  // entry 1 must be pipe 1 with fibre 6.
  const Json::Value& rel = relations[0]["data"][1];
  EXPECT_EQ("SRLG", rel["srcClassName"].asString());
  EXPECT_EQ("SRLG=1", rel["srcExtAttr"].asString());
  EXPECT_EQ("r1", rel["srcInstanceId"].asString());
  EXPECT_EQ("FixedNetworkLink", rel["dstClassName"].asString());
  EXPECT_EQ("FIBER-N6", rel["dstExtAttr"].asString());
  EXPECT_EQ("res-6", rel["dstInstanceId"].asString());
  // Body order: the link update before the relations.
  const auto all = IrPeer::Get().Bodies(IrPeer::kNotify);
  ASSERT_EQ(2u, all.size());
  EXPECT_EQ("FixedNetworkLink", all[0]["reportClass"].asString());

  // The same fibres again: nothing new.
  added = AddRemove({1}, {5, 6}, false, m_ann);
  EXPECT_EQ(kNoNewPair, RetCode(*added.result));
  EXPECT_EQ(4u, RelRows().size());

  // Removing 5 names only the first pipe of the list; the counts of both.
  IrPeer::Get().Reset({{"SRLG=1", "r1"}, {"SRLG=2", "r2"}, {"FIBER-N5", "res-5"}, {"FIBER-N6", "res-6"}});
  asnfiber::AsnAddOrRemoveFiberRsp removed = AddRemove({2, 1}, {5}, true, m_ann);
  EXPECT_TRUE(removed.result->isSuccess.Value());
  EXPECT_EQ((std::vector<std::string>{"1:5", "1:6", "2:6"}), RelRows());
  ASSERT_EQ(2u, removed.fiberCnt.Count());
  // Pipe 2 comes first in the request and is left with fibre 6 alone; pipe 1 keeps both of its
  // fibres.
  EXPECT_EQ(1, removed.fiberCnt.At(0)->Value());
  EXPECT_EQ(2, removed.fiberCnt.At(1)->Value());
  links = IrPeer::Get().Reports("FixedNetworkLink");
  ASSERT_EQ(1u, links.size());
  // The link update describes the state after the removal, so fibre 5 is sent with the one SRLG it
  // still belongs to.
  ASSERT_EQ(1u, links[0]["data"][0]["refSRLGList"].size());
  EXPECT_EQ("\"r1\"", links[0]["data"][0]["refSRLGList"][0].asString());
  relations = IrPeer::Get().Reports("SrlgHasLinks");
  ASSERT_EQ(1u, relations.size());
  ExpectHead(relations[0], "DELETE", 1, "SrlgHasLinks", "Relation");
  ASSERT_EQ(1u, relations[0]["data"].size());
  EXPECT_EQ("SRLG=2", relations[0]["data"][0]["srcExtAttr"].asString());

  // Deleting pipe 1: its SRLG, then its former fibres with what they keep.
  IrPeer::Get().Reset({{"SRLG=1", "r1"}, {"SRLG=2", "r2"}, {"FIBER-N5", "res-5"}, {"FIBER-N6", "res-6"}});
  asnfiber::AsnDeleteFiberPipeReq del;
  *del.deleteIDList.Append() = 1;
  asnfiber::AsnDeleteFiberPipeRsp deleted;
  ASSERT_EQ(0u, Call(kDelete, del, m_ann, deleted));
  EXPECT_TRUE(deleted.result->isSuccess.Value());
  EXPECT_EQ(0u, deleted.failIDList.Count());
  EXPECT_EQ((std::vector<std::string>{"2:Duct B:memo of Duct B:1"}), PipeRows());
  // Deleting the pipe also takes its relation rows away; the row of pipe 2 must survive.
  EXPECT_EQ((std::vector<std::string>{"2:6"}), RelRows());
  const auto bodies = IrPeer::Get().Bodies(IrPeer::kNotify);
  ASSERT_EQ(2u, bodies.size());
  ExpectHead(bodies[0], "DELETE", 1, "SRLG", "Resource");
  ASSERT_EQ(1u, bodies[0]["data"].size());
  EXPECT_EQ("SRLG=1", bodies[0]["data"][0]["nativeId"].asString());
  EXPECT_EQ("r1", bodies[0]["data"][0]["resId"].asString());
  // A deletion carries just the native id and the resource id, unlike the seven members of an
  // addition.
  EXPECT_EQ(2u, bodies[0]["data"][0].size());
  ExpectHead(bodies[1], "UPDATE", 2, "FixedNetworkLink", "Resource");
  EXPECT_EQ("FIBER-N5", bodies[1]["data"][0]["nativeId"].asString());
  // A fibre without any pipe gets an empty string here, not an empty array, so the member changes
  // its type with its content. A receiver has to be ready for both.
  EXPECT_TRUE(bodies[1]["data"][0]["refSRLGList"].isString());
  EXPECT_EQ("", bodies[1]["data"][0]["refSRLGList"].asString());  // in no pipe any more
  // Fibre 6 was in both pipes and still names the SRLG of pipe 2.
  EXPECT_EQ("\"r2\"", bodies[1]["data"][1]["refSRLGList"][0].asString());

  // An empty delete answers 0 and sends nothing; SRLGs without resource ids
  // give an empty data list.
  IrPeer::Get().Reset({});
  asnfiber::AsnDeleteFiberPipeReq none;
  ASSERT_EQ(0u, Call(kDelete, none, m_ann, deleted));
  EXPECT_TRUE(deleted.result->isSuccess.Value());
  EXPECT_TRUE(IrPeer::Get().Bodies(IrPeer::kNotify).empty());
  FiberPipeReport report;
  // The report class is called directly here, without a command, since the case depends on what
  // the peer knows and not on stored rows.
  report.SendFiberPipeDeleteEvent({2});
  const auto unknown = IrPeer::Get().Reports("SRLG");
  ASSERT_EQ(1u, unknown.size());
  EXPECT_TRUE(unknown[0]["data"].isArray());
  EXPECT_EQ(0u, unknown[0]["data"].size());
  // A relation notification with an empty side is posted as the JSON null
  // value.
  report.SendSrlgLinkAddEvent({2}, {});
  report.SendSrlgLinkDeleteEvent({}, {5});
  const auto posted = IrPeer::Get().Bodies(IrPeer::kNotify);
  // The three bodies are the SRLG deletion from above and the two relation notifications, each of
  // which is posted even though it has nothing to say.
  ASSERT_EQ(3u, posted.size());
  EXPECT_TRUE(posted[1].isNull());
  EXPECT_TRUE(posted[2].isNull());
}

// Visibility works on the fibres: cid is shown the same pipes as ann, but in each of them just the
// fibres whose ends both lie on NEs cid manages.
TEST_P(Pipes, QueriesShowOnlyWhatTheUserMaySee) {
  for (const char* name : {"Duct A", "Duct B", "Empty"}) ASSERT_TRUE(Create(name).result->isSuccess.Value());
  ASSERT_TRUE(AddRemove({1}, {5, 6}, false, m_ann).result->isSuccess.Value());
  ASSERT_TRUE(AddRemove({2}, {6, 7}, false, m_ann).result->isSuccess.Value());

  // ann manages every NE; cid only NE1 (fibre 6 lies on NE1 alone).
  EXPECT_EQ((std::vector<std::string>{"1:5,6,", "2:6,7,", "3:"}), Listed(Get(0, 0, m_ann)));
  // Fibres 5 and 7 each have an end outside NE1 and disappear; the pipes stay listed, as pipe 3
  // does without any fibre.
  EXPECT_EQ((std::vector<std::string>{"1:6,", "2:6,", "3:"}), Listed(Get(0, 0, m_cid)));
  EXPECT_EQ((std::vector<std::string>{"2:6,7,"}), Listed(Get(1, 2, m_ann)));
  EXPECT_EQ((std::vector<std::string>{"2:6,"}), Listed(Get(1, 2, m_cid)));
  // A pipe that is not stored: one entry with a default pipe and no fibres.
  asnfiber::AsnGetFiberPipeRsp missing = Get(1, 42, m_ann);
  EXPECT_TRUE(missing.result->isSuccess.Value());
  EXPECT_EQ((std::vector<std::string>{"0:"}), Listed(missing));
  EXPECT_EQ((std::vector<std::string>{"1:5,6,", "2:6,7,"}), Listed(Get(2, 6, m_ann)));
  EXPECT_EQ((std::vector<std::string>{"1:6,", "2:6,"}), Listed(Get(2, 6, m_cid)));
  EXPECT_TRUE(Listed(Get(2, 5, m_cid)).empty());  // a fibre cid may not see
  asnfiber::AsnGetFiberPipeRsp none = Get(2, 99, m_ann);
  EXPECT_TRUE(none.result->isSuccess.Value());
  EXPECT_TRUE(Listed(none).empty());
  // Pipes 1 and 2 do hold fibres; this mode leaves them out for every pipe.
  EXPECT_EQ((std::vector<std::string>{"1:", "2:", "3:"}), Listed(Get(3, 0, m_cid)));
  // A mode outside 0 to 3 is not an error: the answer is a success with an empty list.
  asnfiber::AsnGetFiberPipeRsp other = Get(7, 0, m_ann);
  EXPECT_TRUE(other.result->isSuccess.Value());
  EXPECT_TRUE(Listed(other).empty());
  const asnfiber::AsnGetFiberPipeRsp one = Get(1, 1, m_ann);
  ASSERT_EQ(1u, one.fiberPipeLst.Count());
  EXPECT_EQ("Duct A", one.fiberPipeLst.At(0)->pipeInfo->name.str());
  EXPECT_EQ(2, one.fiberPipeLst.At(0)->pipeInfo->fiberCnt.Value());
  EXPECT_EQ("F5", one.fiberPipeLst.At(0)->listFiber.At(0)->name.str());

  // Filter by name and fibre count.
  asnfiber::AsnFilterFiberPipeReq filter;
  // Pipe 3 is kept out twice over, by its name and by the minimum of one fibre. The time range is
  // wide enough to take in pipes built just now.
  filter.filterPipe->name = "Duct";
  filter.filterPipe->minfiberCnt = 1;
  filter.filterPipe->maxfiberCnt = 5;
  filter.filterPipe->buildStartTime->year = 2000;
  filter.filterPipe->buildStartTime->month = 1;
  filter.filterPipe->buildStartTime->day = 1;
  filter.filterPipe->buildEndTime->year = 2037;
  filter.filterPipe->buildEndTime->month = 12;
  filter.filterPipe->buildEndTime->day = 31;
  asnfiber::AsnGetFiberPipeRsp filtered;
  ASSERT_EQ(0u, Call(kFilter, filter, m_cid, filtered));
  EXPECT_TRUE(filtered.result->isSuccess.Value()) << std::hex << RetCode(*filtered.result);
  // The filter picks the pipes, and the fibres within them are then cut down to what cid may see,
  // as for the get command.
  EXPECT_EQ((std::vector<std::string>{"1:6,", "2:6,"}), Listed(filtered));
  // A server process's request names no token's user: get (every mode) and
  // filter leave the response as its factory made it.
  for (int mode : {0, 1, 2, 3}) {
    const asnfiber::AsnGetFiberPipeRsp got = Get(mode, 1, "");
    EXPECT_EQ(nullptr, got.result->retCode.get()) << mode;
    EXPECT_EQ(0u, got.fiberPipeLst.Count()) << mode;
  }
  asnfiber::AsnGetFiberPipeRsp byServer;
  ASSERT_EQ(0u, Call(kFilter, filter, "", byServer));
  EXPECT_EQ(nullptr, byServer.result->retCode.get());
  EXPECT_EQ(0u, byServer.fiberPipeLst.Count());

  // The query of other management systems: every pipe and fibre for a
  // server's request with user -1; a client's token user filters.
  qinventoryfiber::QAsnGetAllDuckInfoReq all;
  all.userID = -1;
  qinventoryfiber::QAsnGetAllDuckInfoRsp ducks;
  ASSERT_EQ(0u, Call(kAll, all, "", ducks));
  EXPECT_TRUE(ducks.result->isSuccess.Value());
  ASSERT_EQ(3u, ducks.duckInfoList.Count());
  const qinventoryfiber::QAsnDuckInfo& d = *ducks.duckInfoList.At(0);
  EXPECT_EQ(1, d.duckID.Value());
  EXPECT_EQ("Duct A", d.duckName.get()->str());
  ASSERT_NE(nullptr, d.poExAttrList.get());
  std::vector<std::string> attrs;
  // The attributes are read in the order sent, and the checks below use fixed positions, so the
  // order is part of what is tested.
  for (const qcommon::QAsnNameAndValueString& nv : *d.poExAttrList.get())
    attrs.push_back(nv.name.str() + "=" + nv.value.str());
  ASSERT_EQ(5u, attrs.size());
  EXPECT_EQ("cMemo=memo of Duct A", attrs[0]);
  EXPECT_EQ("cBuildUser=builder", attrs[1]);
  // A find result of 0 means the text starts this way. The build time and the unique id differ
  // from run to run, so they are not compared in full.
  EXPECT_EQ(0u, attrs[2].find("cBuildtime="));
  EXPECT_EQ(0u, attrs[3].find("cUniqueId="));
  EXPECT_NE(std::string::npos, attrs[3].find(" - 1"));
  EXPECT_EQ("cFiberCnt=2", attrs[4]);
  ASSERT_EQ(2u, d.fiberList.Count());
  const qinventoryfiber::QAsnFiberInfo& f = *d.fiberList.At(0);
  EXPECT_EQ("u5", f.fiberUniqueID.str());
  EXPECT_EQ("F5", f.name.str());
  EXPECT_EQ(16, f.level.get()->Value());
  EXPECT_EQ(1, f.direction.Value());
  EXPECT_EQ(static_cast<long>(NE1), f.srcPort->neID.Value());
  EXPECT_EQ(nullptr, f.srcPort->shelfID.get());  // shelf -1 is not sent
  EXPECT_EQ(1, f.srcPort->slotID.Value());
  EXPECT_EQ(5, f.srcPort->portID.Value());
  EXPECT_EQ(static_cast<long>(NE2), f.snkPort->neID.Value());
  EXPECT_EQ("NE=3145729,PTP=5", f.poSrcPortFDN.get()->strFDN.str());
  EXPECT_EQ("PTP", f.poSrcPortFDN.get()->strMOC.str());
  EXPECT_EQ(static_cast<long>(NE1), f.poSrcPortFDN.get()->neID.Value());
  EXPECT_EQ(3, f.weight.get()->Value());
  // The request still says user -1 from the call above. With cid's token that no longer opens
  // everything: the token's user decides.
  all.duckIDList.GetOrCreate()->Append()->Set(2);
  // The response is replaced by a fresh one within the call, so no entries of the previous answer
  // can be counted again.
  ASSERT_EQ(0u, Call(kAll, all, m_cid, ducks = qinventoryfiber::QAsnGetAllDuckInfoRsp()));
  ASSERT_EQ(1u, ducks.duckInfoList.Count());
  EXPECT_EQ(2, ducks.duckInfoList.At(0)->duckID.Value());
  ASSERT_EQ(1u, ducks.duckInfoList.At(0)->fiberList.Count());  // the token's user: fibre 6 only
  EXPECT_EQ("u6", ducks.duckInfoList.At(0)->fiberList.At(0)->fiberUniqueID.str());
  // A client without the right gets nothing.
  ASSERT_EQ(0u, Call(kAll, all, m_ben, ducks = qinventoryfiber::QAsnGetAllDuckInfoRsp()));
  EXPECT_FALSE(ducks.result->isSuccess.Value());
  EXPECT_EQ(0u, ducks.duckInfoList.Count());
}

// Filter text is user input that ends up in a database search, so characters with a meaning in SQL
// have to match as themselves.
TEST_P(Pipes, FilterTextMatchesLiterally) {
  for (const char* name : {"O'Brien 100%", "Other 1000", "x_y"}) ASSERT_TRUE(Create(name).result->isSuccess.Value());
  auto filter = [&](const std::string& name) {
    asnfiber::AsnFilterFiberPipeReq req;
    req.filterPipe->name = name;
    // The pipes have no fibres, so the minimum can stay as it is; the upper ends of the count and
    // time ranges have to be set for the pipes to fall inside them.
    req.filterPipe->maxfiberCnt = 100;
    req.filterPipe->buildEndTime->year = 2037;
    req.filterPipe->buildEndTime->month = 12;
    req.filterPipe->buildEndTime->day = 31;
    asnfiber::AsnGetFiberPipeRsp rsp;
    EXPECT_EQ(0u, Call(kFilter, req, m_ann, rsp));
    EXPECT_TRUE(rsp.result->isSuccess.Value()) << name;
    std::vector<std::string> names;
    for (const asnfiber::AsnPipeRelFiber& r : rsp.fiberPipeLst) names.push_back(r.pipeInfo->name.str());
    return names;
  };
  // Taken as a wildcard, the percent sign would also let "Other 1000" through.
  EXPECT_EQ((std::vector<std::string>{"O'Brien 100%"}), filter("100%"));
  EXPECT_EQ((std::vector<std::string>{"O'Brien 100%"}), filter("n 1"));
  // As an SQL wildcard the underscore stands for one arbitrary character and would match all three
  // names.
  EXPECT_EQ((std::vector<std::string>{"x_y"}), filter("_"));
  // The quote must not end the text within the statement. The text matches no name, and the count
  // below shows that the three pipes are still there.
  EXPECT_TRUE(filter("'; delete from tFiberPipe; --").empty());
  EXPECT_EQ(3u, PipeRows().size());
}

TEST_P(Pipes, EveryClientCommandChecksTokenRightAndNEs) {
  ASSERT_TRUE(Create("Duct A").result->isSuccess.Value());
  IrPeer::Get().Reset({});
  struct Case {
    const char* who;
    std::string token;
    long code;
  };
  // A message of this process without a token is a server process's;
  // nobody is a token that does not verify. Both refusals are the right
  // check's.
  for (const Case& c : std::vector<Case>{{"no valid token", "none", kNoRight}, {"no right", m_ben, kNoRight}}) {
    // Neither token is empty, so Create sends them as they are and does not fall back to ann.
    EXPECT_EQ(c.code, RetCode(*Create("Duct X", c.token).result)) << c.who;
    asnfiber::AsnModifFiberPipeReq mod;
    mod.pipeIdList.Append()->id = 1;
    asnfiber::AsnModifFiberPipeRsp modified;
    ASSERT_EQ(0u, Call(kModify, mod, c.token, modified));
    EXPECT_EQ(c.code, RetCode(*modified.result)) << c.who;
    asnfiber::AsnDeleteFiberPipeReq del;
    *del.deleteIDList.Append() = 1;
    asnfiber::AsnDeleteFiberPipeRsp deleted;
    ASSERT_EQ(0u, Call(kDelete, del, c.token, deleted));
    EXPECT_EQ(c.code, RetCode(*deleted.result)) << c.who;
    EXPECT_EQ(c.code, RetCode(*AddRemove({1}, {5}, false, c.token).result)) << c.who;
    asnfiber::AsnGetFiberPipeRsp got = Get(0, 0, c.token);
    EXPECT_EQ(c.code, RetCode(*got.result)) << c.who;
    // A refusal must not come with data: the list is empty as well as the code being set.
    EXPECT_EQ(0u, got.fiberPipeLst.Count()) << c.who;
    asnfiber::AsnFilterFiberPipeReq filter;
    asnfiber::AsnGetFiberPipeRsp filtered;
    ASSERT_EQ(0u, Call(kFilter, filter, c.token, filtered));
    EXPECT_EQ(c.code, RetCode(*filtered.result)) << c.who;
  }
  // A fibre with an end the user does not manage: refused by the managed-NE
  // check, which writes no operation log (the user holds the right); fibres
  // or pipes that do not exist.
  auto cidLogs = [this] {
    std::vector<ZetoAuditRecord> audit;
    EXPECT_EQ(0, ZetoGetSecStore().ReadAudit(1000, audit));
    size_t n = 0;
    for (const ZetoAuditRecord& a : audit) n += a.userName == "pipe-cid-" + GetParam() ? 1 : 0;
    return n;
  };
  const size_t cidBefore = cidLogs();
  // Fibre 6 alone would be allowed to cid, but fibre 5 ends on NE2. One fibre out of reach refuses
  // the whole request, and the check for relation rows at the end confirms that 6 was not added by
  // itself.
  EXPECT_EQ(kNoRight, RetCode(*AddRemove({1}, {5, 6}, false, m_cid).result));
  EXPECT_EQ(cidBefore, cidLogs());
  // Unknown ids are dropped when some of the others exist, but here nothing is left on one side of
  // the pairs, and the request fails with -1.
  EXPECT_EQ(-1, RetCode(*AddRemove({1}, {98, 99}, false, m_ann).result));
  EXPECT_EQ(-1, RetCode(*AddRemove({42}, {5}, false, m_ann).result));
  // Nothing changed, nothing reported.
  EXPECT_EQ((std::vector<std::string>{"1:Duct A:memo of Duct A:0"}), PipeRows());
  EXPECT_TRUE(RelRows().empty());
  EXPECT_TRUE(IrPeer::Get().Bodies(IrPeer::kNotify).empty());
}

// The operation log of a change names the token's user when a client sends
// it, whatever user the request names; a server process's request (a
// message of this process without a token) is logged under the user it
// names.
TEST_P(Pipes, OperationLogNamesTheCallersUser) {
  // The request carries a numeric user id while the log is read by name, so cid's number is taken
  // from its token.
  unsigned int cidId = 0;
  ASSERT_EQ(0, ZETOCheckAccess::getUserIDfromToken(m_cid, cidId));
  struct Case {
    const char* what;
    std::string token;
    unsigned int requestUser;
    std::string logged, notLogged;
  };
  const std::string ann = "pipe-ann-" + GetParam(), cid = "pipe-cid-" + GetParam();
  int n = 0;
  // Both cases name cid in the request. With ann's token the log must show ann and not cid;
  // without a token it must show cid.
  for (const Case& c : std::vector<Case>{{"a client naming another user", m_ann, cidId, ann, cid},
                                         {"a server process naming a user", "", cidId, cid, ann}}) {
    // The log keeps records of earlier commands, so the counts are taken before and after and
    // their difference is compared.
    const size_t logged = lwtest::AuditRecordsOf(c.logged), notLogged = lwtest::AuditRecordsOf(c.notLogged);
    const std::string name = "Duct " + std::to_string(++n);
    // Built by hand instead of with Create, which would put in ann's token for the empty one and
    // always names user 1.
    asnfiber::AsnCreateFiberPipeReq create;
    create.userId = c.requestUser;
    create.name = name;
    asnfiber::AsnCreateFiberPipeRsp created;
    ASSERT_EQ(0u, Call(kCreate, create, c.token, created));
    ASSERT_TRUE(created.result->isSuccess.Value()) << c.what << std::hex << RetCode(*created.result);
    const long id = static_cast<long>(created.fiberPipe->id.Value());
    asnfiber::AsnModifFiberPipeReq modify;
    modify.userId = c.requestUser;
    asnfiber::AsnFiberPipe* changed = modify.pipeIdList.Append();
    changed->id = id;
    changed->name = name + " renamed";
    asnfiber::AsnModifFiberPipeRsp modified;
    ASSERT_EQ(0u, Call(kModify, modify, c.token, modified));
    EXPECT_TRUE(modified.result->isSuccess.Value()) << c.what;
    asnfiber::AsnAddOrRemoveFiberReq add;
    add.userId = c.requestUser;
    *add.fiberpipeIdList.Append() = id;
    *add.fiberIdList.Append() = 5;
    add.staus = 0;
    asnfiber::AsnAddOrRemoveFiberRsp added;
    ASSERT_EQ(0u, Call(kAddRemove, add, c.token, added));
    EXPECT_TRUE(added.result->isSuccess.Value()) << c.what << std::hex << RetCode(*added.result);
    asnfiber::AsnDeleteFiberPipeReq del;
    del.userId = c.requestUser;
    *del.deleteIDList.Append() = id;
    asnfiber::AsnDeleteFiberPipeRsp deleted;
    ASSERT_EQ(0u, Call(kDelete, del, c.token, deleted));
    EXPECT_TRUE(deleted.result->isSuccess.Value()) << c.what;
    // One record for each of the four changes: create, modify, add fibre and delete.
    EXPECT_EQ(logged + 4, lwtest::AuditRecordsOf(c.logged)) << c.what;
    EXPECT_EQ(notLogged, lwtest::AuditRecordsOf(c.notLogged)) << c.what;
  }
}

// Calls the manager and the batch functions directly, so there are no tokens or rights involved
// and the return values are the internal error codes.
TEST_P(Pipes, ManagerAdditionsAndBatchStores) {
  TEFiberPipeMgr* mgr = TEFiberPipeMgr::Instance();
  ASSERT_NO_FATAL_FAILURE(StorePipes({1, 2}));
  ASSERT_EQ(0u, mgr->AddFiber2Pipe({1}, {5}));
  // Two fibres into two pipes where one pair exists: the three new pairs.
  EXPECT_EQ(0u, mgr->AddFiber2Pipe({1, 2}, {5, 6}));
  EXPECT_EQ((std::vector<std::string>{"1:5", "1:6", "2:5", "2:6"}), RelRows());
  EXPECT_EQ(FIBER_ERR_PIPE_NO_NEW_FIBER, mgr->AddFiber2Pipe({1, 2}, {5, 6}));
  // An empty pipe list makes no pairs at all, which is treated like a list whose pairs are all
  // stored.
  EXPECT_EQ(FIBER_ERR_PIPE_NO_NEW_FIBER, mgr->AddFiber2Pipe({}, {5}));
  // A fibre in no pipe: no pipes, 0.
  std::vector<TEFiberPipe> holding;
  std::vector<TELinkweave> unused;
  EXPECT_EQ(0u, mgr->GetPipeAndFiber(7, holding, unused, false));
  EXPECT_TRUE(holding.empty());
  // A pipe without fibres is in the whole map with no fibres.
  TEFiberPipe empty;
  empty.m_iPipeId = 3;
  empty.m_strName = "p3";
  ASSERT_EQ(0u, TNFiberPipeDBAccess::CreatePipe(empty));
  PipeFiberMap map;
  ASSERT_EQ(0u, mgr->GetAllPipeAndFiber(map, true));
  ASSERT_EQ(3u, map.size());
  // The map is ordered by pipe, so the last entry is pipe 3 without fibres and the first is pipe 1
  // with 5 and 6.
  EXPECT_TRUE(map.rbegin()->second.empty());
  EXPECT_EQ(2u, map.begin()->second.size());

  // 450 pipes in statements of 200, 200 and 50, all in one transaction: a
  // failing second statement leaves nothing of the batch behind, also where
  // no pipe row could be deleted afterwards.
  Exec("delete from InventoryDB..tFiberPipe");
  std::vector<TEFiberPipe> batch;
  // The ids run from 1000 to 1449, which the three statements take as 1000 to 1199, 1200 to 1399
  // and 1400 to 1449.
  for (int i = 0; i < 450; ++i) {
    TEFiberPipe p;
    p.m_iPipeId = 1000 + i;
    p.m_strName = "b" + std::to_string(i);
    p.m_strUniqueId = "ub" + std::to_string(i);
    batch.push_back(p);
  }
  TEFiberPipe blocker;
  blocker.m_iPipeId = 1300;  // in the second statement
  blocker.m_strName = "blocker";
  ASSERT_EQ(0u, TNFiberPipeDBAccess::CreatePipe(blocker));
  // With deletes made to fail, a clean-up that removes the first 200 rows again could not work;
  // the result below can only come from a rollback.
  ASSERT_TRUE(m_backend->AddFailTrigger("InventoryDB", "tFiberPipe", "delete", ""));
  // The batch contains id 1300 as well, so the second statement collides with the stored blocker
  // after the first has already gone through.
  EXPECT_EQ(FIBER_ERR_DB, CreateBatchPipe(batch));
  // Dropped before the table is emptied below, since that delete would fail too.
  ASSERT_TRUE(m_backend->DropFailTrigger("InventoryDB", "tFiberPipe", "delete"));
  EXPECT_EQ((std::vector<std::string>{"1300:blocker::0"}), PipeRows());
  Exec("delete from InventoryDB..tFiberPipe");
  EXPECT_EQ(0u, CreateBatchPipe(batch));
  EXPECT_EQ((std::vector<std::string>{"450"}), Query("select count(*) from InventoryDB..tFiberPipe"));
  // One pipe more than a single statement takes; it is refused rather than cut short.
  std::vector<TEFiberPipe> tooMany(201, batch.front());
  EXPECT_EQ(FIBER_ERR_DB, CreateBatchPipe_200(tooMany));
}

// Pipe reads and changes run one at a time under the manager's mutex:
// additions of the same pair at once store it once; on PostgreSQL, an
// addition that waits for its pipe's row (held by another session) holds the
// mutex meanwhile, and an addition to another pipe and a read of the pipes
// complete after it.
TEST_P(Pipes, PipeWorkIsSerialisedByTheManager) {
  TEFiberPipeMgr* mgr = TEFiberPipeMgr::Instance();
  ASSERT_NO_FATAL_FAILURE(StorePipes({1, 2}));
  std::atomic<int> added{0}, nothingNew{0};
  std::vector<std::thread> same;
  // The threads race for one pair. Looking for the pair and storing it have to happen as one step
  // under the mutex, or two threads could both find it missing.
  for (int i = 0; i < 4; ++i)
    same.emplace_back([&] {
      const uint32_t rc = mgr->AddFiber2Pipe({2}, {7});
      if (rc == 0) ++added;
      if (rc == FIBER_ERR_PIPE_NO_NEW_FIBER) ++nothingNew;
    });
  for (std::thread& t : same) t.join();
  EXPECT_EQ(1, added.load());
  EXPECT_EQ(3, nothingNew.load());
  EXPECT_EQ((std::vector<std::string>{"2:7"}), RelRows());
  // The rest counts sessions that wait for a row lock, and is run on this back end alone.
  if (GetParam() != "postgresql") return;

  dao::CSqlSession holder("InventoryDB");
  ASSERT_TRUE(holder.BeginTransaction().IsOK());
  dao::CExecResult none;
  // Setting the count to itself changes no data, but the open transaction keeps the row of pipe 1
  // locked until the rollback.
  ASSERT_TRUE(holder
                  .ExecSql_OnlyForFrame("test", dao::SQL_TYPE_UPDATE,
                                        "update InventoryDB..tFiberPipe set cFiberCnt = cFiberCnt where cID = 1",
                                        dao::no_param, none)
                  .IsOK());
  std::atomic<int> order{0};
  // Plain variables are enough for these results: each is written by one thread and read after
  // that thread has been joined.
  int heldAt = 0, otherAt = 0;
  // They start at 1 so that a 0 below can only come from a call that was really made and
  // succeeded.
  uint32_t heldRc = 1, otherRc = 1, readRc = 1;
  size_t read = 0;
  std::thread held([&] {
    heldRc = mgr->AddFiber2Pipe({1}, {5});
    heldAt = ++order;
  });
  // Without this wait the mutex could be tried before the first addition has taken it, and the
  // check would depend on timing.
  EXPECT_TRUE(lwtest::WaitForLockWaiters(holder, 1));
  const bool free = mgr->Mutex().try_lock();
  // If the lock was obtained after all, it is given back at once, so that the additions can go on
  // and the test fails by its check instead of hanging.
  if (free) mgr->Mutex().unlock();
  EXPECT_FALSE(free) << "the addition waits for the row without the manager's mutex";
  std::thread other([&] {
    otherRc = mgr->AddFiber2Pipe({2}, {6});
    std::vector<TEFiberPipe> pipes;
    readRc = mgr->GetAllPipes(pipes);
    read = pipes.size();
    otherAt = ++order;
  });
  // Ending the transaction frees the row: the first addition can finish and release the mutex, and
  // then the second thread gets its turn.
  EXPECT_TRUE(holder.Rollback().IsOK());
  held.join();
  other.join();
  EXPECT_EQ(1, heldAt);
  EXPECT_EQ(2, otherAt);
  EXPECT_EQ(0u, heldRc);
  EXPECT_EQ(0u, otherRc);
  EXPECT_EQ(0u, readRc);
  EXPECT_EQ(2u, read);
  // The pair of pipe 2 and fibre 7 is left from the race in the first part, which is why the count
  // of pipe 2 below is 2.
  EXPECT_EQ((std::vector<std::string>{"1:5", "2:6", "2:7"}), RelRows());
  EXPECT_EQ((std::vector<std::string>{"1:p1::1", "2:p2::2"}), PipeRows());
}

// The back end names become the test parameter, which SetUp hands to LoadBackend and the user
// names are built with.
INSTANTIATE_TEST_SUITE_P(Backends, Pipes, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
