// The README as a user follows it: in a folder laid out as the top of a
// checkout (its scripts, build-run, the installation in .local/tolva), the
// system as scripts/run starts it on the shipped deployment file, and the
// README's commands run as written in a shell with the environment of a new
// terminal, each block's status and answers checked. On PostgreSQL the
// README's paragraph for a server of its own is followed first, on a
// throwaway server that wants a password.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "PgAdmin.h"
#include "SystemRun.h"

namespace {

using system_test::Contents;
using system_test::Has;
using system_test::IndentedAfter;
using system_test::Numbers;
using system_test::Section;
using system_test::ShBlocks;
using system_test::WaitFor;

// Whether a secret shows in any process's command line or environment, as
// ps shows them: sampled until stopped.
class ProcessListWatch {
 public:
  explicit ProcessListWatch(std::string secret) : m_secret(std::move(secret)) {
    m_thread = std::thread([this] {
      while (!m_stop) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
          const std::string pid = e.path().filename().string();
          if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
          for (const char* what : {"/cmdline", "/environ"}) {
            const std::string text = Contents(e.path().string() + what);
            if (text.find(m_secret) == std::string::npos) continue;
            std::string shown = text;
            std::replace(shown.begin(), shown.end(), '\0', ' ');
            std::lock_guard<std::mutex> lock(m_mutex);
            m_seen.insert(pid + what + ": " + shown.substr(0, 300));
          }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    });
  }
  ~ProcessListWatch() { Stop(); }
  void Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
  }
  std::set<std::string> Seen() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
  }

 private:
  std::string m_secret;
  std::atomic<bool> m_stop{false};
  std::mutex m_mutex;
  std::set<std::string> m_seen;
  std::thread m_thread;
};

// Every file under `dir` whose text holds `secret`.
std::vector<std::string> FilesHolding(const std::string& dir, const std::string& secret) {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::recursive_directory_iterator(
           dir, std::filesystem::directory_options::skip_permission_denied, ec))
    if (e.is_regular_file() && Has(Contents(e.path().string()), secret)) found.push_back(e.path().string());
  return found;
}

class Readme : public ::testing::TestWithParam<std::string>, protected system_test::RunInstall {
 protected:
  void SetUp() override {
    PrepareCheckout();
    m_readme = Contents(m_source + "/README.md");
    ASSERT_FALSE(m_readme.empty());
  }
  void TearDown() override { Stop(); }

  // Runs `script` as a user types it at the top of the checkout: bash
  // stopping at the first command that fails (a pipeline's included), the
  // environment of a new terminal and `env`, standard input from `input`.
  // Its status; what it printed in `out`.
  int UserShell(const std::string& script, const std::vector<std::string>& env, std::string& out,
                const std::string& input = "/dev/null") {
    const std::string file = m_dir.File("user-" + std::to_string(++m_scripts) + ".sh");
    tolva_test::WriteFile(file, script);
    std::vector<std::string> argv = UserEnvArgv();
    argv.insert(argv.end(), env.begin(), env.end());
    argv.insert(argv.end(), {"bash", "-c", "cd \"$1\" && exec bash -eo pipefail \"$2\" < \"$3\"", "user-shell",
                             Checkout(), file, input});
    return tolva_test::RunToEnd(argv, {}, file + ".out", 600000, out);
  }

  // The README's "First steps", every block in order in one shell, each
  // block's answers checked.
  void FirstSteps(const std::vector<std::string>& env);

  // A password-only PostgreSQL, the README's paragraph for a server of its
  // own followed on it.
  void PostgresOfItsOwn();

  std::string m_readme;
  int m_scripts = 0;
  std::unique_ptr<tolva_test::PrivatePostgres> m_pg;
  std::string m_password;
  std::unique_ptr<ProcessListWatch> m_watch;
};

void Readme::FirstSteps(const std::vector<std::string>& env) {
  const std::vector<std::string> blocks = ShBlocks(Section(m_readme, "First steps"));
  // What each block's commands answer, as the text around them says; "" when
  // it holds, else what is wrong.
  using Check = std::function<std::string(const std::string& out)>;
  const std::string checkout = Checkout();
  auto jq = [&](const std::string& filter, const std::string& file) {
    std::string o;
    const int s = tolva_test::RunToEnd({"jq", "-e", filter, checkout + "/" + file}, {}, m_dir.File("jq.out"), 10000, o);
    return s == 0 ? std::string() : file + " does not hold " + filter + ":\n" + Contents(checkout + "/" + file);
  };
  auto has = [](const std::vector<std::string>& parts) {
    return [parts](const std::string& out) {
      for (const std::string& p : parts)
        if (!Has(out, p)) return "no \"" + p + "\" in the answers";
      return std::string();
    };
  };
  const std::map<long long, std::set<std::string>> logged = system_test::LoggedCommands(m_prefix);
  const struct {
    const char* what;
    Check check;
  } kSteps[] = {
      {"a user with every right, two NEs and a token", has({"user alice has id"})},
      {"a link created, renamed and deleted",
       [&](const std::string&) {
         return jq(R"(.output."success-links"[0] | .name == "first-link" and (."res-id" | length > 0))", "link.json");
       }},
      {"a site and a rack placed in it", has({"\"strSiteName\" : \"Hall A\"", "\"strRackName\" : \"Rack A1\""})},
      {"a customer", has({"\"name\" : \"North Yard\""})},
      {"an IP range, a link's addresses allocated and released",
       [&](const std::string&) {
         // Two addresses of the resource pool's link addresses
         // (198.51.100.0/24), as 32-bit numbers (signed).
         return jq(
             ".answer.olstPortIpInfo[0] | [.srcPortAllocIp.portIp, .dstPortAllocIp.portIp] | "
             "map(if . < 0 then . + 4294967296 else . end | . >= 3325256704 and . <= 3325256959) | all",
             "link-ips.json");
       }},
      {"the operation log of alice's operations",
       [&](const std::string& out) {
         std::set<std::string> byAlice;
         const std::regex record("\"operation\"\\s*:\\s*\"([^\"]*)\"[^{}]*?\"userName\"\\s*:\\s*\"alice\"");
         for (auto it = std::sregex_iterator(out.begin(), out.end(), record); it != std::sregex_iterator(); ++it)
           byAlice.insert((*it)[1]);
         std::string missing;
         for (long long code : {11534909LL, 11534912LL, 11535413LL, 11534643LL, 11534652LL, 11534647LL, 11535168LL,
                                11535411LL}) {
           const auto names = logged.find(code);
           if (names == logged.end() || std::none_of(names->second.begin(), names->second.end(),
                                                     [&](const std::string& n) { return byAlice.count(n) != 0; }))
             missing += " " + std::to_string(code);
         }
         return missing.empty() ? std::string() : "not listed under alice:" + missing;
       }},
  };
  ASSERT_EQ(std::size(kSteps), blocks.size())
      << "the README's First steps have " << blocks.size() << " sh blocks; this test checks " << std::size(kSteps);
  std::string script;
  for (size_t i = 0; i < blocks.size(); ++i)
    script += blocks[i] + "printf '\\n@@ block " + std::to_string(i + 1) + " done\\n'\n";
  std::string out;
  const int status = UserShell(script, env, out);
  EXPECT_EQ(0, status) << out;
  size_t from = 0;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const std::string marker = "\n@@ block " + std::to_string(i + 1) + " done\n";
    const size_t end = out.find(marker, from);
    ASSERT_NE(std::string::npos, end) << "block " << i + 1 << " (" << kSteps[i].what << ") failed:\n"
                                      << blocks[i] << "\n--- its output\n"
                                      << out.substr(from);
    const std::string said = out.substr(from, end - from);
    from = end + marker.size();
    EXPECT_EQ("", kSteps[i].check(said)) << "block " << i + 1 << " (" << kSteps[i].what << "):\n" << said;
    std::vector<long long> failed;
    for (const char* member : {"errorCode", "result", "retCode", "ret-code", "iCode", "iReturnCode"})
      for (long long v : Numbers(said, member))
        if (v != 0) failed.push_back(v);
    EXPECT_TRUE(failed.empty()) << "block " << i + 1 << " (" << kSteps[i].what << ") answered a failure:\n" << said;
  }
}

void Readme::PostgresOfItsOwn() {
  // A password of this run's own, watched for in every process list from
  // before it is made until the test ends.
  std::random_device rd;
  m_password = "pw" + std::to_string(rd()) + "x" + std::to_string(rd());
  m_watch = std::make_unique<ProcessListWatch>(m_password);
  ::mkdir(m_dir.File("pg").c_str(), 0755);
  ::chmod(m_dir.Path().c_str(), 0755);  // the server's user passes through
  m_pg = std::make_unique<tolva_test::PrivatePostgres>(m_dir.File("pg"));
  std::string error;
  ASSERT_TRUE(m_pg->Start(&error)) << error;
  ASSERT_TRUE(
      tolva_test::PgAdminExec(m_pg->ConnInfo(), "CREATE ROLE tolva_owner LOGIN PASSWORD '" + m_password + "'", &error))
      << error;
  ASSERT_TRUE(tolva_test::PgAdminExec(m_pg->ConnInfo(), "CREATE DATABASE tolva_pw OWNER tolva_owner", &error)) << error;
  // Every role but the administrator's logs in with its password.
  tolva_test::WriteFile(m_dir.File("pg") + "/pg/data/pg_hba.conf",
                        "local all postgres trust\n"
                        "host all postgres 127.0.0.1/32 trust\n"
                        "host all all 127.0.0.1/32 scram-sha-256\n");
  ASSERT_TRUE(tolva_test::PgAdminExec(m_pg->ConnInfo(), "SELECT pg_reload_conf()", &error)) << error;
  const std::string asOwner =
      "host=127.0.0.1 port=" + std::to_string(m_pg->Port()) + " user=tolva_owner dbname=tolva_pw connect_timeout=5";
  ASSERT_TRUE(WaitFor([&] { return !tolva_test::PgAdminExec(asOwner, "SELECT 1", &error); }, 10000))
      << "the server takes tolva_owner without a password";
  EXPECT_TRUE(Has(error, "password")) << error;

  // The installation made by a first scripts/run.
  Start(m_dir.File("run-first.out"));
  Stop();

  const std::vector<std::string> blocks = ShBlocks(Section(m_readme, "Configuration"));
  const auto block =
      std::find_if(blocks.begin(), blocks.end(), [](const std::string& b) { return Has(b, "set-db-password"); });
  ASSERT_NE(blocks.end(), block) << "the README's Configuration shows no PostgreSQL example with set-db-password";
  ASSERT_EQ(0u, block->find("DB_HOST=")) << "the example no longer begins with the server's line:\n" << *block;
  const std::string server =
      "DB_HOST=127.0.0.1 DB_PORT=" + std::to_string(m_pg->Port()) + " DB_USER=tolva_owner DB_NAME=tolva_pw\n";
  const std::string input = m_dir.File("password-input");
  tolva_test::WriteFile(input, m_password + "\n");
  ::chmod(input.c_str(), 0600);
  std::string out;
  ASSERT_EQ(0, UserShell(server + block->substr(block->find('\n') + 1), {}, out, input)) << *block << out;
  ::unlink(input.c_str());
  EXPECT_TRUE(Has(out, ", 0 failed")) << out;

  // The file: the password enciphered (no clear text), 0600, the rest as
  // shipped.
  m_conf = Checkout() + "/tolva-deploy.json";
  const std::string conf = Contents(m_conf);
  EXPECT_FALSE(Has(conf, m_password));
  EXPECT_TRUE(std::regex_search(conf, std::regex("\"password\": \"Z19\\$[0-9a-f]{8}\\$[0-9a-f]+\""))) << conf;
  struct stat st {};
  ASSERT_EQ(0, ::stat(m_conf.c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 0777);
  std::string shipped, mine;
  ASSERT_EQ(0, tolva_test::RunToEnd({"jq", "-S", "del(.databases)", m_prefix + "/etc/conf/tolva-deploy.json"}, {},
                                    m_dir.File("shipped.json"), 10000, shipped));
  ASSERT_EQ(0, tolva_test::RunToEnd({"jq", "-S", "del(.databases)", m_conf}, {}, m_dir.File("mine.json"), 10000, mine));
  EXPECT_EQ(shipped, mine);

  const std::string token = m_prefix + "/bin/tolva-token", dbinit = m_prefix + "/bin/tolva-dbinit";
  const std::vector<std::string> userEnv = {"APP_CONF_FILE=" + m_conf};
  // A wrong password: tolva-dbinit ends with one line, the server's refusal.
  ASSERT_EQ(0, UserShell("printf 'wrong-one\\n' | .local/tolva/bin/tolva-token set-db-password '*'\n", userEnv, out))
      << out;
  EXPECT_NE(0, UserShell(".local/tolva/bin/tolva-dbinit\n", userEnv, out));
  EXPECT_EQ(1u, tolva_test::SplitLines(out).size()) << out;
  EXPECT_TRUE(Has(out, "password authentication failed for user \"tolva_owner\"")) << out;
  // A password in the clear: refused at start, by tolva-dbinit and by a
  // process, each with one line naming the tool.
  const std::string clear = m_dir.File("clear-deploy.json");
  ASSERT_EQ(
      0, tolva_test::RunToEnd(
             {"sh", "-c", "jq '.databases[\"*\"][0].password = \"plain-text\"' '" + m_conf + "' > '" + clear + "'"}, {},
             m_dir.File("clear.out"), 10000, out))
      << out;
  for (const std::string& tool : {dbinit, m_prefix + "/bin/tolva-launch stockhost"}) {
    EXPECT_EQ(2, UserShell(tool + "\n", {"APP_CONF_FILE=" + clear}, out)) << tool << out;
    EXPECT_EQ(1u, tolva_test::SplitLines(out).size()) << out;
    EXPECT_TRUE(Has(out, "is not enciphered") && Has(out, "tolva-token set-db-password '*'")) << out;
  }
  // scripts/run with it starts nothing.
  const std::string own = m_conf;
  m_conf = clear;
  EXPECT_EQ(1, tolva_test::RunToEnd(RunArgv(), RunEnv(), m_dir.File("run-clear.out"), 120000, out)) << out;
  EXPECT_TRUE(Has(out, "tolva-dbinit: the password of database entry \"*\"")) << out;
  EXPECT_FALSE(Has(out, "running under tolva-supervise")) << out;
  m_conf = own;
  // The right one again, from the file of a user's own.
  tolva_test::WriteFile(input, m_password + "\n");
  ::chmod(input.c_str(), 0600);
  ASSERT_EQ(0, UserShell(".local/tolva/bin/tolva-token set-db-password '*'\n", userEnv, out, input)) << out;
  ::unlink(input.c_str());
}

TEST_P(Readme, AsAUserFollowsIt) {
  std::vector<std::string> userEnv;
  if (GetParam() == "postgresql") {
    ASSERT_NO_FATAL_FAILURE(PostgresOfItsOwn());
    userEnv = {"APP_CONF_FILE=" + m_conf};
  }
  Start();
  WaitRunning();
  // What the README has a user wait for: the link resources served (until
  // then they answer 404).
  std::string body;
  ASSERT_TRUE(WaitFor(
      [&] {
        return Curl("stockhost", "http", "GET", "/restconf/v1/data/vornak-zpv-resource-links:links", "", "", body) !=
               404;
      },
      60000))
      << Diagnosis();
  {
    SCOPED_TRACE("First steps");
    FirstSteps(userEnv);
  }
  if (GetParam() == "sqlite") {
    // The web servers' answer to GET /, as the README shows it.
    const size_t at = m_readme.find("\n    $ curl -s http://127.0.0.1:18081/\n");
    ASSERT_NE(std::string::npos, at) << "the README shows no GET / of 18081";
    const size_t line = m_readme.find('\n', at + 1);
    const std::string shown = m_readme.substr(line + 5, m_readme.find('\n', line + 1) - line - 5);
    std::string out;
    EXPECT_EQ(0, UserShell("curl -s http://127.0.0.1:18081/\n", userEnv, out));
    EXPECT_EQ(shown, out);
    // Commands and REST resources as a user.
    const std::string asUser = IndentedAfter(m_readme, "To call REST resources or commands as a user:");
    ASSERT_TRUE(Has(asUser, "tolva-call")) << asUser;
    EXPECT_EQ(0, UserShell(asUser, userEnv, out)) << asUser << out;
    EXPECT_TRUE(Has(out, "oAsnInventorySiteList") && Has(out, "\"Hall A\"")) << out;
    // A foreign NE published on the Kafka stand-in.
    const std::string publish = IndentedAfter(m_readme, "task manager 10 of 3022:");
    ASSERT_TRUE(Has(publish, "tolva-sim-kafka publish")) << m_readme;
    EXPECT_EQ(0, UserShell(publish, userEnv, out)) << publish << out;
    // The table of processes without a start.
    EXPECT_EQ(0, UserShell("scripts/run --list\n", userEnv, out)) << out;
    for (const system_test::Process& p : system_test::kProcesses)
      EXPECT_TRUE(Has(out, std::string("lib") + p.boot + ".so")) << p.boot << "\n" << out;
    EXPECT_TRUE(Has(out, "stand-ins:")) << out;
  } else {
    Stop();
    // The install key changed: the stored password re-enciphered with it,
    // and the database still opened with it.
    const std::string before = Contents(m_conf);
    std::string out;
    EXPECT_EQ(0, UserShell(".local/tolva/bin/tolva-rekey\n", userEnv, out)) << out;
    EXPECT_NE(before, Contents(m_conf));
    EXPECT_EQ(0, UserShell(".local/tolva/bin/tolva-dbinit\n", userEnv, out)) << out;
    m_watch->Stop();
    EXPECT_TRUE(m_watch->Seen().empty()) << *m_watch->Seen().begin();
    EXPECT_TRUE(FilesHolding(Checkout(), m_password).empty()) << FilesHolding(Checkout(), m_password)[0];
  }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, Readme, ::testing::Values("sqlite"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });
INSTANTIATE_TEST_SUITE_P(Postgresql, Readme, ::testing::Values("postgresql"),
                         [](const ::testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
