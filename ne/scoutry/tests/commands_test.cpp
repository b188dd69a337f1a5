// The clients' commands over NATS in a process of their own making (3022,
// task manager 1) on both back ends, with the NE creation service stand-in
// (process 178): rights of a client token, the parameters with their
// switches and kept password, info and filter, the create command's
// batches, failures and cancellation, deletion, and the operation logs,
// which never hold the creation password.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "AsnCodec.h"
#include "CmdInfoUtil.h"
#include "CmdMSG.h"
#include "DbTestEnv.h"
#include "ModuleMgr.h"
#include "NEDectDataMgr.h"
#include "QScoutry.h"
#include "ScoutryCommands.h"
#include "ScoutryCreate.h"
#include "ScoutryNotifyMgr.h"
#include "ScoutryTestCall.h"
#include "ScoutryTestEnv.h"
#include "ScoutryUtil.h"
#include "SecStoreTestSupport.h"
#include "SysConfReader.h"
#include "TEScoutryDBOper.h"
#include "TestSupport.h"
#include "VUDOProgress.h"
#include "VUDOScript.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoTaskCreator.h"
#include "ZetoTaskMgr.h"
#include "asnglobal.h"
#include "asnscoutry.h"
#include "udao.h"

using namespace asnscoutry;

namespace {

const char kSecret[] = "Cr3ation-Secret!";

bool WaitFor(const std::function<bool()>& f, int ms = 20000) {
  for (int i = 0; i < ms / 10; ++i) {
    if (f()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return f();
}

// Progress reports that reach this process (the client of the commands).
std::mutex g_progressMutex;
std::vector<int> g_progress;
int OnProgress(CmdMSG* msg, std::string&, ZetoGnlTask*) {
  VUDO_util::ProgressReport r;
  if (VUDO_util::DecodeProgressReport(msg->Body(), msg->BodyLen(), r)) {
    std::lock_guard<std::mutex> lock(g_progressMutex);
    g_progress.push_back(r.percent);
  }
  return 0;
}

void CopyInto(const std::string& rel, const std::string& root) {
  std::filesystem::create_directories(std::filesystem::path(root + "/" + rel).parent_path());
  tolva_test::WriteFile(root + "/" + rel, tolva_test::ReadFile(tolva_test::SourceDir() + "/package/" + rel));
}

struct World {
  tolva_test::TempDir dir;
  tolva_test::NatsServer nats{dir.Path()};
  tolva_test::ChildProcess creator, mc;
  std::string keyFile;
  bool ok = false;
  std::string why;
  World() {
    const char* root = std::getenv("APP_ROOT");
    if (root == nullptr) {
      why = "APP_ROOT is not set";
      return;
    }
    CopyInto("common/concordmgr/res/en_US/scoutry.res", root);
    CopyInto("rtsp/scoutry/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp", root);
    CopyInto("rtsp/scoutry/etc/objecttype/en_US/MCDB..tbl_ObjectType.bcp", root);
    if (!nats.Start()) {
      why = "NATS does not start";
      return;
    }
    const std::string conf = nats.WriteDeployFile();
    if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(conf) != 0) {
      why = "the deployment file is not read";
      return;
    }
    if (!InitProcessEnv(3022, nullptr, false, 0, nullptr, true)) {
      why = "the process does not start";
      return;
    }
    auto* tm = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 1, 4);
    if (tm->InitEnv() != 1 || ZetoAppMgr::Instance()->TMInsertTaskMgr(tm, false) != 0) {
      why = "task manager 1 does not start";
      return;
    }
    auto* tm2 = new ZetoGnlTaskMgr(ZetoAppMgr::Instance(), ZetoGetThrMgr(), 2, 2);
    if (tm2->InitEnv() != 1 || ZetoAppMgr::Instance()->TMInsertTaskMgr(tm2, false) != 0) {
      why = "task manager 2 does not start";
      return;
    }
    if (VUDO_util::InitProgressTask(2) != 0) {
      why = "the progress manager does not start";
      return;
    }
    ZetoTaskCreator::Instance()->RegisterRawCmd(VUDO_util::ZETO_PROGRESS_REPORT_CMD, 2, nullptr, &OnProgress);
    // The install key of this process, and the management-centre stand-in
    // that hands out the system RSA key pair under it.
    keyFile = dir.File("keys/tolva.key");
    ZetoKeyStore::Instance().SetPath(keyFile);
    if (ZetoKeyStore::Instance().Init() != 0) {
      why = "no install key";
      return;
    }
    const std::string pem = dir.File("rsa.pem");
    tolva_test::ChildProcess gen;
    if (!gen.Start({"openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048", "-out", pem}) ||
        gen.Wait(60000) != 0) {
      why = "no RSA key pair";
      return;
    }
    const std::string mcReady = dir.File("mc.ready");
    if (!mc.Start(
            {tolva_test::BinaryPath("tolva-launch"), "--name", "mcstandin", "mcstandin"},
            {"APP_CONF_FILE=" + conf, "MCSTANDIN_READY=" + mcReady, "MCSTANDIN_LOG=" + dir.File("mc.requests"),
             "MCSTANDIN_RSA_PEM=" + pem, "TOLVA_KEY_FILE=" + keyFile, "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
            dir.File("mc.out")) ||
        !WaitFor([&] { return tolva_test::FileExists(mcReady); }, 15000)) {
      why = "the management-centre stand-in does not start";
      return;
    }
    const std::string ready = dir.File("creator.ready");
    if (!creator.Start(
            {tolva_test::BinaryPath("tolva-launch"), "--name", "necreator", "simnecreator"},
            {"APP_CONF_FILE=" + conf, "SIMNECREATOR_READY=" + ready, "SIMNECREATOR_LOG=" + dir.File("created.txt"),
             "SIMNECREATOR_CONTROL=" + dir.File("control"), "TOLVA_MODULE_PATH=" + tolva_test::LibraryDir()},
            dir.File("creator.out"))) {
      why = "the creation service stand-in does not start";
      return;
    }
    SetScoutryLineObserver(&scoutry_test::CatchLine);  // every line the module traces, to look for the secret
    ok = WaitFor([&] { return tolva_test::FileExists(ready); }, 10000);
    if (!ok) why = "the creation service stand-in is not ready";
  }
  ~World() {
    SetScoutryLineObserver(nullptr);
    mc.Signal(SIGTERM);
    mc.Wait(10000);
    creator.Signal(SIGTERM);
    creator.Wait(10000);
  }
  std::vector<std::string> Created() { return tolva_test::SplitLines(tolva_test::ReadFile(dir.File("created.txt"))); }
  void Control(const std::string& text) { tolva_test::WriteFile(dir.File("control"), text); }
};

World& TheWorld() {
  static World w;
  return w;
}

// Sends one command over the transport to this process, as a client of the
// token ("" = a server process).
template <class Rsp>
bool Send(uint32_t code, const AsnType& req, Rsp& rsp, const std::string& token) {
  std::string enc;
  if (!AsnEncode(req, enc)) return false;
  CmdMSG* m = scoutry_test::ToModule(code, enc);
  // From the client address the tokens are issued for.
  const uint8_t client[4] = {10, 1, 2, 3};
  std::memcpy(&m->m_ulEventId, client, sizeof client);
  if (!token.empty() && ZetoMsgSetToken(m, token) != 0) return false;
  return scoutry_test::Ask(m, 60, rsp);
}

std::string Rsa(const std::string& plain) {
  std::string t = plain;
  EXPECT_EQ(0, ScoutryRSA::Encrypt(t));
  return t;
}

// The module's detail of a record (the writer puts the code's text before
// the detail of a failed operation).
std::string Detail(const ZetoAuditRecord& a) {
  const size_t cut = a.errCode != 0 ? a.detail.find("\n\n") : std::string::npos;
  return cut == std::string::npos ? a.detail : a.detail.substr(cut + 2);
}

long long Code(const AsnErrInfoReturn& r) { return r.result ? r.result->Value() : -1; }

class ScoutryCommands : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheWorld().ok) << TheWorld().why << tolva_test::ReadFile(TheWorld().dir.File("creator.out"));
    scoutry_test::LoadDeployment(m_dir, GetParam(), TheWorld().keyFile,
                                 R"("nats": {"url": ")" + TheWorld().nats.Url() + R"("})");
    if (IsSkipped() || HasFatalFailure()) return;
    m_store = ZetoOpenMcdbSecStore();
    ASSERT_NE(nullptr, m_store);
    ZetoSetSecStore(m_store.get());
    ns_mantlekit::ZetoCommonDBUtility::Instance()->SetCmdLoaded(false);
    scoutry_test::EmptyTablesAndCaches({"tbl_scoutry_ne", "tbl_scoutry_para"});
    if (HasFatalFailure()) return;
    NEDectDataMgr::instance().GetUsrPara();
    ModuleObject* m = ModuleMgr::Instance()->FindModule("scoutry");
    ASSERT_NE(nullptr, m);
    ASSERT_EQ(0, m->Init());
    m_token = User("ops", true, m_uid);
    m_plain = User("guest", false, m_guest);
    m_auditStart = Audit().size();
    TheWorld().Control("");
    scoutry_test::Lines().Clear();
  }
  void TearDown() override {
    scoutry_test::ClearCaches();
    ZetoSetSecStore(nullptr);
    ZetoKeyStore::Instance().SetPath("");
  }
  std::string User(const std::string& name, bool right, uint32_t& id) {
    const ZetoRight detection{201, 100, 0, -1};
    return tolva_test::NewUserToken(*m_store, name, right ? &detection : nullptr, "10.1.2.3", id);
  }
  std::vector<ZetoAuditRecord> Audit() { return tolva_test::AuditFrom(*m_store); }
  // The operation-log records written since the test began.
  std::vector<ZetoAuditRecord> NewAudit() { return tolva_test::AuditFrom(*m_store, m_auditStart); }
  // Detected NEs behind a gateway that is not itself detected (one request
  // per batch); their serials.
  std::vector<long long> Detected(int n, uint32_t base) {
    std::vector<long long> serials;
    for (int i = 0; i < n; ++i) {
      TransNERecord r;
      r.mPhyID = base + static_cast<uint32_t>(i);
      r.mName = "NE" + std::to_string(r.mPhyID >> 16) + "-" + std::to_string(r.mPhyID & 0xFFFF);
      r.mGne.mGneID = 0x10000;
      r.mGne.mIpAddr = "127.0.0.2";
      r.mGne.mPort = 1400;
      EXPECT_EQ(0, NEDectDataMgr::instance().NewNE(r));
      serials.push_back(static_cast<long long>(r.mSerial));
    }
    return serials;
  }
  AsnNeCreateRsp Create(const std::vector<long long>& serials, const std::string& token, int mission = 0) {
    AsnNeCreateReq req;
    req.userId.Set(m_uid);
    req.missionId.Set(mission);
    for (long long s : serials) req.neInfoLst.Append()->serialNo.Set(s);
    AsnNeCreateRsp rsp;
    EXPECT_TRUE(Send(SCOUTRY_CMD_CREATE_NE, req, rsp, token));
    return rsp;
  }
  void ExpectNoSecret() {
    for (const ZetoAuditRecord& a : Audit()) EXPECT_EQ(std::string::npos, a.detail.find(kSecret)) << a.detail;
    std::vector<ZetoSysLogRecord> sys;
    m_store->ReadSysLog(100000, sys);
    for (const ZetoSysLogRecord& s : sys) EXPECT_EQ(std::string::npos, s.description.find(kSecret));
    for (const std::string& l : scoutry_test::Lines().All()) EXPECT_EQ(std::string::npos, l.find(kSecret)) << l;
  }
  AsnScoutryCfgSetReq SetReq(int detect, bool withCreate, const std::string& password) {
    AsnScoutryCfgSetReq r;
    r.userId.Set(m_uid);
    r.isAutoDetect.Set(detect);
    if (withCreate) {
      AsnAutoCreateCfg* c = r.asnAutoCreate.GetOrCreate();
      c->isAutoCreate.Set(1);
      c->strUserName.Set("root");
      c->createMode.Set(1);
      c->strPassWord.Set(password.empty() ? std::string() : Rsa(password));
      r.isAutoUpload.GetOrCreate()->Set(1);
    }
    return r;
  }
  tolva_test::TempDir m_dir;
  std::unique_ptr<ZetoSecStore> m_store;
  std::string m_token, m_plain;
  uint32_t m_uid = 0, m_guest = 0;
  size_t m_auditStart = 0;
};

}  // namespace

TEST_P(ScoutryCommands, ParametersSwitchesRightsAndKeptPassword) {
  // Both switches off: nothing optional in the answer.
  AsnScoutryCfgGetReq get;
  AsnScoutryCfgGetRsp off;
  ASSERT_TRUE(Send(SCOUTRY_CMD_GET_USR_PARAM, get, off, m_token));
  EXPECT_EQ(0, off.isAutoDetect.Value());
  EXPECT_FALSE(off.asnAutoCreate);
  EXPECT_FALSE(off.isAutoUpload);
  EXPECT_TRUE(off.result->isSuccess.Value());

  // A user without the right changes nothing and leaves no log.
  AsnScoutryCfgGetRsp refused;
  ASSERT_TRUE(Send(SCOUTRY_CMD_SET_USR_PARAM, SetReq(3, true, kSecret), refused, m_plain));
  ASSERT_TRUE(refused.result->retCode);
  EXPECT_EQ(0x42005079, refused.result->retCode->Value());
  EXPECT_FALSE(NEDectDataMgr::instance().GetUsrPara().mEnableOld);

  // The two switches are told whoever asks: the question changes nothing
  // and reveals nothing.
  for (const std::string& who : {m_token, m_plain, std::string("not-a-token"), std::string()}) {
    q_scoutry::QAsnReportSwitchReq sw;
    q_scoutry::QAsnReportSwitchRsp swr;
    ASSERT_TRUE(Send(69894, sw, swr, who)) << who;
    EXPECT_TRUE(swr.result->isSuccess.Value()) << who;
    ASSERT_TRUE(swr.result->retCode) << who;
    EXPECT_EQ(0, swr.result->retCode->Value()) << who;
    EXPECT_EQ(0, swr.newSwitch.Value()) << who;
  }

  // The switch bits: 5 is old on, new off; each value read back.
  struct Case {
    int set, read;
    bool oldOn, newOn;
  } cases[] = {{1, 1, true, false}, {2, 2, false, true}, {3, 3, true, true}, {5, 1, true, false}};
  for (const Case& c : cases) {
    AsnScoutryCfgGetRsp s;
    ASSERT_TRUE(Send(SCOUTRY_CMD_SET_USR_PARAM, SetReq(c.set, true, kSecret), s, m_token));
    EXPECT_TRUE(s.result->isSuccess.Value()) << c.set;
    const TEUserPara p = NEDectDataMgr::instance().GetUsrPara();
    EXPECT_EQ(c.oldOn, p.mEnableOld) << c.set;
    EXPECT_EQ(c.newOn, p.mEnableNew) << c.set;
    AsnScoutryCfgGetRsp g;
    ASSERT_TRUE(Send(SCOUTRY_CMD_GET_USR_PARAM, get, g, m_token));
    EXPECT_EQ(c.read, g.isAutoDetect.Value());
  }
  EXPECT_EQ(kSecret, NEDectDataMgr::instance().GetUsrPara().mPara.mPasswd);

  // The answer carries the encrypted placeholder, never the password.
  AsnScoutryCfgGetRsp g;
  ASSERT_TRUE(Send(SCOUTRY_CMD_GET_USR_PARAM, get, g, m_token));
  ASSERT_TRUE(g.asnAutoCreate);
  EXPECT_EQ(1, g.asnAutoCreate->isAutoCreate.Value());
  EXPECT_EQ("root", g.asnAutoCreate->strUserName.str());
  EXPECT_EQ(1, g.asnAutoCreate->createMode.Value());
  ASSERT_TRUE(g.isAutoUpload);
  EXPECT_EQ(1, g.isAutoUpload->Value());
  std::string placeholder = g.asnAutoCreate->strPassWord.str();
  EXPECT_EQ(std::string::npos, placeholder.find(kSecret));
  ASSERT_EQ(0, ScoutryRSA::Decrypt(placeholder));
  EXPECT_EQ("-", placeholder);

  // Sending the placeholder back keeps the stored password; an empty one
  // stores an empty password.
  AsnScoutryCfgGetRsp keep;
  AsnScoutryCfgSetReq back = SetReq(2, true, "");
  back.asnAutoCreate->strPassWord = g.asnAutoCreate->strPassWord;
  ASSERT_TRUE(Send(SCOUTRY_CMD_SET_USR_PARAM, back, keep, m_token));
  EXPECT_TRUE(keep.result->isSuccess.Value());
  EXPECT_EQ(kSecret, NEDectDataMgr::instance().GetUsrPara().mPara.mPasswd);

  // A password over 4096 characters is refused and the stored one stays.
  AsnScoutryCfgGetRsp tooLong;
  ASSERT_TRUE(Send(SCOUTRY_CMD_SET_USR_PARAM, SetReq(2, true, std::string(4097, 'p')), tooLong, m_token));
  EXPECT_FALSE(tooLong.result->isSuccess.Value());
  EXPECT_NE(0, tooLong.result->retCode->Value());
  EXPECT_EQ(kSecret, NEDectDataMgr::instance().GetUsrPara().mPara.mPasswd);

  // A cipher text that does not decrypt changes nothing.
  AsnScoutryCfgGetRsp bad;
  AsnScoutryCfgSetReq garbled = SetReq(1, true, "");
  garbled.asnAutoCreate->strPassWord.Set("00ff00ff");
  ASSERT_TRUE(Send(SCOUTRY_CMD_SET_USR_PARAM, garbled, bad, m_token));
  EXPECT_EQ(SCOUTRY_ERR_RSA, bad.result->retCode->Value());
  EXPECT_TRUE(NEDectDataMgr::instance().GetUsrPara().mEnableNew);

  AsnScoutryCfgGetRsp empty;
  ASSERT_TRUE(Send(SCOUTRY_CMD_SET_USR_PARAM, SetReq(2, true, ""), empty, m_token));
  EXPECT_EQ("", NEDectDataMgr::instance().GetUsrPara().mPara.mPasswd);

  // Without the creation part creation goes off and the credentials go.
  ASSERT_TRUE(Send(SCOUTRY_CMD_SET_USR_PARAM, SetReq(3, true, kSecret), empty, m_token));
  AsnScoutryCfgGetRsp plain;
  ASSERT_TRUE(Send(SCOUTRY_CMD_SET_USR_PARAM, SetReq(3, false, ""), plain, m_token));
  const TEUserPara p = NEDectDataMgr::instance().GetUsrPara();
  EXPECT_FALSE(p.mPara.mCreate);
  EXPECT_FALSE(p.mPara.mUpload);
  EXPECT_EQ("", p.mPara.mUsrName);
  EXPECT_EQ("", p.mPara.mPasswd);

  // The refusal's record, then one log per set command that passed the
  // rights check: four lines with the user name and mode, never the password.
  const std::vector<ZetoAuditRecord> all = NewAudit();
  ASSERT_EQ(10u, all.size());
  EXPECT_EQ(0x42005079, all[0].errCode);
  const std::vector<ZetoAuditRecord> logs(all.begin() + 1, all.end());
  EXPECT_EQ(
      "Auto-detection of NEs (old mode): on\nAuto-detection of NEs (new tunnel): on\n"
      "Automatic NE creation: on---user root, connection secure SSL\nUpload after creation: on",
      logs[2].detail);
  EXPECT_EQ(0, logs[2].errCode);
  EXPECT_NE(0, logs[5].errCode);  // the refused long password
  ExpectNoSecret();
}

TEST_P(ScoutryCommands, InfoFilterAndDelete) {
  const std::vector<long long> serials = Detected(3, 0x20001);
  // Created before: the filter on status 1 finds it.
  ASSERT_EQ(0, NEDectDataMgr::instance().UpdateNE(TENEUpdateInfo{0x700001, 0x20002, "", 0}));

  AsnScoutryInfoReq all;
  AsnScoutryInfoRsp allRsp;
  ASSERT_TRUE(Send(SCOUTRY_CMD_GET_NE_INFO, all, allRsp, m_plain));  // readers check no right
  EXPECT_TRUE(allRsp.result->isSuccess.Value());
  ASSERT_EQ(3u, allRsp.asnNeInfoLst.Count());
  EXPECT_EQ(0x20001, allRsp.asnNeInfoLst.At(0)->phyID.Value());

  AsnScoutryInfoReq some;
  some.serialIDLst.GetOrCreate()->Append()->Set(serials[2]);
  some.serialIDLst->Append()->Set(999999);  // no such record
  some.serialIDLst->Append()->Set(serials[0]);
  AsnScoutryInfoRsp someRsp;
  ASSERT_TRUE(Send(SCOUTRY_CMD_GET_NE_INFO, some, someRsp, m_token));
  ASSERT_EQ(2u, someRsp.asnNeInfoLst.Count());
  EXPECT_EQ(serials[2], someRsp.asnNeInfoLst.At(0)->serialNo.Value());
  EXPECT_EQ(serials[0], someRsp.asnNeInfoLst.At(1)->serialNo.Value());

  AsnScoutryFilterReq none;
  AsnScoutryInfoRsp noneRsp;
  ASSERT_TRUE(Send(SCOUTRY_CMD_FILTER_NE, none, noneRsp, m_plain));
  EXPECT_TRUE(noneRsp.result->isSuccess.Value());
  EXPECT_EQ(3u, noneRsp.asnNeInfoLst.Count());
  AsnScoutryFilterReq created;
  created.neStatus.GetOrCreate()->Set(1);
  AsnScoutryInfoRsp createdRsp;
  ASSERT_TRUE(Send(SCOUTRY_CMD_FILTER_NE, created, createdRsp, m_token));
  ASSERT_EQ(1u, createdRsp.asnNeInfoLst.Count());
  EXPECT_EQ(1, createdRsp.asnNeInfoLst.At(0)->neStatus.Value());
  EXPECT_EQ(0x700001, createdRsp.asnNeInfoLst.At(0)->neID.Value());

  // Delete: refused without the right, then two records, one log of two lines.
  AsnNeDeleteReq del;
  del.userId.Set(m_uid);
  del.serialIDLst.Append()->Set(serials[0]);
  del.serialIDLst.Append()->Set(serials[1]);
  AsnNeDeleteRsp refused;
  ASSERT_TRUE(Send(SCOUTRY_CMD_DEL_NE_RECORD, del, refused, m_plain));
  EXPECT_EQ(0x42005079, Code(*refused.result));
  EXPECT_EQ(3u, NEDectDataMgr::instance().Count());
  AsnNeDeleteRsp done;
  ASSERT_TRUE(Send(SCOUTRY_CMD_DEL_NE_RECORD, del, done, m_token));
  EXPECT_EQ(0, Code(*done.result));
  EXPECT_EQ(0u, done.result->errList.Count());
  EXPECT_EQ(1u, NEDectDataMgr::instance().Count());
  const std::vector<ZetoAuditRecord> logs = NewAudit();
  ASSERT_EQ(2u, logs.size());
  EXPECT_EQ(0x42005079, logs[0].errCode);  // the refusal's record
  EXPECT_EQ("NE2-1: succeeded\nNE2-2: succeeded", logs[1].detail);

  // An empty selection deletes nothing (it does not mean every record); the
  // deletion of nothing is still run, so the clients hear of it.
  AsnNeDeleteReq empty;
  empty.userId.Set(m_uid);
  AsnNeDeleteRsp emptyRsp;
  ASSERT_TRUE(Send(SCOUTRY_CMD_DEL_NE_RECORD, empty, emptyRsp, m_token));
  EXPECT_EQ(0, Code(*emptyRsp.result));
  EXPECT_EQ(1u, NEDectDataMgr::instance().Count());
  EXPECT_TRUE(scoutry_test::Lines().Has("[NEDectDataMgr::DelNE]0:"));
  const std::vector<ZetoAuditRecord> withEmpty = NewAudit();
  ASSERT_EQ(3u, withEmpty.size());
  EXPECT_EQ("", withEmpty[2].detail);

  // A server process acts for the user its request names: the record names
  // that user, as the client's record names its token's user.
  AsnNeDeleteReq byServer;
  byServer.userId.Set(m_uid);
  byServer.serialIDLst.Append()->Set(serials[2]);
  AsnNeDeleteRsp byServerRsp;
  ASSERT_TRUE(Send(SCOUTRY_CMD_DEL_NE_RECORD, byServer, byServerRsp, ""));
  EXPECT_EQ(0, Code(*byServerRsp.result));
  EXPECT_EQ(0u, NEDectDataMgr::instance().Count());
  const std::vector<ZetoAuditRecord> withServer = NewAudit();
  ASSERT_EQ(4u, withServer.size());
  EXPECT_EQ("NE2-3: succeeded", withServer[3].detail);
  EXPECT_FALSE(withServer[1].userName.empty());
  EXPECT_EQ(withServer[1].userName, withServer[3].userName);
}

TEST_P(ScoutryCommands, CreateBatchesFailuresAndRights) {
  TEUserPara p;
  p.mPara.mUsrName = "root";
  p.mPara.mPasswd = kSecret;
  ASSERT_EQ(0, NEDectDataMgr::instance().SetUsrPara(p));

  // An empty request answers nothing and logs nothing; without the right
  // nothing is sent.
  AsnNeCreateRsp empty = Create({}, m_token);
  EXPECT_FALSE(empty.result->result);
  const size_t before = TheWorld().Created().size();
  EXPECT_EQ(0x42005079, Code(*Create(Detected(2, 0x30001), m_plain).result));
  EXPECT_EQ(before, TheWorld().Created().size());

  // The batches by entry count: one request per batch here.
  struct Case {
    int n;
    std::vector<size_t> sizes;
    std::vector<int> progress;
  } cases[] = {{9, {9}, {100}}, {19, {19}, {100}}, {20, {10, 10}, {50, 100}}, {25, {10, 15}, {50, 100}}};
  uint32_t base = 0x40001;
  for (const Case& c : cases) {
    const std::vector<long long> serials = Detected(c.n, base);
    base += 0x100;
    {
      std::lock_guard<std::mutex> lock(g_progressMutex);
      g_progress.clear();
    }
    const size_t first = TheWorld().Created().size();
    AsnNeCreateRsp rsp = Create(serials, m_token, 70 + c.n);
    EXPECT_EQ(0, Code(*rsp.result)) << c.n;
    EXPECT_EQ(0u, rsp.result->errList.Count()) << c.n;
    const std::vector<std::string> lines = TheWorld().Created();
    ASSERT_EQ(first + c.sizes.size(), lines.size()) << c.n;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      const std::string& l = lines[first + i];
      EXPECT_EQ(c.sizes[i], static_cast<size_t>(std::count(l.begin(), l.end(), ',') + 1)) << c.n;
    }
    EXPECT_TRUE(WaitFor(
        [&] {
          std::lock_guard<std::mutex> lock(g_progressMutex);
          return g_progress == c.progress;
        },
        5000))
        << c.n;
    std::list<TransNERecord> recs;
    NEDectDataMgr::instance().GetNEInfo(std::vector<uint64_t>(serials.begin(), serials.end()), recs);
    for (const TransNERecord& r : recs) EXPECT_NE(0u, r.mNeId);
  }

  // Every NE refused: the all-failed code with one entry each; one created
  // and the rest refused: success with the refused ones listed.
  const std::vector<long long> three = Detected(3, 0x50001);
  TheWorld().Control("refuse " + std::to_string(0x50001) + "\nrefuse " + std::to_string(0x50002) + "\nrefuse " +
                     std::to_string(0x50003) + "\n");
  AsnNeCreateRsp allFailed = Create(three, m_token);
  EXPECT_EQ(SCOUTRY_ERR_ALL_FAILED, Code(*allFailed.result));
  ASSERT_EQ(3u, allFailed.result->errList.Count());
  EXPECT_EQ("NE5-1", allFailed.result->errList.At(0)->strObjName.str());
  EXPECT_EQ(0x42008138, allFailed.result->errList.At(0)->errCode.Value());
  TheWorld().Control("refuse " + std::to_string(0x50001) + "\nrefuse " + std::to_string(0x50002) + "\n");
  AsnNeCreateRsp oneOk = Create(three, m_token);
  EXPECT_EQ(0, Code(*oneOk.result));
  EXPECT_EQ(2u, oneOk.result->errList.Count());

  // Records that already have an NE id answer success without a request.
  const size_t sent = TheWorld().Created().size();
  EXPECT_EQ(0, Code(*Create({three[2]}, m_token).result));
  EXPECT_EQ(sent, TheWorld().Created().size());

  // The logs: the refusal's record, then one per command past the rights
  // check, one line per NE.
  const std::vector<ZetoAuditRecord> logs = NewAudit();
  ASSERT_EQ(8u, logs.size());
  EXPECT_EQ(0x42005079, logs[0].errCode);
  EXPECT_EQ(static_cast<int>(SCOUTRY_ERR_ALL_FAILED), logs[5].errCode);
  EXPECT_EQ("NE5-1: failed\nNE5-2: failed\nNE5-3: failed", Detail(logs[5]));
  EXPECT_EQ("NE5-1: failed\nNE5-2: failed\nNE5-3: succeeded", Detail(logs[6]));
  ExpectNoSecret();
}

TEST_P(ScoutryCommands, CancelledCreateAnswersTheCancelCode) {
  const std::vector<long long> serials = Detected(20, 0x60001);
  TheWorld().Control("delay 3000\n");
  const size_t first = TheWorld().Created().size();
  AsnNeCreateRsp rsp;
  std::thread client([&] { rsp = Create(serials, m_token, 4242); });
  // Once the first batch reached the creation service, the client cancels.
  ASSERT_TRUE(WaitFor([&] { return TheWorld().Created().size() > first; }));
  CmdMSG* cancel = ZetoAllocCmdMsg(4);
  const int32_t mission = 4242;
  std::memcpy(cancel->Body(), &mission, 4);
  cancel->m_ulCmdCode = VUDO_util::ZETO_PROGRESS_CANCEL_CMD;
  cancel->m_usDstProcId = 3022;
  cancel->m_usDstHandle = static_cast<uint16_t>(ZetoGetProcHandle());
  cancel->m_ucDstTmId = 2;
  cancel->m_ucKind = ZETO_MSG_SYN_REQ;
  // The client cancels its mission from its own address.
  const uint8_t address[4] = {10, 1, 2, 3};
  std::memcpy(&cancel->m_ulEventId, address, sizeof address);
  CmdMSG* answer = nullptr;
  ASSERT_TRUE(ZetoAppMgr::Instance()->ZetoSendSynMsgToMDP(cancel, answer, 30));
  ASSERT_NE(nullptr, answer);
  EXPECT_EQ(0u, ZetoMsgGetErrorCode(answer));
  delete answer;
  client.join();
  TheWorld().Control("");
  EXPECT_EQ(SCOUTRY_ERR_CANCELLED, Code(*rsp.result));
  EXPECT_EQ(first + 1, TheWorld().Created().size());  // the second batch was not sent
  // The cancel's log and the closing one, both with the cancel code.
  const std::vector<ZetoAuditRecord> logs = NewAudit();
  ASSERT_EQ(2u, logs.size());
  EXPECT_EQ(static_cast<int>(SCOUTRY_ERR_CANCELLED), logs[0].errCode);
  EXPECT_EQ(static_cast<int>(SCOUTRY_ERR_CANCELLED), logs[1].errCode);
  const std::string closing = Detail(logs[1]);
  EXPECT_EQ(10, std::count(closing.begin(), closing.end(), '\n') + 1) << closing;
  EXPECT_EQ(closing, Detail(logs[0]));  // nothing was created after the cancel
}

TEST_P(ScoutryCommands, StartUpRegistersTheCommandsAndTheScriptSection) {
  for (uint32_t code : {SCOUTRY_CMD_GET_USR_PARAM, SCOUTRY_CMD_SET_USR_PARAM, SCOUTRY_CMD_GET_NE_INFO,
                        SCOUTRY_CMD_CREATE_NE, SCOUTRY_CMD_DEL_NE_RECORD, SCOUTRY_CMD_FILTER_NE}) {
    ZetoTaskCreator::Record rec;
    ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(code, rec)) << code;
    EXPECT_EQ(1u, rec.entry.m_ulTaskMgrId) << code;
    EXPECT_NE(nullptr, dlsym(RTLD_DEFAULT, ("cmdcode___" + std::to_string(code)).c_str())) << code;
  }
  const std::string path = m_dir.File("export/cfg.txt");
  std::filesystem::create_directories(m_dir.File("export"));
  ASSERT_EQ(0, VUDO_script::ScriptManagerIF::Instance()->ExportScript(path));
  EXPECT_NE(std::string::npos, tolva_test::ReadFile(path).find("[cfg-scoutrypara] ")) << tolva_test::ReadFile(path);
}

INSTANTIATE_TEST_SUITE_P(Backends, ScoutryCommands, ::testing::Values("sqlite", "postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
