// Who is trusted, over every check a handler relies on: messages as they
// arrive from the wire (no origin but what the transport vouches for), with
// each kind of user token and server seal.
#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "CmdInfoUtil.h"
#include "CmdMSG.h"
#include "PlinthSecurity.h"
#include "SatchelCaller.h"
#include "SatchelRight.h"
#include "UtilTestLog.h"
#include "UtilTestSecurity.h"
#include "ZetoServiceSeal.h"
#include "ZetoTaskCreator.h"
#include "ZetoTransport.h"

using namespace ns_satchel;

namespace {

const std::string F = "\t#$#$#$\t";
const std::string R = "\t#$#$#$#$#$#$";
std::string Row(const std::vector<std::string>& fields) {
  std::string s;
  for (size_t i = 0; i < fields.size(); ++i) s += (i ? F : "") + fields[i];
  return s + R + "\n";
}

constexpr uint32_t kCmd = 5101;  // a checked command of object type 201/100
// A code of two modules: "satchel" (this library's package, object 201/11)
// and "other" (201/12).
constexpr uint32_t kShared = 5201;
std::string SharedRow(const char* subtype) {
  return Row({"201", subtype, std::to_string(kShared), "Shared command", "0", "x", "1", "0", "1", "1"});
}

class Trust : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    utiltest::Write("etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp", Row({"201", "100", "IP", "IP range"}));
    utiltest::Write("etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp",
                    Row({"201", "100", std::to_string(kCmd), "Delete IP range", "0", "x", "1", "0", "1", "1"}));
    utiltest::Write("rtsp/satchel/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp", SharedRow("11"));
    utiltest::Write("rtsp/other/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp", SharedRow("12"));
  }
  void SetUp() override {
    ASSERT_TRUE(fx.Ok());
    ns_mantlekit::ZetoCommonDBUtility::Instance()->SetCmdLoaded(false);
    // ann may run the command and manages NEs 1 and 2; bob may do nothing.
    annToken = fx.User("ann", ann);
    bobToken = fx.User("bob", bob);
    ASSERT_EQ(0, fx.Store().AddRight(ann, ZetoRight{201, 100, 0, static_cast<int>(kCmd)}));
    ASSERT_EQ(0, fx.Store().AddDevice(ann, 1));
    ASSERT_EQ(0, fx.Store().AddDevice(ann, 2));
  }
  utiltest::SecurityFixture fx;
  uint32_t ann = 0, bob = 0;
  std::string annToken, bobToken;
};

std::string Flip(std::string t) {
  t.back() = t.back() == '0' ? '1' : '0';
  return t;
}

// How a message comes sealed by a server process (3023/7): not at all, with
// its seal, with a seal older than its window, or with a forged one.
const std::string kSealed = "sealed", kStale = "stale", kForged = "forged";

// The message as a receiving process builds it from the bytes on the wire,
// vouched for by the transport when it came with a seal that verifies.
CmdMSG* Received(const std::string& userToken, const std::string& seal, uint32_t code = kCmd) {
  CmdMSG* local = utiltest::MakeClientMsg(code, userToken);
  std::string bytes(reinterpret_cast<const char*>(local->Bytes()), local->WireLen());
  delete local;
  CmdMSG* m = ZetoParseCmdMsg(bytes.data(), bytes.size());
  if (m == nullptr || seal.empty()) return m;
  const char* subject = "tolva.q.3023";
  const size_t own = bytes.size();
  bytes.resize(own + ZETOsm::kMessageSealLen);
  const int64_t now = static_cast<int64_t>(std::time(nullptr)) * 1000;
  EXPECT_EQ(0, ZETOsm::SealMessage(3023, 7, subject, reinterpret_cast<const uint8_t*>(bytes.data()), own,
                                   reinterpret_cast<uint8_t*>(&bytes[own]),
                                   seal == kStale ? now - ZETOsm::kSealMaxAgeMs - 5000 : now));
  if (seal == kForged) bytes[own + 45] ^= 1;
  ZetoVouchForSealed(m, subject, bytes.data(), bytes.size());
  return m;
}

TEST_F(Trust, OnlyValidTokensPassAndOnlyServiceTokensAreServers) {
  const int64_t now = std::time(nullptr);
  std::string expiredUser;
  ASSERT_EQ(0, ZETOsm::IssueToken(ann, "10.1.2.3", 60, expiredUser, now - 3600));

  struct Case {
    const char* what;
    std::string user, service;
    // checkMsgFromTrustDomain, CheckTokenValid, CheckRight, CheckRightCross, UMGetManagedNE
    bool trusted, tokenValid, right, rightCross, managed;
  };
  const Case cases[] = {
      {"no token", "", "", false, false, false, false, false},
      {"forged user token", Flip(annToken), "", false, false, false, false, false},
      {"expired user token", expiredUser, "", false, false, false, false, false},
      {"valid user token without the right", bobToken, "", false, true, false, false, false},
      {"valid user token with the right", annToken, "", false, true, true, true, true},
      {"a server process's seal", "", kSealed, true, true, true, true, true},
      {"a seal older than its window", "", kStale, false, false, false, false, false},
      {"a forged seal", "", kForged, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CmdMSG* m = Received(c.user, c.service);
    ASSERT_NE(nullptr, m);
    fx.SetCurrent(m);
    EXPECT_EQ(c.trusted, Plinth::checkMsgFromTrustDomain(m) == 0);
    std::string token;
    EXPECT_EQ(c.tokenValid, Plinth::CheckTokenValid(m, token) == 0);
    EXPECT_EQ(c.right, Plinth::CheckRightNotNeOper(static_cast<int>(kCmd), 201, 100) == 0);
    EXPECT_EQ(c.rightCross, CheckRightCross(nullptr, m) == SATCHEL_RIGHT_OK);
    std::set<uint64_t> managed, unused;
    const int32_t rc = UMGetManagedNE({1, 2}, managed, unused);
    EXPECT_EQ(c.managed, rc == 0 && managed == (std::set<uint64_t>{1, 2})) << rc << " " << managed.size();
  }
}

// The one caller check: each kind of caller against what a request needs,
// with and without NEs the caller must manage.
TEST_F(Trust, CallerCheckServesOnlyWhatEachCallerMayHave) {
  std::string carl, elsewhere;
  uint32_t carlId = 0;
  // ann's token, issued for another client address than the message names.
  ASSERT_EQ(0, ZETOsm::IssueToken(ann, "10.9.9.9", 600, elsewhere));
  // carl holds the right but manages only NE 1.
  carl = fx.User("carl", carlId);
  ASSERT_EQ(0, fx.Store().AddRight(carlId, ZetoRight{201, 100, 0, static_cast<int>(kCmd)}));
  ASSERT_EQ(0, fx.Store().AddDevice(carlId, 1));

  const std::set<uint64_t> nes{1, 2};
  struct Case {
    const char* what;
    std::string user, service;
    CallerKind kind;
    // served as kToken, kRight without NEs, kRight on NEs 1 and 2, kServer
    bool token, right, rightOnNes, server;
  };
  const Case cases[] = {
      {"no token", "", "", CallerKind::kNone, false, false, false, false},
      {"forged user token", Flip(annToken), "", CallerKind::kNone, false, false, false, false},
      {"user token of another client address", elsewhere, "", CallerKind::kNone, false, false, false, false},
      {"user without the right", bobToken, "", CallerKind::kUser, true, false, false, false},
      {"user with the right, not managing every NE", carl, "", CallerKind::kUser, true, true, false, false},
      {"user with the right managing the NEs", annToken, "", CallerKind::kUser, true, true, true, false},
      {"server process", "", kSealed, CallerKind::kServer, true, true, true, true},
      {"forged seal", "", kForged, CallerKind::kNone, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CmdMSG* m = Received(c.user, c.service);
    ASSERT_NE(nullptr, m);
    fx.SetCurrent(m);
    const Caller caller = CallerOf(m);
    EXPECT_EQ(c.kind, caller.kind);
    EXPECT_EQ(c.token, CheckCaller(caller, kCmd, CallerNeed::kToken) == 0);
    EXPECT_EQ(c.right, CheckCaller(caller, kCmd, CallerNeed::kRight) == 0);
    EXPECT_EQ(c.rightOnNes, CheckCaller(caller, kCmd, CallerNeed::kRight, nes) == 0);
    EXPECT_EQ(c.server, CheckCaller(caller, kCmd, CallerNeed::kServer) == 0);
    uint32_t user = 0;
    EXPECT_EQ(c.rightOnNes, CheckRequestCaller(nullptr, CallerNeed::kRight, nes, &user) == 0);
    if (c.kind == CallerKind::kUser) {
      EXPECT_EQ(caller.userId, user);
    }
    std::set<uint64_t> managed;
    EXPECT_EQ(0, ManagedNEsOf(caller, nes, managed));
    EXPECT_EQ(c.kind == CallerKind::kServer || c.rightOnNes ? nes
              : c.kind == CallerKind::kUser && c.right    ? std::set<uint64_t>{1}
                                                          : std::set<uint64_t>{},
              managed);
  }
  // The code of the step that failed: the token check's for nobody, the
  // right check's for a user without the right, not managing every NE or
  // asking a server-only command.
  struct Refusal {
    const char* what;
    std::string user;
    CallerNeed need;
    std::set<uint64_t> nes;
    uint32_t code;
  };
  const Refusal refusals[] = {
      {"no token", "", CallerNeed::kToken, {}, SATCHEL_ERR_TOKEN_REFUSED},
      {"forged user token", Flip(annToken), CallerNeed::kRight, {}, SATCHEL_ERR_TOKEN_REFUSED},
      {"user token of another client address", elsewhere, CallerNeed::kRight, {}, SATCHEL_ERR_TOKEN_REFUSED},
      {"user without the right", bobToken, CallerNeed::kRight, {}, SATCHEL_ERR_NO_RIGHT},
      {"user not managing every NE", carl, CallerNeed::kRight, nes, SATCHEL_ERR_NO_RIGHT},
      {"user asking a server-only command", annToken, CallerNeed::kServer, {}, SATCHEL_ERR_NO_RIGHT},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    CmdMSG* m = Received(r.user, "");
    ASSERT_NE(nullptr, m);
    fx.SetCurrent(m);
    EXPECT_EQ(r.code, CheckCaller(CallerOf(m), kCmd, r.need, r.nes));
    EXPECT_EQ(r.code, CheckRequestCaller(nullptr, r.need, r.nes));
  }
  // A command the command table does not know is refused to every user.
  CmdMSG* m = Received(annToken, "");
  fx.SetCurrent(m);
  EXPECT_NE(0u, CheckCaller(CallerOf(m), kCmd + 1, CallerNeed::kRight));
  EXPECT_EQ(0u, CheckCaller(CallerOf(m), kCmd + 1, CallerNeed::kToken));
}

// A code that two modules serve is judged by the row of the module that
// serves it in this process, or by the object the handler names; without
// either its rows cannot tell which object it acts on and no user passes.
TEST_F(Trust, ASharedCodeIsJudgedByTheServingModulesRow) {
  uint32_t a = 0, b = 0, both = 0;
  const std::string holdsA = fx.User("holds-a", a), holdsB = fx.User("holds-b", b),
                    holdsBoth = fx.User("holds-ab", both);
  ASSERT_EQ(0, fx.Store().AddRight(a, ZetoRight{201, 11, 0, static_cast<int>(kShared)}));
  ASSERT_EQ(0, fx.Store().AddRight(b, ZetoRight{201, 12, 0, static_cast<int>(kShared)}));
  ASSERT_EQ(0, fx.Store().AddRight(both, ZetoRight{201, 11, 0, static_cast<int>(kShared)}));
  ASSERT_EQ(0, fx.Store().AddRight(both, ZetoRight{201, 12, 0, static_cast<int>(kShared)}));
  // The code served by a handler of this library (module "satchel"); the
  // handler is only looked up, never run.
  ZetoTaskCreator* creator = ZetoTaskCreator::Instance();
  const auto handler = reinterpret_cast<ZetoAsnCmdHandler>(reinterpret_cast<void*>(&ns_satchel::ServerCaller));
  const CmdTableEntry entry{1, kShared, nullptr, nullptr, nullptr, 0, handler};
  const CmdObject objectB{201, 12};
  struct Case {
    const char* who;
    std::string user, service;
    // served: by module "satchel", for the handler naming 201/12, unregistered
    bool bySatchel, byObjectB, unregistered;
  };
  const Case cases[] = {
      {"user with the row of satchel", holdsA, "", true, false, false},
      {"user with the row of the other module", holdsB, "", false, true, false},
      {"user with both rows", holdsBoth, "", true, true, false},
      {"server process", "", kSealed, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    CmdMSG* m = Received(c.user, c.service, kShared);
    ASSERT_NE(nullptr, m);
    fx.SetCurrent(m);
    const Caller caller = CallerOf(m);
    ASSERT_EQ(0, creator->RegisterCmd(entry));
    EXPECT_EQ("satchel", creator->ServingModule(kShared));
    EXPECT_EQ(c.bySatchel, CheckCaller(caller, kShared, CallerNeed::kRight) == 0);
    EXPECT_EQ(c.bySatchel, CheckRequestCaller(nullptr, CallerNeed::kRight) == 0);
    EXPECT_EQ(c.byObjectB, CheckCaller(caller, kShared, CallerNeed::kRight, {}, &objectB) == 0);
    creator->UnregisterCmd(kShared);
    EXPECT_EQ("", creator->ServingModule(kShared));
    EXPECT_EQ(c.unregistered, CheckCaller(caller, kShared, CallerNeed::kRight) == 0);
  }
}

}  // namespace
