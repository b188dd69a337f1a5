#include "McModuleTestEnv.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "DbTestEnv.h"
#include "PlinthLog.h"
#include "SysConfReader.h"
#include "ZetoAnswerSlot.h"
#include "ZetoAppMgr.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "ZetoTaskMgr.h"
#include "udao.h"

namespace mctest {

namespace {
std::unique_ptr<ZetoSecStore> g_store;
std::mutex g_traceMutex;
std::vector<std::string> g_trace;

void Tap(int, unsigned int, const std::string& text) {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  g_trace.push_back(text);
}
}  // namespace

int McModuleTest::WebPort() {
  static int port = tolva_test::FreePort();
  return port;
}

void McModuleTest::SetUp() {
  Plinth::SetLogTap(&Tap);
  const std::string web = R"("web": {"bind": "127.0.0.1", "port": )" + std::to_string(WebPort()) + "}";
  const std::string rest = R"("rest": {"url": "http://127.0.0.1:)" + std::to_string(WebPort()) + R"("})";
  const std::string extra = Extra().empty() ? "" : ", " + Extra();
  const std::string deploy = m_dir.File("deploy.json");
  std::string why = tolva_test::WriteDbDeployFile(deploy, GetParam(), m_dir.Path() + "/db",
                                                  R"("defaultDatabase": "MCDB", )" + web + ", " + rest + extra);
  if (!why.empty()) {
    if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") FAIL() << why;
    GTEST_SKIP() << "back end not tested: " << why;
  }
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
  setenv("APP_CONF_FILE", deploy.c_str(), 1);  // for the readers of the file itself
  ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
  g_store = ZetoOpenMcdbSecStore();
  ASSERT_NE(nullptr, g_store);
  ZetoSetSecStore(g_store.get());
  StartCentre();
  ClearTrace();
}

void McModuleTest::TearDown() {
  ZetoSetSecStore(nullptr);
  g_store.reset();
  ZetoKeyStore::Instance().SetPath("");
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

void McModuleTest::Sql(const std::string& sql) { ASSERT_EQ("", tolva_test::ExecTestSql(sql)); }

std::vector<std::string> McModuleTest::Rows(const std::string& sql) {
  std::string error;
  std::vector<std::string> rows = tolva_test::TestSqlRows(sql, error);
  EXPECT_EQ("", error);
  return rows;
}

std::string McModuleTest::Token(uint32_t* userId) {
  static int serial = 0;
  uint32_t id = 0;
  EXPECT_EQ(0, g_store->AddUser("mc-" + std::to_string(getpid()) + "-" + std::to_string(++serial), id));
  if (userId != nullptr) *userId = id;
  std::string token;
  EXPECT_EQ(0, ZETOsm::IssueToken(id, "10.1.2.3", 3600, token));
  return token;
}

void McModuleTest::Grant(uint32_t userId, int cmdCode, int objType, int objSubType) {
  ASSERT_EQ(0, g_store->AddRight(userId, ZetoRight{objType, objSubType, 0, cmdCode}));
}

int McModuleTest::Http(const std::string& method, const std::string& path, const std::string& body, std::string& answer,
                       const std::vector<std::string>& headers) {
  static int runs = 0;
  const std::string bodyFile = m_dir.File("http-body");
  std::vector<std::string> argv = {"curl", "-s", "-X", method, "-o", bodyFile, "-w", "%{http_code}"};
  for (const std::string& h : headers) {
    argv.push_back("-H");
    argv.push_back(h);
  }
  if (!body.empty()) {
    argv.push_back("--data-binary");
    argv.push_back(body);
  }
  argv.push_back("http://127.0.0.1:" + std::to_string(WebPort()) + path);
  std::string code;
  if (tolva_test::RunToEnd(argv, {}, m_dir.File("curl-" + std::to_string(++runs) + ".out"), 30000, code) != 0)
    return -1;
  answer = tolva_test::FileExists(bodyFile) ? tolva_test::ReadFile(bodyFile) : "";
  return std::atoi(code.c_str());
}

void StartCentre() {
  static bool started = false;
  if (started) return;
  started = true;
  ASSERT_TRUE(InitProcessEnv(3001, nullptr, false, 0, nullptr, true));
  ZetoAppMgr* app = ZetoAppMgr::Instance();
  for (auto [id, threads] : {std::pair<int, int>{200, 8}, {1, 2}}) {
    auto* mgr = new ZetoGnlTaskMgr(app, ZetoGetThrMgr(), static_cast<uint8_t>(id), threads);
    ASSERT_NE(0, mgr->InitEnv());
    app->TMInsertTaskMgr(mgr, true);
  }
}

std::vector<std::unique_ptr<CmdMSG>> Send(uint32_t code, const AsnType* body, const std::string& token, int waitMs) {
  std::string bytes;
  if (body != nullptr) AsnEncode(*body, bytes, 1 << 24);
  CmdMSG* m = ZetoMakeCmdMsg(bytes.data(), bytes.size());
  m->m_ulCmdCode = code;
  m->m_usDstProcId = 3001;
  m->m_usDstHandle = ZetoGetProcHandle();
  m->m_usSrcProcId = 3001;
  m->m_usSrcHandle = ZetoGetProcHandle();
  m->m_ucKind = ZETO_MSG_SYN_REQ;
  m->SetTimeoutBE(10);
  if (!token.empty()) {
    // A client's command carries its address, the one its token names.
    in_addr_t ip = inet_addr("10.1.2.3");
    std::memcpy(&m->m_ulEventId, &ip, 4);
    ZetoMsgSetToken(m, token);
  }
  std::vector<std::unique_ptr<CmdMSG>> out;
  const uint16_t sn = ZetoAllocSn();
  m->m_usSn = sn;
  ZetoAnswerSlot slot(sn, code);
  if (ZetoAppMgr::Instance()->SendMSG(m) != 0) return out;
  for (;;) {
    CmdMSG* a = slot.Wait(waitMs);
    if (a == nullptr) break;
    out.emplace_back(a);
    if ((a->m_ucFlags & ZETO_MSGFLAG_MORE) == 0) break;
  }
  return out;
}

bool Call(uint32_t code, const AsnType& req, AsnType& rsp, const std::string& token) {
  auto answers = Send(code, &req, token);
  if (answers.size() != 1) return false;
  return AsnDecode(rsp, reinterpret_cast<const char*>(answers[0]->Body()), static_cast<long>(answers[0]->BodyLen())) !=
         0;
}

void ClearTrace() {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  g_trace.clear();
}

std::vector<std::string> TraceLines() {
  std::lock_guard<std::mutex> lock(g_traceMutex);
  return g_trace;
}

int CountTrace(const std::string& text) {
  int n = 0;
  for (const std::string& l : TraceLines())
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace mctest
