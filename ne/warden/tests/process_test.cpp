// The device access process (3000) for real: tolva-launch with the test boot
// library loading "warden", a private NATS server, SQLite or PostgreSQL. A
// client (this process) saves and reads fingerprints with its token over
// the transport and reads them back from the process's web server. The
// install holds the module's command table (the save's right is its row).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "AsnCodec.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "ModuleTestSupport.h"
#include "SshFingerprintStore.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "WardenSecurity.h"
#include "WardenTransport.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "udao.h"

namespace {

using warden_test::TheTransport;

// The test process and the child work on the same data: SetUp() writes one deploy file and one key
// file, uses both here and passes their paths to the child. A test can therefore add users and
// issue tokens directly in the security store, and the child recognises them. The parameter names
// the database backend.
class DeviceAccessProcess : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheTransport().ok);
    // Picked before the deploy file is written, because that file tells the child which port to
    // bind; the test later builds its URLs from the same number.
    m_web = tolva_test::FreePort();
    m_deploy = m_dir.File("deploy.json");
    tolva_test::LoadDbDeployFile(m_deploy, GetParam(), m_dir.Path() + "/db",
                                 R"("nats": {"url": ")" + TheTransport().nats.Url() +
                                     R"("}, "web": {"bind": "127.0.0.1", "port": )" + std::to_string(m_web) + "}");
    // A skip or a fatal assertion inside a helper only returns from that helper, so SetUp() has to
    // look for both itself before going on.
    if (IsSkipped() || HasFatalFailure()) return;
    // The same path goes to the child as TOLVA_KEY_FILE below; with different keys, tokens issued
    // here would mean nothing there.
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    ASSERT_EQ(0, Warden::CreateSshFingerprintTable());
    ASSERT_TRUE(tolva_test::InstallPackageFiles(m_dir.Path(), {"rtsp/warden/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp"}));
    const std::string ready = m_dir.File("3000.ready");
    ASSERT_TRUE(m_proc.Start({tolva_test::BinaryPath("tolva-launch"), "--name", "gatehouse", "svctestboot"},
                             {"APP_CONF_FILE=" + m_deploy, "APP_ROOT=" + m_dir.Path(), "SVCBOOT_PROC=3000",
                              "SVCBOOT_MODULES=warden", "SVCBOOT_WEB=1", "SVCBOOT_READY=" + ready,
                              "TOLVA_KEY_FILE=" + m_dir.File("keys/tolva.key"),
                              "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
                             m_dir.File("3000.out")));
    // At most 800 waits of 25 ms, so 20 seconds; the loop ends as soon as the ready file exists.
    // On a timeout the assertion prints the child's output.
    for (int i = 0; i < 800 && !tolva_test::FileExists(ready); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_TRUE(tolva_test::FileExists(ready)) << tolva_test::ReadFile(m_dir.File("3000.out"));
    // The ready file holds a number, which Send() uses as the destination handle of its messages.
    m_handle = static_cast<uint16_t>(std::stoi(tolva_test::ReadFile(ready)));
  }
  void TearDown() override {
    // TearDown() also runs when SetUp() stopped early, so only a child that was started is
    // signalled. It must then exit with 0 within ten seconds.
    if (m_proc.Pid() > 0) {
      m_proc.Signal(SIGTERM);
      EXPECT_EQ(0, m_proc.Wait(10000)) << tolva_test::ReadFile(m_dir.File("3000.out"));
    }
    ZetoKeyStore::Instance().SetPath("");
  }
  // Adds a user and issues a token for it, valid for 3600 seconds from 127.0.0.1. With `right` the
  // user also gets the right 201/320 and device 31; without it the user exists but holds neither.
  // Callers append the backend's name to keep the user names of the runs apart.
  std::string Token(const std::string& name, bool right) {
    uint32_t id = 0;
    EXPECT_EQ(0, ZetoGetSecStore().AddUser(name, id));
    if (right) {
      EXPECT_EQ(0, ZetoGetSecStore().AddRight(id, ZetoRight{201, 320, -1, -1}));
      EXPECT_EQ(0, ZetoGetSecStore().AddDevice(id, 31));
    }
    std::string t;
    EXPECT_EQ(0, ZETOsm::IssueToken(id, "127.0.0.1", 3600, t));
    return t;
  }
  // True means only that an answer came and could be decoded: a refused command returns true as
  // well and carries its code in the result. False stands for a failed encoding, exchange or
  // decoding.
  template <class Rsp>
  bool Send(uint32_t code, AsnType& req, const std::string& token, Rsp& rsp) {
    std::string enc;
    if (!AsnEncode(req, enc)) return false;
    CmdMSG* m = ZetoMakeCmdMsg(enc.data(), enc.size());
    // From the client address the token was issued for, as a client sends.
    const uint8_t client[4] = {127, 0, 0, 1};
    // Copying bytes keeps the address octets in this order in memory whatever the host's byte
    // order.
    std::memcpy(&m->m_ulEventId, client, sizeof client);
    if (!token.empty()) ZetoMsgSetToken(m, token);
    m->m_ulCmdCode = code;
    m->m_usDstProcId = 3000;
    m->m_usDstHandle = m_handle;
    m->m_ucDstTmId = 1;
    m->m_ucKind = ZETO_MSG_SYN_REQ;
    std::string answer;
    return tolva_test::ExchangeSync(m, 20, answer) && AsnDecode(rsp, answer) != 0;
  }
  // Declared before m_proc, so destroyed after it: the directory outlives the child object that
  // uses its files.
  tolva_test::TempDir m_dir;
  std::string m_deploy;
  int m_web = 0;
  uint16_t m_handle = 0;
  tolva_test::ChildProcess m_proc;
};

TEST_P(DeviceAccessProcess, SavesAndListsFingerprintsForAUserWithTheRight) {
  const std::string ok = Token("keeper" + GetParam(), true);
  asn_security::AsnSaveSSHFingerReq save;
  save.userID.Set(1);
  asn_security::AsnSSHFinger* f = save.fingerList.Append();
  // Device 31 is the one Token() assigns to the user.
  f->neid.Set(31);
  f->devip.Set("10.1.0.31");
  f->unknownFinger.Set("SHA256:abc");
  asn_security::AsnTestFtpRsp saved;
  ASSERT_TRUE(Send(4193228, save, ok, saved)) << tolva_test::ReadFile(m_dir.File("3000.out"));
  EXPECT_EQ(0, saved.result.Value());
  // Without the right: the check's code, nothing stored.
  asn_security::AsnSaveSSHFingerReq other = save;
  // Device 32 differs from the saved one, so a row stored by mistake would show up in the listing.
  other.fingerList.At(0)->neid.Set(32);
  asn_security::AsnTestFtpRsp refused;
  ASSERT_TRUE(Send(4193228, other, Token("nobody" + GetParam(), false), refused));
  EXPECT_EQ(0x42005079, refused.result.Value());

  asn_security::AsnGetSSHFingerReq get;
  // Asks for both devices, which lets the count of one below prove that the refused save left no
  // row.
  for (int id : {31, 32}) get.neidList.GetOrCreate()->Append()->Set(id);
  asn_security::AsnGetSSHFingerRsp got;
  ASSERT_TRUE(Send(4193227, get, ok, got));
  EXPECT_EQ(0, got.result.Value());
  ASSERT_EQ(1u, got.fingerList.Count());
  // The text was sent as unknownFinger and comes back as knownFinger.
  EXPECT_EQ("SHA256:abc", got.fingerList.At(0)->knownFinger.str());
  // The listing is served to every caller, one whose user is unknown too.
  std::string stranger;
  ASSERT_EQ(0, ZETOsm::IssueToken(987654, "127.0.0.1", 3600, stranger));
  asn_security::AsnGetSSHFingerRsp listed;
  ASSERT_TRUE(Send(4193227, get, stranger, listed));
  EXPECT_EQ(0, listed.result.Value());
  EXPECT_EQ(1u, listed.fingerList.Count());

  // The same row through the process's web server.
  std::string out;
  // Without its fail option curl exits with 0 on an HTTP error too, so the search in the body is
  // the real check.
  ASSERT_EQ(0, tolva_test::RunToEnd({"curl", "-s", "-H", "x-user-token: " + ok,
                                     "http://127.0.0.1:" + std::to_string(m_web) + "/rest/gatehouse/v1/fingerprint?DevID=31"},
                                    {}, m_dir.File("curl.out"), 30000, out));
  EXPECT_NE(std::string::npos, out.find("SHA256:abc")) << out;
  // Read without a token too.
  ASSERT_EQ(0,
            tolva_test::RunToEnd(
                {"curl", "-s", "http://127.0.0.1:" + std::to_string(m_web) + "/rest/gatehouse/v1/fingerprint?DevID=31"},
                {}, m_dir.File("curl2.out"), 30000, out));
  EXPECT_NE(std::string::npos, out.find("SHA256:abc")) << out;
}

// The lambda makes the backend the test name's suffix, as in ".../sqlite"; suffixes must be unique
// and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Backends, DeviceAccessProcess, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
