// The alarm file and command 4533's handler, the database log size alarm,
// the disk event files and the check scripts run as child processes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "BalebinAlarm.h"
#include "BalebinGuard.h"
#include "BalebinProc.h"
#include "CmdMSG.h"
#include "RelaywickAlarmReport.h"
#include "TestServices.h"
#include "TestSupport.h"
#include "ZETOCommonUtils.h"
#include "ZetoRes.h"
#include "ZetoTask.h"

namespace {

std::string g_root;

class GuardEnv : public ::testing::Environment {
 public:
  void SetUp() override {
    dir.reset(new tolva_test::TempDir());
    g_root = dir->Path() + "/inst/";
    const std::string src = std::getenv("TOLVA_SOURCE_DIR");
    const char* py = std::getenv("BALEBIN_PYSCRIPT_DIR");
    ASSERT_NE(nullptr, py);
    ASSERT_EQ(0, std::system(("mkdir -p '" + g_root + "' && cp -a '" + src + "/package/.' '" + g_root +
                              "' && mkdir -p '" + g_root + "common/balebin/bin/pyScript' '" + g_root +
                              "var/log' && cp '" + py + "/'*.pyc '" + g_root + "common/balebin/bin/pyScript/'")
                                 .c_str()));
    setenv("APP_ROOT", g_root.c_str(), 1);
    setenv("_APP_LOG_DIR", (g_root + "var/log").c_str(), 1);
    ZetoInitResMgr();
    ASSERT_EQ(1, ZetoAddResFileWithAbsolute((g_root + "common/balebin/res/en_US/balebin.res").c_str()));
  }
  std::unique_ptr<tolva_test::TempDir> dir;
};
const auto* g_env = ::testing::AddGlobalTestEnvironment(new GuardEnv);

std::string AlarmFile() { return g_root + "common/balebin/conf/nmslogalarm.cfg"; }
std::string Contents(const std::string& f) { return tolva_test::FileExists(f) ? tolva_test::ReadFile(f) : ""; }

// The acknowledgement as the fault service sends it: a request of a server
// process (a message made in this process, without a user token).
void Ack(const std::vector<int>& nums, bool withList = true) {
  ::AsnSvrFaultToOtherAckRsp req;
  if (withList)
    for (int n : nums) {
      ::AsnSyncIndex* i = req.sucAlmSynIdxLst->Append();
      i->hIndex = 0;
      i->lIndex = n;
    }
  std::unique_ptr<CmdMSG> msg(ZetoMakeCmdMsg(nullptr, 0));
  msg->m_ulCmdCode = 4533;
  ZetoGnlTask task(nullptr, "ack");
  task.SetCurrMsg(msg.get());
  OnModifyAckAlmColumnInfo(&req, nullptr, &task);
  task.SetCurrMsg(nullptr);
}

class Guard : public ::testing::Test {
 protected:
  void SetUp() override {
    CAlarmMgr::Instance()->Reset();
    CAlarmMgr::Instance()->SaveFile();
  }
};

std::vector<int> SyncNums() {
  std::vector<int> out;
  for (const AsnOtherToSvrFaultRptStrc& r : CAlarmMgr::Instance()->Records())
    out.push_back(r.syncIndex.get() != nullptr ? static_cast<int>(r.syncIndex.get()->lIndex) : -1);
  return out;
}

// A record's sync number is its fault id: acknowledging the fault drops its
// raises and its clear, and leaves the records of other faults.
TEST_F(Guard, RaisesAndClearsUntilAcknowledged) {
  CAlarmMgr* m = CAlarmMgr::Instance();
  m->SendSybaseLogSizeAlarm("size=600MB");
  m->SendEventDiskClear("", "d");
  m->SendSybaseLogSizeAlarm("size=601MB");
  m->SendClearSybaseLogSizeAlarm();
  ASSERT_EQ(4u, m->Records().size());
  EXPECT_EQ((std::vector<int>{5002, 5012, 5002, 5002}), SyncNums());
  for (const AsnOtherToSvrFaultRptStrc& r : m->Records()) EXPECT_NE(nullptr, r.syncIndex.get());
  const std::string text = Contents(AlarmFile());
  EXPECT_EQ(3u, [&] {
    size_t n = 0;
    for (size_t p = text.find("[ALARM]\nsFaultID=5002\nsReasonID=5002\n"); p != std::string::npos;
         p = text.find("[ALARM]\nsFaultID=5002\nsReasonID=5002\n", p + 1))
      ++n;
    return n;
  }());
  EXPECT_NE(
      std::string::npos,
      text.find("cFaultFlag=2\ncFaultLevel=1\nlIndex=5002\nstrDetail=\nstrDevIP=" + ZETOCommonUtils::hostipaddr() +
                "\nstrPara=Host=" + ZETOCommonUtils::hostname() + ",OS=" + ZETOCommonUtils::sysname() + "\n"))
      << text;
  // An acknowledgement of nothing stored rewrites the same list; one without
  // a list changes nothing.
  Ack({5003, 5004});
  EXPECT_EQ(text, Contents(AlarmFile()));
  Ack({}, false);
  EXPECT_EQ(4u, m->Records().size());
  // Fault 5002 acknowledged: both raises and the clear go, the event stays.
  Ack({5002});
  EXPECT_EQ((std::vector<int>{5012}), SyncNums());
  EXPECT_EQ(1u, CAlarmMgr::ParseFile(Contents(AlarmFile())).size());
  Ack({5012});
  EXPECT_TRUE(m->Records().empty());
  EXPECT_EQ("", Contents(AlarmFile()));
  EXPECT_TRUE(tolva_test::FileExists(AlarmFile()));
}

TEST_F(Guard, AlarmFileTextAndReadBack) {
  AsnOtherToSvrFaultRptStrc r = CAlarmMgr::NewRecord();
  r.sFaultID = 5012;
  r.sReasonID = 5012;
  r.syncIndex.GetOrCreate()->lIndex = 5012;
  r.cFaultFlag = 3;
  r.cFaultLevel = 1;
  r.strDetail = "a=b,c";
  r.strDevIP = "10.0.0.1";
  r.faultDateTm->sYear = 2024;
  r.faultDateTm->cMonth = 3;
  r.faultDateTm->cDay = 7;
  r.faultDateTm->cHour = 9;
  r.faultDateTm->cMinute = 5;
  r.faultDateTm->cSecond = 0;
  const std::string expected =
      "[ALARM]\nsFaultID=5012\nsReasonID=5012\ncFaultFlag=3\ncFaultLevel=1\nlIndex=5012\nstrDetail=a=b,c\n"
      "strDevIP=10.0.0.1\nstrPara=\nfaultDateTm=2024-3-7 9:5:0\n[/ALARM]\n";
  EXPECT_EQ(expected, CAlarmMgr::FormatFile({r}));
  EXPECT_EQ("", CAlarmMgr::FormatFile({}));
  auto numbered = [&](int n) {
    std::string t = expected;
    t.replace(t.find("lIndex=5012"), 11, "lIndex=" + std::to_string(n));
    return t;
  };
  // The file is read back, so a restart keeps what was not acknowledged.
  tolva_test::WriteFile(AlarmFile(), expected + numbered(5013));
  ASSERT_TRUE(CAlarmMgr::Instance()->LoadFile());
  EXPECT_EQ((std::vector<int>{5012, 5013}), SyncNums());
  EXPECT_EQ(expected + numbered(5013), CAlarmMgr::FormatFile(CAlarmMgr::Instance()->Records()));
  // Records of one fault read back keep its id as their number, and one
  // acknowledgement drops them all.
  tolva_test::WriteFile(AlarmFile(), expected + numbered(5013) + expected);
  ASSERT_TRUE(CAlarmMgr::Instance()->LoadFile());
  EXPECT_EQ((std::vector<int>{5012, 5013, 5012}), SyncNums());
  Ack({5012});
  EXPECT_EQ(numbered(5013), Contents(AlarmFile()));
  Ack({5013});
  EXPECT_EQ("", Contents(AlarmFile()));
}

// The stored records are bounded: at the bound a new record is left out and
// every stored one stays, also when read back; an acknowledgement makes room.
TEST_F(Guard, StoredRecordsAreBounded) {
  CAlarmMgr* m = CAlarmMgr::Instance();
  m->SendEventDiskClear("", "first");
  for (size_t i = 1; i < kMaxStoredAlarms; ++i) m->SendEventDiskTransfer("", "d");
  ASSERT_EQ(kMaxStoredAlarms, m->Records().size());
  m->SendEventDiskClearLevel2("", "beyond");
  m->SendSybaseLogSizeAlarm("beyond");
  ASSERT_EQ(kMaxStoredAlarms, m->Records().size());
  EXPECT_EQ("first", m->Records().front().strDetail.str());
  EXPECT_EQ("d", m->Records().back().strDetail.str());
  EXPECT_EQ(kMaxStoredAlarms, CAlarmMgr::ParseFile(Contents(AlarmFile())).size());
  ASSERT_TRUE(m->LoadFile());
  ASSERT_EQ(kMaxStoredAlarms, m->Records().size());
  EXPECT_EQ("first", m->Records().front().strDetail.str());
  // A file holding more than the bound is read up to it, in file order.
  const std::string text = Contents(AlarmFile());
  {
    std::ofstream out(AlarmFile(), std::ios::app);
    out << text.substr(0, text.find("[/ALARM]\n") + 9);
  }
  ASSERT_EQ(kMaxStoredAlarms + 1, CAlarmMgr::ParseFile(Contents(AlarmFile())).size());
  ASSERT_TRUE(m->LoadFile());
  ASSERT_EQ(kMaxStoredAlarms, m->Records().size());
  EXPECT_EQ("d", m->Records().back().strDetail.str());
  // The acknowledgement of the clears makes room for one new record.
  Ack({5012});
  ASSERT_EQ(kMaxStoredAlarms - 1, m->Records().size());
  m->SendSybaseLogSizeAlarm("after");
  ASSERT_EQ(kMaxStoredAlarms, m->Records().size());
  EXPECT_EQ("after", m->Records().back().strDetail.str());
}

TEST_F(Guard, LocalTimeTextStoredAsUtc) {
  CAlarmMgr* m = CAlarmMgr::Instance();
  m->SendEventDiskClear("2024-03-07 10:05:00", "d");
  struct tm local {};
  local.tm_year = 124, local.tm_mon = 2, local.tm_mday = 7, local.tm_hour = 10, local.tm_min = 5, local.tm_isdst = -1;
  const time_t t = mktime(&local);
  struct tm utc;
  gmtime_r(&t, &utc);
  const AsnOtherToSvrFaultRptStrc r = m->Records().back();
  EXPECT_EQ(utc.tm_year + 1900, r.faultDateTm->sYear);
  EXPECT_EQ(utc.tm_mon + 1, r.faultDateTm->cMonth);
  EXPECT_EQ(utc.tm_mday, r.faultDateTm->cDay);
  EXPECT_EQ(utc.tm_hour, r.faultDateTm->cHour);
  EXPECT_EQ(5, r.faultDateTm->cMinute);
  // A malformed text: the current UTC time.
  const time_t now = time(nullptr);
  m->SendEventDiskTransfer("not a time", "d");
  struct tm n;
  gmtime_r(&now, &n);
  EXPECT_EQ(n.tm_year + 1900, m->Records().back().faultDateTm->sYear);
  EXPECT_EQ(n.tm_hour, m->Records().back().faultDateTm->cHour);
}

// ---- database log ----

std::string Setting(const std::string& text) {
  const std::string f = g_root + "etc/oss_cfg/balebin/AlarmSetting.cfg";
  tolva_test::WriteFile(f, text);
  return f;
}

void Sized(const std::string& path, off_t size) {
  tolva_test::WriteFile(path, "");
  ASSERT_EQ(0, truncate(path.c_str(), size));
}

TEST_F(Guard, DatabaseLogThresholdBoundary) {
  const std::string log = g_root + "var/db.log";
  Sized(log, 524288000);
  Setting("SYBASE_LOG_15_0 = " + log + "\nSYBASE_LOG_SIZE = 500\n");
  CSybaseLog s(g_root);
  EXPECT_EQ(512000.0, s.AlarmLogSize());
  EXPECT_FALSE(s.ChkAlarm());  // first check: one clear
  EXPECT_FALSE(s.ChkAlarm());  // later: nothing
  ASSERT_EQ(1u, CAlarmMgr::Instance()->Records().size());
  EXPECT_EQ(2, CAlarmMgr::Instance()->Records().back().cFaultFlag);
  Sized(log, 524288001);
  EXPECT_TRUE(s.ChkAlarm());
  EXPECT_TRUE(s.ChkAlarm());  // raised once
  ASSERT_EQ(2u, CAlarmMgr::Instance()->Records().size());
  EXPECT_EQ(1, CAlarmMgr::Instance()->Records().back().cFaultFlag);
  EXPECT_EQ("Database log size=500MB", CAlarmMgr::Instance()->Records().back().strDetail.str());
  Sized(log, 1000);
  EXPECT_FALSE(s.ChkAlarm());
  EXPECT_EQ(3u, CAlarmMgr::Instance()->Records().size());
  // A log that is gone is below the threshold: nothing while not raised,
  // a clear while raised.
  unlink(log.c_str());
  EXPECT_FALSE(s.ChkAlarm());
  EXPECT_EQ(3u, CAlarmMgr::Instance()->Records().size());
  Sized(log, 524288001);
  EXPECT_TRUE(s.ChkAlarm());
  unlink(log.c_str());
  EXPECT_FALSE(s.ChkAlarm());
  ASSERT_EQ(5u, CAlarmMgr::Instance()->Records().size());
  EXPECT_EQ(2, CAlarmMgr::Instance()->Records().back().cFaultFlag);
}

TEST_F(Guard, DatabaseLogDetailRounding) {
  const std::string log = g_root + "var/round.log";
  Setting("SYBASE_LOG_15_0 = " + log + "\nSYBASE_LOG_SIZE = 0\n");
  for (const auto& [bytes, text] :
       std::map<off_t, std::string>{{1572352, "Database log size=1MB"}, {1573376, "Database log size=2MB"}}) {
    Sized(log, bytes);
    CSybaseLog s(g_root);
    ASSERT_TRUE(s.GetLogSize());
    EXPECT_EQ(text, s.GetLogSizeDetail()) << bytes;
  }
}

TEST_F(Guard, DatabaseLogSettings) {
  const std::string a = g_root + "var/15.log", b = g_root + "var/12.log";
  Sized(b, 10);
  unlink(a.c_str());
  // The second key is read only when the first is absent.
  Setting("SYBASE_LOG_15_0 = " + a + "\nSYBASE_LOG_12_5 = " + b + "\nSYBASE_LOG_SIZE = 1\n");
  EXPECT_EQ("", CSybaseLog(g_root).LogPath());
  Setting("SYBASE_LOG_12_5 = " + b + "\nSYBASE_LOG_SIZE = 1\n");
  EXPECT_EQ(b, CSybaseLog(g_root).LogPath());
  // The manager the service makes finds the settings under the server root.
  EXPECT_EQ(b, CSybaseLog().LogPath());
  EXPECT_EQ(1024.0, CSybaseLog().AlarmLogSize());
  // Without a threshold the limit is 0: a log that is not empty raises the
  // alarm.
  Setting("SYBASE_LOG_12_5 = " + b + "\n");
  CSybaseLog none(g_root);
  EXPECT_EQ(b, none.LogPath());
  EXPECT_EQ(0.0, none.AlarmLogSize());
  EXPECT_TRUE(none.ChkAlarm());
  ASSERT_EQ(1u, CAlarmMgr::Instance()->Records().size());
  EXPECT_EQ(1, CAlarmMgr::Instance()->Records().back().cFaultFlag);
  EXPECT_EQ("", CSybaseLog("").LogPath());
  // A path of more than 255 characters is not read: the second key is.
  const std::string deep = g_root + "var/" + std::string(255, 'd');
  ASSERT_GT(deep.size(), 255u);
  Setting("SYBASE_LOG_15_0 = " + deep + "\nSYBASE_LOG_12_5 = " + b + "\nSYBASE_LOG_SIZE = 1\n");
  EXPECT_EQ(b, CSybaseLog(g_root).LogPath());
  Setting("SYBASE_LOG_15_0 = " + b.substr(0, b.size() - 1) + std::string(300, 'x') + "\n");
  EXPECT_EQ("", CSybaseLog(g_root).LogPath());
  // The threshold is worked out in 32 bits.
  for (const auto& [mb, kb] : std::map<std::string, double>{
           {"2097151", 2147482624.0}, {"2097152", -2147483648.0}, {"4194304", 0.0}, {"-1", -1024.0}}) {
    Setting("SYBASE_LOG_12_5 = " + b + "\nSYBASE_LOG_SIZE = " + mb + "\n");
    EXPECT_EQ(kb, CSybaseLog(g_root).AlarmLogSize()) << mb;
  }
}

TEST_F(Guard, DatabaseLogOfThePostgresCluster) {
  const char* conn = std::getenv("TOLVA_TEST_PG_CONNINFO");
  if (tolva_test::ServiceMissing(conn == nullptr ? "no test PostgreSQL cluster (TOLVA_TEST_PG_CONNINFO)" : "")) return;
  std::string dataDir;
  ASSERT_EQ(0, balebin::RunAndWait({"psql", conn, "-Atc", "show data_directory"}, "", &dataDir));
  while (!dataDir.empty() && dataDir.back() == '\n') dataDir.pop_back();
  const std::string log = dataDir.substr(0, dataDir.rfind('/')) + "/server.log";
  ASSERT_TRUE(tolva_test::FileExists(log)) << log;
  struct stat st;
  ASSERT_EQ(0, stat(log.c_str(), &st));
  ASSERT_GT(st.st_size, 0);
  // A limit of 0 MB: the cluster's log is above it.
  Setting("SYBASE_LOG_15_0 = " + log + "\nSYBASE_LOG_SIZE = 0\n");
  CSybaseLog s(g_root);
  EXPECT_TRUE(s.ChkAlarm());
  EXPECT_NEAR(static_cast<double>(st.st_size) / 1024, s.LogSize(), 64);
  Setting("SYBASE_LOG_15_0 = " + log + "\nSYBASE_LOG_SIZE = 100000\n");
  CSybaseLog big(g_root);
  EXPECT_FALSE(big.ChkAlarm());
  ASSERT_EQ(2u, CAlarmMgr::Instance()->Records().size());
  EXPECT_EQ(1, CAlarmMgr::Instance()->Records().front().cFaultFlag);
  EXPECT_EQ(2, CAlarmMgr::Instance()->Records().back().cFaultFlag);
}

// ---- event files ----

TEST_F(Guard, EventFileRules) {
  auto recs = ParseDiskClearText(
      "[CLEAR]\n  time=2024-03-07 10:05:00  \nlevel=2\nclear_partition=/a=b\npre_free_space=10\n"
      "post_free_space=20\n[/CLEAR]\n   \n[CLEAR]\nclear_partition=/c\n[/CLEAR]\n");
  ASSERT_EQ(2u, recs.size());
  EXPECT_EQ("2024-03-07 10:05:00", recs.front().time);
  EXPECT_EQ("/a=b", recs.front().clear_partition);
  EXPECT_EQ(2, recs.back().level);  // inherited
  EXPECT_EQ("/c", recs.back().clear_partition);
  auto empty = ParseDiskClearText("[/CLEAR]\n");
  ASSERT_EQ(1u, empty.size());
  EXPECT_EQ(0, empty.front().level);
  EXPECT_EQ("", empty.front().time);
  EXPECT_EQ(0, ParseDiskClearText("level=x\n[/CLEAR]\n").front().level);
  EXPECT_EQ(-3, ParseDiskClearText("level=-3\n[/CLEAR]\n").front().level);
  // Two keys in a line: the first in key order wins.
  EXPECT_EQ("0 time=x level=1", ParseDiskClearText("level=0 time=x level=1\n[/CLEAR]\n").front().time);
  EXPECT_TRUE(ParseDiskClearText("[CLEAR]\nlevel=1\n").empty());
  EXPECT_TRUE(ParseDiskClearText("").empty());
  EXPECT_TRUE(ParseDiskClearText(std::string(250, 'x') + "\n[/CLEAR]\n").empty());
  auto t = ParseDiskTransferText(
      "[TRANSFER]\ntime=t\ntransfer_partition=/p\npre_free_space=1\n"
      "post_free_space=2\ndst_path=/d\n[/TRANSFER]\n");
  ASSERT_EQ(1u, t.size());
  EXPECT_EQ("/d", t.front().dst_path);
}

TEST_F(Guard, EventFilesBecomeEvents) {
  const std::string clear = g_root + "common/balebin/conf/DiskClear_.cfg";
  const std::string transfer = g_root + "common/balebin/conf/DiskTransfer_.cfg";
  tolva_test::WriteFile(clear,
                        "[CLEAR]\ntime=2024-03-07 10:05:00\nlevel=0\nclear_partition=/var\npre_free_space=100\n"
                        "post_free_space=900\n[/CLEAR]\n[CLEAR]\nlevel=1\n[/CLEAR]\n");
  tolva_test::WriteFile(transfer,
                        "[TRANSFER]\ntime=2024-03-07 10:05:00\ntransfer_partition=/var\npre_free_space=5\n"
                        "post_free_space=50\ndst_path=/bak\n[/TRANSFER]\n");
  CDiskClearEvent::Instance()->SendDiskClearEvents();
  CDiskTransferEvent::Instance()->SendDiskTransferEvents();
  EXPECT_FALSE(tolva_test::FileExists(clear));
  EXPECT_FALSE(tolva_test::FileExists(transfer));
  const auto recs = CAlarmMgr::Instance()->Records();
  ASSERT_EQ(3u, recs.size());
  auto it = recs.begin();
  EXPECT_EQ(5012, it->sFaultID);
  EXPECT_EQ(3, it->cFaultFlag);
  EXPECT_EQ("Cleared partition=/var,Free space before=100MB,Free space after=900MB", it->strDetail.str());
  ++it;
  EXPECT_EQ(5013, it->sFaultID);
  EXPECT_EQ(2, it->cFaultLevel);
  ++it;
  EXPECT_EQ(5014, it->sFaultID);
  EXPECT_EQ("Transferred partition=/var,Free space before=5MB,Free space after=50MB,Destination=/bak",
            it->strDetail.str());
  // No file: nothing.
  CDiskClearEvent::Instance()->SendDiskClearEvents();
  EXPECT_EQ(3u, CAlarmMgr::Instance()->Records().size());
}

TEST_F(Guard, LinesWrittenWhileReadingAreKept) {
  tolva_test::TempDir d;
  const std::string f = d.File("DiskClear_.cfg");
  tolva_test::WriteFile(f, "[CLEAR]\nlevel=0\n[/CLEAR]\n");
  std::string text;
  ASSERT_TRUE(TakeEventFile(f, text));
  // A writer that appends after the file was taken writes a new file, which
  // the next reading finds.
  { std::ofstream(f, std::ios::app) << "[CLEAR]\nlevel=1\n[/CLEAR]\n"; }
  EXPECT_EQ("[CLEAR]\nlevel=0\n[/CLEAR]\n", text);
  ASSERT_TRUE(TakeEventFile(f, text));
  EXPECT_EQ("[CLEAR]\nlevel=1\n[/CLEAR]\n", text);
  EXPECT_FALSE(TakeEventFile(f, text));
}

// The reading stops at the first line it cannot read: the records before
// it are kept, nothing after it is read, and the file is deleted.
TEST_F(Guard, EventFileReadUpToAnOverlongLine) {
  tolva_test::TempDir d;
  const std::string f = d.File("DiskTransfer_.cfg");
  const std::string longest = "dst_path=" + std::string(190, 'd');
  ASSERT_EQ(199u, longest.size());
  tolva_test::WriteFile(f, "[TRANSFER]\n" + longest + "\n[/TRANSFER]\n" + longest + "x\n[/TRANSFER]\n");
  std::string text;
  ASSERT_TRUE(TakeEventFile(f, text));
  EXPECT_EQ("[TRANSFER]\n" + longest + "\n[/TRANSFER]\n", text);
  EXPECT_EQ(1u, ParseDiskTransferText(text).size());
  EXPECT_FALSE(tolva_test::FileExists(f));
  // A last line without its newline is read all the same.
  tolva_test::WriteFile(f, "level=1\n[/CLEAR]");
  ASSERT_TRUE(TakeEventFile(f, text));
  EXPECT_EQ("level=1\n[/CLEAR]\n", text);
  ASSERT_EQ(1u, ParseDiskClearText(text).size());
  // An empty file gives no text and is deleted.
  tolva_test::WriteFile(f, "");
  ASSERT_TRUE(TakeEventFile(f, text));
  EXPECT_EQ("", text);
  EXPECT_FALSE(tolva_test::FileExists(f));
}

TEST_F(Guard, EventFileReadAsUtf8Text) {
  // A byte-order mark in front of the first line is no part of it, so a
  // first line of 199 characters still belongs to the file's records.
  tolva_test::TempDir d;
  const std::string f = d.File("DiskClear_.cfg");
  const std::string first = "clear_partition=" + std::string(183, 'p');
  ASSERT_EQ(199u, first.size());
  tolva_test::WriteFile(f, "\xEF\xBB\xBF" + first + "\nlevel=1\n[/CLEAR]\n");
  std::string text;
  ASSERT_TRUE(TakeEventFile(f, text));
  EXPECT_EQ(first + "\nlevel=1\n[/CLEAR]\n", text);
  const auto recs = ParseDiskClearText(text);
  ASSERT_EQ(1u, recs.size());
  EXPECT_EQ(std::string(183, 'p'), recs.front().clear_partition);
  EXPECT_FALSE(tolva_test::FileExists(f));
}

// ---- scripts ----

TEST_F(Guard, ExecuteCmdPassesArgumentsUnchanged) {
  tolva_test::TempDir d;
  const std::string out = d.File("args");
  EXPECT_EQ(0, ExecuteCmd(d.Path(),
                          {"/bin/sh", "-c", "pwd > args; printf '%s|' \"$@\" >> args", "sh", "50%", "a b", "$(x);"}));
  EXPECT_EQ(d.Path() + "\n50%|a b|$(x);|", Contents(out));
  EXPECT_EQ(3, ExecuteCmd(d.Path(), {"/bin/sh", "-c", "exit 3"}));
  EXPECT_EQ(-1, ExecuteCmd(d.Path(), {"/no/such/program"}));
  // A script that hangs is killed with what it started when its time is up.
  EXPECT_EQ(-2, ExecuteCmd(d.Path(), {"/bin/sh", "-c", "echo $$ > sh.pid; sleep 60 & echo $! > sleep.pid; wait"}, 300));
  for (const char* f : {"sh.pid", "sleep.pid"}) {
    const int pid = std::atoi(Contents(d.File(f)).c_str());
    ASSERT_GT(pid, 0) << f;
    bool ended = false;
    for (int i = 0; i < 300 && !ended; ++i) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
      std::string stat;
      ended = !std::getline(in, stat) || stat.find(") Z ") != std::string::npos;
      if (!ended) usleep(10000);
    }
    EXPECT_TRUE(ended) << f;
  }
}

TEST_F(Guard, MemoryCheckAgreesWithPs) {
  const std::string marker = "balebin-vm-probe-" + std::to_string(getpid());
  // The probe marks a file once its memory is taken.
  tolva_test::TempDir d;
  const std::string ready = d.File("probe.ready");
  tolva_test::ChildProcess probe;
  ASSERT_TRUE(probe.Start({"/usr/bin/python3", "-c",
                           "import sys, time; x = bytearray(8 << 20); open(sys.argv[2], 'w').close(); time.sleep(60)",
                           marker, ready}));
  ASSERT_TRUE(tolva_test::WaitFor([&] { return tolva_test::FileExists(ready); }, 30000, 10));
  setenv("BALEBIN_PROC_MATCH", marker.c_str(), 1);
  CVirtualMemoryAlarmTask::ExcPythonLinuxProt();
  const std::string report = Contents(g_root + "var/log/balebin/CheckProcVm.report");
  ASSERT_FALSE(report.empty());
  std::istringstream in(report);
  std::string pid, name, vm, rss;
  in >> pid >> name >> vm >> rss;
  std::string ps;
  ASSERT_EQ(0, balebin::RunAndWait({"ps", "-o", "vsz=,rss=", "-p", pid}, "", &ps));
  std::istringstream p(ps);
  long vsz = 0, prss = 0;
  p >> vsz >> prss;
  EXPECT_EQ("VmSize=" + std::to_string(vsz), vm);
  EXPECT_EQ("VmRSS=" + std::to_string(prss), rss);
  EXPECT_GT(prss, 8 * 1024);
  probe.Signal(SIGTERM);
  probe.Wait(5000);
}

TEST_F(Guard, DiskCleanScriptArguments) {
  int& count = CDiskProtectTask::DiskClearCount();
  count = 0;
  std::vector<int> ones;
  for (int run = 1; run <= 36; ++run)
    if (CDiskProtectTask::PythonDiskClear() == 1) ones.push_back(run);
  EXPECT_EQ((std::vector<int>{12, 24, 36}), ones);
  count = 2999999;
  EXPECT_EQ(1, CDiskProtectTask::PythonDiskClear());
  EXPECT_EQ(0, count);
  EXPECT_EQ(0, CDiskProtectTask::PythonDiskClear());
}

TEST_F(Guard, DiskCleanScriptsWriteEvents) {
  // A threshold above any free space: the log root's archives go, and the
  // records the scripts write become events.
  const std::string arch = g_root + "var/log/app";
  ASSERT_EQ(
      0, std::system(
             ("mkdir -p '" + arch + "' && echo x > '" + arch + "/a.tar.gz' && echo y > '" + arch + "/b.log'").c_str()));
  Setting("DISK_CLEAR_MIN_FREE_MB = 999999999\nDISK_ROOT_MIN_FREE_MB = 0\nDISK_TRANSFER_DIR = " + g_root +
          "var/transfer\n");
  CDiskProtectTask::DiskClearCount() = 11;
  EXPECT_EQ(1, CDiskProtectTask::PythonDiskClear());
  EXPECT_FALSE(tolva_test::FileExists(arch + "/a.tar.gz"));
  EXPECT_TRUE(tolva_test::FileExists(arch + "/b.log"));
  const std::string clear = Contents(g_root + "common/balebin/conf/DiskClear_.cfg");
  ASSERT_NE(std::string::npos, clear.find("[CLEAR]")) << clear;
  const auto recs = ParseDiskClearText(clear);
  ASSERT_EQ(1u, recs.size());
  EXPECT_FALSE(recs.front().pre_free_space.empty());
  EXPECT_EQ(0, recs.front().level);
  EXPECT_TRUE(tolva_test::FileExists(g_root + "common/balebin/conf/DiskTransfer_.cfg"));
  CDiskClearEvent::Instance()->SendDiskClearEvents();
  CDiskTransferEvent::Instance()->SendDiskTransferEvents();
  const auto events = CAlarmMgr::Instance()->Records();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ(5012, events.front().sFaultID);
  EXPECT_EQ(5014, events.back().sFaultID);
  EXPECT_NE(std::string::npos,
            events.front().strDetail.str().find("Free space before=" + recs.front().pre_free_space + "MB"));
}

}  // namespace
