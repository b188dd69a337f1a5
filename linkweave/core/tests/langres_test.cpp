// The module's language texts: "fiber.txt" of the installed language read
// once at the first look-up (first line of a key wins, lines without a pair
// skipped), a missing file leaving every look-up empty, the file shipped
// with the package, and concurrent first look-ups.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "FiberOperLog.h"
#include "MantlePaths.h"
#include "TestSupport.h"
#include "UtilTestLog.h"
#include "ZetoRes.h"

namespace {

// The installation root of this process, set before anything reads it.
tolva_test::TempDir& Root() {
  static tolva_test::TempDir* dir = [] {
    auto* d = new tolva_test::TempDir();
    setenv("APP_ROOT", (d->Path() + "/").c_str(), 1);
    ns_mantlekit::GetEnvValue("APP_ROOT", true, true);  // the logging library caches it
    return d;
  }();
  return *dir;
}
const bool g_rootSet = (Root(), true);

std::string LanguageFile() { return Root().Path() + "/common/inventory/res/en_US/fiber.txt"; }

void WriteLanguageFile(const std::string& text) {
  std::string dir = Root().Path();
  for (const char* part : {"/common", "/inventory", "/res", "/en_US"}) {
    dir += part;
    mkdir(dir.c_str(), 0755);
  }
  tolva_test::WriteFile(LanguageFile(), text);
}

TEST(FiberLangRes, FirstKeyWinsAndLinesWithoutAPairAreSkipped) {
  tolva_test::TempDir dir;
  const std::string path = dir.File("texts.txt");
  const std::string longText(1500, 'x');
  tolva_test::WriteFile(path,
                        "\xEF\xBB\xBF"
                        "FIRST = one\n"
                        "# a comment\n"
                        "\n"
                        "[section]\n"
                        "a line without a pair\n"
                        "LONG = " +
                            longText +
                            "\n"
                            "FIRST = again\n"
                            "QUOTED = \"  spaced  \"\n"
                            "  TRIMMED   =   text with blanks  \r\n"
                            "LAST = end");
  FiberLangRes::Release();
  FiberLangRes::Clear();
  ASSERT_EQ(0, FiberLangRes::Instance()->LoadFile(path));
  EXPECT_EQ("one", FiberLangRes::GetResStr("FIRST"));
  EXPECT_EQ("  spaced  ", FiberLangRes::GetResStr("QUOTED"));
  EXPECT_EQ("text with blanks", FiberLangRes::GetResStr("TRIMMED"));
  EXPECT_EQ("end", FiberLangRes::GetResStr("LAST")) << "a last line without a line feed";
  EXPECT_EQ("", FiberLangRes::GetResStr("LONG")) << "too long for the 1024-byte buffer";
  EXPECT_EQ("", FiberLangRes::GetResStr("a line without a pair"));
  // A key read before keeps its text when another file names it again.
  const std::string second = dir.File("second.txt");
  tolva_test::WriteFile(second, "FIRST = other\nNEW = new\n");
  ASSERT_EQ(0, FiberLangRes::Instance()->LoadFile(second));
  EXPECT_EQ("one", FiberLangRes::GetResStr("FIRST"));
  EXPECT_EQ("new", FiberLangRes::GetResStr("NEW"));
  EXPECT_EQ(-1, FiberLangRes::Instance()->LoadFile(dir.File("missing.txt")));
  FiberLangRes::Release();
}

TEST(FiberLangRes, TheInstalledLanguageFileIsReadAtTheFirstLookUp) {
  WriteLanguageFile("FIBER_NAME_RES = Fibre:\nFIBER_NAME_RES = later\n");
  FiberLangRes::Release();
  EXPECT_EQ("Fibre:", FiberLangRes::GetResStr("FIBER_NAME_RES"));
  ASSERT_NE(nullptr, FiberLangRes::Instance());
  // Read once: a changed file is not seen until the table is released.
  WriteLanguageFile("FIBER_NAME_RES = changed\n");
  FiberLangRes::Clear();
  EXPECT_EQ("", FiberLangRes::GetResStr("FIBER_NAME_RES"));
  FiberLangRes::Release();
  EXPECT_EQ("changed", FiberLangRes::GetResStr("FIBER_NAME_RES"));

  // A key only the host's resource texts hold is no language text.
  tolva_test::TempDir res;
  tolva_test::WriteFile(res.File("host.res"), "HOST_ONLY_KEY = from the host\n");
  ZetoInitResMgr();
  ASSERT_EQ(1, ZetoAddResFileWithAbsolute(res.File("host.res").c_str()));
  ASSERT_NE(nullptr, ZetoGetResString("HOST_ONLY_KEY"));
  EXPECT_EQ("", FiberLangRes::GetResStr("HOST_ONLY_KEY"));
  ZetoResetResMgr();

  // Without the file every look-up is empty.
  std::remove(LanguageFile().c_str());
  FiberLangRes::Release();
  EXPECT_EQ("", FiberLangRes::GetResStr("FIBER_NAME_RES"));
  // Released twice: the second finds no table.
  EXPECT_EQ(0, FiberLangRes::Release());
  EXPECT_EQ(0, FiberLangRes::Release());
  // The first use after a release makes a new table.
  ASSERT_NE(nullptr, FiberLangRes::Instance());
  FiberLangRes::Release();
}

TEST(FiberLangRes, ConcurrentFirstLookUpsSeeTheFilledTable) {
  WriteLanguageFile("FIBER_MODULE_NAME = Fiber Management\n");
  for (int round = 0; round < 20; ++round) {
    FiberLangRes::Release();
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&wrong] {
        if (FiberLangRes::GetResStr("FIBER_MODULE_NAME") != "Fiber Management") ++wrong;
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(0, wrong.load()) << "round " << round;
  }
  FiberLangRes::Release();
}

TEST(FiberLangRes, ThePackagedFileReadsWhole) {
  const std::string path = tolva_test::SourceDir() + "/package/common/inventory/res/en_US/fiber.txt";
  FiberLangRes::Release();
  FiberLangRes::Clear();
  ASSERT_EQ(0, FiberLangRes::Instance()->LoadFile(path));
  EXPECT_EQ("Fiber Management", FiberLangRes::GetResStr("FIBER_MODULE_NAME"));
  EXPECT_EQ("Static Fiber", FiberLangRes::GetResStr("RENAME_STATIC_FIBER"));
  EXPECT_EQ("G.655-TW+", FiberLangRes::GetResStr("RENAME_MEDIUM_G.655-TW+"));
  EXPECT_EQ("Coaxial Cable", FiberLangRes::GetResStr("RENAME_MEDIUM_Coaxial Cable"));
  FiberLangRes::Release();
}

}  // namespace
