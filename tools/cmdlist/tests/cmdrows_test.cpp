// Every command a module serves has its row in the installed command tables:
// tolva-call decodes answers through the table and the caller check refuses
// every user a command the table does not know. The caller check judges a
// command by the row of the module that serves it (its own package's table),
// so a code that two modules serve must have a row in each one's table; a
// module without a row of its own is judged by the table's rows, which must
// then name one object. The built tree is installed
// (cmake --install, as scripts/run installs it); the installed tolva-cmdlist
// then loads each installed library in a process of its own, the way the boot
// libraries load their modules, and initialises its module objects, for the
// modules that register commands in Init. The codes whose handlers live in
// that library are looked up in the installed command tables with the
// product's own table loader.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CmdInfoUtil.h"
#include "TestSupport.h"

namespace {

// Modules known to serve commands: each must show up in the listing with
// commands of its own, so that a listing that loses registrations fails
// instead of passing with nothing to check.
const char* const kKnownModules[] = {"addrbroker", "hubkeep",    "linkweave", "netwright", "orvane", "relaywick",
                                     "scoutry",    "siteledger", "stencilry", "verdan",    "warden", "InventoryQuery"};

class CommandRows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new tolva_test::TempDir();
    s_root = s_dir->Path() + "/inst/";
    const char* cmake = std::getenv("TOLVA_CMAKE");
    const char* build = std::getenv("TOLVA_BINARY_DIR");
    if (build == nullptr) {
      s_why = "TOLVA_BINARY_DIR names no built tree";
      return;
    }
    std::string output;
    s_installed = tolva_test::RunToEnd({cmake != nullptr ? cmake : "cmake", "--install", build, "--prefix", s_root}, {},
                                       s_dir->File("install.out"), 120000, output) == 0;
    if (!s_installed) {
      s_why = "cmake --install of the built tree failed:\n" + output;
      return;
    }
    ASSERT_EQ(0, std::system(("mkdir -p '" + s_root + "var/log'").c_str()));
    // A deployment naming a NATS port nobody listens on: the modules' Init
    // finds no peers and ends at once, after its registrations.
    s_conf = s_dir->File("deploy.json");
    tolva_test::WriteFile(
        s_conf, "{ \"nats\": { \"url\": \"nats://127.0.0.1:" + std::to_string(tolva_test::FreePort()) + "\" } }\n");
    // This process reads the installed tables through the product's loader.
    setenv("APP_ROOT", s_root.c_str(), 1);
    setenv("_APP_LOG_DIR", (s_root + "var/log").c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete s_dir;
    s_dir = nullptr;
  }

  // The module names of the installed libraries (lib<name>.so), sorted.
  static std::vector<std::string> InstalledModules() {
    std::vector<std::string> names;
    DIR* d = ::opendir((s_root + "lib").c_str());
    if (d == nullptr) return names;
    while (struct dirent* e = ::readdir(d)) {
      const std::string f = e->d_name;
      if (f.size() > 6 && f.compare(0, 3, "lib") == 0 && f.compare(f.size() - 3, 3, ".so") == 0)
        names.push_back(f.substr(3, f.size() - 6));
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }

  // code -> handler of the codes whose handlers lib<module>.so holds; false
  // when the listing fails.
  static bool Served(const std::string& module, std::map<uint32_t, std::string>& codes, std::string& why) {
    std::string output;
    const int status =
        tolva_test::RunToEnd({s_root + "bin/tolva-cmdlist", "--init", module},
                             {"APP_ROOT=" + s_root, "APP_CONF_FILE=" + s_conf, "_APP_LOG_DIR=" + s_root + "var/log"},
                             s_dir->File(module + ".out"), 60000, output);
    if (status != 0) {
      why = "tolva-cmdlist " + module + " ended with " + std::to_string(status) + ":\n" + output;
      return false;
    }
    const std::string lib = "lib" + module + ".so";
    for (const std::string& line : tolva_test::SplitLines(output)) {
      std::istringstream in(line);
      std::string code, file, handler;
      if (!std::getline(in, code, '\t') || !std::getline(in, file, '\t') || !std::getline(in, handler)) continue;
      if (code.empty() || code.find_first_not_of("0123456789") != std::string::npos || file != lib) continue;
      codes[static_cast<uint32_t>(std::stoul(code))] = handler;
    }
    return true;
  }

  static tolva_test::TempDir* s_dir;
  static std::string s_root, s_conf, s_why;
  static bool s_installed;
};

tolva_test::TempDir* CommandRows::s_dir = nullptr;
std::string CommandRows::s_root;
std::string CommandRows::s_conf;
std::string CommandRows::s_why;
bool CommandRows::s_installed = false;

TEST_F(CommandRows, EveryServedCommandHasItsRow) {
  ASSERT_TRUE(s_installed) << s_why;
  ns_mantlekit::ZetoCommonDBUtility* tables = ns_mantlekit::ZetoCommonDBUtility::Instance();
  ASSERT_NE(nullptr, tables);
  std::set<std::string> serving;
  // code -> module -> the object of the row that judges it there
  std::map<uint32_t, std::map<std::string, std::string>> judgedBy;
  for (const std::string& module : InstalledModules()) {
    SCOPED_TRACE(module);
    std::map<uint32_t, std::string> codes;
    std::string why;
    ASSERT_TRUE(Served(module, codes, why)) << why;
    if (!codes.empty()) serving.insert(module);
    for (const auto& [code, handler] : codes) {
      std::list<ns_mantlekit::CmdInfoKeyValue> own, rows;
      tables->getModuleCmdInfo(module, static_cast<int>(code), own);
      tables->getCmdInfo(static_cast<int>(code), rows);
      EXPECT_FALSE(rows.empty()) << "module " << module << " serves command " << code << " (handler " << handler
                                 << ") without its row: add it to package/rtsp/" << module
                                 << "/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp";
      for (const auto& r : rows) {
        EXPECT_FALSE(r.strCmdName.empty()) << "module " << module << ": command " << code << " has no name";
        EXPECT_EQ(201, r.iObjTypeID) << "module " << module << ": command " << code;
      }
      std::set<std::string> objects;
      for (const auto& r : own.empty() ? rows : own)
        objects.insert(std::to_string(r.iObjTypeID) + "/" + std::to_string(r.iObjSubTypeID));
      if (own.empty()) {
        EXPECT_LE(objects.size(), 1u) << "module " << module << " serves command " << code << " (handler " << handler
                                      << ") without a row of its own, and the rows of other modules name several "
                                         "objects: add its row to package/rtsp/"
                                      << module << "/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp";
      }
      std::string judged = own.empty() ? "the table's row " : "its own row ";
      for (const std::string& o : objects) judged += o + " ";
      judgedBy[code][module] = judged;
    }
  }
  for (const char* known : kKnownModules)
    EXPECT_EQ(1u, serving.count(known)) << "module " << known << ": no command of its own listed";
  // The codes that several modules serve: each module's own row judges it.
  for (const auto& [code, modules] : judgedBy) {
    if (modules.size() < 2) continue;
    for (const auto& [module, judged] : modules) {
      std::printf("command %u served by %s, judged by %s\n", code, module.c_str(), judged.c_str());
      EXPECT_EQ(0u, judged.rfind("its own row ", 0))
          << "command " << code << " is served by " << modules.size() << " modules; module " << module
          << " has no row of its own for it: add it to package/rtsp/" << module
          << "/etc/cmdcode/en_US/MCDB..tbl_CmdInfo.bcp";
    }
  }
}

}  // namespace
