// The inventory process set up for real: tolva-launch with the boot library
// that loads "patron" and "orvane" by name, over a private NATS server, on
// both databases. Every code of the command table reaches task manager 14
// there; the served commands answer, the commands this build does not serve answer
// ZETO_ERR_NOT_SUPPORTED; a code outside the table is not the module's.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <set>
#include <thread>

#include "CmdMSG.h"
#include "OrvaneModule.h"
#include "OrvaneTestEnv.h"
#include "SysConfReader.h"
#include "ZetoAppMgr.h"
#include "ZetoErrorCode.h"
#include "ZetoTaskCreator.h"
#include "asncustomer.h"

using orvanetest::OrvaneDbTest;

namespace {

struct Transport {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path()};
  bool ok = false;
  Transport() {
    if (!nats.Start()) return;
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(nats.WriteDeployFile()) != 0) return;
    ok = InitProcessEnv(9571, nullptr, false, 0, nullptr, true);
  }
};

Transport& TheTransport() {
  static Transport t;
  return t;
}

class InventoryProcess : public OrvaneDbTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheTransport().ok);
    OrvaneDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string ready = m_dir.File("inv.ready");
    ASSERT_TRUE(m_proc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "inventory", "orvanepeer"},
                             {"APP_CONF_FILE=" + m_dir.File("deploy.json"), "APP_ROOT=" + m_dir.Path(),
                              "ORVANEPEER_READY=" + ready, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                             m_dir.File("inv.out")));
    for (int i = 0; i < 1000 && !tolva_test::FileExists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(tolva_test::FileExists(ready)) << tolva_test::ReadFile(m_dir.File("inv.out"));
    m_handle = static_cast<uint16_t>(std::stoi(tolva_test::ReadFile(ready)));
  }
  void TearDown() override {
    if (m_proc.Pid() > 0) {
      m_proc.Signal(SIGTERM);
      EXPECT_EQ(0, m_proc.Wait(10000)) << tolva_test::ReadFile(m_dir.File("inv.out"));
    }
    OrvaneDbTest::TearDown();
  }
  std::string Extra() const override { return "\"nats\": {\"url\": \"" + TheTransport().nats.Url() + "\"}"; }
  // The answer (owned by the caller) of one command with the body.
  CmdMSG* Send(uint64_t code, const std::string& body) {
    CmdMSG* m = ZetoMakeCmdMsg(body.data(), body.size());
    m->m_ulCmdCode = static_cast<uint32_t>(code);
    m->m_usDstProcId = 3023;
    m->m_usDstHandle = m_handle;
    m->m_ucKind = ZETO_MSG_SYN_REQ;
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
  for (const CmdTableEntry* e = GetOrvaneCmdTable(); e->m_ulCmdCode != 0; ++e, ++rows) {
    std::unique_ptr<AsnType> req(e->m_pfnCreateReq());
    std::string body;
    ASSERT_EQ(0, codec->encode(req.get(), body)) << e->m_ulCmdCode;
    CmdMSG* answer = Send(e->m_ulCmdCode, body);
    ASSERT_NE(nullptr, answer) << e->m_ulCmdCode;
    static const std::set<uint64_t> kNotServed = {11535176, 2113934,  11535674, 11535675, 11534725,
                                                  11534726, 11534727, 11535498, 11535499, 11535497};
    const bool served = kNotServed.count(e->m_ulCmdCode) == 0;
    EXPECT_EQ(served ? ZETO_SUCCESS : ZETO_ERR_NOT_SUPPORTED, ZetoMsgGetErrorCode(answer)) << e->m_ulCmdCode;
    EXPECT_EQ(14, answer->m_ucSrcTmId) << e->m_ulCmdCode;
    EXPECT_EQ(3023, answer->m_usSrcProcId) << e->m_ulCmdCode;
    if (e->m_ulCmdCode == 11535170) {
      // A server process sends no token: no user, nothing read.
      asncustomer::AsnGetAllCustomerRsp rsp;
      ASSERT_EQ(0, codec->decode(&rsp, answer->Body(), answer->BodyLen()));
      ASSERT_TRUE(rsp.result->retCode);
      EXPECT_EQ(ORVANE_ERR_NO_TOKEN_USER, static_cast<uint32_t>(*rsp.result->retCode.get()));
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
  EXPECT_NE(ZETO_SUCCESS, ZetoMsgGetErrorCode(answer));
  delete answer;
}

ORVANE_BOTH_BACKENDS(InventoryProcess);

}  // namespace
