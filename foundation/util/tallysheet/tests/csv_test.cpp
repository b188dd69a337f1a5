// CSV files (read back by Python's csv module), JSON value texts and the
// export work directory.
#include <gtest/gtest.h>
#include <json/json.h>
#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

#include "CConfigManager.h"
#include "CDataFormat.h"
#include "CSVWriter.h"
#include "TallyTestEnv.h"
#include "ZetoRes.h"

using tallytest::Captured;

namespace {

// Before main: the logging library reads APP_ROOT once.
const bool g_root = (setenv("APP_ROOT", tallytest::RootDir().Path().c_str(), 1), true);

// The returned pointers lead into the strings of texts, so the vector must outlive the list and
// stay unchanged while it is used. For an empty string &t[0] points at the terminator, which reads
// as an empty field.
std::list<char*> Fields(std::vector<std::string>& texts) {
  std::list<char*> out;
  for (std::string& t : texts) out.push_back(&t[0]);
  return out;
}

// A comma, a double quote, a line break, or a blank or tab at either end calls for quotes, and
// inner double quotes are doubled. A blank in the middle and an empty field need none.
TEST(TallyCsv, QuotingRule) {
  CSVWriter w;
  struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {" lead", "\" lead\""},
      {"trail\t", "\"trail\t\""},
      {"mid dle", "mid dle"},
      {"line\nfeed", "\"line\nfeed\""},
      {"car\rret", "\"car\rret\""},
      {" ", "\" \""},
  };
  for (const auto& c : cases) EXPECT_EQ(w.preTreatCSVString(c.in), c.out) << c.in;
}

TEST(TallyCsv, RecordsReadBackByPythonsCsvModule) {
  tolva_test::TempDir dir;
  std::string file = dir.File("export.csv");
  {
    CSVWriter w(file);
    ASSERT_FALSE(w.IsFileClosed());
    std::vector<std::string> header{"name", "value", "note"};
    std::vector<std::string> r1{"a,b", "say \"hi\"", " lead"};
    std::vector<std::string> r2{"line\nfeed", "", "plain"};
    std::vector<std::string> r3{"x", "unused", "z"};
    EXPECT_EQ(w.writeRecord(Fields(header)), 0);
    EXPECT_EQ(w.writeRecord(Fields(r1)), 0);
    EXPECT_EQ(w.writeRecord(Fields(r2)), 0);
    std::list<char*> withNull = Fields(r3);
    *std::next(withNull.begin()) = nullptr;  // a missing field is written as one blank
    EXPECT_EQ(w.writeRecord(withNull), 0);
    // A record without fields still writes its line end, which is the last line feed in the
    // expected text below.
    EXPECT_EQ(w.writeRecord({}), 0);
    EXPECT_EQ(w.close(), 0);
    EXPECT_TRUE(w.IsFileClosed());
  }
  // The empty string of the third record leaves nothing between its commas, while the null field
  // becomes a blank, and a lone blank is quoted.
  EXPECT_EQ(tolva_test::ReadFile(file),
            "name,value,note\n\"a,b\",\"say \"\"hi\"\"\",\" lead\"\n\"line\nfeed\",,plain\nx,\" \",z\n\n");

  std::string json = dir.File("rows.json");
  tolva_test::ChildProcess py;
  // newline='' stops Python from translating line ends, so the line feed inside the quoted field
  // reaches the csv module as written.
  ASSERT_TRUE(py.Start({"python3", "-c",
                        "import csv, json, sys\n"
                        "rows = list(csv.reader(open(sys.argv[1], newline='')))\n"
                        "json.dump(rows, open(sys.argv[2], 'w'))\n",
                        file, json}));
  ASSERT_EQ(py.Wait(30000), 0);
  Json::Value rows;
  Json::CharReaderBuilder b;
  std::string errs;
  std::istringstream in(tolva_test::ReadFile(json));
  ASSERT_TRUE(Json::parseFromStream(b, in, &rows, &errs)) << errs;
  std::vector<std::vector<std::string>> got;
  for (const Json::Value& r : rows) {
    got.emplace_back();
    for (const Json::Value& f : r) got.back().push_back(f.asString());
  }
  EXPECT_EQ(got, (std::vector<std::vector<std::string>>{{"name", "value", "note"},
                                                        {"a,b", "say \"hi\"", " lead"},
                                                        {"line\nfeed", "", "plain"},
                                                        {"x", " ", "z"},
                                                        {}}));
}

TEST(TallyCsv, AppendTruncateAndClosedWriters) {
  tolva_test::TempDir dir;
  std::string file = dir.File("a.csv");
  std::vector<std::string> one{"1"}, two{"2"};
  {
    CSVWriter w(file);
    w.writeRecord(Fields(one));
  }  // the destructor closes
  {
    // With true the new record goes after the existing one; with false, further down, the old
    // content is gone.
    CSVWriter w(file, true);
    w.writeRecord(Fields(two));
  }
  EXPECT_EQ(tolva_test::ReadFile(file), "1\n2\n");
  {
    CSVWriter w(file, false);
    w.writeRecord(Fields(two));
  }
  EXPECT_EQ(tolva_test::ReadFile(file), "2\n");

  Captured cap;
  CSVWriter bad(dir.File("no/such/dir/x.csv"));
  EXPECT_TRUE(bad.IsFileClosed());
  // A failed open in write mode logs this error twice. The count is not cleared before the append
  // case, so its single line brings the total to 3.
  EXPECT_EQ(cap.Count(71009), 2);
  EXPECT_TRUE(cap.Has("CSV_WRITER: open Mode is Write"));
  EXPECT_EQ(bad.writeRecord(Fields(one)), 71006);
  EXPECT_TRUE(cap.Has("CSV_WRITER: The file is already closed, File name is : " + dir.File("no/such/dir/x.csv")));
  CSVWriter badAppend(dir.File("no/such/dir/y.csv"), true);
  EXPECT_EQ(cap.Count(71009), 3);  // the append form logs one line

  // A writer built without a file name does not report itself closed, yet it refuses records with
  // the same code as a closed one. Closing it succeeds and logs one warning.
  CSVWriter none;
  EXPECT_FALSE(none.IsFileClosed());
  EXPECT_EQ(none.writeRecord(Fields(one)), 71006);
  cap.Clear();
  EXPECT_EQ(none.close(), 0);
  EXPECT_EQ(cap.Lines().size(), 1u);
  EXPECT_EQ(cap.Lines()[0].level, ns_tallysheet::TL_WARN);

  CSVWriter w(dir.File("c.csv"));
  EXPECT_EQ(w.close(), 0);
  EXPECT_EQ(w.close(), 0);  // a second close releases nothing
  EXPECT_EQ(w.writeRecord(Fields(one)), 71006);
}

TEST(TallyFormat, JsonTexts) {
  CDataFormat* f = CDataFormat::getInstance();
  ASSERT_EQ(f, CDataFormat::getInstance());
  EXPECT_EQ(f->formatInt(5), "5");
  EXPECT_EQ(f->formatInt(std::list<int>{}), "null");
  std::string list = f->formatInt(std::list<int>{1, 2});
  // rfind with position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(list.rfind("{\n\t\"lstData\" : ", 0), 0u) << list;  // members on lines of their own, tab-indented
  Json::Value parsed;
  Json::CharReaderBuilder rb;
  std::istringstream lin(list);
  ASSERT_TRUE(Json::parseFromStream(rb, lin, &parsed, nullptr));
  EXPECT_EQ(parsed["lstData"].size(), 2u);
  EXPECT_EQ(parsed["lstData"][1].asInt(), 2);
  // 0.5 is exact in both float and double, so the two texts agree; a value such as 0.1 would
  // differ after widening.
  EXPECT_EQ(f->formatFloat(0.5f), f->formatDouble(0.5));
  EXPECT_EQ(f->formatFloat(std::list<float>{0.5f}), f->formatDouble(std::list<double>{0.5}));
  EXPECT_EQ(f->formatChar("a\"b"), "\"a\\\"b\"");
  EXPECT_EQ(f->formatChar('x'), "\"x\"");
  {
    Captured cap;
    EXPECT_EQ(f->formatChar(nullptr), "");
    ASSERT_EQ(cap.Lines().size(), 1u);
    EXPECT_EQ(cap.Lines()[0].text,
              "DATA_FORMAT: NULL Pointer received for data formating in CDataFormat::formatChar(const char* cData) ");
  }
  EXPECT_EQ(f->formatObject({}), "null");
  Json::Value obj;
  Json::CharReaderBuilder b;
  std::istringstream in(f->formatObject({{"b", "2"}, {"a", "1"}}));
  ASSERT_TRUE(Json::parseFromStream(b, in, &obj, nullptr));
  // The map sorts its keys, so "a" comes first although "b" was passed first.
  ASSERT_EQ(obj["mapObject"].size(), 2u);
  EXPECT_EQ(obj["mapObject"][0]["mapkey"][0].asString(), "a");
  EXPECT_EQ(obj["mapObject"][0]["mapvalue"][0].asString(), "1");
  EXPECT_EQ(obj["mapObject"][1]["mapkey"][0].asString(), "b");
  // f is dangling from here on and must not be used again.
  CDataFormat::finalize();
  EXPECT_EQ(CDataFormat::m_pDataFormat, nullptr);
}

TEST(TallyConfig, WorkDirectory) {
  const std::string root = tallytest::RootDir().Path() + "/";
  const std::string cfg = root + "nbi/agentintegrate/conf/pms_Inventory.cfg";
  Captured cap;
  // Both the manager and the resource state must be dropped before each case, or the next
  // getInstance could answer from what was loaded earlier.
  CConfigManager::finalize();
  ZetoResetResMgr();
  // The temporary root holds no configuration file yet, so the default directory below the root is
  // expected, together with two load errors.
  EXPECT_EQ(CConfigManager::getInstance()->getInvtWorkDir(), root + "var/oss_tmp/pms/agentintegrate/data");
  EXPECT_EQ(cap.Count(71003), 2);
  EXPECT_TRUE(cap.Has("CONFIGURATION : Load error Inventory configuration file failed.Path : " + cfg));

  std::string dir = root + "nbi/agentintegrate/conf";
  // Creates the missing directories one level at a time, because mkdir does not create parents.
  // root ends in a slash, so the first prefix made is root plus nbi, then agentintegrate, then
  // conf.
  for (size_t i = root.size(); i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0755);
  }
  tolva_test::WriteFile(cfg, "INVENTORY_DATA_FILE_PATH_OTHERS = data/nbi/\n");
  CConfigManager::finalize();
  ZetoResetResMgr();
  // Drops the errors of the first case, so that the empty check below covers the successful load
  // alone.
  cap.Clear();
  EXPECT_EQ(CConfigManager::getInstance()->getInvtWorkDir(), root + "data/nbi/");
  EXPECT_TRUE(cap.Lines().empty());
  EXPECT_EQ(CConfigManager::getInstance()->getInvtWorkDir(), root + "data/nbi/");  // read once

  tolva_test::WriteFile(cfg, "OTHER_KEY = x\n");
  CConfigManager::finalize();
  ZetoResetResMgr();
  // A file that loads but lacks the key leads to the same default as a missing file; the error
  // counts tell the two cases apart.
  EXPECT_EQ(CConfigManager::getInstance()->getInvtWorkDir(), root + "var/oss_tmp/pms/agentintegrate/data");
  EXPECT_EQ(cap.Count(71004), 2);
  EXPECT_EQ(cap.Count(71003), 1);
  // Leaves no instance behind that still holds this test's settings.
  CConfigManager::finalize();
}

}  // namespace
