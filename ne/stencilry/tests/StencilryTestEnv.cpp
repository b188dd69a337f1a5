/*
 * Builds the process-wide world on first use and a fresh set of module tables for each Db object.
 * Db's constructor calls World::Get first, because key, log sinks and message provider have to be
 * in place before the store is opened. One current message is shared by the whole process: the
 * ActAs calls replace it and the host layer fetches it through the registered provider. The log
 * sinks append to two lists under one mutex, and readers get copies. Texts that tests forbid or
 * expect are searched for when the run ends, after the log is closed.
 */
#include "StencilryTestEnv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

#include "CHttpClient.h"
#include "CmdMSG.h"
#include "DmfResChunnelParaDBOper.h"
#include "LogProcess.h"
#include "LogTestSupport.h"
#include "ResourceService.h"
#include "StencilryLog.h"
#include "SysConfReader.h"
#include "ZetoHostLog.h"
#include "ZetoKeyStore.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "udao.h"

namespace stentest {

namespace {
// Guards both line lists, since the sinks may be called from other threads while a test reads.
std::mutex g_mutex;
// Built on first use, so a line that arrives during static initialisation already finds its list.
std::vector<std::string>& Lines() {
  static std::vector<std::string> v;
  return v;
}
void Capture(int level, const char* component, const char* text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  Lines().push_back(std::to_string(level) + " " + component + " " + text);
}
std::vector<std::string>& ModLines() {
  static std::vector<std::string> v;
  return v;
}
void CaptureModule(int level, const char* text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  ModLines().push_back(std::to_string(level) + " " + text);
}
// Filled by the running tests and read in LogCheck::TearDown. As long as both lists are empty, the
// log is neither closed nor searched there.
std::vector<std::string> g_forbidden, g_expected;

// Closes the process log when the run ends and searches it.
class LogCheck : public ::testing::Environment {
 public:
  void TearDown() override {
    if (g_forbidden.empty() && g_expected.empty()) return;
    // Has to come before the files are read, because their text is complete only once the log is
    // closed.
    LogProcess::Destroy();
    const std::string all = World::Get().ProcessLogText();
    for (const std::string& t : g_expected) EXPECT_NE(std::string::npos, all.find(t)) << "missing in the log: " << t;
    for (const std::string& t : g_forbidden) EXPECT_EQ(std::string::npos, all.find(t)) << "in the log: " << t;
  }
};
::testing::Environment* const g_logCheck = ::testing::AddGlobalTestEnvironment(new LogCheck);

// The message the provider hands out, by reference so that Db can replace it. The pointer owns its
// message: whoever sets a new one deletes the old one first, and null means that no message is
// being handled.
CmdMSG*& Current() {
  static CmdMSG* m = nullptr;
  return m;
}
CmdMSG* CurrentMsg() { return Current(); }
}  // namespace

World& World::Get() {
  // The object is never deleted, so the sinks and the end-of-run log check can use it until the
  // process ends.
  static World* w = [] {
    World* x = new World();
    const std::string root = x->root.Path();
    x->logDir = tolva_test::StartProcessLog(root, "stencilry_test");
    ZetoHostLogSetLevel(1);
    ZetoHostLogSetSink(&Capture);
    x->keyFile = x->root.File("keys/tolva.key");
    // The path has to be set before Init, which works on the file named there.
    ZetoKeyStore::Instance().SetPath(x->keyFile);
    ZetoKeyStore::Instance().Init();
    x->resource = std::make_unique<tolva_sim::ResourceService>(root);
    CHttpClient::setTrustedCAFile(x->resource->CertFile());
    // Written after the resource service exists, because the file carries the port that service
    // got.
    tolva_test::WriteFile(x->root.File("app.json"),
                          R"({"processes": {"stencilry_test": {"IR": {"ip": "127.0.0.1", "port": )" +
                              std::to_string(x->resource->Port()) + "}}}}");
    setenv("APP_CONF_FILE", x->root.File("app.json").c_str(), 1);
    setenv("PROCESS_NAME", "stencilry_test", 1);
    ZetoMsgSetCurrentMsgProvider(&CurrentMsg);
    stencilry::SetLogSink(&CaptureModule);
    return x;
  }();
  return *w;
}

void ForbidInProcessLog(const std::string& text) { g_forbidden.push_back(text); }
void ExpectInProcessLog(const std::string& text) { g_expected.push_back(text); }

std::vector<std::string> World::ModuleLines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return ModLines();
}

std::vector<std::string> World::HostLines() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Lines();
}

std::string World::ProcessLogText() const { return tolva_test::ReadLogTree(logDir); }

struct Db::Impl {
  std::unique_ptr<ZetoSecStore> store;
};

// Problems are noted in skip, since a constructor cannot end a test. The steps build on each
// other: the back end's deployment file is loaded before the store is opened, and old tables go
// before new ones are created. Errors of the drops are ignored; those of creating and emptying are
// not.
Db::Db(const std::string& name) : m_impl(new Impl()) {
  World::Get();
  backend = &tolva_test::DbBackend::Get(name);
  skip = backend->SkipReason();
  if (!skip.empty()) return;
  if (ZETOcommon::SysConfReader::Instance()->LoadFromFile(backend->DeployFile()) != 0) {
    skip = "deployment file not loaded";
    return;
  }
  m_impl->store = ZetoOpenMcdbSecStore();
  ZetoSetSecStore(m_impl->store.get());
  for (const char* t :
       {"tbl_TelnetTemplate", "tbl_TelnetPara", "nw_linkIPInfo", "tbl_TelnetPara_tmp", "tbl_TelnetTemplate_tmp"})
    Sql(std::string("drop table if exists MCDB..") + t);
  if (stencilry::DmfResChunnelParaDBOper::CreateTables() != 0) skip = "tables not created";
  // The storage cases start from an empty template table: the built-in
  // template 1 the tables come with is taken out (the installed process's
  // tests keep it).
  else if (!Sql("delete from MCDB..tbl_TelnetTemplate").empty())
    skip = "template table not emptied";
}

// The store is taken out of the host layer before m_impl destroys it, so no pointer to a dead
// store stays registered.
Db::~Db() {
  ActAs(0);
  ZetoSetSecStore(nullptr);
}

// An existing user is reused with his id, because the users' directory is not among the tables the
// constructor drops.
uint32_t Db::AddUser(const std::string& name, bool admin) {
  uint32_t id = 0;
  ZetoSecUser u;
  if (m_impl->store->FindUser(name, u) == 0) {
    id = u.userId;
  } else {
    m_impl->store->AddUser(name, id);
  }
  if (admin) m_impl->store->AddAdministrator(id);
  return id;
}

// The old message is deleted and the pointer nulled before the test for 0, so that ActAs(0) really
// leaves no message. The later delete in ActAsToken then meets a null pointer, which is harmless.
void Db::ActAs(uint32_t userId) {
  delete Current();
  Current() = nullptr;
  if (userId == 0) return;
  std::string token;
  ZETOsm::IssueToken(userId, "10.1.2.3", 3600, token);
  ActAsToken(token);
}

void Db::ActAsToken(const std::string& token) {
  delete Current();
  CmdMSG* m = ZetoAllocCmdMsg(4);
  uint8_t* x = m->Bytes();  // the client terminal 10.1.2.3
  // These four bytes have to spell the address ActAs issued the token for, so that token and
  // terminal agree.
  x[4] = 10;
  x[5] = 1;
  x[6] = 2;
  x[7] = 3;
  ZetoMsgSetToken(m, token);
  Current() = m;
}

void Db::ActAsServer() {
  delete Current();
  Current() = ZetoAllocCmdMsg(4);
}

std::string Db::Sql(const std::string& sql) {
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_ANY, sql, dao::no_param, r);
  return st.IsOK() ? std::string() : st.GetErrMsg();
}

// A failed select is returned as a single row beginning with "ERROR ", so a comparison with
// expected rows fails and shows the reason.
std::vector<std::string> Db::Rows(const std::string& sql) {
  std::vector<std::string> out;
  dao::CSqlSession s;
  dao::CExecResult r;
  dao::CExecStatus st = s.ExecSql_OnlyForFrame("test", dao::SQL_TYPE_SELECT, sql, dao::no_param, r);
  if (!st.IsOK()) {
    out.push_back("ERROR " + st.GetErrMsg());
    return out;
  }
  while (r.FetchNextRow()) {
    std::string row;
    // The bar goes in front of every cell but the first: cells 1, a, 0 give "1|a|0".
    for (size_t c = 0; c < r.GetColumnCount(); ++c) row += (c ? "|" : "") + r.GetValue(c).AsText();
    out.push_back(row);
  }
  return out;
}

}  // namespace stentest
