/*
 * Builds a fresh deployment file, configuration and security store for each test, while the
 * process registration and the web port last for the whole test program. SetUp must load the
 * configuration and install the store before it starts the centre; TearDown undoes the store, key
 * path and configuration. Tests then reach the process by HTTP or through Send and Call, and read
 * back the log lines that Tap gathers in one mutex-guarded list.
 */
#include "McModuleTestEnv.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "DbTestEnv.h"
#include "ModuleTestSupport.h"
#include "PlinthLog.h"
#include "SysConfReader.h"
#include "TestServices.h"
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
  // Picked on the first call and then kept, so the deployment's web and rest entries and the URLs
  // built in Http agree on one port.
  static int port = tolva_test::FreePort();
  return port;
}

void McModuleTest::SetUp() {
  Plinth::SetLogTap(&Tap);
  const std::string web = R"("web": {"bind": "127.0.0.1", "port": )" + std::to_string(WebPort()) + "}";
  const std::string rest = R"("rest": {"url": "http://127.0.0.1:)" + std::to_string(WebPort()) + R"("})";
  // The comma is added only for a non-empty Extra(), which keeps the JSON valid: "a": 1 becomes ,
  // "a": 1.
  const std::string extra = Extra().empty() ? "" : ", " + Extra();
  const std::string deploy = m_dir.File("deploy.json");
  std::string why = tolva_test::WriteDbDeployFile(deploy, GetParam(), m_dir.Path() + "/db",
                                                  R"("defaultDatabase": "MCDB", )" + web + ", " + rest + extra);
  // Leaves before the store is opened. GoogleTest still runs TearDown, where resetting the empty
  // g_store does nothing.
  if (tolva_test::ServiceMissing(why)) return;
  ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(deploy));
  setenv("APP_CONF_FILE", deploy.c_str(), 1);  // for the readers of the file itself
  ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
  g_store = ZetoOpenMcdbSecStore();
  ASSERT_NE(nullptr, g_store);
  ZetoSetSecStore(g_store.get());
  StartCentre();
  // The tap has been recording since the top of SetUp; this drops the start-up lines so a test
  // counts only its own.
  ClearTrace();
}

void McModuleTest::TearDown() {
  // The global pointer is cleared before the store it points to is destroyed.
  ZetoSetSecStore(nullptr);
  g_store.reset();
  ZetoKeyStore::Instance().SetPath("");
  ZETOcommon::SysConfReader::Instance()->LoadDefaults();
}

void McModuleTest::Sql(const std::string& sql) { ASSERT_EQ("", tolva_test::ExecTestSql(sql)); }

std::vector<std::string> McModuleTest::Rows(const std::string& sql) {
  std::string error;
  std::vector<std::string> rows = tolva_test::TestSqlRows(sql, error);
  // EXPECT, because GoogleTest's ASSERT macros need a void function.
  EXPECT_EQ("", error);
  return rows;
}

std::string McModuleTest::Token(uint32_t* userId) {
  static int serial = 0;
  uint32_t id = 0;
  // Process id plus a rising serial gives names such as mc-812-1 and mc-812-2, distinct across
  // calls and tests.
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
  return tolva_test::CurlExchange(m_dir, method, "http://127.0.0.1:" + std::to_string(WebPort()) + path, body, headers,
                                  answer);
}

void StartCentre() {
  static bool started = false;
  if (started) return;
  // Set before the attempt, so a failed start is not retried by later tests.
  started = true;
  ASSERT_TRUE(tolva_test::StartProcess(3001, {{200, 8}, {1, 2}}));
}

std::vector<std::unique_ptr<CmdMSG>> Send(uint32_t code, const AsnType* body, const std::string& token, int waitMs) {
  std::string bytes;
  if (body != nullptr) AsnEncode(*body, bytes, 1 << 24);
  CmdMSG* m = tolva_test::NewRequestToSelf(code, bytes, 10);
  if (!token.empty()) tolva_test::SetClientToken(m, token);
  return tolva_test::SendForAnswers(m, waitMs);
}

bool Call(uint32_t code, const AsnType& req, AsnType& rsp, const std::string& token) {
  auto answers = Send(code, &req, token);
  // Two or more answers also count as failure.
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
  // Returns a copy made under the lock, so callers can iterate while Tap appends.
  return g_trace;
}

// Counts matching lines, not occurrences: a line holding the text twice adds one.
int CountTrace(const std::string& text) {
  int n = 0;
  for (const std::string& l : TraceLines())
    if (l.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace mctest
