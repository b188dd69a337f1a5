// Batch rename: the rename command works out names into the token user's
// file (its exact text), serial numbers go on under the same rule and start
// again under a changed one, bad rule items fail their fibre, unknown ids
// and unmanaged NEs are reported; the save writes the pending names to the
// table and the cache and leaves the rule; cancel and the delete command
// drop the file (both back ends). The end names come from the inventory: the
// NEs' names and ports from the host inventory, the boards from the NE
// manager stand-in the management centre stand-in names as their owner, all
// reached over the suite's NATS server.
#include "FiberRename.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "AsnCodec.h"
#include "AsnFiberNeSide.h"
#include "AsnFiberPipe.h"
#include "CmdInfoUtil.h"
#include "FiberDBAccess.h"
#include "LinkweaveDbEnv.h"
#include "LinkweaveTestEnv.h"
#include "LinkweaveUsers.h"
#include "ModuleMgr.h"
#include "SDHDataManager.h"
#include "StandInSuite.h"
#include "SysConfReader.h"
#include "TNFiberAdapter.h"
#include "TestDatabase.h"
#include "VUDOProgress.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "asnglobal.h"

namespace {

using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr unsigned long kRename = 11534899, kSave = 11534900, kDrop = 11534901;

using lwtest::Call;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

struct Item {
  int type;
  const char* name;
  int length;
  std::vector<std::string> values;
};

asnfiber::AsnRenameFiberBatchReq RenameReq(int ruleId, const std::vector<int>& ids, const std::vector<Item>& items) {
  asnfiber::AsnRenameFiberBatchReq req;
  req.userId = 999;  // never the file's owner: the token's user is
  req.ruleId = ruleId;
  req.missionID = 0;
  for (int id : ids) *req.fiberIdList.Append() = id;
  for (const Item& i : items) {
    asnfiber::AsnCustomerRuleItem* r = req.ruleItemlist.Append();
    r->typeId = i.type;
    r->itemName = i.name;
    r->itemLength = i.length;
    for (const std::string& v : i.values) *r->valueList.Append() = v;
  }
  return req;
}

// NE A (3145729) with a board in slot 1, NE B (3145730) with one in slot 2,
// each with ports P1..P6; NE 3145737 is in neither inventory.
const char* const kNetwork = R"({
  "neTypes": {
    "a": { "neType": 21, "domains": [1],
      "boards": [ { "slot": 1, "name": "A-1", "boardType": 101, "domains": [1],
                    "ports": { "count": 6, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "P" } } ] },
    "b": { "neType": 21, "domains": [1],
      "boards": [ { "slot": 2, "name": "B-2", "boardType": 103, "domains": [1],
                    "ports": { "count": 6, "kind": 0, "portType": 1, "level": 16, "signalKind": 1, "prefix": "P" } } ] }
  },
  "nes": [ { "neID": 3145729, "name": "A", "type": "a" }, { "neID": 3145730, "name": "B", "type": "b" } ]
})";
constexpr unsigned long kNeA = 0x300001, kNeB = 0x300002, kNeGone = 0x300009;

class FiberRename : public lwtest::StandInSuite<> {
 protected:
  // The NE manager answers the boards' type names, the names the rules use.
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(StartNats());
    tolva_test::WriteFile(s_dir->File("script.json"),
                          R"({"boards": [{"neID": 3145729, "slot": 1, "type": 101, "name": "A-1", "typeName": "SL~16",
                                          "domains": [1]},
                                         {"neID": 3145730, "slot": 2, "type": 103, "name": "B-2", "typeName": "OAU",
                                          "domains": [1]}]})");
    ASSERT_NO_FATAL_FAILURE(StartNemgrPeers({{"nemgr", 2301}}));
    ASSERT_NO_FATAL_FAILURE(StartMc({{kNeA, 2301, s_handles[0]}, {kNeB, 2301, s_handles[0]}}));
    ASSERT_NO_FATAL_FAILURE(JoinAs(lwtest::kProc, {{8, 3}, {246, 2}}));
    // The progress manager, as the host process starts it.
    ASSERT_EQ(0, VUDO_util::InitProgressTask(246));
    ASSERT_NE(nullptr, ModuleMgr::Instance()->LoadModuleByName("FiberInventAccess", 0));
  }

  void SetUp() override {
    if (!lwtest::LoadBackendWithNats(GetParam(), s_nats->Url(), *s_dir)) return;
    ASSERT_NO_FATAL_FAILURE(lwtest::EmptyInventory());
    ASSERT_NO_FATAL_FAILURE(lwtest::LoadNetwork(kNetwork));
    // The install's key file under the suite's root, the one the stand-ins
    // use: a key of the test's own would seal this process's messages so
    // that the centre and the NE manager drop them unanswered.
    ZetoKeyStore::Instance().SetPath("");
    ASSERT_TRUE(lwtest::InstallCommandTables());
    TNFiberAdapter::Init();
    m_token = User("ren-" + GetParam(), {kNeA, kNeB, kNeGone}, m_user);
    m_other = User("ren2-" + GetParam(), {kNeA}, m_otherUser);  // not NE B
    std::vector<TELinkweave> fibers;
    for (int id : {3, 4, 5, 6}) {
      TELinkweave f;
      f.m_iFiberID = id;
      f.m_strName = "old" + std::to_string(id);
      f.m_strUniqueID = "u" + std::to_string(id);
      f.SetSrcPort(TNCPPortIndex(0, kNeA, -1, 1, -1, id, "P" + std::to_string(id)));
      // Fibre 6 ends on an NE the inventory does not know.
      f.SetSnkPort(TNCPPortIndex(0, id == 6 ? kNeGone : kNeB, -1, 2, -1, id, "P" + std::to_string(id)));
      // End names stored before: the new names take the inventory's.
      f.m_strSrcSlotName = "stale";
      f.m_strSnkSlotName = "stale";
      ASSERT_EQ(0u, TNFiberDBAccess::CreateFiber(f));
      fibers.push_back(f);
    }
    ASSERT_EQ(0u, pSDHDataManager->LoadRecords(fibers, {}));
    m_path = FiberRenameService::TempFilePath(static_cast<int>(m_user));
    std::remove(m_path.c_str());
  }
  void TearDown() override {
    TNFiberAdapter::Release();
    pSDHDataManager->LoadRecords({}, {});
    ZetoKeyStore::Instance().SetPath("");
    std::remove(m_path.c_str());
  }
  std::string User(const std::string& name, const std::vector<uint32_t>& nes, uint32_t& id) {
    id = lwtest::StoreUser(ZetoGetSecStore(), name, {lwtest::kFibreRight}, nes);
    return lwtest::TokenOf(id);
  }
  std::string Stored(int id) {
    TELinkweave f;
    EXPECT_EQ(0u, TNFiberDBAccess::GetFiberByID(id, f));
    return f.m_strName;
  }
  std::string Cached(int id) {
    TELinkweave f;
    EXPECT_EQ(0u, pSDHDataManager->GetFiberbyID(id, f));
    return f.m_strName;
  }
  long Rename(const asnfiber::AsnRenameFiberBatchReq& req, asnfiber::AsnRenameFiberBatchRsp& rsp,
              const std::string& token = "") {
    EXPECT_EQ(0u, Call(kRename, req, token.empty() ? m_token : token, rsp));
    return rsp.result->result.get() != nullptr ? static_cast<long>(*rsp.result->result.get()) : -1;
  }
  long Save(int operType) {
    asnfiber::AsnSaveFiberRenameReq req;
    req.userId = 999;
    req.operType = operType;
    req.missionID = 0;
    AsnSingleReturn rsp;
    EXPECT_EQ(0u, Call(kSave, req, m_token, rsp));
    return rsp.retCode.get() != nullptr ? static_cast<long>(*rsp.retCode.get()) : -1;
  }

  std::string m_token, m_other, m_path;
  uint32_t m_user = 0, m_otherUser = 0;
};

const std::vector<Item> kRule = {{0, "text", 3, {"FIBRE"}},
                                 {1, "sep", 0, {"0"}},
                                 {2, "board", 10, {"24", "", ""}},
                                 {1, "sep", 0, {"0"}},
                                 {3, "serial", 3, {"1", "5", "1", "x"}}};

TEST_P(FiberRename, RenameFileSaveAndCancel) {
  asnfiber::AsnRenameFiberBatchRsp rsp;
  ASSERT_EQ(0, Rename(RenameReq(4, {3, 4}, kRule), rsp));
  // The cut text, "-", the board name with "~" made "-", "-", the serial.
  EXPECT_EQ(
      "[rule]\ncurrRuleID=4\nicount=2\n"
      "0;text=3;FIBRE;\n1;sep=0;0;\n2;board=10;24;;;\n1;sep=0;0;\n3;serial=3;1;5;1;x;\n[\\rule]\n"
      "3:FIB-SL-16-001\n4:FIB-SL-16-002\n",
      ReadFile(m_path));
  // Nothing stored yet.
  EXPECT_EQ("old3", Stored(3));
  // The same rule goes on counting; the serial stops at its maximum 5.
  for (int i = 0; i < 2; ++i) {
    asnfiber::AsnRenameFiberBatchRsp more;
    ASSERT_EQ(0, Rename(RenameReq(4, {5, 4}, kRule), more));
  }
  std::string text = ReadFile(m_path);
  EXPECT_NE(std::string::npos, text.find("icount=6\n"));
  EXPECT_NE(std::string::npos, text.find("3:FIB-SL-16-001\n4:FIB-SL-16-005\n5:FIB-SL-16-005\n")) << text;
  // A changed rule starts again at the first value; pending names stay.
  std::vector<Item> changed = kRule;
  changed[0].values = {"LINK"};
  changed[0].length = 10;
  asnfiber::AsnRenameFiberBatchRsp again;
  ASSERT_EQ(0, Rename(RenameReq(4, {5}, changed), again));
  text = ReadFile(m_path);
  EXPECT_NE(std::string::npos, text.find("icount=1\n"));
  EXPECT_NE(std::string::npos, text.find("3:FIB-SL-16-001\n4:FIB-SL-16-005\n5:LINK-SL-16-001\n")) << text;

  // Save: table and cache take the names; the file keeps the rule only.
  EXPECT_EQ(0, Save(1));
  EXPECT_EQ("FIB-SL-16-001", Stored(3));
  EXPECT_EQ("FIB-SL-16-005", Cached(4));
  EXPECT_EQ("LINK-SL-16-001", Stored(5));
  text = ReadFile(m_path);
  EXPECT_NE(std::string::npos, text.find("icount=1\n"));
  EXPECT_EQ(text.size() - std::string("[\\rule]\n").size(), text.rfind("[\\rule]\n")) << text;
  // A save without pending names changes nothing.
  EXPECT_EQ(0, Save(1));
  EXPECT_EQ("FIB-SL-16-001", Stored(3));

  // Cancel (operation 2) drops the file; so does the delete command.
  asnfiber::AsnRenameFiberBatchRsp next;
  ASSERT_EQ(0, Rename(RenameReq(4, {3}, kRule), next));
  EXPECT_TRUE(Exists(m_path));
  EXPECT_EQ(0, Save(2));
  EXPECT_FALSE(Exists(m_path));
  EXPECT_EQ("FIB-SL-16-001", Stored(3));
  ASSERT_EQ(0, Rename(RenameReq(4, {3}, kRule), next));
  AsnNullReq drop;
  drop.userID = 0;
  CmdMSG* none = nullptr;
  ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(lwtest::ClientMessage(kDrop, drop, m_token), none, 2);
  delete none;
  for (int i = 0; i < 50 && Exists(m_path); ++i) usleep(20000);
  EXPECT_FALSE(Exists(m_path));
}

TEST_P(FiberRename, FailuresUnknownIdsAndUnmanagedNEs) {
  struct Case {
    const char* what;
    std::vector<int> ids;
    std::vector<Item> items;
    std::string token;  // empty: the user of both NEs
    long result;
    std::vector<long> failedIds;
    size_t errors;
    bool file;
  };
  const std::vector<Item> badSep = {{0, "t", 5, {"A"}}, {1, "sep", 0, {"7"}}};
  const std::vector<Item> badAttr = {{2, "a", 5, {"24", ""}}};
  for (const Case& c : std::vector<Case>{
           {"separator 7 fails every fibre", {3, 4}, badSep, "", 0x42008120, {3, 4}, 2, false},
           {"an attribute without its three values", {3}, badAttr, "", 0x42008120, {3}, 1, false},
           {"only unknown ids", {70, 71}, kRule, "", 0x420050aa, {}, 2, false},
           {"some unknown", {3, 70}, kRule, "", 0x420050aa, {}, 1, true},
           {"an end NE the user does not manage", {3}, kRule, m_other, 0x42005079, {}, 0, false},
           {"no rule item", {3}, {}, "", 0x4200813c, {}, 0, false},
           {"an end the inventory does not know fails its fibre", {6, 3}, kRule, "", 0x42008121, {6}, 1, true},
       }) {
    std::remove(m_path.c_str());
    asnfiber::AsnRenameFiberBatchRsp rsp;
    EXPECT_EQ(c.result, Rename(RenameReq(1, c.ids, c.items), rsp, c.token)) << c.what;
    std::vector<long> failed;
    for (const AsnInt& i : rsp.fiberIdList) failed.push_back(static_cast<long>(i.Value()));
    EXPECT_EQ(c.failedIds, failed) << c.what;
    EXPECT_EQ(c.errors, rsp.result->errList.Count()) << c.what;
    EXPECT_EQ(c.file, Exists(m_path)) << c.what;
  }
  // An attribute between marks: after the first start mark, before the last
  // end mark ("SL-16" -> "-16" -> "-1").
  std::remove(m_path.c_str());
  asnfiber::AsnRenameFiberBatchRsp ok;
  EXPECT_EQ(0, Rename(RenameReq(2, {3}, {{2, "mark", 10, {"24", "SL", "6"}}}), ok));
  EXPECT_NE(std::string::npos, ReadFile(m_path).find("3:-1\n")) << ReadFile(m_path);
}

// A save waiting for a fibre's row (held by another session) holds the
// module's rename lock: renames of its own user and of another user wait for
// it, and the names of the same user's rename are kept after the save, never
// dropped by the save's rewrite of the file.
TEST_P(FiberRename, ASaveHoldsTheRenameLock) {
  if (GetParam() != "postgresql") return;  // a row lock held by another session: PostgreSQL
  asnfiber::AsnRenameFiberBatchRsp first;
  ASSERT_EQ(0, Rename(RenameReq(4, {3}, kRule), first));
  uint32_t thirdUser = 0;
  const std::string third = User("ren3-" + GetParam(), {kNeA, kNeB}, thirdUser);
  const std::string thirdPath = FiberRenameService::TempFilePath(static_cast<int>(thirdUser));
  std::remove(thirdPath.c_str());

  dao::CSqlSession holder("InventoryDB");
  ASSERT_TRUE(holder.BeginTransaction().IsOK());
  dao::CExecResult none;
  ASSERT_TRUE(holder
                  .ExecSql_OnlyForFrame("test", dao::SQL_TYPE_UPDATE,
                                        "update InventoryDB..tFiber set cID = cID where cID = 3", dao::no_param, none)
                  .IsOK());
  std::atomic<bool> sameDone{false}, otherDone{false};
  long saveRc = 1, otherRc = 1, sameRc = 1;
  std::thread save([&] { saveRc = Save(1); });
  ASSERT_TRUE(lwtest::WaitForLockWaiters(holder, 1));
  std::thread same([&] {
    asnfiber::AsnRenameFiberBatchRsp rsp;
    sameRc = Rename(RenameReq(4, {5}, kRule), rsp);
    sameDone = true;
  });
  std::thread other([&] {
    asnfiber::AsnRenameFiberBatchRsp rsp;
    otherRc = Rename(RenameReq(4, {4}, kRule), rsp, third);
    otherDone = true;
  });
  // Both renames come to wait for the lock the save holds.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (FiberRenameService::RenameWorkWaiting() < 2 && !sameDone && !otherDone &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(2u, FiberRenameService::RenameWorkWaiting());
  EXPECT_FALSE(sameDone);
  EXPECT_FALSE(otherDone);
  EXPECT_TRUE(holder.Rollback().IsOK());
  save.join();
  same.join();
  other.join();
  EXPECT_EQ(0, saveRc);
  EXPECT_EQ(0, otherRc);
  EXPECT_EQ(0, sameRc);
  EXPECT_EQ("FIB-SL-16-001", Stored(3));
  EXPECT_NE(std::string::npos, ReadFile(m_path).find("\n5:FIB-SL-16-002\n")) << ReadFile(m_path);
  EXPECT_NE(std::string::npos, ReadFile(thirdPath).find("\n4:FIB-SL-16-001\n")) << ReadFile(thirdPath);
  std::remove(thirdPath.c_str());
}

INSTANTIATE_TEST_SUITE_P(Backends, FiberRename, ::testing::ValuesIn(tolva_test::DbBackendNames()));

}  // namespace
