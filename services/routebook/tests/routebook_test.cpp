// The routebook module in this process (3001, local transport), on both back
// ends: the command-to-process map (1134598) and the processes of one code
// (1134599) with the miss cache on a manual clock and its bounds of size and
// age from the deployment file, a failing table read, and
// the system key pair (4193199) made by tolva-rsakey, checked against
// openssl and against the RSA relation of its numbers.
#include "Routebook.h"

#include <dlfcn.h>
#include <openssl/bn.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "McModuleTestEnv.h"
#include "ModuleMgr.h"
#include "ModuleTestSupport.h"
#include "RsaKeyMsg.h"
#include "SecureSetting.h"
#include "ZETOAESCipher.h"
#include "ZETOCommonUtils.h"
#include "ZetoClock.h"
#include "ZetoTaskCreator.h"
#include "routebook.h"
#include "udao.h"

using mctest::Call;
using mctest::CountTrace;
using mctest::McModuleTest;

namespace {

class Routebook : public McModuleTest {
 protected:
  void SetUp() override {
    McModuleTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Sql("drop view if exists MCDB..ProcCmdView");
    Sql("drop table if exists MCDB..tbl_ProcModule");
    Sql("drop table if exists MCDB..tbl_ModuleCmd");
    dao::CSqlSession s;
    ASSERT_TRUE(s.ExecAnySql("RoutebookTablesDAO::Create__ExecSql", dao::no_param).IsOK());
    ROUTEBOOK::CmdMissCache::Instance()->Clear();
  }
  void TearDown() override {
    zeto::SetClock(nullptr);
    McModuleTest::TearDown();
  }

  asn_frame::AsnGetCmdProcRsp All() {
    asn_frame::AsnGetCmdProcReq req;
    req.iCmdCode = new AsnInt(1134592);  // ignored
    asn_frame::AsnGetCmdProcRsp rsp;
    EXPECT_TRUE(Call(ROUTEBOOK::kGetCmdProcAll, req, rsp));
    return rsp;
  }
  std::vector<int> Single(int code, int* result = nullptr) {
    asn_frame::AsnGetCmdProcSingleReq req;
    req.iUserID = 77;
    req.iCmdCode = code;
    asn_frame::AsnGetCmdProcSingleRsp rsp;
    EXPECT_TRUE(Call(ROUTEBOOK::kGetCmdProcSingle, req, rsp));
    if (result != nullptr) *result = rsp.iResult.Value();
    std::vector<int> out;
    for (const AsnInt& p : rsp.procTypeList) out.push_back(static_cast<int>(p.Value()));
    return out;
  }
};

TEST(RoutebookLoad, CodesOnTheirTaskManagersAndMarkers) {
  for (auto [code, tm] : {std::pair<uint32_t, uint64_t>{1134598, 200}, {1134599, 200}, {4193199, 1}})
    ASSERT_NO_FATAL_FAILURE(tolva_test::ExpectCommandWithMarker(code, tm));
  ModuleObject* m = ModuleMgr::Instance()->FindModule("routebook");
  ASSERT_NE(nullptr, m);
  EXPECT_EQ(1, m->GetModuleID());
  EXPECT_EQ(0, m->Init());
  EXPECT_EQ(0, ROUTEBOOK::Init(0));
}

TEST(RoutebookHex, TwoLowerCaseDigitsPerByteKeepingLeadingZeros) {
  EXPECT_EQ("", ROUTEBOOK::HexText({}));
  EXPECT_EQ("0aff00", ROUTEBOOK::HexText({0x0A, 0xFF, 0x00}));
  EXPECT_EQ("01", ROUTEBOOK::HexText({0x01}));
}

TEST_P(Routebook, TheWholeMapInByteOrderWithItsFirstCallTrace) {
  Sql("insert into MCDB..tbl_ProcModule(iProcID, cmodule) values (3023, 'B'), (3001, 'a'), (3023, 'B'), (3010, "
      "'idle')");
  Sql("insert into MCDB..tbl_ModuleCmd(cModule, iCmdID) values ('B', 2), ('a', 1), ('AB', 9), ('B', 3)");
  std::string many;
  for (int i = 0; i < 70; ++i) many += std::string(i ? "," : "") + "('AB', " + std::to_string(100 + i) + ")";
  Sql("insert into MCDB..tbl_ModuleCmd(cModule, iCmdID) values " + many);
  mctest::ClearTrace();
  static bool firstSeen = false;
  const bool first = !firstSeen;
  firstSeen = true;
  asn_frame::AsnGetCmdProcRsp rsp = All();
  EXPECT_EQ(0, rsp.iResult.Value());
  // Modules by byte order (AB, B, a), codes in row order; AB is in no process.
  std::vector<std::string> modules;
  for (const asn_frame::AsnMoudleCmdNode& n : rsp.moudleCmdList) modules.push_back(n.cMoudlePath.str());
  EXPECT_EQ((std::vector<std::string>{"AB", "B", "a"}), modules);
  ASSERT_EQ(3u, rsp.moudleCmdList.Count());
  EXPECT_EQ(71u, rsp.moudleCmdList.begin()->iCmdCodeList.Count());
  // Processes ascending; the doubled row twice; a process without codes too.
  std::string procs;
  for (const asn_frame::AsnProcMoudleNode& n : rsp.procMoudleList) {
    procs += std::to_string(n.procType.Value()) + ":";
    for (const AsnOcts& m : n.cMoudlelist) procs += m.str() + ",";
    procs += " ";
  }
  EXPECT_EQ("3001:a, 3010:idle, 3023:B,B, ", procs);
  if (first) {
    // 71 codes of AB: lines of 32, 32 and 7 codes; one line for each other module.
    std::vector<size_t> sizes;
    for (const std::string& l : mctest::TraceLines())
      if (l.find("[ProcCmd]cmd:") != std::string::npos) sizes.push_back(std::count(l.begin(), l.end(), ','));
    EXPECT_EQ((std::vector<size_t>{32, 32, 7, 2, 1}), sizes);
    EXPECT_EQ(1, CountTrace("[ProcCmd]Module:AB------"));
    EXPECT_EQ(1, CountTrace("[ProcCmd]iProcID:3023------"));
    EXPECT_EQ(1, CountTrace("[ProcCmd]Modules:B,B,"));
  }
  mctest::ClearTrace();
  All();
  EXPECT_EQ(0, CountTrace("[ProcCmd]"));
}

TEST_P(Routebook, EmptyTablesGiveSuccessAndEmptyLists) {
  asn_frame::AsnGetCmdProcRsp empty = All();
  EXPECT_EQ(0, empty.iResult.Value());
  EXPECT_EQ(0u, empty.procMoudleList.Count());
  EXPECT_EQ(0u, empty.moudleCmdList.Count());
}

TEST_P(Routebook, OneCodeAndTheMissCacheOnTheProcessClock) {
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  Sql("insert into MCDB..tbl_ProcModule(iProcID, cmodule) values (3001, 'mc'), (3006, 'mon'), (3006, 'mc')");
  Sql("insert into MCDB..tbl_ModuleCmd(cModule, iCmdID) values ('mc', 4193199), ('mon', 11534350)");
  mctest::ClearTrace();
  std::vector<int> procs = Single(4193199);
  std::sort(procs.begin(), procs.end());
  EXPECT_EQ((std::vector<int>{3001, 3006}), procs);
  EXPECT_EQ(1, CountTrace("cmdcode=4193199, proclist=("));
  EXPECT_EQ(1, CountTrace(",count=2)"));

  // A code without processes; rows added afterwards stay unseen while the
  // miss is fresh (10 s, exactly 300 s) and are read at 301 s.
  int result = -1;
  EXPECT_TRUE(Single(31000, &result).empty());
  EXPECT_EQ(0, result);
  Sql("insert into MCDB..tbl_ModuleCmd(cModule, iCmdID) values ('mon', 31000)");
  clock.Advance(std::chrono::seconds(10));
  mctest::ClearTrace();
  EXPECT_TRUE(Single(31000).empty());
  EXPECT_EQ(1, CountTrace("cmdcode(31000) in miscatche"));
  clock.Advance(std::chrono::seconds(290));
  EXPECT_TRUE(Single(31000).empty());
  clock.Advance(std::chrono::seconds(1));
  EXPECT_EQ(std::vector<int>{3006}, Single(31000));
  // A found code is never cached: a removed relation shows at once.
  Sql("delete from MCDB..tbl_ModuleCmd where iCmdID = 31000");
  EXPECT_TRUE(Single(31000).empty());
}

// The miss cache bounded by the deployment file: three misses, each
// forgotten after 300 s whatever the file says of their life. Codes without
// processes never fill it past three, the oldest going first, and a stale
// miss is dropped and read again.
class RoutebookBoundedMisses : public Routebook {
 protected:
  std::string Extra() const override { return R"("routebook": {"missLifeSeconds": 60, "missCacheSize": 3})"; }
};

TEST_P(RoutebookBoundedMisses, TheMissCacheKeepsItsSizeAndAge) {
  zeto::ManualClock clock;
  zeto::SetClock(&clock);
  ROUTEBOOK::CmdMissCache* misses = ROUTEBOOK::CmdMissCache::Instance();
  EXPECT_EQ(300, ROUTEBOOK::CmdMissCache::LifeSeconds());
  EXPECT_EQ(3u, ROUTEBOOK::CmdMissCache::MaxEntries());
  for (int code = 40001; code <= 40100; ++code) {
    EXPECT_TRUE(Single(code).empty());
    EXPECT_LE(misses->Size(), 3u) << code;
  }
  EXPECT_EQ(3u, misses->Size());
  // The newest three are answered from the cache, an evicted one is read.
  for (int code : {40098, 40099, 40100}) EXPECT_TRUE(misses->IsMissFresh(static_cast<uint64_t>(code))) << code;
  EXPECT_FALSE(misses->IsMissFresh(40001));
  Sql("insert into MCDB..tbl_ProcModule(iProcID, cmodule) values (3006, 'mon')");
  Sql("insert into MCDB..tbl_ModuleCmd(cModule, iCmdID) values ('mon', 40001), ('mon', 40100)");
  EXPECT_EQ(std::vector<int>{3006}, Single(40001));
  EXPECT_TRUE(Single(40100).empty()) << "still a fresh miss";
  // Past its life a miss is forgotten and the code read again.
  clock.Advance(std::chrono::seconds(61));
  EXPECT_TRUE(Single(40100).empty()) << "fresh for 300 s";
  clock.Advance(std::chrono::seconds(240));
  mctest::ClearTrace();
  EXPECT_EQ(std::vector<int>{3006}, Single(40100));
  EXPECT_EQ(0, CountTrace("in miscatche"));
  EXPECT_EQ(2u, misses->Size());
  // Marking a miss sweeps out the stale ones.
  EXPECT_TRUE(Single(40200).empty());
  EXPECT_EQ(1u, misses->Size());
}

// Settings out of range fall back to the defaults.
class RoutebookBadMissSettings : public Routebook {
 protected:
  std::string Extra() const override { return R"("routebook": {"missCacheSize": "7"})"; }
};

TEST_P(RoutebookBadMissSettings, FallBackToTheDefaults) {
  EXPECT_EQ(ROUTEBOOK::kMissCacheSize, ROUTEBOOK::CmdMissCache::MaxEntries());
}

TEST_P(Routebook, AFailingTableReadAnswersItsCode) {
  Sql("drop view MCDB..ProcCmdView");
  Sql("drop table MCDB..tbl_ModuleCmd");
  mctest::ClearTrace();
  asn_frame::AsnGetCmdProcRsp rsp = All();
  EXPECT_EQ(ROUTEBOOK::kErrDb, rsp.iResult.Value());
  EXPECT_EQ(0u, rsp.procMoudleList.Count());
  EXPECT_EQ(1, CountTrace("[GetAllModuleCmdTbl] failed! sql = select cModule,iCmdID from tbl_ModuleCmd"));
  // 1134599: the failure's code and no miss recorded, so the code is read
  // again at the next request.
  int result = -1;
  EXPECT_TRUE(Single(5, &result).empty());
  EXPECT_EQ(ROUTEBOOK::kErrDb, result);
  EXPECT_EQ(1, CountTrace("[GetCmdProcList] failed! sql = select iProcID from ProcCmdView where iCmdID = 5"));
  EXPECT_FALSE(ROUTEBOOK::CmdMissCache::Instance()->IsMissFresh(5));
  result = -1;
  EXPECT_TRUE(Single(5, &result).empty());
  EXPECT_EQ(ROUTEBOOK::kErrDb, result);
  EXPECT_EQ(2, CountTrace("[GetCmdProcList] failed! sql = select iProcID from ProcCmdView where iCmdID = 5"));
  // Once the tables are back, the code is routed at once.
  {
    dao::CSqlSession s;
    ASSERT_TRUE(s.ExecAnySql("RoutebookTablesDAO::Create__ExecSql", dao::no_param).IsOK());
  }
  Sql("insert into MCDB..tbl_ProcModule(iProcID, cmodule) values (3006, 'mon')");
  Sql("insert into MCDB..tbl_ModuleCmd(cModule, iCmdID) values ('mon', 5)");
  result = -1;
  EXPECT_EQ(std::vector<int>{3006}, Single(5, &result));
  EXPECT_EQ(0, result);
  Sql("drop view MCDB..ProcCmdView");
  Sql("drop table MCDB..tbl_ProcModule");
  EXPECT_EQ(ROUTEBOOK::kErrDb, All().iResult.Value());
}

class RoutebookKey : public Routebook {
 protected:
  void SetUp() override {
    Routebook::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    m_settings = m_dir.File("secure-settings.conf");
    std::string out;
    ASSERT_EQ(0, tolva_test::RunToEnd({tolva_test::BinaryPath("tolva-rsakey"), "--secure-settings", m_settings},
                                      {"TOLVA_KEY_FILE=" + m_dir.File("keys/tolva.key")}, m_dir.File("rsakey.out"),
                                      60000, out))
        << out;
    ZETOSetting::SecureSetting::Instance()->SetPath(m_settings);
  }
  void TearDown() override {
    ZETOSetting::SecureSetting::Instance()->SetPath("");
    Routebook::TearDown();
  }
  asn_security::AsnGetRsaKeyRsp Key(const std::string& token = "") {
    asn_security::AsnGetRsaKeyReq req;
    req.userID = 0;
    asn_security::AsnGetRsaKeyRsp rsp;
    EXPECT_TRUE(Call(ROUTEBOOK::kGetRsaKey, req, rsp, token));
    return rsp;
  }
  static std::string Plain(const AsnOcts& enciphered) {
    std::string plain;
    EXPECT_EQ(0, ZETOAESCipher::decryptEx(enciphered.str(), plain, 19));
    return plain;
  }
  static bool Empty(const asn_security::AsnGetRsaKeyRsp& r) {
    return r.publicKey->modulus.str().empty() && r.publicKey->exponent.str().empty() &&
           r.privateKey->modulus.str().empty() && r.privateKey->exponent.str().empty();
  }
  std::string m_settings;
};

TEST_P(RoutebookKey, ServerProcessesGetThePairThatOpensslReads) {
  asn_security::AsnGetRsaKeyRsp rsp = Key();
  ASSERT_EQ(0, rsp.result.Value());
  const std::string n = rsp.publicKey->modulus.str();
  EXPECT_EQ(512u, n.size());
  EXPECT_EQ("010001", rsp.publicKey->exponent.str());
  EXPECT_EQ(n, Plain(rsp.privateKey->modulus));
  // Two answers carry different cipher texts of the same numbers.
  asn_security::AsnGetRsaKeyRsp again = Key();
  EXPECT_NE(rsp.privateKey->modulus.str(), again.privateKey->modulus.str());
  EXPECT_EQ(Plain(rsp.privateKey->exponent), Plain(again.privateKey->exponent));

  // openssl reads the stored PEM with the stored password: the same modulus.
  std::string pem64, keypass, pem, password;
  ASSERT_EQ(0, ZETOSetting::SecureSetting::Instance()->GetParam("/zeto/common/rsakey/pemkey", pem64));
  ASSERT_EQ(0, ZETOSetting::SecureSetting::Instance()->GetParam("/zeto/common/rsakey/keypass", keypass));
  ASSERT_TRUE(ZETOCommonUtils::base64Decode(pem64, pem));
  ASSERT_EQ(0u, keypass.find("privateKeyPassword="));
  ASSERT_EQ(0, ZETOAESCipher::decryptEx(keypass.substr(19), password, 19));
  tolva_test::WriteFile(m_dir.File("key.pem"), pem);
  tolva_test::WriteFile(m_dir.File("pass"), password);
  std::string out;
  ASSERT_EQ(0, tolva_test::RunToEnd({"openssl", "rsa", "-in", m_dir.File("key.pem"), "-passin",
                                     "file:" + m_dir.File("pass"), "-noout", "-modulus"},
                                    {}, m_dir.File("openssl.out"), 30000, out))
      << out;
  std::string upper = n;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  EXPECT_NE(std::string::npos, out.find("Modulus=" + upper)) << out;

  // The numbers are a key pair: (m^e)^d = m mod n.
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM *bn = nullptr, *be = nullptr, *bd = nullptr;
  ASSERT_NE(0, BN_hex2bn(&bn, n.c_str()));
  ASSERT_NE(0, BN_hex2bn(&be, rsp.publicKey->exponent.c_str()));
  ASSERT_NE(0, BN_hex2bn(&bd, Plain(rsp.privateKey->exponent).c_str()));
  BIGNUM* m = BN_new();
  BIGNUM* c = BN_new();
  BIGNUM* back = BN_new();
  BN_set_word(m, 123456789);
  ASSERT_EQ(1, BN_mod_exp(c, m, be, bn, ctx));
  ASSERT_EQ(1, BN_mod_exp(back, c, bd, bn, ctx));
  EXPECT_EQ(0, BN_cmp(m, back));
  for (BIGNUM* b : {bn, be, bd, m, c, back}) BN_free(b);
  BN_CTX_free(ctx);
}

TEST_P(RoutebookKey, AClientOrAMissingOrDamagedKeyGetsACodeAndNoKey) {
  // A client's token: refused before any setting is read.
  asn_security::AsnGetRsaKeyRsp client = Key(Token());
  EXPECT_EQ(ROUTEBOOK::kErrNotServer, client.result.Value());
  EXPECT_TRUE(Empty(client));

  ZETOSetting::SecureSetting* s = ZETOSetting::SecureSetting::Instance();
  std::string pem, keypass;
  ASSERT_EQ(0, s->GetParam("/zeto/common/rsakey/pemkey", pem));
  ASSERT_EQ(0, s->GetParam("/zeto/common/rsakey/keypass", keypass));
  struct Case {
    const char* name;
    std::string pem, keypass;  // "-" leaves the setting out
    int result;                // -1: any non-zero
    const char* trace;
  } cases[] = {
      {"no PEM", "-", keypass, ROUTEBOOK::kErrNoKey, "get SETTING_PATH_RSA_PEM failed."},
      {"no password", pem, "-", ROUTEBOOK::kErrNoKey, "get SETTING_PATH_RSA_KEYPASS failed."},
      // (no mark: an empty text, which deciphers to an empty password that
      // does not open the key)
      {"no password mark", pem, "password=abc", ROUTEBOOK::kErrBadKey, "pstSecPkey is NULL."},
      {"password not deciphered", pem, "privateKeyPassword=Z19$00000000$00ff", -1, "decrypt error!"},
      {"damaged PEM", "bm90IGEga2V5", keypass, ROUTEBOOK::kErrBadKey, "pstSecPkey_decode is NULL."},
      {"PEM not base64", "***", keypass, ROUTEBOOK::kErrBadKey, "pstSecPkey_decode is NULL."},
      {"blanks around the password", pem, "privateKeyPassword=  " + keypass.substr(19) + " \n", 0, nullptr},
  };
  for (const Case& c : cases) {
    s->RemoveParam("/zeto/common/rsakey/pemkey");
    s->RemoveParam("/zeto/common/rsakey/keypass");
    if (c.pem != "-") {
      ASSERT_EQ(0, s->SetParam("/zeto/common/rsakey/pemkey", c.pem));
    }
    if (c.keypass != "-") {
      ASSERT_EQ(0, s->SetParam("/zeto/common/rsakey/keypass", c.keypass));
    }
    mctest::ClearTrace();
    asn_security::AsnGetRsaKeyRsp r = Key();
    if (c.result == 0) {
      EXPECT_EQ(0, r.result.Value()) << c.name;
      EXPECT_FALSE(Empty(r)) << c.name;
      continue;
    }
    if (c.result > 0)
      EXPECT_EQ(c.result, r.result.Value()) << c.name;
    else
      EXPECT_NE(0, r.result.Value()) << c.name;
    EXPECT_TRUE(Empty(r)) << c.name;
    EXPECT_EQ(1, CountTrace(c.trace)) << c.name;
  }
}

MC_BOTH_BACKENDS(Routebook);
MC_BOTH_BACKENDS(RoutebookKey);
MC_BOTH_BACKENDS(RoutebookBoundedMisses);
MC_BOTH_BACKENDS(RoutebookBadMissSettings);

}  // namespace
