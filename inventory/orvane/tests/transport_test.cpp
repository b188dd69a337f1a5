// The inventory process set up for real: tolva-launch with the boot library
// that loads "patron" and "orvane" by name, over a private NATS server, on
// both databases. Every code of the command table reaches task manager 14
// there and is answered; a code outside the table is not the module's.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "CmdMSG.h"
#include "OrvaneModule.h"
#include "OrvaneTestEnv.h"
#include "SysConfReader.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "asncustomer.h"

using orvanetest::OrvaneDbTest;

namespace {

// The notices the module sends to the management clients: this test
// process is the client process (3003) and records them.
std::mutex g_noticeMutex;
// Pairs of command code and encoded body in order of arrival. RecordNotice adds to it while a test
// polls it in WaitNotice, so every access holds g_noticeMutex.
std::vector<std::pair<uint32_t, std::string>> g_notices;

// Copies the body with its explicit length, because an encoded notice may contain zero bytes that
// would end a C string early.
int RecordNotice(CmdMSG* m, std::string&, ZetoGnlTask*) {
  std::lock_guard<std::mutex> lock(g_noticeMutex);
  g_notices.emplace_back(m->m_ulCmdCode, std::string(reinterpret_cast<const char*>(m->Body()), m->BodyLen()));
  return -1;  // a notice gets no answer
}

// Built in steps where any failure returns early and leaves ok false, which SetUp then reports.
// The directory is declared before the server because the server is constructed with its path;
// destruction runs the other way round, so the server goes first.
struct Transport {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path()};
  bool ok = false;
  Transport() {
    if (!nats.Start()) return;
    // The deployment file written for the running server has to be loaded before the process
    // environment is initialised from the configuration.
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(nats.WriteDeployFile()) != 0) return;
    if (!InitProcessEnv(3003, nullptr, false, 0, nullptr, true)) return;
    ZetoAppMgr* app = ZetoAppMgr::Instance();
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), 8, 1);
    // Here 0 means failure, the opposite of LoadFromFile above.
    if (mgr->InitEnv() == 0) return;
    app->TMInsertTaskMgr(mgr, false);
    // These are the notice codes, bound to task manager 8, the number the manager above was
    // created with. They are not commands of the module, which is why the first test can use
    // 11535173 as an unknown code.
    for (uint32_t code : {11535173u, 11535174u, 11535175u})
      ZetoTaskCreator::Instance()->RegisterRawCmd(code, 8, nullptr, &RecordNotice);
    ok = true;
  }
};

// The first recorded notice of the code, waited for up to 10 s.
bool WaitNotice(uint32_t code, std::string& body) {
  // 500 rounds of 20 ms make the 10 s.
  for (int i = 0; i < 500; ++i) {
    {
      // The lock covers only the search and is released before the sleep; otherwise RecordNotice
      // could not add the notice being waited for.
      std::lock_guard<std::mutex> lock(g_noticeMutex);
      for (auto it = g_notices.begin(); it != g_notices.end(); ++it)
        if (it->first == code) {
          body = it->second;
          // Taking the notice out lets a later wait for the same code find the next one, while
          // notices of other codes stay. The iterator is invalid after this, hence the immediate
          // return.
          g_notices.erase(it);
          return true;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Takes a file from the package directory of the source tree to the same relative path below root,
// creating the parent directories first.
void Copy(const std::string& rel, const std::string& root) {
  const char* src = std::getenv("TOLVA_SOURCE_DIR");
  std::filesystem::create_directories(std::filesystem::path(root + "/" + rel).parent_path());
  tolva_test::WriteFile(root + "/" + rel, tolva_test::ReadFile(std::string(src) + "/package/" + rel));
}

// Created on first use and kept until the process ends, so the tests on both databases share one
// NATS server and the process environment is set up only once.
Transport& TheTransport() {
  static Transport t;
  return t;
}

class InventoryProcess : public OrvaneDbTest {
 protected:
  void SetUp() override {
    // Checked first because Extra() puts this server's URL into the deployment settings.
    ASSERT_TRUE(TheTransport().ok);
    OrvaneDbTest::SetUp();
    // A skip or a fatal failure in the base SetUp returns only from that function, so it has to be
    // tested here before a process is started.
    if (IsSkipped() || HasFatalFailure()) return;
    Copy("rtsp/orvane/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp", m_dir.Path());
    Copy("rtsp/orvane/etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp", m_dir.Path());
    // The same key file is handed to the child as TOLVA_KEY_FILE, so that a token issued in this
    // process can be verified in the inventory process.
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    {
      std::lock_guard<std::mutex> lock(g_noticeMutex);
      // Notices left over from an earlier test would otherwise satisfy WaitNotice.
      g_notices.clear();
    }
    const std::string ready = m_dir.File("inv.ready");
    ASSERT_TRUE(m_proc.Start(
        {tolva_test::BinaryPath("tolva-launch"), "--name", "inventory", "orvanepeer"},
        {"APP_CONF_FILE=" + m_dir.File("deploy.json"), "APP_ROOT=" + m_dir.Path(), "ORVANEPEER_READY=" + ready,
         "TOLVA_KEY_FILE=" + m_dir.File("keys/tolva.key"), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
        m_dir.File("inv.out")));
    // Waits up to 1000 times 20 ms, 20 s, for the child to write its ready file; if it never does,
    // the assertion below prints the child's output.
    for (int i = 0; i < 1000 && !tolva_test::FileExists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(tolva_test::FileExists(ready)) << tolva_test::ReadFile(m_dir.File("inv.out"));
    // The ready file holds the handle of the started process as decimal text; Send addresses its
    // messages to it.
    m_handle = static_cast<uint16_t>(std::stoi(tolva_test::ReadFile(ready)));
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped early, and then there may be no child to signal.
    if (m_proc.Pid() > 0) {
      m_proc.Signal(SIGTERM);
      EXPECT_EQ(0, m_proc.Wait(10000)) << tolva_test::ReadFile(m_dir.File("inv.out"));
    }
    ZetoKeyStore::Instance().SetPath("");
    OrvaneDbTest::TearDown();
  }
  std::string Extra() const override { return "\"nats\": {\"url\": \"" + TheTransport().nats.Url() + "\"}"; }
  // The answer (owned by the caller) of one command with the body.
  CmdMSG* Send(uint64_t code, const std::string& body, const std::string& token = "") {
    // Bytes 4 to 7 of the message are set to the same four numbers that the notification test
    // passes to IssueToken as text.
    CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
    uint8_t* x = m->Bytes();
    x[4] = 10;
    x[5] = 1;
    x[6] = 2;
    x[7] = 3;
    if (!token.empty()) ZetoMsgSetToken(m, token);
    m->m_ulCmdCode = static_cast<uint32_t>(code);
    m->m_usDstProcId = 3023;
    m->m_usDstHandle = m_handle;
    m->m_ucKind = ZETO_MSG_SYN_REQ;
    // Stays null when no answer is delivered, so callers check the pointer before reading the
    // error code.
    CmdMSG* answer = nullptr;
    ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(m, answer, 20);
    return answer;
  }
  tolva_test::ChildProcess m_proc;
  uint16_t m_handle = 0;
};

TEST_P(InventoryProcess, EveryCodeReachesTaskManager14) {
  AddCustomers({"a", "b"});
  const ZetoAsnCodec* codec = ZetoGetAsnCodec();
  ASSERT_NE(nullptr, codec);
  size_t rows = 0;
  // The table ends with an entry whose code is 0. The rows counted on the way are compared with
  // ORVANE_CMD_COUNT below, so a terminator in the wrong place is noticed.
  for (const CmdTableEntry* e = GetOrvaneCmdTable(); e->m_ulCmdCode != 0; ++e, ++rows) {
    // Each entry's own factory builds the request, so a default-constructed body of the right type
    // is sent without naming the types here.
    std::unique_ptr<AsnType> req(e->m_pfnCreateReq());
    std::string body;
    ASSERT_EQ(0, codec->encode(req.get(), body)) << e->m_ulCmdCode;
    CmdMSG* answer = Send(e->m_ulCmdCode, body);
    ASSERT_NE(nullptr, answer) << e->m_ulCmdCode;
    EXPECT_EQ(ZETO_SUCCESS, ZetoMsgGetErrorCode(answer)) << e->m_ulCmdCode;
    EXPECT_EQ(14, answer->m_ucSrcTmId) << e->m_ulCmdCode;
    EXPECT_EQ(3023, answer->m_usSrcProcId) << e->m_ulCmdCode;
    if (e->m_ulCmdCode == 11535170) {
      // A server process sends no token: no user, nothing read; the
      // handler ends with retCode 0 and no success.
      asncustomer::AsnGetAllCustomerRsp rsp;
      ASSERT_EQ(0, codec->decode(&rsp, answer->Body(), answer->BodyLen()));
      ASSERT_TRUE(rsp.result->retCode);
      EXPECT_EQ(0u, static_cast<uint32_t>(*rsp.result->retCode.get()));
      EXPECT_FALSE(static_cast<bool>(rsp.result->isSuccess));
      // Two customers were added above, so an empty list shows that they were withheld and not
      // that there were none.
      EXPECT_EQ(0u, rsp.customerList.Count());
    }
    delete answer;
  }
  EXPECT_EQ(ORVANE_CMD_COUNT, rows);
  CmdMSG* answer = Send(11535173, std::string());
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(ZETO_ERR_UNKNOWN_CMD, ZetoMsgGetErrorCode(answer));
  delete answer;
  // A body that does not decode is refused before the handler.
  answer = Send(11535170, std::string("\x30\x05\x02", 3));
  ASSERT_NE(nullptr, answer);
  // Only a failure is required; the exact code is left open.
  EXPECT_NE(ZETO_SUCCESS, ZetoMsgGetErrorCode(answer));
  delete answer;
}

TEST_P(InventoryProcess, AddAndDeleteNotifyTheClients) {
  AddUser("first", true);  // user 1, the built-in administrator
  uint32_t autoUser = AddUser("auto", false);
  uint32_t op = AddUser("op", false);
  ASSERT_EQ(0, ZetoGetSecStore().AddRight(op, ZetoRight{201, 16, 0, -1}));
  Sql("insert into InventoryDB..tCustomerIsAutoAuthorize (iUserID, isAutoAuthorize) values (" +
      std::to_string(autoUser) + ", 1)");
  std::string token;
  // The token names op as the acting user, who received the right above; add and delete are both
  // sent with it.
  ASSERT_EQ(0, ZETOsm::IssueToken(op, "10.1.2.3", 3600, token));
  const ZetoAsnCodec* codec = ZetoGetAsnCodec();

  asncustomer::AsnAddCustomerReq add;
  asncustomer::AsnCustomer* c = add.customerList.Append();
  c->name = "new one";
  c->phone = "1";
  std::string body;
  ASSERT_EQ(0, codec->encode(&add, body));
  CmdMSG* answer = Send(11535168, body, token);
  ASSERT_NE(nullptr, answer);
  ASSERT_EQ(ZETO_SUCCESS, ZetoMsgGetErrorCode(answer));
  asncustomer::AsnAddCustomerRsp rsp;
  ASSERT_EQ(0, codec->decode(&rsp, answer->Body(), answer->BodyLen()));
  delete answer;
  ASSERT_EQ(1u, rsp.resultList.Count());
  // The answer's own error code covers the command, while this list holds one result per customer,
  // 0 for the one added.
  EXPECT_EQ(0, static_cast<long long>(*rsp.resultList.First()));
  const long long id = *rsp.customerIdList.First();

  std::string notice;
  ASSERT_TRUE(WaitNotice(11535174, notice));
  asncustomer::AsnCustomerIdAndNameListWithUserInfoList added;
  ASSERT_EQ(0, codec->decode(&added, reinterpret_cast<const uint8_t*>(notice.data()), notice.size()));
  ASSERT_EQ(1u, added.Count());
  std::vector<long long> users;
  for (auto it = added.First()->userIds.begin(); it != added.First()->userIds.end(); ++it) users.push_back(*it);
  // The auto-authorised user was created before op and so is expected first. The administrator has
  // no entry in the table and is not listed.
  EXPECT_EQ((std::vector<long long>{autoUser, op}), users) << "sorted, the creator among them";
  ASSERT_EQ(1u, added.First()->customerIdAndNameList.Count());
  EXPECT_EQ("new one", added.First()->customerIdAndNameList.First()->name.str());
  EXPECT_EQ(id, static_cast<long long>(added.First()->customerIdAndNameList.First()->customerId));

  asncustomer::AsnDeleteCustomerReq del;
  del.customerIdList.Append()->Set(id);
  ASSERT_EQ(0, codec->encode(&del, body));
  answer = Send(11535169, body, token);
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(ZETO_SUCCESS, ZetoMsgGetErrorCode(answer));
  delete answer;
  ASSERT_TRUE(WaitNotice(11535175, notice));
  asncustomer::AsnCustomerIdAndNameListWithUserInfoList deleted;
  ASSERT_EQ(0, codec->decode(&deleted, reinterpret_cast<const uint8_t*>(notice.data()), notice.size()));
  ASSERT_EQ(1u, deleted.Count());
  ASSERT_EQ(1u, deleted.First()->customerIdAndNameList.Count());
  EXPECT_EQ(id, static_cast<long long>(deleted.First()->customerIdAndNameList.First()->customerId));
  // No user relation of the deleted customer may remain, neither the creator's nor that of the
  // auto-authorised user.
  EXPECT_EQ(0,
            Scalar("select count(*) from InventoryDB..tCustomerAndNmsUser where cCustomerID = " + std::to_string(id)));
}

ORVANE_BOTH_BACKENDS(InventoryProcess);

}  // namespace
