// The netwright module in this process (3001, local transport), on both back
// ends: registration, SNMP local-port groups, locate names, the NE-IP table
// (read, replace in one transaction, rights, operation log, REST), node and
// south addresses.
#include "Netwright.h"

#include <dlfcn.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AsnFrameLocateName.h"
#include "CmdMSG.h"
#include "CmdInfoUtil.h"
#include "LogTestSupport.h"
#include "McModuleTestEnv.h"
#include "ModuleMgr.h"
#include "NetwrightFrame.h"
#include "ZetoSecStore.h"
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"
#include "udao.h"
#include "ZetoErrorCode.h"

// The handler of 4193219, as the module registers it.
namespace NETWRIGHT {
void OnAsnCmd_4193219(AsnType* req, AsnType* rsp, ZetoGnlTask* task);
}

using mctest::Call;
using mctest::CountTrace;
using mctest::McModuleTest;
using namespace asn_frame;

namespace {

std::string Root() { return std::getenv("APP_ROOT"); }

void Put(const std::string& rel, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(Root() + rel).parent_path());
  tolva_test::WriteFile(Root() + rel, text);
}

// The command texts of the operation log, from the shipped package.
const bool g_tables = [] {
  const std::string src = std::getenv("TOLVA_SOURCE_DIR");
  for (const char* rel : {"rtsp/netwright/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp",
                          "rtsp/netwright/etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp"})
    Put(rel, tolva_test::ReadFile(src + "/package/" + rel));
  return true;
}();

// The process log of this program, started before the tests in the
// application root.
const std::string g_logDir = tolva_test::StartProcessLog(Root(), "netwrighttest");

// The lines of the process log written since `mark` (a size of its text)
// that hold `part`.
size_t LogText() { return tolva_test::ReadLogTree(g_logDir).size(); }
int LogLines(size_t mark, const std::string& part) {
  const std::string text = tolva_test::ReadLogTree(g_logDir);
  int n = 0;
  for (const std::string& l : tolva_test::SplitLines(mark < text.size() ? text.substr(mark) : std::string()))
    if (l.find(part) != std::string::npos) ++n;
  return n;
}

void PortRange(int first, int last) {
  Put("rtsp/DIVUdavu/zod/frame/conf/frame.cfg",
      "SNMP_PORT_BEGIN = " + std::to_string(first) + "\nSNMP_PORT_END = " + std::to_string(last) + "\n");
}

class Netwright : public McModuleTest {
 protected:
  std::string Extra() const override {
    return R"("system": {"serviceIP": "127.0.0.1", "southIP": "10.9.0.1;;10.9.0.2", "maintenanceIP": "127.0.0.1"})";
  }
  void SetUp() override {
    McModuleTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const char* t : {"tbl_snmpportgroup", "tbl_LocateNameDesc", "tbl_ExcludeProcID", "tbl_neip2nmsip"})
      Sql(std::string("drop table if exists MCDB..") + t);
    dao::CSqlSession s;
    ASSERT_TRUE(s.ExecAnySql("NetwrightTablesDAO::Create__ExecSql", dao::no_param).IsOK());
    ModuleObject* m = ModuleMgr::Instance()->FindModule("netwright");
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(0, m->Init());
    ns_mantlekit::ZetoCommonDBUtility::Instance()->SetCmdLoaded(false);
    std::vector<NETWRIGHT::SDBIPTable> rows;  // the cache as after a read of the empty table
    ASSERT_EQ(0, NETWRIGHT::CDBIPTableOpr::Instance()->SelectDBIPTable(rows));
    std::remove((Root() + "rtsp/DIVUdavu/zod/frame/conf/frame.cfg").c_str());
  }
  std::vector<std::string> Audit() {
    std::vector<ZetoAuditRecord> a;
    ZetoGetSecStore().ReadAudit(1000, a);
    std::vector<std::string> out;
    for (const ZetoAuditRecord& r : a) out.push_back(r.detail);
    return out;
  }
};

TEST(NetwrightLoad, NineCodesOnTaskManager200WithMarkersBeforeInit) {
  for (uint32_t code : {1134596u, 11534351u, 4193208u, 4193209u, 4193234u, 4193216u, 4193247u, 4193248u, 4193219u}) {
    ZetoTaskCreator::Record r;
    ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(code, r)) << code;
    EXPECT_EQ(200u, r.entry.m_ulTaskMgrId) << code;
    auto* marker = reinterpret_cast<unsigned long (*)(unsigned long)>(
        dlsym(RTLD_DEFAULT, ("cmdcode___" + std::to_string(code)).c_str()));
    ASSERT_NE(nullptr, marker) << code;
    EXPECT_EQ(7ul, marker(7));
  }
  ModuleObject* m = ModuleMgr::Instance()->FindModule("netwright");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(3, m->GetModuleID());
}

// ---- SNMP local-port groups --------------------------------------------------

TEST_P(Netwright, PortGroupsAreKeptPerProcessAcrossRestarts) {
  ASSERT_FALSE(g_logDir.empty());
  const size_t mark = LogText();
  NETWRIGHT::CSnmpPortMgr::Reload();  // default range 7428..7437: one group
  NETWRIGHT::CSnmpPortMgr* mgr = NETWRIGHT::CSnmpPortMgr::Instance();
  EXPECT_EQ(1, mgr->GroupCount());
  EXPECT_EQ(0, mgr->Request(0, 3023, 1));
  EXPECT_EQ((std::vector<std::string>{"0|3023|1"}),
            Rows("select groupid, procid, prochandle from MCDB..tbl_snmpportgroup"));
  EXPECT_EQ(-1, mgr->Request(0, 3024, 1));  // exhausted
  // The pool's lines are process-log lines as written, without the trace's
  // prefix.
  for (const char* line : {"[CSnmpPortMgr::init] get reg int SNMP_PORT_BEGIN failed.",
                           "[CSnmpPortMgr::init] get reg int SNMP_PORT_END failed.",
                           "[CSnmpPortMgr::init] portBegin=7428 portEnd=7437, groupCount=1",
                           "[CSnmpPortMgr::assignFromQueue] No valid group, return."}) {
    EXPECT_EQ(1, LogLines(mark, line)) << line;
    EXPECT_EQ(0, LogLines(mark, std::string("[Duruz]") + line)) << line;
    EXPECT_EQ(0, CountTrace(line)) << line;
  }
  // The centre restarts: the process gets its group back, no new row.
  NETWRIGHT::CSnmpPortMgr::Reload();
  EXPECT_EQ(0, NETWRIGHT::CSnmpPortMgr::Instance()->Request(0, 3023, 1));
  EXPECT_EQ(1u, Rows("select groupid from MCDB..tbl_snmpportgroup").size());
  // The handler takes the sender from the request's header; a handle above
  // 10000 counts as 0, one up to 10000 is kept.
  PortRange(7000, 7034);  // 35 ports: three groups
  NETWRIGHT::CSnmpPortMgr::Reload();
  mgr = NETWRIGHT::CSnmpPortMgr::Instance();
  EXPECT_EQ(3, mgr->GroupCount());
  struct Sender {
    uint16_t handle;
    int group;
    const char* stored;
  };
  for (const Sender& c : {Sender{20000, 1, "1|3030|0"}, Sender{10001, 1, "1|3030|0"}, Sender{10000, 2, "2|3030|10000"}}) {
    SCOPED_TRACE(c.handle);
    std::unique_ptr<CmdMSG> msg(ZetoMakeCmdMsg(nullptr, 0));
    msg->m_ulCmdCode = 4193219;
    msg->m_usSrcProcId = 3030;
    msg->m_usSrcHandle = c.handle;
    ZetoGnlTask task(nullptr, "ZetoGnlTask");
    task.SetCurrMsg(msg.get());
    AsnInt ask(0), group(0);
    NETWRIGHT::OnAsnCmd_4193219(&ask, &group, &task);
    task.SetCurrMsg(nullptr);
    EXPECT_EQ(c.group, group.Value());
    const std::vector<std::string> rows = Rows(
        "select groupid, procid, prochandle from MCDB..tbl_snmpportgroup where procid = 3030 and groupid = " +
        std::to_string(c.group));
    EXPECT_EQ((std::vector<std::string>{c.stored}), rows);
  }
  // Any value but 0 asks for a new group, one whose low 32 bits are 0 too:
  // all three are taken, so none (a reuse would answer the sender's 2).
  {
    std::unique_ptr<CmdMSG> msg(ZetoMakeCmdMsg(nullptr, 0));
    msg->m_ulCmdCode = 4193219;
    msg->m_usSrcProcId = 3030;
    msg->m_usSrcHandle = 10000;
    ZetoGnlTask task(nullptr, "ZetoGnlTask");
    task.SetCurrMsg(msg.get());
    AsnInt ask(0x100000000LL), group(0);
    NETWRIGHT::OnAsnCmd_4193219(&ask, &group, &task);
    task.SetCurrMsg(nullptr);
    EXPECT_EQ(-1, group.Value());
  }
}

TEST_P(Netwright, StoredGroupsAreTrimmedToOne) {
  PortRange(7000, 7079);  // eight groups
  Sql("insert into MCDB..tbl_snmpportgroup(groupid, procid, prochandle) values (3, 3010, 2), (5, 3010, 2), (9, 3011, "
      "1)");
  NETWRIGHT::CSnmpPortMgr::Reload();
  NETWRIGHT::CSnmpPortMgr* mgr = NETWRIGHT::CSnmpPortMgr::Instance();
  EXPECT_EQ(8, mgr->GroupCount());
  EXPECT_TRUE(mgr->IsUsed(3));
  EXPECT_TRUE(mgr->IsUsed(5));
  EXPECT_EQ(3, mgr->Request(0, 3010, 2));
  EXPECT_EQ((std::vector<std::string>{"3"}), Rows("select groupid from MCDB..tbl_snmpportgroup where procid = 3010"));
  EXPECT_FALSE(mgr->IsUsed(5));
  // A new group on request 1, though the process holds one.
  EXPECT_EQ(0, mgr->Request(1, 3010, 2));
  EXPECT_EQ(2u, Rows("select groupid from MCDB..tbl_snmpportgroup where procid = 3010").size());

  // Four groups now: a stored 9 is still answered as stored.
  PortRange(7000, 7039);
  NETWRIGHT::CSnmpPortMgr::Reload();
  EXPECT_EQ(9, NETWRIGHT::CSnmpPortMgr::Instance()->Request(0, 3011, 1));

  // Two stored groups, none below the count: all the process's rows go and
  // it gets the lowest free group, stored as its one row.
  PortRange(7000, 7019);  // two groups
  Sql("insert into MCDB..tbl_snmpportgroup(groupid, procid, prochandle) values (5, 3012, 1), (7, 3012, 1)");
  NETWRIGHT::CSnmpPortMgr::Reload();
  EXPECT_EQ(1, NETWRIGHT::CSnmpPortMgr::Instance()->Request(0, 3012, 1));
  EXPECT_EQ((std::vector<std::string>{"1"}), Rows("select groupid from MCDB..tbl_snmpportgroup where procid = 3012"));
}

// The group count is taken in signed 32-bit arithmetic: a range whose width
// wraps gives what the wrapped sum gives (0 groups, or a negative count with
// the error line), never a map of millions of groups.
TEST_P(Netwright, PortRangeWidthWrapsInThirtyTwoBits) {
  ASSERT_FALSE(g_logDir.empty());
  struct Case {
    int first, last, count;
  } cases[] = {
      {7000, 7024, 2},                // 25 ports
      {7000, 7008, 0},                // fewer than ten
      {7010, 7000, 0},                // -9 / 10 cut toward zero
      {INT32_MIN, INT32_MAX, 0},      // 2^32 ports wrap to 0
      {INT32_MIN, 0, -214748364},     // 2^31 + 1 wraps negative
  };
  for (const Case& c : cases) {
    PortRange(c.first, c.last);
    const size_t mark = LogText();
    NETWRIGHT::CSnmpPortMgr::Reload();
    NETWRIGHT::CSnmpPortMgr* mgr = NETWRIGHT::CSnmpPortMgr::Instance();
    EXPECT_EQ(c.count, mgr->GroupCount()) << c.first << ".." << c.last;
    EXPECT_EQ(c.count < 0 ? 1 : 0, LogLines(mark, "[CSnmpPortMgr::init] Group count less than zero. return"))
        << c.first << ".." << c.last;
    if (c.count <= 0) {
      EXPECT_EQ(-1, mgr->Request(1, 3070, 1)) << c.first << ".." << c.last;
    }
  }
}

// A table that cannot be read or written: the read's and the insert's
// failures are error lines of the process log with their context texts, and
// the group taken for the insert is given back.
TEST_P(Netwright, PortGroupDatabaseFailuresAreLoggedAndAnswerNoGroup) {
  ASSERT_FALSE(g_logDir.empty());
  NETWRIGHT::CSnmpPortMgr::Reload();
  NETWRIGHT::CSnmpPortMgr* mgr = NETWRIGHT::CSnmpPortMgr::Instance();
  ASSERT_EQ(1, mgr->GroupCount());
  Sql("drop table MCDB..tbl_snmpportgroup");
  const size_t mark = LogText();
  EXPECT_EQ(-1, mgr->Request(0, 3040, 1));
  EXPECT_FALSE(mgr->IsUsed(0));
  for (const char* context : {"Plinth::GetDBErrCode(daoResult, \"select groupid from tbl_snmpportgroup\")",
                              "Plinth::GetDBErrCode(daoResult, mysql.str().c_str())"}) {
    const std::string line = std::string("Call Function return Error:") + context;
    EXPECT_EQ(1, LogLines(mark, line)) << line;
    EXPECT_EQ(0, LogLines(mark, "[Duruz]" + line)) << line;
  }
}

TEST_P(Netwright, PortGroupCommandAnswersServersOnly) {
  NETWRIGHT::CSnmpPortMgr::Reload();
  AsnInt req(0);
  // A user's request (its own group, or a new one) gets no group: -1, not
  // the group 0 that the server process below is given.
  for (int value : {0, 1}) {
    SCOPED_TRACE(value);
    AsnInt ask(value), refused(0);
    ASSERT_TRUE(Call(4193219, ask, refused, Token()));
    EXPECT_EQ(-1, refused.Value());
  }
  EXPECT_EQ(2, CountTrace("CMD:4193219 not from server,please Check !"));
  EXPECT_TRUE(Rows("select groupid from MCDB..tbl_snmpportgroup").empty());
  AsnInt own;
  ASSERT_TRUE(Call(4193219, req, own));
  EXPECT_EQ(0, own.Value());
  EXPECT_EQ(1u, Rows("select groupid from MCDB..tbl_snmpportgroup where procid = 3001").size());
  AsnInt more(1), none;
  ASSERT_TRUE(Call(4193219, more, none));
  EXPECT_EQ(-1, none.Value());
}

// ---- Locate names --------------------------------------------------------------

TEST_P(Netwright, LocateNamesInByteOrderWithTheExcludedProcesses) {
  Sql("insert into MCDB..tbl_LocateNameDesc(LocateName, ProcID, TaskMgrID) values ('B', 2302, 8), ('a', 2303, 9), "
      "('A', 2301, 7), ('B', 2302, 8)");
  Sql("insert into MCDB..tbl_ExcludeProcID(ProcID) values (3003), (3088)");
  NETWRIGHT::CLocateNameDesc::Instance()->init();
  AsnQueryLocateNameReq all;
  AsnQueryLocateNameRsp rsp;
  ASSERT_TRUE(Call(1134596, all, rsp));
  EXPECT_EQ(0, rsp.iErrorCode.Value());
  std::string names;
  for (const AsnLocateNameInfo& i : rsp.locateNameInfo)
    names += i.strLocateName.str() + ":" + std::to_string(i.iProcID.Value()) + "/" +
             std::to_string(i.iTaskMgrID.Value()) + " ";
  EXPECT_EQ("A:2301/7 B:2302/8 a:2303/9 ", names);
  std::vector<int> excl;
  for (const AsnInt& p : rsp.lstExcludeProc) excl.push_back(static_cast<int>(p.Value()));
  EXPECT_EQ((std::vector<int>{3003, 3088}), excl);

  // One name that only the database knows: read once, then from the cache.
  Sql("insert into MCDB..tbl_LocateNameDesc(LocateName, ProcID, TaskMgrID) values ('late', 2400, 3)");
  mctest::ClearTrace();
  for (int i = 0; i < 2; ++i) {
    AsnQueryLocateNameReq one;
    one.locateName = new AsnOcts("late");
    AsnQueryLocateNameRsp r;
    ASSERT_TRUE(Call(1134596, one, r));
    EXPECT_EQ(0, r.iErrorCode.Value());
    ASSERT_EQ(1u, r.locateNameInfo.Count());
    EXPECT_EQ(2400, r.locateNameInfo.begin()->iProcID.Value());
    EXPECT_EQ(0u, r.lstExcludeProc.Count());
  }
  EXPECT_EQ(1, CountTrace("_locate have no this locateName"));
  // Unknown and empty names: -1; the empty one without a database read.
  for (const char* n : {"nobody", ""}) {
    mctest::ClearTrace();
    AsnQueryLocateNameReq one;
    one.locateName = new AsnOcts(n);
    AsnQueryLocateNameRsp r;
    ASSERT_TRUE(Call(1134596, one, r));
    EXPECT_EQ(-1, r.iErrorCode.Value()) << n;
    EXPECT_EQ(0u, r.locateNameInfo.Count()) << n;
    EXPECT_EQ(*n == '\0' ? 0 : 1, CountTrace("_locate have no this locateName")) << n;
  }
}

TEST_P(Netwright, WithoutExcludedProcessesEveryQueryForAllReloads) {
  Sql("insert into MCDB..tbl_LocateNameDesc(LocateName, ProcID, TaskMgrID) values ('q', 2301, 7)");
  NETWRIGHT::CLocateNameDesc::Instance()->init();
  mctest::ClearTrace();
  for (int i = 0; i < 2; ++i) {
    AsnQueryLocateNameReq all;
    AsnQueryLocateNameRsp rsp;
    ASSERT_TRUE(Call(1134596, all, rsp));
    EXPECT_EQ(1u, rsp.locateNameInfo.Count());
  }
  EXPECT_EQ(2, CountTrace("_lstInfo is empty or _lstExcludeProcID is empty."));
}

// ---- NE-IP to NMS-IP table -----------------------------------------------------

AsnNeIP2NMSIP* Range(AsnNeIP2NMSIPReq& req, const char* b, const char* e, const char* nms, const char* nat = nullptr) {
  if (req.lstNeNMSIP.get() == nullptr) req.lstNeNMSIP = new AsnNeIP2NMSIPList();
  AsnNeIP2NMSIP* r = req.lstNeNMSIP->Append();
  r->beginNEIP = b;
  r->endNEIP = e;
  r->nmsInfo->nmsIP = nms;
  if (nat != nullptr) r->nmsInfo->natIP = new AsnOcts(nat);
  return r;
}

int Replace(const AsnNeIP2NMSIPReq& req, const std::string& token) {
  AsnNeIP2NMSIPRsp rsp;
  EXPECT_TRUE(Call(4193209, req, rsp, token));
  EXPECT_EQ(nullptr, rsp.lstNeNMSIP.get());
  return rsp.result.Value();
}

TEST_P(Netwright, ReplaceChecksRightsDropsDashRowsAndRefusesDuplicates) {
  uint32_t uid = 0, other = 0;
  const std::string token = Token(&uid), stranger = Token(&other);
  Grant(uid, 4193209, 201, 320);
  AsnNeIP2NMSIPReq req;
  Range(req, "10.0.0.1", "10.0.0.255", "1.1.1.1");
  Range(req, "--", "--", "9.9.9.9");            // dropped
  Range(req, "--", "10.0.9.9", "2.2.2.2", "");  // kept: only one end "--"
  Range(req, "10.1.0.1", "10.1.0.9", "3.3.3.3", "33.3.3.3");
  EXPECT_NE(0, Replace(req, stranger));  // no right: table untouched
  EXPECT_TRUE(Rows("select beginNEIP from MCDB..tbl_neip2nmsip").empty());
  EXPECT_EQ(0, Replace(req, token));
  EXPECT_EQ((std::vector<std::string>{"10.0.0.1|10.0.0.255|1.1.1.1|", "--|10.0.9.9|2.2.2.2|",
                                      "10.1.0.1|10.1.0.9|3.3.3.3|33.3.3.3"}),
            Rows("select beginNEIP, endNEIP, nmsip, natip from MCDB..tbl_neip2nmsip"));
  std::vector<std::string> audit = Audit();
  if (audit.empty())
    for (const std::string& l : mctest::TraceLines()) std::printf("%s\n", l.c_str());
  ASSERT_FALSE(audit.empty());
  EXPECT_NE(std::string::npos,
            audit.back().find("Added NAT configuration(s):10.0.0.1,10.0.0.255,1.1.1.1,\n--,10.0.9.9,2.2.2.2,\n"
                              "10.1.0.1,10.1.0.9,3.3.3.3,33.3.3.3\n"))
      << audit.back();

  // Read back, then the same rows in another order: nothing to do, no log.
  AsnNeIP2NMSIPReq readReq;
  AsnNeIP2NMSIPRsp read;
  ASSERT_TRUE(Call(4193208, readReq, read));
  EXPECT_EQ(0, read.result.Value());
  ASSERT_NE(nullptr, read.lstNeNMSIP.get());
  ASSERT_EQ(3u, read.lstNeNMSIP->Count());
  EXPECT_EQ(nullptr, read.lstNeNMSIP->begin()->nmsInfo->natIP.get());  // empty NAT: no natIP
  AsnNeIP2NMSIPReq same;
  Range(same, "10.1.0.1", "10.1.0.9", "3.3.3.3", "33.3.3.3");
  Range(same, "10.0.0.1", "10.0.0.255", "1.1.1.1");
  Range(same, "--", "10.0.9.9", "2.2.2.2");
  const size_t logs = Audit().size();
  EXPECT_EQ(0, Replace(same, token));
  EXPECT_EQ(logs, Audit().size());

  // Two equal ranges: refused before the table is touched, logged.
  AsnNeIP2NMSIPReq dup;
  Range(dup, "10.5.0.1", "10.5.0.2", "5.5.5.5", "x");
  Range(dup, "10.5.0.1", "10.5.0.2", "5.5.5.5", "y");  // NAT differs: accepted
  Range(dup, "10.5.0.1", "10.5.0.2", "5.5.5.5", "x");
  EXPECT_EQ(NETWRIGHT::kErrDuplicateRange, Replace(dup, token));
  EXPECT_EQ(3u, Rows("select beginNEIP from MCDB..tbl_neip2nmsip").size());
  EXPECT_EQ(logs + 1, Audit().size());

  // An empty list clears the table; the log names the deleted rows.
  AsnNeIP2NMSIPReq empty;
  EXPECT_EQ(0, Replace(empty, token));
  EXPECT_TRUE(Rows("select beginNEIP from MCDB..tbl_neip2nmsip").empty());
  EXPECT_NE(std::string::npos, Audit().back().find("Deleted NAT configuration(s):")) << Audit().back();
}

TEST_P(Netwright, AFailingRowKeepsTheOldTable) {
  // A table that refuses the NMS address "bad".
  Sql("drop table MCDB..tbl_neip2nmsip");
  Sql("create table MCDB..tbl_neip2nmsip (beginNEIP varchar(64) not null, endNEIP varchar(64) not null, "
      "nmsip varchar(64) not null check (nmsip <> 'bad'), natip varchar(64) not null default '')");
  Sql("insert into MCDB..tbl_neip2nmsip values ('1.0.0.1', '1.0.0.9', '7.7.7.7', '')");
  AsnNeIP2NMSIPReq req;
  Range(req, "2.0.0.1", "2.0.0.9", "8.8.8.8");
  Range(req, "3.0.0.1", "3.0.0.9", "bad");
  Range(req, "4.0.0.1", "4.0.0.9", "9.9.9.9");  // the last row is good
  EXPECT_NE(0, Replace(req, ""));
  EXPECT_EQ((std::vector<std::string>{"1.0.0.1|1.0.0.9|7.7.7.7|"}),
            Rows("select beginNEIP, endNEIP, nmsip, natip from MCDB..tbl_neip2nmsip"));
}

// The insert of a new port group runs under the pool's lock: while one is
// held up in the database (its table locked by another transaction), a
// second request waits for it; both complete once it is released, the held
// one first, each with a group of its own.
TEST_P(Netwright, AGroupInsertHeldInTheDatabaseHoldsUpTheNextRequest) {
  if (GetParam() != "postgresql") GTEST_SKIP() << "table locks of another transaction: PostgreSQL";
  PortRange(7000, 7019);  // two groups
  NETWRIGHT::CSnmpPortMgr::Reload();
  dao::CSqlSession holder;
  dao::CExecResult none;
  ASSERT_TRUE(holder.BeginTransaction().IsOK());
  ASSERT_TRUE(holder
                  .ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, "lock table MCDB..tbl_snmpportgroup in exclusive mode",
                                        dao::no_param, none)
                  .IsOK());
  std::mutex mu;
  int order = 0, firstOrder = 0, secondOrder = 0, first = -2, second = -2;
  std::thread a([&] {
    const int g = NETWRIGHT::CSnmpPortMgr::Instance()->Request(1, 3050, 1);
    std::lock_guard<std::mutex> l(mu);
    first = g;
    firstOrder = ++order;
  });
  bool waiting = false;
  for (int i = 0; i < 1200 && !waiting; ++i) {
    dao::CExecResult r;
    int64_t n = 0;
    if (holder
            .ExecSql_OnlyForFrame("test", dao::SQL_TYPE_SELECT,
                                  "select count(*) from pg_locks where not granted and pg_backend_pid() = "
                                  "any(pg_blocking_pids(pid))",
                                  dao::no_param, r)
            .IsOK() &&
        r.FetchNextRow())
      r >> n;
    waiting = n > 0;
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(waiting);
  std::thread b([&] {
    const int g = NETWRIGHT::CSnmpPortMgr::Instance()->Request(1, 3051, 1);
    std::lock_guard<std::mutex> l(mu);
    second = g;
    secondOrder = ++order;
  });
  EXPECT_TRUE(holder.Rollback().IsOK());
  a.join();
  b.join();
  EXPECT_EQ(0, first);
  EXPECT_EQ(1, second);
  EXPECT_EQ(1, firstOrder);
  EXPECT_EQ(2, secondOrder);
  EXPECT_EQ((std::vector<std::string>{"0|3050|1", "1|3051|1"}),
            Rows("select groupid, procid, prochandle from MCDB..tbl_snmpportgroup order by groupid"));
}

// A replace of the address table holds the table's lock to its last insert:
// while one is held up in the database (its table locked by another
// transaction), a read of the table waits for it to store what it read, and
// then keeps the replace's rows in the cache, not the older rows it read.
TEST_P(Netwright, AReplaceHeldInTheDatabaseHoldsUpTheReads) {
  if (GetParam() != "postgresql") GTEST_SKIP() << "table locks of another transaction: PostgreSQL";
  NETWRIGHT::CDBIPTableOpr* table = NETWRIGHT::CDBIPTableOpr::Instance();
  std::vector<NETWRIGHT::SDBIPTable> newRows(1);
  newRows[0] = {"10.0.0.1", "10.0.0.9", "1.1.1.1", ""};
  struct Case {
    const char* table;
    std::function<int()> held;   // the write that waits for the table
    std::function<bool()> other; // true when answered as expected
    std::function<void()> after; // checks once the held write is done
  };
  const Case cases[] = {
      {"tbl_neip2nmsip", [&] { return table->UpdateDBIPTable(newRows); },
       [&] {
         // The old, empty table when read before the replace committed,
         // else the new one.
         std::vector<NETWRIGHT::SDBIPTable> rows;
         return table->SelectDBIPTable(rows) == 0 && (rows.empty() || rows == newRows);
       },
       [&] {
         EXPECT_EQ(table->Cache(), newRows);
         EXPECT_EQ((std::vector<std::string>{"10.0.0.1|10.0.0.9|1.1.1.1|"}),
                   Rows("select beginNEIP, endNEIP, nmsip, natip from MCDB..tbl_neip2nmsip"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    dao::CSqlSession holder;
    auto run = [&](const std::string& sql, dao::CExecResult& r) {
      return holder.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r).IsOK();
    };
    ASSERT_TRUE(holder.BeginTransaction().IsOK());
    dao::CExecResult none;
    ASSERT_TRUE(run(std::string("lock table MCDB..") + c.table + " in exclusive mode", none));

    std::mutex mu;
    bool otherOk = false;
    int heldRc = -2, order = 0, heldOrder = 0, otherOrder = 0;
    std::thread held([&] {
      const int rc = c.held();
      std::lock_guard<std::mutex> l(mu);
      heldRc = rc;
      heldOrder = ++order;
    });
    // Until the held write waits for this transaction's table lock.
    bool waiting = false;
    for (int i = 0; i < 1200 && !waiting; ++i) {
      dao::CExecResult r;
      int64_t n = 0;
      if (run("select count(*) from pg_locks where not granted and pg_backend_pid() = any(pg_blocking_pids(pid))",
              r) &&
          r.FetchNextRow())
        r >> n;
      waiting = n > 0;
      if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(waiting);
    std::thread other([&] {
      const bool ok = c.other();
      std::lock_guard<std::mutex> l(mu);
      otherOk = ok;
      otherOrder = ++order;
    });
    EXPECT_TRUE(holder.Rollback().IsOK());
    held.join();
    other.join();
    EXPECT_EQ(1, heldOrder) << "the held replace completes first";
    EXPECT_EQ(2, otherOrder) << "the read waited for it";
    EXPECT_TRUE(otherOk);
    EXPECT_EQ(0, heldRc);
    c.after();
  }
}

TEST_P(Netwright, NatInfoResource) {
  std::string body;
  // A read served to every caller, with a token or without.
  EXPECT_EQ(200, Http("GET", "/rest/mc/v1/getnatinfolist", "", body));
  EXPECT_EQ(200, Http("GET", "/rest/mc/v1/getnatinfolist", "", body, {"x-user-token: forged"}));
  const std::vector<std::string> auth = {"x-user-token: " + Token()};
  EXPECT_EQ(200, Http("GET", "/rest/mc/v1/getnatinfolist", "", body, auth));
  EXPECT_EQ("null", body.substr(0, 4)) << body;
  Sql("insert into MCDB..tbl_neip2nmsip values ('1.0.0.1', '1.0.0.9', '7.7.7.7', ''), ('2.0.0.1', '2.0.0.9', "
      "'8.8.8.8', '88.8.8.8')");
  ASSERT_EQ(200, Http("POST", "/rest/mc/v1/getnatinfolist", "", body, auth));
  Json::Value v;
  std::istringstream in(body);
  in >> v;
  ASSERT_EQ(2u, v["NatInfoList"].size()) << body;
  EXPECT_EQ("", v["NatInfoList"][0]["natip"].asString());
  EXPECT_EQ("88.8.8.8", v["NatInfoList"][1]["natip"].asString());
  EXPECT_NE(std::string::npos, body.find("\n\t")) << "styled form: " << body;
  EXPECT_EQ(400, Http("GET", "/rest/mc/v1/getnatinfolist?x=1", "", body, auth));
  EXPECT_NE(std::string::npos, body.find("URL NO FOUND.")) << body;
}

// ---- Node and south addresses ---------------------------------------------------

std::vector<std::string> NodeIp(const char* ne, int* result = nullptr) {
  AsnOctsList req;
  if (ne != nullptr) *req.Append() = ne;
  AsnFrameGetNodeIPResponse rsp;
  EXPECT_TRUE(Call(11534351, req, rsp));
  if (result != nullptr) *result = rsp.result.Value();
  std::vector<std::string> out;
  for (const AsnFrameNodeIP& n : rsp.nodeIPList)
    out.push_back(n.nmsIP.str() + (n.natIP.get() != nullptr ? "/" + n.natIP->str() : std::string()));
  return out;
}

TEST_P(Netwright, NodeAddressesOfAnNe) {
  int result = -1;
  EXPECT_TRUE(NodeIp("10.0.0.7", &result).empty());  // empty table
  EXPECT_EQ(0, result);
  Sql("insert into MCDB..tbl_neip2nmsip values ('10.0.0.1', '10.0.0.255', '1.1.1.1', '  '), "
      "('--', '--', '2.2.2.2', ''), ('10.0.0.5', '10.0.0.9', '3.3.3.3', ' 33.3.3.3'), "
      "('11.0.0.0', '255.255.255.255', '4.4.4.4', '')");
  struct {
    const char* ne;
    std::vector<std::string> want;
  } cases[] = {
      {"10.0.0.2", {"1.1.1.1"}},                       // blank NAT: no natIP
      {"10.0.0.7", {"1.1.1.1", "3.3.3.3/ 33.3.3.3"}},  // overlapping rows in table order; NAT as stored
      {"10.0.1.7", {"2.2.2.2"}},                       // the default row
      {"--", {"2.2.2.2"}},                             // 0 matches the default row directly
      {"not an address", {"4.4.4.4"}},                 // 0xFFFFFFFF: only an end of 255.255.255.255
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, NodeIp(c.ne)) << c.ne;
  // Malformed requests look like "no address".
  EXPECT_TRUE(NodeIp(nullptr, &result).empty());
  EXPECT_EQ(0, result);
  EXPECT_TRUE(NodeIp("", &result).empty());
  EXPECT_EQ(1, CountTrace("Get nms ip by ne ip, the request is empty."));
  EXPECT_EQ(0u, NETWRIGHT::NeIpNumber(nullptr));
  EXPECT_EQ(0x0A000107u, NETWRIGHT::NeIpNumber("10.0.1.7"));
  EXPECT_EQ(0xFFFFFFFFu, NETWRIGHT::NeIpNumber("x"));
}

TEST_P(Netwright, SouthAddressesFromTheDeployment) {
  AsnOctStringList req, rsp;
  ASSERT_TRUE(Call(4193234, req, rsp));
  std::vector<std::string> ips;
  for (const AsnOcts& o : rsp) ips.push_back(o.str());
  EXPECT_EQ((std::vector<std::string>{"10.9.0.1", "10.9.0.2"}), ips);
}

MC_BOTH_BACKENDS(Netwright);

}  // namespace
