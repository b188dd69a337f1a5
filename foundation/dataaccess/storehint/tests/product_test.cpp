#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include <dlfcn.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "DaoProduct.h"
#include "LogProcess.h"
#include "LogText.h"
#include "ReflValue.h"
#include "SysConfReader.h"
#include "TestSupport.h"
#include "ZETOAESCipher.h"
#include "ZetoKeyStore.h"
#include "ZetoProcess.h"

using tolva_test::TempDir;
using tolva_test::WriteFile;

namespace {

std::string PluginDir() { return tolva_test::LibraryDir() + "/plugins"; }

// The plug-in as the data-access layer sees it: opened by file name and
// reached only through its unmangled entry point.
impl_dao::CProductInterface* OpenPlugin() {
  const std::string path = PluginDir() + "/libstorehint.so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  auto entry = reinterpret_cast<impl_dao::GetProductInterfaceFn>(dlsym(handle, "GetProductInterfaceForUDAO"));
  return entry ? entry() : nullptr;
}

// The standard output of a command (argument vector, no shell of ours).
std::string RunAndRead(const std::vector<std::string>& argv) {
  TempDir out;
  tolva_test::ChildProcess child;
  if (!child.Start(argv, {}, out.File("out"))) return "";
  child.Wait(10000);
  return tolva_test::ReadFile(out.File("out"));
}

// The installation root and log folder of the test process, set before any
// test: every operation of the plug-in writes to the process log.
class LogRoot : public ::testing::Environment {
 public:
  void SetUp() override {
    m_root.reset(new TempDir);
    const std::string conf = m_root->Path() + "/rtsp/DIVUdavu/zod/frame/conf";
    ASSERT_EQ(0, std::system(("mkdir -p '" + conf + "' '" + m_root->Path() + "/log'").c_str()));
    WriteFile(conf + "/logconfig.cfg", "DevLogLevel=2\nDisableLogThread=1\nLogBufferSize=0\n");
    setenv("APP_ROOT", m_root->Path().c_str(), 1);
    setenv("_APP_LOG_DIR", (m_root->Path() + "/log").c_str(), 1);
  }
  std::unique_ptr<TempDir> m_root;
};
::testing::Environment* const g_logRoot = ::testing::AddGlobalTestEnvironment(new LogRoot);

class ProductPlugin : public ::testing::Test {
 protected:
  void SetUp() override {
    product = OpenPlugin();
    ASSERT_NE(nullptr, product);
    ZetoKeyStore::Instance().SetPath(dir.File("keys/tolva.key"));
    ASSERT_EQ(0, ZetoKeyStore::Instance().Init());
    ASSERT_EQ(0, ZETOAESCipher::encryptEx("s3cret", enciphered19, ZETOAESCipher::ALGID_AES256_GCM));
    ASSERT_EQ(0, ZETOAESCipher::encryptEx("old-secret", enciphered18, ZETOAESCipher::ALGID_AES128_ECB));
    const std::string deploy = R"({"databases": {
      "MyDB": {"type": "mysql", "user": "root", "password": ")" + enciphered19 + R"(",
               "accessHost": "10.0.0.7", "accessPort": "3306", "serviceName": "svc_my"},
      "SarDB": {"type": "sarnoth", "user": "ignored", "password": ")" + enciphered18 + R"(",
                "accessHost": "db.local", "accessPort": 5000, "serviceName": "svc_sar"},
      "PgDB": {"type": "postgresql", "user": "pguser", "password": ")" + enciphered19 + R"(",
               "accessHost": "h", "accessPort": "1", "serviceName": "tolva_pg"},
      "ClearDB": {"type": "postgresql", "user": "pguser", "password": "in-the-clear", "serviceName": "tolva_pg"},
      "BadDB": {"type": "postgresql", "user": "pguser", "password": "Z19$00000000$00ff", "serviceName": "tolva_pg"},
      "NoTypeDB": {"user": "anon", "serviceName": "svc_none"}}})";
    WriteFile(dir.File("deploy.json"), deploy);
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(dir.File("deploy.json")));
  }
  void TearDown() override {
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
    ZetoKeyStore::Instance().SetPath("");
    unsetenv("APP_CONF_FILE");
  }

  TempDir dir;
  impl_dao::CProductInterface* product = nullptr;
  std::string enciphered19;
  std::string enciphered18;
};

TEST_F(ProductPlugin, EntryPointIsUnmangledAndAlwaysTheSameObject) {
  EXPECT_EQ(product, OpenPlugin());
  // The data-access layer's own loader finds the same export on its module
  // path, and its default look-up uses it.
  const char* old = std::getenv("TOLVA_MODULE_PATH");
  const std::string keep = old ? old : "";
  setenv("TOLVA_MODULE_PATH", PluginDir().c_str(), 1);
  EXPECT_EQ(product, impl_dao::LoadProductInterface("libstorehint.so"));
  EXPECT_EQ(product, impl_dao::GetProductInterface());
  setenv("TOLVA_MODULE_PATH", keep.c_str(), 1);
}

TEST_F(ProductPlugin, ErrorCodeOfAResult) {
  const struct {
    int in;
    int64_t out;
  } cases[] = {{0, 0}, {1, 0x0B000013}, {-1, 0x0B000013}, {2147483647, 0x0B000013}, {-2147483647 - 1, 0x0B000013}};
  for (const auto& c : cases) EXPECT_EQ(c.out, product->GetProductErrorCode(c.in)) << c.in;
}

TEST_F(ProductPlugin, LoginAddressAndTypePerDatabaseKind) {
  const struct {
    const char* db;
    const char* user;
    const char* password;
    const char* address;
    const char* type;
  } cases[] = {
      {"MyDB", "root", "s3cret", "10.0.0.7:3306", "mysql"},
      {"SarDB", "SarDB", "old-secret", "db.local:5000", "sarnoth"},  // algorithm 18 fallback
      {"PgDB", "pguser", "s3cret", "tolva_pg", "postgresql"},
      {"NoTypeDB", "anon", "", "svc_none", ""},
      // A stored password that does not decipher, written in the clear
      // included, is never used: both algorithms fail and it gives none.
      {"ClearDB", "pguser", "", "tolva_pg", "postgresql"},
      {"BadDB", "pguser", "", "tolva_pg", "postgresql"},
  };
  for (const auto& c : cases) {
    std::string user = "x", password = "x", address = "x", type = "x";
    EXPECT_TRUE(product->GetDBUserAndPassword(user, password, c.db));
    EXPECT_TRUE(product->GetDBServerAddress(address, c.db));
    EXPECT_TRUE(product->GetDBType(type, c.db));
    EXPECT_EQ(c.user, user) << c.db;
    EXPECT_EQ(c.password, password) << c.db;
    EXPECT_EQ(c.address, address) << c.db;
    EXPECT_EQ(c.type, type) << c.db;
  }
}

TEST_F(ProductPlugin, ExtendedSettingsFromTheApplicationConfiguration) {
  const struct {
    const char* content;
    const char* mode;
  } cases[] = {
      {R"({"sslmode": "required"})", "2"},
      {R"({"sslmode":"disabled"})", "0"},
      {R"({"sslmode":    "required"})", "2"},            // the word starts 14 after the key
      {R"({"sslmode":     "disabled"})", "1"},           // 15 after the key, no "ssl"
      {R"({"ssl":  true})", "2"},                        // 8 after the key
      {R"({"ssl":   true})", "1"},                       // 9 after the key
      {R"({"db": {"ssl": true}})", "2"},
      {R"({"db": {"ssl" : false}})", "0"},
      {R"({"db": {"ssl":        true}})", "1"},           // too far
      {R"({"sslmode": "prefer", "ssl": false})", "0"},
      {R"({"other": 1})", "1"},
  };
  for (const auto& c : cases) {
    WriteFile(dir.File("app.json"), c.content);
    setenv("APP_CONF_FILE", dir.File("app.json").c_str(), 1);
    std::map<std::string, refl::CValue> settings;
    settings["SSLMODE"].ReadFrom(std::string("stale"));
    settings["keep"].ReadFrom(std::string("me"));
    EXPECT_TRUE(product->GetDBExtendedSettings(settings));
    EXPECT_EQ(c.mode, settings["SSLMODE"].As_std_string()) << c.content;
    EXPECT_EQ("me", settings["keep"].As_std_string());
    const std::string prefix = (ZetoGetProcId() & 0xFFFF) == 4071 ? "nesvc_v8ptn" : "nemgr_trans";
    EXPECT_EQ(prefix + "DB_" + std::to_string(ZetoGetProcHandle() & 0xFFFF),
              settings["defaultDBName"].As_std_string());
  }
  // No variable, or a file that cannot be read.
  unsetenv("APP_CONF_FILE");
  std::map<std::string, refl::CValue> settings;
  product->GetDBExtendedSettings(settings);
  EXPECT_EQ("1", settings["SSLMODE"].As_std_string());
  setenv("APP_CONF_FILE", dir.File("missing.json").c_str(), 1);
  product->GetDBExtendedSettings(settings);
  EXPECT_EQ("1", settings["SSLMODE"].As_std_string());
}

TEST_F(ProductPlugin, NormalizeSqlInPlaceKeepsUnreadableText) {
  // Twice each: every call normalises afresh.
  for (int round = 0; round < 2; ++round) {
    std::string sql = "INSERT INTO tbl(c1,c2) VALUES (1,2),(3,4),(5,6)";
    product->NormalizeSql(sql);
    EXPECT_EQ("INSERT tbl ( c1, c2 ) VALUES ( 1, 2 )", sql);
    std::string again = sql;
    product->NormalizeSql(again);
    EXPECT_EQ(sql, again);
    // A number beyond a double: the normaliser's exception reaches the
    // caller and the text stays as it was.
    std::string bad = "select 1.5e999 from t";
    EXPECT_THROW(product->NormalizeSql(bad), boost::bad_lexical_cast);
    EXPECT_EQ("select 1.5e999 from t", bad);
  }
}

// The plug-in's logging entries reach the process log at their levels, a
// null text included; a line written before the log starts is kept for it.
TEST_F(ProductPlugin, LoggingEntriesReachTheProcessLog) {
  product->LogError("before the log starts");
  // A line held on another thread keeps that thread and its own time, though
  // this thread writes it out later.
  int heldThread = 0;
  struct timeval before = {}, after = {};
  std::thread([&] {
    heldThread = static_cast<int>(syscall(SYS_gettid));
    gettimeofday(&before, nullptr);
    product->LogWarning("held on another thread");
    gettimeofday(&after, nullptr);
  }).join();
  // Until the clock has moved on past the held line's millisecond.
  for (struct timeval now{}; gettimeofday(&now, nullptr) == 0 && getFormatTime(now) <= getFormatTime(after);)
    std::this_thread::yield();
  LogProcess::Init("storehint_test", 4);
  product->LogError("plug-in error line");
  product->LogWarning("plug-in warning line");
  product->LogDebug("plug-in debug line");
  product->LogError(nullptr);
  std::string text;
  const std::string dev = std::string(std::getenv("_APP_LOG_DIR")) + "/Develop/storehint_test_4";
  for (const std::string& line : tolva_test::SplitLines(RunAndRead({"sh", "-c", "cat '" + dev + "'/*.log"})))
    text += line + "\n";
  EXPECT_NE(std::string::npos, text.find(",Error,[T")) << text;
  EXPECT_NE(std::string::npos, text.find("ErrorCode: 0x000A2C2B, plug-in error line [LogError|getproductinterface|"))
      << text;
  EXPECT_NE(std::string::npos, text.find(",Warn ,[T")) << text;
  EXPECT_NE(std::string::npos, text.find("plug-in warning line [LogWarning|getproductinterface|")) << text;
  EXPECT_NE(std::string::npos, text.find(",Debug,[T")) << text;
  EXPECT_NE(std::string::npos, text.find("plug-in debug line [LogDebug|getproductinterface|")) << text;
  EXPECT_NE(std::string::npos, text.find("ErrorCode: 0x000A2C2B,  [LogError|getproductinterface|")) << text;
  EXPECT_NE(std::string::npos, text.find("before the log starts")) << text;
  const size_t held = text.find("held on another thread");
  ASSERT_NE(std::string::npos, held) << text;
  const std::string line = text.substr(text.rfind('\n', held) + 1, held - text.rfind('\n', held) - 1);
  EXPECT_NE(std::string::npos, line.find(",Warn ,[T" + std::to_string(heldThread) + "],")) << line;
  const std::string stamp = line.substr(1, getFormatTime(after).size());
  EXPECT_LE(getFormatTime(before), stamp) << line;
  EXPECT_GE(getFormatTime(after), stamp) << line;
}

}  // namespace
