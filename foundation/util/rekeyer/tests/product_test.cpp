// The plug-in's data-access product interface: libstorehint's, opened by
// name, wrapped once per process.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include "ConcordmgrKeyChangeHandler.h"
#include "DaoProduct.h"
#include "TestSupport.h"
#include "ZetoHostLog.h"

extern "C" impl_dao::CProductInterface* GetProductInterfaceForUDAO();

namespace {

std::mutex g_mutex;
std::vector<std::string> g_lines;
void Capture(int level, const char* component, const char* text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.push_back(std::to_string(level) + " " + component + " " + text);
}

TEST(RekeyProduct, WrapsTheStorehintInterfaceOnceAndLogsThroughTheTraceClient) {
  ZetoHostLogSetSink(&Capture);
  unsetenv("TOLVA_MODULE_PATH");
  EXPECT_EQ(GetProductInterfaceForUDAO(), nullptr) << "libstorehint is not on the search path";
  setenv("TOLVA_MODULE_PATH", (tolva_test::LibraryDir() + "/plugins").c_str(), 1);
  impl_dao::CProductInterface* p = GetProductInterfaceForUDAO();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetProductInterfaceForUDAO(), p) << "one wrapper per process";

  void* h = dlopen("libstorehint.so", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(h, nullptr) << "the plug-in loaded libstorehint";
  auto entry = reinterpret_cast<impl_dao::GetProductInterfaceFn>(dlsym(h, "GetProductInterfaceForUDAO"));
  ASSERT_NE(entry, nullptr);
  impl_dao::CProductInterface* inner = entry();
  EXPECT_NE(inner, p);
  EXPECT_EQ(p->GetProductErrorCode(7), inner->GetProductErrorCode(7));
  EXPECT_EQ(p->GetProductErrorCode(0), inner->GetProductErrorCode(0));
  std::string a = "SELECT  1", b = a;
  p->NormalizeSql(a);
  inner->NormalizeSql(b);
  EXPECT_EQ(a, b);

  p->LogError("an error line");
  p->LogDebug("a debug line");
  ZetoHostLogSetSink(nullptr);
  std::lock_guard<std::mutex> lock(g_mutex);
  auto has = [](const std::string& s) {
    for (const auto& l : g_lines)
      if (l == s) return true;
    return false;
  };
  EXPECT_TRUE(has("5 trace3022 open libstorehint.so failed"));
  EXPECT_TRUE(has("5 trace3022 an error line"));
  dlclose(h);
}

}  // namespace
