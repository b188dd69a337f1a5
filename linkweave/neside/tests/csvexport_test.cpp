// The CSV fibre report: the run, cancel and progress commands sent to this
// process with a real user's token, the export thread reading the fibres of
// both back ends in batches, and the report file read back by Python's csv
// module (byte order mark, quoting, 22 cells a row, local times). The report
// folder never leaves the report base.
#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "AsnCodec.h"
#include "AsnInt.h"
#include "FiberDBAccess.h"
#include "FiberOperLog.h"
#include "FiberReportExport.h"
#include "ZetoClock.h"
#include "HostInvStore.h"
#include "LinkweaveDbEnv.h"
#include "LinkweavePeers.h"
#include "LinkweaveTestEnv.h"
#include "LinkweaveUsers.h"
#include "SDHDataManager.h"
#include "SysConfReader.h"
#include "TestDatabase.h"
#include "TestSupport.h"
#include "ZetoKeyStore.h"
#include "ZetoRes.h"
#include "ZetoSecStore.h"
#include "ZetoSecurityToken.h"
#include "asntopo.h"

namespace {

using lwtest::Call;
using lwtest::Exec;

using ns_utilmib::TELinkweave;
using ns_utilmib::TNCPPortIndex;

constexpr unsigned long kRun = 11535065, kCancel = 11535066, kQuery = 11535067;

struct RunAnswer {
  long result = -1;
  std::string reason;
};

RunAnswer StartExport(const std::string& params, int taskID, const std::string& token) {
  AsnZETOScheduleRunReq req;
  req.taskID = taskID;
  req.taskType = 1;
  req.taskParam = params;
  AsnZETOScheduleRunRsq rsp;
  EXPECT_EQ(0u, Call(kRun, req, token, rsp));
  return RunAnswer{static_cast<long>(rsp.result.Value()), rsp.reason.str()};
}

struct QueryAnswer {
  long result = -1, percent = -1, state = -1;
  std::string description;
};

// The progress of the task as the caller with the token sees it ("": this
// process, a server process).
QueryAnswer Query(int taskID, const std::string& token) {
  AsnZETOScheduleQueryReq req;
  req.taskID = taskID;
  AsnZETOScheduleQueryRsp rsp;
  EXPECT_EQ(0u, Call(kQuery, req, token, rsp));
  return QueryAnswer{static_cast<long>(rsp.result.Value()), static_cast<long>(rsp.percent.Value()),
                     static_cast<long>(rsp.state.Value()), rsp.description.str()};
}

// Polls until the export of the task is reported finished; every answer seen.
std::vector<QueryAnswer> WaitDone(int taskID, const std::string& token) {
  std::vector<QueryAnswer> seen;
  for (int i = 0; i < 1000; ++i) {
    seen.push_back(Query(taskID, token));
    if (seen.back().state != 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return seen;
}

// The rows of the file as Python's csv module reads them (utf-8-sig drops the
// byte order mark).
Json::Value PythonRows(const std::string& path) {
  tolva_test::TempDir dir;
  const std::string script = dir.File("read.py"), out = dir.File("rows.json");
  tolva_test::WriteFile(script,
                        "import csv, json, sys\n"
                        "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                        "    rows = list(csv.reader(f))\n"
                        "json.dump(rows, open(sys.argv[2], 'w'))\n");
  const std::string cmd = "python3 '" + script + "' '" + path + "' '" + out + "'";
  EXPECT_EQ(0, std::system(cmd.c_str())) << cmd;
  Json::Value rows;
  Json::CharReaderBuilder b;
  std::string errs;
  std::ifstream in(out);
  EXPECT_TRUE(Json::parseFromStream(b, in, &rows, &errs)) << errs;
  return rows;
}

TELinkweave Fibre(int id, const std::string& name) {
  TELinkweave f;
  f.m_iFiberID = id;
  f.m_strUniqueID = "u" + std::to_string(id);
  f.m_strDN = f.m_strUniqueID;
  f.m_strName = name;
  f.SetSrcPort(TNCPPortIndex(0, 0x300001, -1, 1, -1, id));
  f.SetSnkPort(TNCPPortIndex(0, 0x300002, -1, 1, -1, id));
  f.m_strSrcNeName = "NE-A";
  f.m_strSnkNeName = "NE-B";
  f.m_dLength = 12.5;
  f.m_fWane = 0.25f;
  f.m_ucDirection = 1;
  f.m_ucMediumType = 1;
  f.m_strBuildUser = "ann";
  f.m_llDelayTime = 42;
  return f;
}

class CsvExport : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    // Before the process's threads start: setenv of a new variable may move
    // the environment while another thread reads it.
    // A server zone five hours west of UTC: the report's time cells are
    // eight hours after UTC all the same.
    setenv("TZ", "EST5", 1);
    tzset();
    lwtest::StartProcess();
    const std::string res = tolva_test::SourceDir() + "/package/common/inventory/res/en_US/";
    ZetoAddResFileWithAbsolute((res + "inventory_fiber.res").c_str());
    FiberLangRes::Instance()->LoadFile(res + "fiber.txt");
  }
  void SetUp() override {
    if (lwtest::LoadBackend(GetParam()) == nullptr) return;
    ASSERT_NO_FATAL_FAILURE(lwtest::EnsureInventoryTables());
    Exec("delete from InventoryDB..tFiber");
    ZetoKeyStore::Instance().SetPath(m_dir.File("keys/tolva.key"));
    utiltest::Write("common/inventory/conf/inventory.cfg", "FIBER_EXPORT_DEFAULT_NUM = 2\n");
    m_admin = Token("admin", {});
    m_ben = Token("ben-" + GetParam(), {0x300009});  // manages no NE of the fibres
    CFiberReportsExport::Instance()->Reset();
  }
  void TearDown() override {
    pSDHDataManager->LoadRecords({}, {});
    CFiberReportsExport::Instance()->Reset();
    ZetoKeyStore::Instance().SetPath("");
  }

  std::string Token(const std::string& name, const std::vector<uint32_t>& nes) {
    return lwtest::UserToken(ZetoGetSecStore(), name, {}, nes);
  }
  void Store(const std::vector<TELinkweave>& fibres) {
    std::list<TELinkweave> rows(fibres.begin(), fibres.end());
    ASSERT_EQ(0u, TNFiberDBAccess::CreateBatchFiber(rows));
    ASSERT_EQ(0u, pSDHDataManager->LoadRecords(fibres, {}));
  }

  tolva_test::TempDir m_dir;
  std::string m_admin, m_ben;
};

TEST_P(CsvExport, ReportReadBackByPythonCsv) {
  std::vector<TELinkweave> fibres;
  for (int id = 1; id <= 5; ++id) fibres.push_back(Fibre(id, "F" + std::to_string(id)));
  fibres[0].m_strName = "=SUM(A1)";    // read as a formula by a spreadsheet without the blank
  fibres[1].m_strName = "say \"hi\", twice";
  fibres[2].m_strMemo = "";            // empty cell: "-"
  fibres[3].m_llBuildTime = 1798749000;  // 2026-12-31 20:30:00 UTC
  fibres[4].m_usReserveStatus = 1;
  fibres[4].m_iMaintainState = 1;
  fibres[4].m_ucDirection = 2;
  fibres[4].m_ucMediumType = 0;
  fibres[4].m_dLength = -1;
  Store(fibres);

  const RunAnswer run = StartExport("FILEPATH=a/b;FILEFORMAT=CSV;FILEENCODING=UTF-8", 7, m_admin);
  ASSERT_EQ(0, run.result) << run.reason;
  const std::vector<QueryAnswer> seen = WaitDone(7, m_admin);
  const QueryAnswer& done = seen.back();
  ASSERT_EQ(4, done.state);
  EXPECT_EQ(0, done.result);
  EXPECT_EQ(100, done.percent);
  for (size_t i = 0; i + 1 < seen.size(); ++i) {
    EXPECT_EQ(1, seen[i].state);
    EXPECT_GE(seen[i].percent, 10);
    EXPECT_LE(seen[i].percent, 99);
    EXPECT_TRUE(seen[i].description.empty());
  }
  const std::string prefix = ZetoGetResString("FIBER_EXPORT_SUCCEED_DESC");
  ASSERT_EQ(0u, done.description.find(prefix));
  const std::string path = done.description.substr(prefix.size());
  const std::string folder = utiltest::Root() + "/hfs_public/stockhost_report/a/b/Cable_Report_";
  EXPECT_EQ(0u, path.find(folder)) << path;
  // The path is handed out once: the record is reset with it.
  const QueryAnswer again = Query(7, m_admin);
  EXPECT_EQ(1, again.result);
  EXPECT_EQ(2, again.state);

  const std::string raw = tolva_test::ReadFile(path);
  ASSERT_GE(raw.size(), 3u);
  EXPECT_EQ("\xEF\xBB\xBF", raw.substr(0, 3));
  const Json::Value rows = PythonRows(path);
  std::vector<Json::Value> nonEmpty;
  for (const Json::Value& r : rows)
    if (!r.empty()) nonEmpty.push_back(r);
  ASSERT_EQ(11u, nonEmpty.size());  // title, time, user, "", total, titles, 5 fibres
  EXPECT_EQ("Cable Report", nonEmpty[0][0].asString());
  EXPECT_EQ(0u, nonEmpty[1][0].asString().find("Save Time: "));
  EXPECT_EQ("User Name:admin", nonEmpty[2][0].asString());
  EXPECT_EQ("Total 5 Records", nonEmpty[4][0].asString());
  ASSERT_EQ(22u, nonEmpty[5].size());
  EXPECT_EQ("Name", nonEmpty[5][0].asString());
  std::map<std::string, Json::Value> byName;
  for (size_t i = 6; i < nonEmpty.size(); ++i) {
    ASSERT_EQ(22u, nonEmpty[i].size()) << i;
    byName[nonEmpty[i][0].asString()] = nonEmpty[i];
  }
  ASSERT_EQ(1u, byName.count(" =SUM(A1)"));
  ASSERT_EQ(1u, byName.count("say \"hi\", twice"));
  const Json::Value& f3 = byName.at("F3");
  EXPECT_EQ("-", f3[16].asString());             // empty remarks
  EXPECT_EQ("12.5000", f3[9].asString());        // length
  EXPECT_EQ("0.2500", f3[10].asString());        // attenuation
  EXPECT_EQ("Two-fiber bidirectional", f3[4].asString());
  EXPECT_EQ("G.652", f3[12].asString());
  EXPECT_EQ("Fiber", f3[11].asString());
  EXPECT_EQ("NE-A", f3[5].asString());
  EXPECT_EQ("NE-B", f3[7].asString());
  EXPECT_EQ("Not reserved", f3[18].asString());
  EXPECT_EQ("Normal", f3[20].asString());
  EXPECT_EQ("42", f3[21].asString());
  EXPECT_EQ("01/01/2027 04:30:00", byName.at("F4")[13].asString());  // UTC + 8 h, into the next year
  const Json::Value& f5 = byName.at("F5");
  EXPECT_EQ(" --", f5[9].asString());  // length -1: not given ("-" first: a blank in front)
  EXPECT_EQ(" --", f5[12].asString());  // medium 0
  EXPECT_EQ("Single-fiber unidirectional", f5[4].asString());
  EXPECT_EQ("Reserved", f5[18].asString());
  EXPECT_EQ("Under maintenance", f5[20].asString());
}

TEST_P(CsvExport, UsersTasksAndRefusals) {
  Store({Fibre(1, "F1"), Fibre(2, "F2"), Fibre(3, "F3")});
  // No parameters, paths leaving the report folder: nothing starts. The
  // answer carries the result alone, without a reason text.
  const RunAnswer empty = StartExport("", 3, m_admin);
  EXPECT_EQ(5, empty.result);
  EXPECT_EQ("", empty.reason);
  for (const char* bad : {"FILEPATH=../x", "FILEPATH=a/../../x", "FILEPATH=/etc", "FILEPATH=c:x"}) {
    const RunAnswer refused = StartExport(bad, 3, m_admin);
    EXPECT_EQ(3, refused.result) << bad;
    EXPECT_EQ("", refused.reason) << bad;
  }
  EXPECT_EQ(1, Query(3, m_admin).result);

  // A server process (a request made in this process carries no token)
  // exports every fibre; the export is its own: a user neither follows nor
  // cancels it.
  ASSERT_EQ(0, StartExport("FILEPATH=server", 2, "").result);
  EXPECT_EQ(0x42005079, Query(2, m_admin).result);
  AsnZETOScheduleCancelReq other;
  other.taskID = 2;
  AsnInt refused;
  EXPECT_EQ(0u, Call(kCancel, other, m_admin, refused));
  EXPECT_EQ(0x42005079, refused.Value());
  const std::vector<QueryAnswer> own = WaitDone(2, "");
  ASSERT_EQ(4, own.back().state);
  const std::string prefix = ZetoGetResString("FIBER_EXPORT_SUCCEED_DESC");
  const std::string report = tolva_test::ReadFile(own.back().description.substr(prefix.size()));
  EXPECT_NE(std::string::npos, report.find("\"Total 3 Records\""));

  // A server process names the report's user: its rows are that user's.
  ASSERT_EQ(0, StartExport("FILEPATH=server;USERNAME=ben-" + GetParam(), 8, "").result);
  const std::vector<QueryAnswer> named = WaitDone(8, "");
  ASSERT_EQ(4, named.back().state);
  const std::string namedReport = tolva_test::ReadFile(named.back().description.substr(prefix.size()));
  EXPECT_NE(std::string::npos, namedReport.find("\"Total 0 Records\"")) << namedReport;
  EXPECT_NE(std::string::npos, namedReport.find("User Name:ben-" + GetParam())) << namedReport;

  // A user who manages none of the fibres' NEs exports no row.
  ASSERT_EQ(0, StartExport("FILEPATH=ben", 4, m_ben).result);
  const std::vector<QueryAnswer> seen = WaitDone(4, m_ben);
  ASSERT_EQ(4, seen.back().state);
  const std::string path = seen.back().description.substr(prefix.size());
  const std::string raw = tolva_test::ReadFile(path);
  EXPECT_NE(std::string::npos, raw.find("\"Total 0 Records\""));

  // An absolute path is refused, also inside the report folder; a folder
  // named with backslashes is made with slashes. Cancel resets an idle record.
  const std::string inside = CFiberReportsExport::GetReportBaseDir() + "abs";
  EXPECT_EQ(3, StartExport("FILEPATH=" + inside, 6, m_admin).result);
  ASSERT_EQ(0, StartExport("FILEPATH=win\\dir;FILEFORMAT=CSV;FILEENCODING=GBK", 6, m_admin).result);
  ASSERT_EQ(4, WaitDone(6, m_admin).back().state);
  EXPECT_TRUE(std::filesystem::is_directory(CFiberReportsExport::GetReportBaseDir() + "win/dir"));
  AsnZETOScheduleCancelReq cancel;
  cancel.taskID = 6;
  AsnInt zero;
  EXPECT_EQ(0u, Call(kCancel, cancel, "", zero));
  EXPECT_EQ(-1, CFiberReportsExport::Instance()->GetTaskID());
}

// A finished export its caller has not followed to its end does not hold the
// record: a new run of any caller takes it over. An export that cannot read
// its rows is answered as failed (its code, no report path), leaves no file
// in its report folder, and the record is free again.
TEST_P(CsvExport, FinishedRecordsAreTakenOverAndFailuresReported) {
  Store({Fibre(1, "F1"), Fibre(2, "F2"), Fibre(3, "F3")});
  CFiberReportsExport* record = CFiberReportsExport::Instance();
  ASSERT_EQ(0, StartExport("FILEPATH=ben", 7, m_ben).result);
  ASSERT_TRUE(lwtest::WaitFor([&] { return record->GetProgress() == 100; }, 20000));
  // ben does not ask for the end of task 7: the record stays his for the
  // hold time, then a server process's run takes it over.
  EXPECT_EQ(1, StartExport("FILEPATH=server", 8, "").result);
  zeto::ManualClock later(zeto::GetClock().Now());
  zeto::SetClock(&later);
  later.Advance(CFiberReportsExport::kFinishedHold - std::chrono::seconds(1));
  const int early = StartExport("FILEPATH=server", 8, "").result;
  later.Advance(std::chrono::seconds(1));
  const int taken = StartExport("FILEPATH=server", 8, "").result;
  zeto::SetClock(nullptr);
  EXPECT_EQ(1, early);
  ASSERT_EQ(0, taken);
  EXPECT_EQ(1, Query(7, m_ben).result);
  ASSERT_EQ(4, WaitDone(8, "").back().state);

  // Without the fibre table the rows cannot be read. The failed export's
  // folder is its own, so that what it holds afterwards is the failure's.
  const std::string folder = CFiberReportsExport::GetReportBaseDir() + "failed-" + GetParam();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  Exec("drop table InventoryDB..tFiber");
  const RunAnswer started = StartExport("FILEPATH=failed-" + GetParam(), 9, "");
  const std::vector<QueryAnswer> failed = WaitDone(9, "");
  ASSERT_EQ(0u, TNFiberDBAccess::EnsureTables());
  ASSERT_EQ(0, started.result);
  EXPECT_EQ(2, failed.back().state);
  EXPECT_NE(0, failed.back().result);
  EXPECT_EQ("", failed.back().description);
  EXPECT_EQ(-1, record->GetTaskID());
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(folder)) left.push_back(e.path().filename().string());
  EXPECT_EQ(std::vector<std::string>{}, left);
  ASSERT_EQ(0, StartExport("FILEPATH=admin", 10, m_admin).result);
  EXPECT_EQ(4, WaitDone(10, m_admin).back().state);
}

// A cancelled export runs on until its thread ends: a run meanwhile, of its
// own task too, is answered busy and starts no second export beside it.
TEST_P(CsvExport, ARunWhileACancelledExportStillRunsIsBusy) {
  Store({Fibre(1, "F1")});
  if (GetParam() != "postgresql") return;  // the export is held by a session's table lock
  CFiberReportsExport* record = CFiberReportsExport::Instance();
  dao::CSqlSession holder("InventoryDB");
  ASSERT_TRUE(lwtest::HoldRows(holder, "lock table InventoryDB..tFiber in access exclusive mode"));
  ASSERT_EQ(0, StartExport("FILEPATH=held", 11, "").result);
  ASSERT_TRUE(lwtest::WaitForLockWaiters(holder, 1));
  AsnZETOScheduleCancelReq cancel;
  cancel.taskID = 11;
  AsnInt zero;
  EXPECT_EQ(0u, Call(kCancel, cancel, "", zero));
  EXPECT_EQ(0, zero.Value());
  EXPECT_EQ(CFiberReportsExport::STATE_CANCEL, record->GetState());
  EXPECT_EQ(1, StartExport("FILEPATH=held", 11, "").result);
  EXPECT_EQ(1, StartExport("FILEPATH=held", 12, "").result);
  EXPECT_EQ(CFiberReportsExport::STATE_CANCEL, record->GetState());
  EXPECT_TRUE(holder.Rollback().IsOK());
  ASSERT_EQ(4, WaitDone(11, "").back().state);
}

// The name of a report file is the second it is made in: two exports into
// one folder in the same second both keep their reports. Here another
// caller's file already holds the name of every second the exports can run
// in: the exports leave it as it is and take the next free names, each its
// own. With every name of those seconds taken, the export fails as one that
// cannot make its file does and changes none of them.
TEST_P(CsvExport, ExportsOfOneSecondKeepEachTheirReport) {
  Store({Fibre(1, "F1"), Fibre(2, "F2")});
  const std::string prefix = ZetoGetResString("FIBER_EXPORT_SUCCEED_DESC");
  const std::string folder = CFiberReportsExport::GetReportBaseDir() + "same-" + GetParam();
  const std::string theirs = "another caller's report\n";
  struct Case {
    const char* what;
    int taken;  // names of each second taken beforehand: the first, then _1 and on
    bool exported;
  };
  const Case cases[] = {
      {"the first name of each second taken", 1, true},
      {"every name of each second taken", CFiberReportsExport::kReportNameTries, false},
  };
  int task = 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    ASSERT_TRUE(std::filesystem::create_directories(folder, ec)) << ec.message();
    std::vector<std::string> other;
    const time_t now = time(nullptr);
    for (time_t t = now - 1; t <= now + 10; ++t) {
      tm local{};
      ASSERT_NE(nullptr, localtime_r(&t, &local));
      char stamp[64];
      std::snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d_%02d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
      for (int n = 0; n < c.taken; ++n) {
        other.push_back(folder + "/Cable_Report_" + stamp + (n == 0 ? "" : "_" + std::to_string(n)) + ".csv");
        tolva_test::WriteFile(other.back(), theirs);
      }
    }
    std::vector<std::string> reports;
    for (int k = 0; k < 2; ++k) {
      ASSERT_EQ(0, StartExport("FILEPATH=same-" + GetParam(), ++task, "").result);
      const QueryAnswer done = WaitDone(task, "").back();
      if (!c.exported) {
        EXPECT_EQ(2, done.state);
        EXPECT_EQ(-1, done.result);
        EXPECT_EQ("", done.description);
        break;
      }
      ASSERT_EQ(4, done.state) << done.description;
      ASSERT_EQ(0u, done.description.find(prefix));
      reports.push_back(done.description.substr(prefix.size()));
    }
    if (c.exported) {
      ASSERT_EQ(2u, reports.size());
      EXPECT_NE(reports[0], reports[1]);
      for (const std::string& r : reports) {
        EXPECT_EQ(std::filesystem::path(folder), std::filesystem::path(r).parent_path()) << r;
        EXPECT_EQ(other.end(), std::find(other.begin(), other.end(), r)) << r;
        EXPECT_NE(std::string::npos, tolva_test::ReadFile(r).find("\"Total 2 Records\"")) << r;
      }
    }
    for (const std::string& f : other) ASSERT_EQ(theirs, tolva_test::ReadFile(f)) << f;
    size_t files = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) files += e.is_regular_file();
    EXPECT_EQ(other.size() + reports.size(), files);
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

INSTANTIATE_TEST_SUITE_P(Backends, CsvExport, ::testing::ValuesIn(tolva_test::DbBackendNames()));

TEST(CsvExportPaths, ReportFolderNeverLeavesTheBase) {
  const std::string base = CFiberReportsExport::GetReportBaseDir();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a/b", base + "a/b"},       {"a\\b\\c", base + "a/b/c"}, {"", base},
      {"./a//b/", base + "./a//b/"}, {"..", ""},                  {"a/..", ""},
      {"a/../b", ""},              {"/tmp/x", ""},              {base + "x/y", ""},
      {"a\\..\\b", ""},            {"a:b", ""},                 {std::string("a\nb"), ""},
      {"..a/b", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, CFiberReportsExport::GetReportPath(c.first)) << c.first;
}

TEST(CsvExportCells, QuotingRules) {
  FiberReportsExport::CSVFiberReportStream s;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "-"},          {"plain", "\"plain\""},   {"a\"b", "\"a\"\"b\""}, {"=1+2", "\" =1+2\""},
      {"+1", "\" +1\""},  {"-3", "\" -3\""},        {"@x", "\" @x\""},      {"a,b", "\"a,b\""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.second, s.QuoteValue(c.first)) << c.first;
  EXPECT_EQ("\"\"", s.FormatField(""));
  EXPECT_EQ("\"t\"", s.FormatField("t"));
}

}  // namespace
