// The module object, its two command registrations and their markers, and
// the clean-up script that Init runs (a fixture interpreter recording its
// arguments) or does not run when the script is missing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>
#include <list>
#include <string>

#include "GrafterPnp.h"
#include "ModuleMgr.h"
#include "PnpCommands.h"
#include "TestSupport.h"
#include "ZetoTaskCreator.h"
#include "grafter.h"

namespace {

TEST(GrafterModule, IsRegisteredAtLoadAndOffersNoInterface) {
  ModuleObject* m = ModuleMgr::Instance()->FindModule("grafter");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetModuleName(), "grafter");
  EXPECT_EQ(m->GetModuleID(), 1);
  uint64_t version = 1;
  EXPECT_EQ(m->QueryInterface("anything", version), nullptr);
  ModuleInterface other("x", 1);
  std::list<ModuleInterface*> list{&other};
  m->GetInterfaceList(list);
  EXPECT_EQ(list.size(), 1u);
  m->ReleaseInterfaces();
  EXPECT_EQ(m->Fini(), 0);
}

TEST(GrafterModule, ServesItsTwoCommandsOnTaskManagersFourAndThreeWithMarkers) {
  struct Case {
    uint32_t code;
    uint64_t taskMgr;
  } cases[] = {{4193186, 4}, {4193192, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ZetoTaskCreator::Record r;
    ASSERT_TRUE(ZetoTaskCreator::Instance()->Find(c.code, r));
    EXPECT_EQ(c.taskMgr, r.entry.m_ulTaskMgrId);
    EXPECT_NE(nullptr, r.entry.m_pfnCreateReq);
    EXPECT_EQ(nullptr, r.entry.m_pfnCreateRsp);  // the handlers answer themselves
  }
  std::string out;
  ASSERT_EQ(0, tolva_test::RunToEnd({"nm", "-D", "--defined-only", tolva_test::LibraryDir() + "/libgrafter.so"}, {},
                                    tolva_test::TempDir().Path() + "/nm.out", 30000, out));
  EXPECT_NE(std::string::npos, out.find(" T cmdcode___4193186")) << out;
  EXPECT_NE(std::string::npos, out.find(" T cmdcode___4193192")) << out;
}

TEST(GrafterModule, InitRunsTheCleanupScriptOnceWithItsArgument) {
  tolva_test::TempDir dir;
  const std::string root = dir.Path() + "/";
  EXPECT_EQ("", Grafter::CleanupCommandLine(root, true));  // no script, nothing to run
  EXPECT_EQ("", Grafter::CleanupCommandLine("/opt/app/", true));
  const std::string python = root + "rstp/python/bin/python";
  const std::string script = root + "rstp/DIVUdavu/zod/frame/share/cmp_del_py.py";
  const std::string record = dir.File("ran.txt");
  ASSERT_EQ(0, std::system(("mkdir -p " + root + "rstp/python/bin " + root + "rstp/DIVUdavu/zod/frame/share").c_str()));
  tolva_test::WriteFile(script, "# the installation's clean-up\n");
  tolva_test::WriteFile(python, "#!/bin/sh\necho \"$@\" >> '" + record + "'\n");
  ASSERT_EQ(0, chmod(python.c_str(), 0755));
  EXPECT_EQ(python + " " + script + " rm_error", Grafter::CleanupCommandLine(root, true));
  EXPECT_EQ("", Grafter::CleanupCommandLine(root, false));  // the other layout has no script here

  ASSERT_EQ(0, setenv("APP_ROOT", dir.Path().c_str(), 1));
  ModuleObject* m = ModuleMgr::Instance()->FindModule("grafter");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(0, m->Init());
  EXPECT_EQ(script + " rm_error\n", tolva_test::ReadFile(record));
  unsetenv("APP_ROOT");
}

// A compression whose writes fail (the file-size limit of the process)
// gives zlib's reason: the temporary path text carries it, so the
// compressed copy is not read back, the record stays empty and the copy is
// removed.
TEST(GrafterCompression, AFailedWriteLeavesTheRecordEmptyAndNoCopyBehind) {
  tolva_test::TempDir dir;
  const std::string source = dir.File("srv/pnp/noise.bin");
  ASSERT_EQ(0, ::mkdir(dir.File("srv").c_str(), 0755));
  ASSERT_EQ(0, ::mkdir(dir.File("srv/pnp").c_str(), 0755));
  std::string bytes(2000000, '\0');
  unsigned int x = 12345;
  for (char& c : bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  tolva_test::WriteFile(source, bytes);
  const std::string logDir = dir.File("log");
  ASSERT_EQ(0, ::mkdir(logDir.c_str(), 0755));
  const char* before = std::getenv("_APP_LOG_DIR");
  const std::string savedLogDir = before != nullptr ? before : "";
  ASSERT_EQ(0, setenv("_APP_LOG_DIR", logDir.c_str(), 1));
  void (*savedSignal)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit old {};
  ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
  struct rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
  AsnPnpFile file;
  const int rc = Grafter::CompressFile(file, source);
  ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &old));
  signal(SIGXFSZ, savedSignal);
  if (before != nullptr)
    setenv("_APP_LOG_DIR", savedLogDir.c_str(), 1);
  else
    unsetenv("_APP_LOG_DIR");
  EXPECT_EQ(Grafter::kErrFile, rc);
  EXPECT_EQ(nullptr, file.fileContent.get());
  std::string left, out;
  tolva_test::RunToEnd({"find", logDir, "-type", "f"}, {}, dir.File("find.out"), 30000, left);
  EXPECT_EQ("", left);
}

}  // namespace
