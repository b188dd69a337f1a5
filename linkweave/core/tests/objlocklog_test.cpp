// The object-lock log keeps a bounded number of files and bytes: a file ends
// once it holds the size limit of the deployment file, and opening a new one
// deletes the oldest beyond the number kept.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "SysConfReader.h"
#include "TNLockMgr.h"
#include "TestSupport.h"
#include "UtilTestLog.h"

namespace {

std::string LogDir() { return utiltest::Root() + "/rtsp/Zeto_Common/conflog"; }

// The object-lock log files of the folder and their sizes.
std::vector<std::pair<std::string, long long>> LogFiles() {
  std::vector<std::pair<std::string, long long>> out;
  DIR* d = opendir(LogDir().c_str());
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.rfind("objlocklog", 0) != 0) continue;
    struct stat st;
    if (stat((LogDir() + "/" + name).c_str(), &st) == 0) out.emplace_back(name, static_cast<long long>(st.st_size));
  }
  closedir(d);
  return out;
}

class ObjLockLog : public ::testing::Test {
 protected:
  // The deployment file with these object-lock log settings, read as a
  // process reads it at its start.
  void Deploy(const std::string& objLockLog) {
    const std::string path = utiltest::Root() + "/etc/conf/tolva-deploy.json";
    utiltest::Write("etc/conf/tolva-deploy.json", R"({"linkweave": {"objLockLog": )" + objLockLog + "}}");
    ASSERT_EQ(0, ZETOcommon::SysConfReader::Instance()->LoadFromFile(path));
  }
  void TearDown() override {
    CloseObjLockLog();
    ZETOcommon::SysConfReader::Instance()->LoadDefaults();
  }
};

TEST_F(ObjLockLog, FilesAreCappedInSizeAndNumber) {
  Deploy(R"({"maxFileBytes": 4096, "maxFiles": 3})");
  OpenObjLockLog();
  const std::string line(99, 'l');
  std::string last;
  for (int i = 0; i < 2000; ++i) {
    last = std::to_string(i) + " " + line;
    WriteObjLockLog("%s\n", last.c_str());
    const auto files = LogFiles();
    ASSERT_LE(files.size(), 3u) << "after message " << i;
    for (const auto& f : files) ASSERT_LE(f.second, 4096 + 250) << f.first << " after message " << i;
  }
  // About 200 kB went through; what is left is the newest three files, the
  // current one among them.
  const auto files = LogFiles();
  EXPECT_EQ(3u, files.size());
  long long kept = 0;
  bool current = false;
  for (const auto& f : files) {
    kept += f.second;
    current = current || LogDir() + "/" + f.first == GetObjLockLogPath();
  }
  EXPECT_TRUE(current) << GetObjLockLogPath();
  EXPECT_LE(kept, 3 * (4096 + 250));
  OpenObjLockLog();
  WriteObjLockLog("the end\n");
  EXPECT_EQ("the end\n", tolva_test::ReadFile(GetObjLockLogPath()));
  EXPECT_EQ(3u, LogFiles().size());
}

TEST_F(ObjLockLog, OneFileKeptAndBadSettingsFallBack) {
  struct Case {
    const char* settings;
    size_t filesAfterTwoOpens;
  };
  // maxFiles 1: only the file in use; settings out of range or of the wrong
  // kind take the defaults (5 files of 10 MiB), so two opens keep both.
  const Case cases[] = {
      {R"({"maxFiles": 1})", 1},
      {R"({"maxFiles": 0, "maxFileBytes": "4096"})", 2},
      {R"({"maxFiles": 1001, "maxFileBytes": -1})", 2},
  };
  for (const Case& c : cases) {
    for (const auto& f : LogFiles()) ::unlink((LogDir() + "/" + f.first).c_str());
    Deploy(c.settings);
    OpenObjLockLog();
    WriteObjLockLog("%s\n", std::string(200, 'a').c_str());
    OpenObjLockLog();
    for (int i = 0; i < 100; ++i) WriteObjLockLog("%s\n", std::string(200, 'b').c_str());
    EXPECT_EQ(c.filesAfterTwoOpens, LogFiles().size()) << c.settings;
    EXPECT_EQ(100u, GetObjLockLogCount()) << c.settings << ": 20 kB stay in one file";
  }
}

}  // namespace
