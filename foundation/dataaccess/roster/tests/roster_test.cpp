#include <gtest/gtest.h>

#include <dlfcn.h>

#include <list>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WorkerRegistry.h"

namespace {

std::vector<std::string> Names(const std::list<roster::WorkerRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.funcName);
  return out;
}

TEST(Roster, LoadsSilentlyWithoutTheTraceModule) {
  const std::string path = tolva_test::LibraryDir() + "/libroster.so";
  void* handle = dlopen(path.c_str(), RTLD_NOW);
  ASSERT_NE(nullptr, handle) << dlerror();
  EXPECT_EQ(nullptr, roster::SqlTraceModuleHandle());
}

TEST(Roster, AddQueryRemoveAndNames) {
  int token = 0;
  roster::AddWorker("libb.so", "/p/b", "tcp", "B", "f1", &token);
  roster::AddWorker("liba.so", "/p/a", "udp", "A", "f2", nullptr);
  roster::AddWorker("libb.so", "/p/b", "udp", "B", "f3", nullptr);
  roster::AddWorker("libc.so", "/p/c", "tcp", "C", "f4", nullptr);

  std::list<roster::WorkerRecord> found(3);
  roster::QueryWorkers(found, "", "", "", "", "");
  EXPECT_EQ((std::vector<std::string>{"f1", "f2", "f3", "f4"}), Names(found));
  EXPECT_EQ(&token, found.front().handle);
  roster::QueryWorkers(found, "libb.so", "", "udp", "", "");
  EXPECT_EQ((std::vector<std::string>{"f3"}), Names(found));
  roster::QueryWorkers(found, "libB.so", "", "", "", "");
  EXPECT_TRUE(found.empty());

  std::list<std::string> names{"zz.so", "liba.so"};
  roster::GetWorkerDllNames(names);
  EXPECT_EQ((std::list<std::string>{"liba.so", "libb.so", "libc.so", "zz.so"}), names);

  roster::RemoveWorkers("", "", "udp", "", "");
  roster::QueryWorkers(found, "", "", "", "", "");
  EXPECT_EQ((std::vector<std::string>{"f1", "f4"}), Names(found));
  roster::RemoveWorkers("", "", "", "", "");
  roster::QueryWorkers(found, "", "", "", "", "");
  EXPECT_TRUE(found.empty());
}

}  // namespace
