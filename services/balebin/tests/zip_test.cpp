// Log housekeeping on real directories with the system's tar, gzip and df.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <set>

#include "BalebinProc.h"
#include "BalebinZip.h"
#include "SDXMLInterpreterMgr.h"
#include "TestSupport.h"

namespace {

using Names = std::list<std::string>;

// Runs a command line through the shell and returns what it printed. The exit status is dropped,
// so a failing command shows only through its text.
std::string Shell(const std::string& cmd) {
  std::string out;
  balebin::RunAndWait({"/bin/sh", "-c", cmd}, "", &out);
  return out;
}

// True once the process has gone (or is a zombie nobody reaped yet), within
// a few seconds.
bool Ended(int pid) {
  // 300 tries 10 ms apart, about 3 s.
  for (int i = 0; i < 300; ++i) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    // No stat file, or nothing to read in it: the process is gone.
    if (!std::getline(in, stat)) return true;
    // The state letter follows the process name, which stands in parentheses and may itself hold
    // blanks and parentheses. The search therefore starts from the last one: in "12 (a) b) Z 1"
    // the letter is two characters after the last ')'.
    const size_t close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return true;
    usleep(10000);
  }
  return false;
}

// Lists a folder with the collector of the code under test and an empty name limit. It asks for
// files, so a directory does not show up in the result, and the set puts the names in order.
std::set<std::string> Listing(const std::string& dir) {
  std::set<std::string> out;
  Names names;
  ZipFileDesc d;
  d.path = dir;
  TEZipFileMgr::CollectEntries(d, ZipNameLimit(), names, kModeFile, false);
  out.insert(names.begin(), names.end());
  return out;
}

// The local time some days ago as 14 digits, such as 20240307090500. A day is taken as 86400 s, so
// a change to or from summer time in between shifts the hour; the tests keep at least a day away
// from their age limits.
std::string Stamp(int daysAgo) {
  const time_t t = time(nullptr) - static_cast<time_t>(daysAgo) * 86400;
  struct tm lt;
  localtime_r(&t, &lt);
  char buf[32];
  strftime(buf, sizeof buf, "%Y%m%d%H%M%S", &lt);
  return buf;
}

// A rule for folder `path` as given (path sign 1, not below the log root),
// `scale` files a batch, no free-disk bound.
ZipFileDesc FolderRule(const std::string& path, int scale) {
  ZipFileDesc rule;
  rule.path = path;
  rule.pathSign = 1;
  rule.zipScale = scale;
  rule.minFreeDisk = 0;
  return rule;
}

// Runs once before the first test. The folders and the two variables must be there before Init is
// called on the manager. That manager is one instance for the whole program, so a test that
// changes its log root, rules, df program or time limits has to put them back.
class ZipEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    dir.reset(new tolva_test::TempDir());
    const std::string root = dir->Path() + "/inst/";
    ASSERT_EQ(0, std::system(
                     ("mkdir -p '" + root + "common/balebin/conf' '" + root + "conf' '" + root + "var/log'").c_str()));
    setenv("APP_ROOT", root.c_str(), 1);
    setenv("_APP_LOG_DIR", (root + "var/log").c_str(), 1);
    TEZipFileMgr::Instance()->Init();
  }
  static std::unique_ptr<tolva_test::TempDir> dir;
};
std::unique_ptr<tolva_test::TempDir> ZipEnv::dir;
// The variable exists so that the registration runs during static initialisation, ahead of the
// tests. Googletest takes over the object and deletes it.
const auto* g_env = ::testing::AddGlobalTestEnvironment(new ZipEnv);

class Zip : public ::testing::Test {
 protected:
  std::string Dir(const std::string& name) {
    const std::string d = m_tmp.Path() + "/" + name;
    EXPECT_EQ(0, std::system(("mkdir -p '" + d + "'").c_str()));
    return d;
  }
  // The content names its file, so a test that reads files back can tell when two were mixed up.
  static void Touch(const std::string& dir, const Names& names) {
    for (const std::string& n : names) tolva_test::WriteFile(dir + "/" + n, "line of " + n + "\n");
  }
  tolva_test::TempDir m_tmp;
};

TEST_F(Zip, ArchivesFullBatchesAndKeepsTheLastFile) {
  // The last file by name is kept out of the batches. With 25 files and a scale of 10, two batches
  // take 20 and 5 stay; with exactly 10 files only 9 are on offer, so no archive is made.
  struct Case {
    int files;
    int scale;
    int archives;
    int left;
  } cases[] = {{25, 10, 2, 5}, {10, 10, 0, 10}};
  for (const Case& c : cases) {
    const std::string d = Dir("batch" + std::to_string(c.files));
    Names logs;
    // Counting from 100 gives names of equal length, so their order by name is their order by
    // number.
    for (int i = 0; i < c.files; ++i) logs.push_back("app_" + std::to_string(100 + i) + ".log");
    Touch(d, logs);
    ZipFileDesc rule = FolderRule(d, c.scale);
    TEZipFileMgr::Instance()->ZipOneTypeFile(rule, true, true);
    const auto after = Listing(d);
    int archives = 0;
    // The size test comes first because size() - 7 is unsigned and would wrap round for a shorter
    // name.
    for (const auto& n : after) archives += n.size() > 7 && n.compare(n.size() - 7, 7, ".tar.gz") == 0;
    EXPECT_EQ(c.archives, archives) << c.files;
    EXPECT_EQ(static_cast<size_t>(c.archives + c.left), after.size()) << c.files;
    if (c.archives == 2) {
      // An archive is named after the first file of its batch: 100 to 109 go into app_100.tar.gz,
      // 110 to 119 into app_110.tar.gz, and 120 to 124 stay.
      EXPECT_EQ(1u, after.count("app_100.tar.gz"));
      EXPECT_EQ(1u, after.count("app_110.tar.gz"));
      const std::string list = Shell("cd '" + d + "' && tar -tzf app_110.tar.gz");
      EXPECT_EQ(
          "app_110.log\napp_111.log\napp_112.log\napp_113.log\napp_114.log\napp_115.log\napp_116.log\n"
          "app_117.log\napp_118.log\napp_119.log\n",
          list);
      EXPECT_EQ(1u, after.count("app_124.log"));
    }
  }
}

TEST_F(Zip, TarCommandRunsInTheRuleFolder) {
  const std::string d = Dir("abc");
  // Created out of order on purpose: the batch must be made up by name, a.log and b.log, and not
  // in the order of creation.
  Touch(d, {"b.log", "c.log", "a.log", "with blank.log", "x.tmp"});
  ZipFileDesc rule = FolderRule(d, 2);
  TEZipFileMgr::Instance()->ZipOneTypeFile(rule, true, true);
  // The names with a blank stays; c.log is last by name; ".tmp" is ignored.
  EXPECT_EQ((std::set<std::string>{"a.tar.gz", "c.log", "with blank.log", "x.tmp"}), Listing(d));
  EXPECT_EQ("a.log\nb.log\n", Shell("cd '" + d + "' && tar -tzf a.tar.gz"));
  struct stat st;
  ASSERT_EQ(0, stat((d + "/a.tar.gz").c_str(), &st));
  // The archive can be read and written by its owner alone.
  EXPECT_EQ(0600u, st.st_mode & 0777);

  const std::string e = Dir("dotted");
  Touch(e, {"app.log.1", "app.log.2", "app.log.3"});
  rule.path = e;
  TEZipFileMgr::Instance()->ZipOneTypeFile(rule, true, true);
  // Only the last extension is cut for the archive name: app.log.1 gives app.log and so
  // app.log.tar.gz. The scale is still 2, which leaves app.log.3 as the last file.
  EXPECT_EQ((std::set<std::string>{"app.log.tar.gz", "app.log.3"}), Listing(e));
  // A name whose first ".tar" does not end it is a log file.
  EXPECT_EQ("x.tar.tar", TEZipFileMgr::StripExtension("x.tar.tar.gz").substr(0, 9));
}

TEST_F(Zip, AFailedTarLeavesItsInput) {
  const std::string d = Dir("fail");
  Touch(d, {"a.log", "b.log", "c.log"});
  // tar cannot write an archive where a directory of that name stands.
  ASSERT_EQ(0, std::system(("mkdir '" + d + "/a.tar'").c_str()));
  ZipFileDesc rule = FolderRule(d, 2);
  TEZipFileMgr::Instance()->ZipOneTypeFile(rule, true, true);
  // The failed batch a.log and b.log is still in place. The directory a.tar is there too, but
  // Listing reports files only.
  EXPECT_EQ((std::set<std::string>{"a.log", "b.log", "c.log"}), Listing(d));
  // gzip that fails (no such file) reports failure too.
  std::list<std::string> gz;
  // GzipFiles puts the names it compressed into the list, so an empty list is how the failure
  // shows.
  TEZipFileMgr::Instance()->GzipFiles(rule, {"missing.tar"}, gz);
  EXPECT_TRUE(gz.empty());
}

// Names that look like options or hold odd characters are files to tar and
// gzip: every file removed is in an archive, unchanged, and every other file
// is still in place.
TEST_F(Zip, HostileNamesAreArchivedOrKept) {
  const std::string d = Dir("hostile");
  const Names names = {"--exclude=*.log", "-rf",   "-v.log", "-",     "--help", "new\nline.log", "with blank.log",
                       "semi;colon.log",  "a.log", "b.log",  "c.log", "zz.log"};
  // The content of each file as written, to compare with what is found later in the folder or in
  // an archive.
  std::map<std::string, std::string> before;
  for (const std::string& n : names) {
    before[n] = "line of " + n + "\n";
    tolva_test::WriteFile(d + "/" + n, before[n]);
  }
  ZipFileDesc rule = FolderRule(d, 2);
  TEZipFileMgr::Instance()->ZipOneTypeFile(rule, true, true);

  std::map<std::string, std::string> archived;
  std::set<std::string> left;
  int extracted = 0;
  for (const std::string& n : Listing(d)) {
    if (n.size() <= 7 || n.compare(n.size() - 7, 7, ".tar.gz") != 0) {
      left.insert(n);
      continue;
    }
    // A folder of its own for each archive: unpacked into one place, a file held by two archives
    // would overwrite itself and the duplicate would go unseen.
    const std::string out = Dir("out" + std::to_string(extracted++));
    // The arguments go to tar without a shell, and the archive's path starts with the folder, so a
    // name with a leading '-' is not read as an option here.
    ASSERT_EQ(0, balebin::RunAndWait({"tar", "-xzf", d + "/" + n, "-C", out}, "", nullptr, 60000)) << n;
    for (const std::string& m : Listing(out)) {
      EXPECT_EQ(0u, archived.count(m)) << "in two archives: " << m;
      archived[m] = tolva_test::ReadFile(out + "/" + m);
    }
  }
  for (const std::string& n : names) {
    const bool kept = left.count(n) == 1, packed = archived.count(n) == 1;
    // Exactly one of the two must hold: a file in neither place is lost, and a file in both was
    // packed without being removed.
    EXPECT_NE(kept, packed) << n;
    const std::string now = kept ? tolva_test::ReadFile(d + "/" + n) : archived[n];
    EXPECT_EQ(before[n], now) << n;
  }
  // With the loop above this also rules out extra names: the files left and the files packed add
  // up to the 12 that were written.
  EXPECT_EQ(names.size(), left.size() + archived.size());
  // The option-like names went into archives; names with blanks or shell
  // characters and the last name stay.
  for (const char* n : {"--exclude=*.log", "-rf", "-v.log", "-", "--help", "a.log", "b.log"})
    EXPECT_EQ(1u, archived.count(n)) << n;
  // c.log and the name with a line break are in neither list: for them it is enough that they are
  // kept or packed with their content unchanged.
  for (const char* n : {"with blank.log", "semi;colon.log", "zz.log"}) EXPECT_EQ(1u, left.count(n)) << n;
}

// An archive that lacks a file of its batch (here tar is told to leave the
// .log files out) keeps the batch in place and is itself removed.
TEST_F(Zip, FilesOnlyGoWhenTheArchiveHoldsThem) {
  const std::string d = Dir("holds");
  Touch(d, {"a.log", "b.log", "c.log"});
  ZipFileDesc rule;
  rule.path = d;
  rule.pathSign = 1;
  const std::vector<std::string> members = {"a.log", "b.log"};
  ASSERT_EQ(0,
            balebin::RunAndWait({"tar", "-cf", "a.tar", "--exclude=*.log", "--", "a.log", "b.log"}, d, nullptr, 60000));
  // tar ended with 0 although it packed neither file, so its exit status alone cannot decide
  // whether the inputs may be removed.
  EXPECT_FALSE(TEZipFileMgr::Instance()->ArchiveHolds(rule, "a.tar", members));
  ASSERT_EQ(0, balebin::RunAndWait({"tar", "-cf", "a.tar", "--", "a.log", "b.log"}, d, nullptr, 60000));
  EXPECT_TRUE(TEZipFileMgr::Instance()->ArchiveHolds(rule, "a.tar", members));
  // The new text has 14 bytes, as many as "line of b.log" with its line end. Name and size still
  // agree with the archived copy, so the check has to notice the change by something else.
  tolva_test::WriteFile(d + "/b.log", "changed since\n");
  EXPECT_FALSE(TEZipFileMgr::Instance()->ArchiveHolds(rule, "a.tar", members));
}

// Shows how a relative rule path becomes stored rules for each path sign, with a log root that
// holds a/app/old and no app directly below it.
TEST_F(Zip, FuzzyPathsBelowTheLogRoot) {
  const std::string x = Dir("x");
  Dir("x/a/app/old");
  TEZipFileMgr* m = TEZipFileMgr::Instance();
  // The log root belongs to the shared manager and is put back at the end for the tests that
  // follow.
  const std::string saved = m->LogRoot();
  m->SetLogRoot(x);
  struct Case {
    // Sign 0 stores the path below the root, though no such folder exists, and the app folder
    // found deeper down. Sign 2 adds the folders inside that one, here old. Sign 1 stores the path
    // just as given.
    int sign;
    std::vector<std::string> paths;
  } cases[] = {{0, {x + "/app", x + "/a/app"}}, {2, {x + "/app", x + "/a/app", x + "/a/app/old"}}, {1, {"app"}}};
  for (const Case& c : cases) {
    // AddZipRule appends to the shared list, so each case starts from an empty one.
    m->ClearRules();
    ZipFileDesc rule;
    rule.path = "app";
    rule.pathSign = c.sign;
    m->AddZipRule(rule);
    std::vector<std::string> got;
    for (const ZipFileDesc& r : m->Rules()) got.push_back(r.path);
    EXPECT_EQ(c.paths, got) << c.sign;
  }
  // A rule directory straight below the log root is also found by the
  // expansion, and stored a second time.
  const std::string y = Dir("y");
  Dir("y/app");
  m->SetLogRoot(y);
  m->ClearRules();
  {
    ZipFileDesc rule;
    rule.path = "app";
    m->AddZipRule(rule);
    std::vector<std::string> got;
    for (const ZipFileDesc& r : m->Rules()) got.push_back(r.path);
    EXPECT_EQ((std::vector<std::string>{y + "/app", y + "/app"}), got);
  }
  m->SetLogRoot(x);
  // These paths are stored once, without a search for further folders of that name. For "a" that
  // shows because x/a exists and would otherwise be found and stored as a second rule.
  for (const char* p : {".", "/", "a"}) {
    m->ClearRules();
    ZipFileDesc rule;
    rule.path = p;
    m->AddZipRule(rule);
    EXPECT_EQ(1u, m->Rules().size()) << p;
  }
  m->ClearRules();
  m->SetLogRoot(saved);
}

TEST_F(Zip, ConfigFileBoundsAndDefaults) {
  const std::string f = m_tmp.File("zipconfig.xml");
  // Rule /a has a limit element without values and takes the defaults, /b has values that are
  // unreadable or out of range, and /dropped has no limit element and is not stored. The element
  // "other" is passed over without making the parse fail.
  tolva_test::WriteFile(f, R"(<?xml version="1.0"?>
<root interpreter="zip_config_xml_interpreter">
  <zipfile_desc zip_file_path="/a" zip_file_path_Sign="1"><zipfile_path_limit_desc/></zipfile_desc>
  <zipfile_desc zip_file_path="/b" zip_file_path_Sign="1">
    <zipfile_name_limit_desc zip_file_scale="x" zip_file_maxnum="500000" zip_file_minnum="-5" disk_minSize="0">
      <need_contain_string_desc><s contain_string="LOG"/><t/></need_contain_string_desc>
      <specify_pos_string_desc><p pos="2" specify_string="one"/><q pos="2" specify_string="two"/>
        <r pos="-1" specify_string="zz"/></specify_pos_string_desc>
    </zipfile_name_limit_desc>
  </zipfile_desc>
  <zipfile_desc zip_file_path="/dropped" zip_file_path_Sign="1"/>
  <other/>
</root>)");
  TEZipFileMgr* m = TEZipFileMgr::Instance();
  m->ClearRules();
  ASSERT_EQ(0, SDXMLInterpreterMgr::Instance()->ParseXMLFile(f));
  ASSERT_EQ(2u, m->Rules().size());
  const ZipFileDesc& a = m->Rules().front();
  EXPECT_EQ("/a", a.path);
  EXPECT_EQ(10, a.zipScale);
  EXPECT_EQ(1000, a.maxFileNum);
  EXPECT_EQ(1, a.minFileNum);
  EXPECT_EQ(3, a.minFreeDisk);
  const ZipFileDesc& b = m->Rules().back();
  // The values of /b are brought into range: the unreadable scale "x" ends at 1, 500000 files are
  // cut to 200000, and -5 files and a disk size of 0 are raised to 1.
  EXPECT_EQ(1, b.zipScale);
  EXPECT_EQ(200000, b.maxFileNum);
  EXPECT_EQ(1, b.minFileNum);
  EXPECT_EQ(1, b.minFreeDisk);
  // An element without the attribute still adds an entry, with an empty text.
  EXPECT_EQ((Names{"LOG", ""}), b.nameLimit.containStrings);
  // Both entries name position 2 and the map has one place for it: the later one wins.
  EXPECT_EQ("two", b.nameLimit.posStrings.at(2));
  // pos -1: met by names without the text.
  EXPECT_TRUE(TEZipFileMgr::IsNameMatched("a_log_two", ZipNameLimit{{}, {{UINT64_MAX, "zz"}}}));
  EXPECT_FALSE(TEZipFileMgr::IsNameMatched("zz", ZipNameLimit{{}, {{UINT64_MAX, "zz"}}}));
  m->ClearRules();
  // Without a path: "/log", sign 0 (below the log root).
  tolva_test::WriteFile(
      f,
      R"(<root interpreter="zip_config_xml_interpreter"><zipfile_desc><zipfile_path_limit_desc/></zipfile_desc></root>)");
  ASSERT_EQ(0, SDXMLInterpreterMgr::Instance()->ParseXMLFile(f));
  ASSERT_FALSE(m->Rules().empty());
  // The default path begins with a slash of its own and is joined to the root with another, hence
  // the two slashes.
  EXPECT_EQ(m->LogRoot() + "//log", m->Rules().front().path);
  EXPECT_EQ(0, m->Rules().front().pathSign);
  m->ClearRules();
}

TEST_F(Zip, NameMatchingAndShellSafety) {
  // The text may stand anywhere in the name, and upper and lower case count as equal.
  EXPECT_TRUE(TEZipFileMgr::IsNameMatched("app.log", ZipNameLimit{{"LOG"}, {}}));
  EXPECT_TRUE(TEZipFileMgr::IsNameMatched("perf_1", ZipNameLimit{{}, {{0, "perf"}}}));
  // A text with a position must start exactly there: in "xperf_1" it starts at 1 and not at 0.
  EXPECT_FALSE(TEZipFileMgr::IsNameMatched("xperf_1", ZipNameLimit{{}, {{0, "perf"}}}));
  EXPECT_TRUE(TEZipFileMgr::IsNameMatched("abc", ZipNameLimit{{}, {{0, ""}}}));
  // An empty text is found at position 0 of a name, so it meets position 0 and fails position 1.
  EXPECT_FALSE(TEZipFileMgr::IsNameMatched("abc", ZipNameLimit{{}, {{1, ""}}}));
  // Each of these names holds one blank or shell character and must be refused for it.
  for (const char* bad : {"a b", "a|b", "a;b", "a&b", "a$b", "a>b", "a<b", "a`b", "a!b", "a\"b", "a\\b"})
    EXPECT_FALSE(TEZipFileMgr::IsSafeShellArg(bad)) << bad;
  EXPECT_TRUE(TEZipFileMgr::IsSafeShellArg("app_2024.log-1%x"));
  EXPECT_EQ("a.tar", TEZipFileMgr::StripExtension("a.tar.gz"));
  // The part before the last dot is kept. A name whose only dot comes first has nothing before it
  // and gives an empty result.
  EXPECT_EQ("", TEZipFileMgr::StripExtension(".profile"));
  EXPECT_EQ("noext", TEZipFileMgr::StripExtension("noext"));
}

TEST_F(Zip, RulesFileGrammar) {
  const std::string f = m_tmp.File("namerule_perf.ini");
  // A block is stored when its closing line is read. The third one has no opening line, and the
  // last one is never closed, so rule 9 does not appear.
  tolva_test::WriteFile(f,
                        "[rule]\nruleID=3\nruleName=a=b\nzipCount=x\n[\\rule]\n"
                        "[rule]\nruleID=2\nsaveDays=7\n  thePath=/p  \n[\\rule]\n"
                        "ruleID=5\n[\\rule]\n"
                        "[rule]\nruleID=3\nruleName=later\n[\\rule]\n"
                        "[rule]\nruleID=9\n");
  NameRuleMgr* m = NameRuleMgr::Instance();
  m->LoadRules(f);
  ASSERT_EQ((std::vector<int>{2, 3, 5}), ([&] {
              std::vector<int> ids;
              for (const auto& r : m->Rules()) ids.push_back(r.first);
              return ids;
            }()));
  // The second block with id 3 replaces the first one.
  EXPECT_EQ("later", m->Rules().at(3).ruleName);
  // The replaced block had read "x" as 0. The later block gives no count and gets 5, so an opening
  // line sets the values back to their defaults.
  EXPECT_EQ(5, m->Rules().at(3).zipCount);
  // The blanks around the line in the file are not part of the key or the value.
  EXPECT_EQ("/p", m->Rules().at(2).thePath);
  // Rule 5 inherits the values of the block before it.
  EXPECT_EQ(7, m->Rules().at(5).saveDays);
  EXPECT_EQ("/p", m->Rules().at(5).thePath);
  tolva_test::WriteFile(f, "[rule]\nruleID=1\nruleName=a=b\nzipCount=x\n[\\rule]\n");
  m->LoadRules(f);
  // The line is split at its first '=', and a further one belongs to the value.
  EXPECT_EQ("a=b", m->Rules().at(1).ruleName);
  EXPECT_EQ(0, m->Rules().at(1).zipCount);
  m->LoadRules(m_tmp.File("missing.ini"));
  // Loading starts from an empty set, so a missing file leaves no rules instead of those of the
  // load before.
  EXPECT_TRUE(m->Rules().empty());
  tolva_test::WriteFile(f, "isAutoZip=1\nisAutoZip=0\n");
  // The key stands twice and the last value counts. Without a file the answer is true, as the next
  // check shows.
  EXPECT_FALSE(NameRuleMgr::ReadAutoZip(f));
  EXPECT_TRUE(NameRuleMgr::ReadAutoZip(m_tmp.File("none.cfg")));
}

TEST_F(Zip, RuleFourDeletesExpiredFoldersOnly) {
  const std::string d = Dir("rule4");
  // With 30 days to keep, one folder is 40 days old and one 2. The file is 41 days old with a
  // matching name, which shows that age and name are not enough: it must be a folder.
  const std::string oldDir = "Perf_" + Stamp(40), newDir = "perf_" + Stamp(2), oldFile = "perf_" + Stamp(41) + ".csv";
  // Old enough at 50 days, but its name does not begin with the fixed text.
  const std::string otherDir = "other_" + Stamp(50);
  // The expired folder is not empty, so its removal has to go down into it.
  Dir("rule4/" + oldDir + "/inner");
  Touch(d + "/" + oldDir + "/inner", {"f.txt"});
  Dir("rule4/" + newDir);
  Dir("rule4/" + otherDir);
  Touch(d, {oldFile});
  NameRule rule;
  rule.ruleID = 4;
  rule.saveDays = 30;
  rule.thePath = d;
  // In capitals, while the folders begin with "Perf_" and "perf_": case is ignored.
  rule.theFixedStr = "PERF";
  NameRuleMgr::Instance()->ApplyRule(rule);
  EXPECT_FALSE(tolva_test::FileExists(d + "/" + oldDir));
  EXPECT_TRUE(tolva_test::FileExists(d + "/" + newDir));
  EXPECT_TRUE(tolva_test::FileExists(d + "/" + otherDir));
  EXPECT_TRUE(tolva_test::FileExists(d + "/" + oldFile));
}

TEST_F(Zip, DeletionByAge) {
  const std::string d = Dir("age");
  // One day on either side of the limit: 29 days are kept and 31 are deleted.
  const std::string keep = "a_" + Stamp(29) + ".log", gone = "a_" + Stamp(31) + ".log";
  const std::string dupFirst = "b_" + Stamp(10) + ".log";
  // The same stamp as dupFirst under another name. The names are mapped by their stamp, so only
  // one of the two can be held.
  const std::string dupSecond = "c_" + dupFirst.substr(2);
  Touch(d, {keep, gone, dupFirst, dupSecond, "nostamp.log"});
  ZipFileDesc desc;
  desc.path = d;
  Names a, b = {keep, gone, dupFirst, dupSecond, "nostamp.log"};
  NameRuleMgr::Instance()->DeleteExpired(desc, a, b);
  // The list is rebuilt from that map: besides the deleted file, the second name of a stamp and
  // the name without a stamp are gone from it.
  EXPECT_EQ((Names{keep, dupFirst}), b);
  EXPECT_FALSE(tolva_test::FileExists(d + "/" + gone));
  EXPECT_TRUE(tolva_test::FileExists(d + "/" + dupSecond));  // left out of the map, not deleted
  // With deletion switched off the list comes back as it was, though the name in it is 31 days
  // old.
  desc.autoDelete = 0;
  Names c = {gone};
  NameRuleMgr::Instance()->DeleteExpired(desc, a, c);
  EXPECT_EQ((Names{gone}), c);
}

TEST_F(Zip, ClearFileCounts) {
  struct Case {
    int zips, logs;
    size_t zipsLeft, logsLeft;
  } cases[] = {{3, 5, 1, 5}, {3, 25, 0, 20}};
  for (const Case& c : cases) {
    const std::string d = Dir("clear" + std::to_string(c.logs));
    Names zips, logs;
    for (int i = 0; i < c.zips; ++i) zips.push_back("z" + std::to_string(i) + ".tar.gz");
    for (int i = 0; i < c.logs; ++i) logs.push_back("l" + std::to_string(100 + i) + ".log");
    Touch(d, zips);
    Touch(d, logs);
    ZipFileDesc desc;
    desc.path = d;
    desc.zipScale = 10;
    desc.maxFileNum = 20;
    // With more free space than this bound on the test machine, the file counts alone decide what
    // is deleted.
    desc.minFreeDisk = 1;
    TEZipFileMgr::Instance()->ClearFile(desc, zips, logs);
    EXPECT_EQ(c.zipsLeft, zips.size()) << c.logs;
    EXPECT_EQ(c.logsLeft, logs.size()) << c.logs;
    // The names left in the two lists must agree with the files left on disk.
    EXPECT_EQ(c.zipsLeft + c.logsLeft, Listing(d).size()) << c.logs;
  }
}

TEST_F(Zip, FreeSpaceFromDf) {
  TEZipFileMgr* m = TEZipFileMgr::Instance();
  double gb = -1;
  ASSERT_TRUE(m->GetUnixDiskFreeSpace(gb));
  struct statvfs sv;
  ASSERT_EQ(0, statvfs(m->LogRoot().c_str(), &sv));
  // f_bavail times f_frsize is in bytes. Dividing by 1024 gives the kilobytes that df -k prints,
  // and by 1048576 the gigabytes that the manager reports.
  const double fromStatvfs = static_cast<double>(sv.f_bavail) * sv.f_frsize / 1024.0 / 1048576.0;
  // Other writers on the machine may move the figure a little between the two readings.
  EXPECT_NEAR(fromStatvfs, gb, 0.05);
  const std::string dfOut = Shell("/bin/df -lk '" + m->LogRoot() + "' | tail -1 | awk '{print $4}'");
  EXPECT_NEAR(std::atof(dfOut.c_str()) / 1048576.0, gb, 0.05);

  // Output without a readable line leaves the figure as it was.
  const std::string fake = m_tmp.File("df");
  tolva_test::WriteFile(fake, "#!/bin/sh\necho 'Filesystem 1K-blocks Used Available Use% Mounted'\necho garbage\n");
  chmod(fake.c_str(), 0755);
  m->SetDfProgram(fake);
  double none = 7;
  // The call reports success although it read no figure. The caller's 7 stays, so a caller has to
  // set a starting value of its own.
  EXPECT_TRUE(m->GetUnixDiskFreeSpace(none));
  EXPECT_EQ(7, none);
  // ClearFile then takes the disk for full: one archive per run, and no log
  // while there is no archive.
  struct Case {
    Names zips, logs;
    size_t zipsLeft, logsLeft;
  } cases[] = {{{"z1.tar.gz", "z2.tar.gz"}, {"l.log"}, 1, 1}, {{}, {"l1.log", "l2.log"}, 0, 2}};
  int i = 0;
  for (auto& c : cases) {
    const std::string d = Dir("nodf" + std::to_string(i++));
    Touch(d, c.zips);
    Touch(d, c.logs);
    ZipFileDesc desc;
    desc.path = d;
    m->ClearFile(desc, c.zips, c.logs);
    EXPECT_EQ(c.zipsLeft, c.zips.size());
    EXPECT_EQ(c.logsLeft, c.logs.size());
    EXPECT_EQ(c.zipsLeft + c.logsLeft, Listing(d).size());
  }
  // A df that ends with a failure status still has its output read.
  tolva_test::WriteFile(fake,
                        "#!/bin/sh\necho 'Filesystem 1K-blocks Used Available Use% Mounted'\n"
                        "echo '/dev/x 100 40 2097152 40% /'\nexit 1\n");
  double two = 0;
  EXPECT_TRUE(m->GetUnixDiskFreeSpace(two));
  // 2097152 kB divided by 1048576 is 2 GB.
  EXPECT_EQ(2, two);
  // Lines are read 511 characters at a time: a longer one is cut in two,
  // and here neither piece reads as a df line.
  tolva_test::WriteFile(fake,
                        "#!/bin/sh\necho 'Filesystem 1K-blocks Used Available Use% Mounted'\n"
                        "echo '" +
                            std::string(505, 'f') + " 100 40 2097152 40% /'\n");
  // The first 511 characters are the 505 letters and " 100 4", which is three fields. The rest, "0
  // 2097152 40% /", has four, but the fourth is "/" and not a number.
  double kept = 7;
  EXPECT_TRUE(m->GetUnixDiskFreeSpace(kept));
  EXPECT_EQ(7, kept);
  // A df that hangs is killed with what it started when its time is up,
  // and the measurement fails.
  tolva_test::WriteFile(fake, "#!/bin/sh\necho $$ > '" + m_tmp.File("df.pid") + "'\nsleep 60 &\necho $! > '" +
                                  m_tmp.File("sleep.pid") + "'\nwait\n");
  // Only the limit for df is shortened, to 300 ms, far below the 60 s that the script would sleep.
  m->SetTimeLimits(balebin::kArchiveTimeLimitMs, 300);
  EXPECT_FALSE(m->GetUnixDiskFreeSpace(none));
  m->SetTimeLimits(balebin::kArchiveTimeLimitMs, balebin::kDfTimeLimitMs);
  // The script wrote down its own process id and that of its background sleep. Both must end, or
  // each df that hangs would leave a process behind.
  for (const char* f : {"df.pid", "sleep.pid"}) {
    const int pid = std::atoi(tolva_test::ReadFile(m_tmp.File(f)).c_str());
    ASSERT_GT(pid, 0) << f;
    EXPECT_TRUE(Ended(pid)) << f;
  }
  // The shared manager gets the system's df back for the tests that follow.
  m->SetDfProgram("/bin/df");
  double v = 0;
  EXPECT_TRUE(TEZipFileMgr::ParseDfLine("/dev/sda1 100 40 60 40% /", v));
  // The fourth field is returned as it stands, in kilobytes; the division into gigabytes happens
  // outside this function.
  EXPECT_EQ(60, v);
  EXPECT_FALSE(TEZipFileMgr::ParseDfLine("/dev/sda1", v));
}

TEST_F(Zip, RemovingTreesAndFiles) {
  const std::string d = Dir("tree/a/b");
  Touch(d, {"f1", "f2"});
  // The files lie two folders below the one that is removed, so the whole tree has to go.
  EXPECT_EQ(0, TEZipFileMgr::RemoveDirTree(m_tmp.File("tree")));
  EXPECT_FALSE(tolva_test::FileExists(m_tmp.File("tree")));
  // A folder that is already gone and an empty path are both answered with -1.
  EXPECT_EQ(-1, TEZipFileMgr::RemoveDirTree(m_tmp.File("tree")));
  EXPECT_EQ(-1, TEZipFileMgr::RemoveDirTree(""));
  const std::string e = Dir("del");
  Names names = {"x", "y"};
  Touch(e, names);
  ZipFileDesc desc;
  desc.path = e;
  // The count of 10 is above the two names there are: both files are deleted, their names leave
  // the list, and the call stops there.
  TEZipFileMgr::DelFile(desc, names, 10, kModeFile);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(Listing(e).empty());
}

}  // namespace
