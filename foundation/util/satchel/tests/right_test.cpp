// The rights check against the command table and the security service, its
// refusal records, the managed-NE filter and the user behind a token.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "CmdInfoUtil.h"
#include "CmdMSG.h"
#include "SatchelCaller.h"
#include "SatchelRight.h"
#include "UtilTestLog.h"
#include "UtilTestSecurity.h"
#include "ZetoTask.h"

using namespace ns_satchel;

namespace {

const std::string F = "\t#$#$#$\t";      // bcp field separator
const std::string R = "\t#$#$#$#$#$#$";  // bcp row terminator
std::string Row(const std::vector<std::string>& fields) {
  std::string s;
  for (size_t i = 0; i < fields.size(); ++i) s += (i ? F : "") + fields[i];
  return s + R + "\n";
}
// type, subtype, command, name, col4, col5, log flag, col7, right check, log level
std::string Cmd(const char* type, const char* subtype, const char* cmd, const char* name) {
  return Row({type, subtype, cmd, name, "0", "x", "1", "0", "1", "1"});
}

class Rights : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    utiltest::Write("etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp",
                    Row({"201", "100", "IP", "IP range"}) + Row({"201", "7", "Tpl", "Template"}) +
                        Row({"5", "5", "Link", "Fibre link"}) + Row({"5", "1", "Other", "Other"}));
    utiltest::Write("etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp",
                    Cmd("201", "100", "5001", "Delete IP range") + Cmd("5", "5", "5002", "Query link") +
                        Cmd("5", "1", "5003", "First entry") + Cmd("201", "7", "5003", "Delete template") +
                        Cmd("457", "2", "5004", "Wide type") + Cmd("201", "100", "5006", "Split IP range"));
  }
  void SetUp() override {
    ASSERT_TRUE(fx.Ok());
    ns_mantlekit::ZetoCommonDBUtility::Instance()->SetCmdLoaded(false);
    token = fx.User("ann", uid);
    ASSERT_EQ(0, fx.Store().AddRight(uid, ZetoRight{201, 100, 0, 5001}));
    ASSERT_EQ(0, fx.Store().AddRight(uid, ZetoRight{5, 1, 0, 5003}));
  }
  size_t Records() {
    std::vector<ZetoAuditRecord> audit;
    std::vector<ZetoSysLogRecord> sys;
    fx.Store().ReadAudit(10000, audit);
    fx.Store().ReadSysLog(10000, sys);
    return audit.size() + sys.size();
  }
  // A client message carrying the token kind: "", "valid", "forged", "unreadable".
  CmdMSG* Msg(uint32_t cmd, const std::string& kind) {
    std::string t;
    if (kind == "valid") t = token;
    if (kind == "forged") {
      // The MAC's last digit changed, whatever it was.
      t = token;
      t.back() = t.back() == '0' ? '1' : '0';
    }
    CmdMSG* m = utiltest::MakeClientMsg(cmd, t);
    if (kind == "unreadable") m->m_usTokenLen = 0xFFFF;  // longer than the message
    return m;
  }

  utiltest::SecurityFixture fx;
  uint32_t uid = 0;
  std::string token;
};

TEST_F(Rights, CheckRightCrossTable) {
  struct Case {
    const char* what;
    uint32_t cmd;
    const char* token;
    uint32_t want;
    size_t records;  // operation-log records written
  };
  const Case cases[] = {
      {"not in the command table, server process", 9999, "", 0, 0},
      {"not in the command table, client", 9999, "valid", SATCHEL_ERR_NO_RIGHT, 0},
      {"not in the command table, unreadable token", 9999, "unreadable", SATCHEL_ERR_NO_RIGHT, 0},
      {"object type 5 is not checked", 5002, "valid", 0, 0},
      {"no token", 5001, "", 0, 0},
      {"right held", 5001, "valid", 0, 0},
      {"no right", 5006, "valid", SATCHEL_ERR_NO_RIGHT, 1},
      {"forged token", 5001, "forged", SATCHEL_ERR_NO_RIGHT, 1},
      {"unreadable token", 5001, "unreadable", SATCHEL_ERR_NO_RIGHT, 1},
      {"the last operate entry decides", 5003, "valid", SATCHEL_ERR_NO_RIGHT, 1},
      // 457 & 0xFF == 201: checked; the log writer knows no type 201 row of the command.
      {"object type low byte 201", 5004, "valid", SATCHEL_ERR_NO_RIGHT, 0},
  };
  for (const Case& c : cases) {
    for (bool viaTask : {true, false}) {
      const size_t before = Records();
      const size_t mark = utiltest::Mark();
      CmdMSG* m = Msg(c.cmd, c.token);
      fx.SetCurrent(ZetoCloneCmdMsg(m));
      uint32_t got;
      if (viaTask) {
        ZetoGnlTask task(nullptr, "ZetoGnlTask");
        task.SetCurrMsg(m);
        got = CheckRightCross(&task, nullptr);
      } else {
        got = CheckRightCross(nullptr, m);
      }
      delete m;
      EXPECT_EQ(c.want, got) << c.what << (viaTask ? " (task)" : " (message)");
      EXPECT_EQ(c.records, Records() - before) << c.what << (viaTask ? " (task)" : " (message)");
      if (c.cmd == 9999 && c.want != 0) {
        EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "cmd 9999 has no entry in the command table, refused"));
      }
    }
  }
  std::vector<ZetoAuditRecord> audit;
  fx.Store().ReadAudit(10000, audit);
  bool found = false;
  for (const auto& a : audit) {
    if (a.operateObject != "Split IP range") continue;
    found = true;
    // The refusal is handed on with result 2 (failure); the operation-log
    // writer stores a failure of its record kind, never 0 (success).
    EXPECT_NE(0, a.result);
    EXPECT_EQ(static_cast<int>(SATCHEL_ERR_NO_RIGHT), a.errCode);
    EXPECT_EQ("ann", a.userName);
    EXPECT_EQ("10.1.2.3", a.clientIp);
  }
  EXPECT_TRUE(found) << "the refusal of 5006 is in the audit log";
}

TEST_F(Rights, MissingTaskMessageAndMessageFromTheArgument) {
  ZetoGnlTask empty(nullptr, "ZetoGnlTask");
  CmdMSG* m = Msg(5001, "valid");
  EXPECT_EQ(SATCHEL_ERR_NO_CMDMSG, CheckRightCross(&empty, m)) << "a task without request, even with a message";
  EXPECT_EQ(SATCHEL_ERR_NO_RIGHT, CheckRightCross(nullptr, nullptr));
  // Without a task the command and the token both come from the message given,
  // whatever the thread serves.
  fx.SetCurrent(Msg(5001, ""));
  CmdMSG* refused = Msg(5006, "valid");
  EXPECT_EQ(SATCHEL_ERR_NO_RIGHT, CheckRightCross(nullptr, refused));
  delete refused;
  EXPECT_EQ(0u, CheckRightCross(nullptr, m));
  delete m;
}

TEST_F(Rights, UserAndSenderFromTheMessage) {
  uint32_t got = 0;
  fx.SetCurrent(Msg(5001, ""));
  size_t mark = utiltest::Mark();
  EXPECT_EQ(-1, getUserIDFromToken(got, nullptr));
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "satchel Get token failed."));
  fx.SetCurrent(Msg(5001, "forged"));
  mark = utiltest::Mark();
  EXPECT_EQ(-1, getUserIDFromToken(got, nullptr));
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "satchel Get user id from token failed."));
  fx.SetCurrent(Msg(5001, "valid"));
  EXPECT_EQ(1, getUserIDFromToken(got, nullptr));
  EXPECT_EQ(uid, got);
  CmdMSG* m = Msg(1, "");
  EXPECT_EQ("10.1.2.3", getSendIPFromToken(m));
  delete m;
}

TEST_F(Rights, ManagedNEs) {
  for (uint32_t ne = 1; ne <= 5; ++ne) ASSERT_EQ(0, fx.Store().AddDevice(uid, ne));
  std::set<uint64_t> unused = {77};
  std::set<uint64_t> managed = {99};

  fx.SetCurrent(Msg(1, "valid"));
  EXPECT_EQ(0, UMGetManagedNE({}, managed, unused));
  EXPECT_EQ((std::set<uint64_t>{99}), managed) << "an empty request changes nothing";

  fx.SetCurrent(Msg(1, ""));
  EXPECT_EQ(0, UMGetManagedNE({1, 2, 500}, managed, unused));
  EXPECT_EQ((std::set<uint64_t>{1, 2, 500}), managed) << "without a token every NE";

  fx.SetCurrent(Msg(1, "valid"));
  size_t mark = utiltest::Mark();
  EXPECT_EQ(0, UMGetManagedNE({1, 3, 5}, managed, unused));
  EXPECT_EQ((std::set<uint64_t>{1, 3, 5}), managed);
  EXPECT_FALSE(utiltest::Has(utiltest::Since(mark), "user can not manage dev:"));

  std::set<uint64_t> request = {2, (1ull << 32) | 4};
  for (uint64_t ne = 100; ne < 125; ++ne) request.insert(ne);
  mark = utiltest::Mark();
  EXPECT_EQ(0, UMGetManagedNE(request, managed, unused));
  EXPECT_EQ((std::set<uint64_t>{2, 4}), managed) << "an id above 32 bits is asked by its low 32 bits";
  // 26 NEs are not managed: the 20 smallest are named.
  const std::string line = utiltest::LineWith(utiltest::Since(mark), "user can not manage dev:");
  std::string names = "user can not manage dev:";
  for (uint64_t ne = 100; ne < 120; ++ne) names += std::to_string(ne) + ",";
  EXPECT_NE(std::string::npos, line.find(names + " [")) << line;
  EXPECT_EQ(unused, (std::set<uint64_t>{77}));

  // An id above 32 bits is asked about, and named, by its low 32 bits.
  mark = utiltest::Mark();
  EXPECT_EQ(0, UMGetManagedNE({2, (1ull << 32) | 9}, managed, unused));
  EXPECT_EQ((std::set<uint64_t>{2}), managed);
  EXPECT_TRUE(utiltest::Has(utiltest::Since(mark), "user can not manage dev:9, ["));

  fx.SetCurrent(Msg(1, "forged"));
  managed = {42};
  EXPECT_NE(0, UMGetManagedNE({1}, managed, unused));
  EXPECT_EQ((std::set<uint64_t>{42}), managed);
}

}  // namespace

namespace {

// A user refused at a resource that no command judges (code 0, a server
// process's resource): the refusal is a warning; no operation-log record is
// attempted for a command the tables cannot name, so no error line.
TEST_F(Rights, RefusalAtAResourceOfNoCommand) {
  const size_t mark = utiltest::Mark(), records = Records();
  EXPECT_EQ(SATCHEL_ERR_NO_RIGHT, CheckCaller(UserCaller(uid, token), 0, CallerNeed::kServer));
  EXPECT_EQ(records, Records());
  const std::vector<std::string> lines = utiltest::Since(mark);
  EXPECT_TRUE(utiltest::Has(lines, "cmd 0 refused for user"));
  EXPECT_FALSE(utiltest::Has(lines, "Error")) << utiltest::LineWith(lines, "Error");
}

}  // namespace
