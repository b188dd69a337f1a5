#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "SysConfReader.h"
#include "TestSupport.h"
#include "quillet.h"

using tolva_test::TempDir;
using tolva_test::WriteFile;

namespace {

// The switch is fixed for the life of a process, so each setting is decided
// in a fresh child process.
int DecideInChild(const char* setting) {
  TempDir dir;
  std::string deploy = setting ? std::string(R"({"udao": {"IsEnableXDAOCode": )") + setting + "}}" : "{}";
  WriteFile(dir.File("deploy.json"), deploy);
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(dir.File("deploy.json"));
  const bool first = IsEnableXDAOCode();
  // A later change of the setting is not seen.
  WriteFile(dir.File("deploy.json"), first ? R"({"udao": {"IsEnableXDAOCode": "0"}})"
                                           : R"({"udao": {"IsEnableXDAOCode": "1"}})");
  ZETOcommon::SysConfReader::Instance()->LoadFromFile(dir.File("deploy.json"));
  if (IsEnableXDAOCode() != first) return 3;
  return first ? 1 : 0;
}

TEST(IsEnableXDAOCodeDeathTest, DecidedOnceFromTheGlobalSetting) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* setting;
    int exit;
  } cases[] = {{nullptr, 1}, {R"("0")", 0}, {R"("1")", 1}, {R"("word")", 1}, {R"("")", 1}, {"0", 0}};
  for (const auto& c : cases) {
    EXPECT_EXIT(std::exit(DecideInChild(c.setting)), ::testing::ExitedWithCode(c.exit), "")
        << (c.setting ? c.setting : "(absent)");
  }
}

TEST(IsEnableXDAOCodeDeathTest, ManyFirstCallersGetOneAnswer) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto run = [] {
    TempDir dir;
    WriteFile(dir.File("deploy.json"), R"({"udao": {"IsEnableXDAOCode": "0"}})");
    ZETOcommon::SysConfReader::Instance()->LoadFromFile(dir.File("deploy.json"));
    std::atomic<int> trues{0}, falses{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 16; ++i) threads.emplace_back([&] { (IsEnableXDAOCode() ? trues : falses)++; });
    for (auto& t : threads) t.join();
    std::exit(trues == 0 && falses == 16 ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

TEST(Quillet, ConditionValueQuotesAndDoublesSingleQuotes) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"abc", "'abc'"},         {"", "''"},           {"O'Neil", "'O''Neil'"},
               {"''", "''''''"},          {"'", "''''"},        {"a\\b%c\n", "'a\\b%c\n'"},
               {"x'y'z", "'x''y''z'"}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.out, quillet::getConditionValue(c.in)) << c.in;
    EXPECT_EQ(c.out, quillet::getConditionValue(std::string(c.in))) << c.in;
  }
  EXPECT_EQ("''", quillet::getConditionValue(static_cast<const char*>(nullptr)));
}

TEST(Quillet, AndOrConditions) {
  const struct {
    const char* a;
    const char* b;
    const char* andOut;
    const char* orOut;
  } cases[] = {
      {"a=1", "b=2", "(a=1) AND (b=2)", "((a=1) OR (b=2))"},
      {"a=1", "", "a=1", "a=1"},
      {"", "b=2", "b=2", "b=2"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.andOut, quillet::getAndCondition(c.a, c.b));
    EXPECT_EQ(c.orOut, quillet::getOrCondition(c.a, c.b));
  }
}

}  // namespace
