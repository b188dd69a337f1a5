// The CSV fibre report: export record, report streams and the export thread.
#include "FiberReportExport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <locale>
#include <sstream>
#include <thread>
#include <vector>

#include "AlarmCommonIF.h"
#include "FiberCaller.h"
#include "FiberDBAccess.h"
#include "FiberDebug.h"
#include "FiberMediumText.h"
#include "FiberOperLog.h"
#include "Fiber_TypeMapping.h"
#include "FiberRights.h"
#include "ZetoSingleton.h"
#include "FiberUtil.h"
#include "HFS.h"
#include "MantlePaths.h"
#include "ModuleMgr.h"
#include "TEFiberIF.h"
#include "TNSDHDataMgrIF.h"
#include "VUDOCodeSet.h"
#include "VUDOPath.h"
#include "VUDOTime.h"
#include "ZetoCommonDBUtility.h"
#include "ZetoReg.h"
#include "ZetoRes.h"

namespace FiberReportsExport {

namespace {

// A null answer from the lookup is replaced by the key, because a std::string must not be built
// from a null pointer.
std::string Res(const char* key) {
  const char* t = ZetoGetResString(key, key);
  return t != nullptr ? std::string(t) : std::string(key);
}

// The format may pad on the left, so the leading blanks are cut off: with "%10.4f", 2.5 is printed
// as "    2.5000" and returned as "2.5000". Text beyond 127 characters is cut by snprintf.
std::string Trimmed(const char* fmt, double v) {
  char buf[128];
  std::snprintf(buf, sizeof(buf), fmt, v);
  std::string s(buf);
  const size_t b = s.find_first_not_of(' ');
  return b == std::string::npos ? std::string() : s.substr(b);
}

// "--" when the integer part is -1 (not given).
std::string Measure(double v) {
  // The cast drops the fraction toward zero, so every value above -2 and up to -1 counts as not
  // given: -1.5 gives "--", while -0.5 becomes 0 and is printed as "-0.5000".
  if (static_cast<long long>(v) == -1) return "--";
  return Trimmed("%10.4f", v);
}

// Seconds (UTC) broken down and moved eight hours later (the hours carry
// into the date), as "MM/DD/YYYY hh:mm:ss", whatever the server's zone.
std::string TimeCell(long seconds) {
  tm shown{};
  // The shift is added before the breakdown, so day, month and year roll over by themselves: 20:00
  // UTC is shown as 04:00 of the next day.
  VUDO_util::TEUTC2UTC(static_cast<int64_t>(seconds) + 8 * 3600, shown);
  char buf[96];
  std::snprintf(buf, sizeof(buf), "%02d/%02d/%04d %02d:%02d:%02d", shown.tm_mon + 1, shown.tm_mday,
                shown.tm_year + 1900, shown.tm_hour, shown.tm_min, shown.tm_sec);
  return buf;
}

// Microwave fibres are answered before the switch, so their stored direction is neither read nor
// traced as an error. An unknown direction still returns a text, which keeps the later cells of
// the row in their columns.
std::string DirectionCell(const ns_utilmib::TELinkweave& f) {
  if (f.m_usType == ns_utilmib::FIBER_TYPE_MICROWAVE) return "--";
  switch (f.m_ucDirection) {
    case 1: return Res("dfdd");
    case 2: return Res("sfsd");
    case 3: return Res("sfdd");
    default:
      FiberTrace(2, "GetFiberDirection failed! result = %d, fiber is %d", 0x4200813C, f.m_iFiberID);
      return "--";
  }
}

std::string TypeCell(const ns_utilmib::TELinkweave& f) {
  std::string text;
  const int rc = GetFiberTypeResName(f.m_usType, Fiber_TypeMapping::Instance(), text);
  if (rc == 0) return text;
  FiberTrace(2, "GetFiberType failed! result = %d, fiber is %d", rc, f.m_iFiberID);
  return "--";
}

// The map links the stored number to the tail of a resource key: 24 finds "G652D" and looks up
// "RENAME_MEDIUM_G652D". The numbers have gaps (18 to 20, for instance), and a number without an
// entry gives "--" and a trace. A new medium needs both an entry here and its resource text.
std::string MediumCell(const ns_utilmib::TELinkweave& f) {
  static const std::map<int, const char*> names = {
      {1, "G652"},       {2, "G653"},       {3, "G654"},      {4, "G655"},      {5, "MICRO"},       {6, "COAXIAL"},
      {7, "TWISTED"},    {8, "E1"},         {9, "GE"},        {10, "G655_TWC"}, {11, "G655_TWRS"},  {12, "G655_LS"},
      {13, "G655_TW1"},  {14, "G654A"},     {15, "G656"},     {16, "TERA_LIGHT"}, {17, "G651"},   {21, "G652A"},
      {22, "G652B"},     {23, "G652C"},     {24, "G652D"},    {25, "G657"},     {99, "TYPE_UNKNOWN"}};
  auto n = names.find(f.m_ucMediumType);
  if (n == names.end()) {
    FiberTrace(2, "GetMediumType failed result = %d, fiber is %d", 0x4200813C, f.m_iFiberID);
    return "--";
  }
  const std::string text = FiberLangRes::GetResStr(std::string("RENAME_MEDIUM_") + n->second);
  // Without a resource text the cell reads "--" like the other unknown values; an empty text would
  // come out of QuoteValue as "-".
  return text.empty() ? "--" : text;
}

std::string AlarmLevelCell(int level, int fiberID) {
  switch (level) {
    case -1: return Res("All");
    case 0: return Res("NORMAL_STATE");
    case 1: return Res("CRITICAL_ALARM");
    case 2: return Res("MAJOR_ALARM");
    case 3: return Res("MINOR_ALARM");
    case 4: return Res("WARNING_ALARM");
    default:
      FiberTrace(2, "GetFiberAlarmlevel failed! result = %d, fiber is %d", 0x4200813C, fiberID);
      return "--";
  }
}

// The format must take exactly six long values in the order month, day, year, hour, minute,
// second; the casts below match its "%ld" parts. The time is in the server's own zone, unlike the
// cells made by TimeCell.
std::string LocalTimeText(const char* fmt) {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char buf[128];
  std::snprintf(buf, sizeof(buf), fmt, static_cast<long>(local.tm_mon + 1), static_cast<long>(local.tm_mday),
                static_cast<long>(local.tm_year + 1900), static_cast<long>(local.tm_hour),
                static_cast<long>(local.tm_min), static_cast<long>(local.tm_sec));
  return buf;
}

}  // namespace

// Returns false also when the name is taken. CreateReportFile relies on this to move on to the
// next name, so the flag that forbids replacing must stay.
bool FiberReportStream::Open(const std::string& path) {
  // Exclusive creation ("wx"): a file, directory or link already at the
  // path is never opened, followed or truncated.
  m_file.open(path, std::ios_base::out | std::ios_base::binary | std::ios_base::__noreplace);
  return m_file.is_open();
}

// Export takes false as a failed write and removes the report, so the result must not be dropped.
bool FiberReportStream::Close() { return m_file.close(); }

// Builds one CSV cell: quotes inside the text are doubled, and a first character that a
// spreadsheet could read as the start of a formula gets a space before it. So =A"1 becomes "
// =A""1", and the placeholder "--" is written as " --" inside its quotes. An empty text is a bare
// - without quotes.
std::string CSVFiberReportStream::QuoteValue(const std::string& text) {
  if (text.empty()) return "-";
  std::string out = "\"";
  if (text[0] == '+' || text[0] == '@' || text[0] == '-' || text[0] == '=') out += ' ';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// Titles differ from values in the empty case only: an empty title gives an empty quoted cell
// instead of the dash of QuoteValue.
std::string CSVFiberReportStream::FormatField(const std::string& text) {
  return text.empty() ? std::string("\"\"") : QuoteValue(text);
}

// Writes the nine lines above the column titles: the mark and an empty line, title, save time,
// user, an empty cell, an empty line, the total and one more empty line. The line breaks after the
// mark are written even when it is empty, so the titles land on line ten in both encodings.
void CSVFiberReportStream::WriteLines(const std::string& bom, const std::string& title, const std::string& userName,
                                      int total) {
  Write(bom + "\n\n");
  Write(FormatField(title) + "\n");
  Write(QuoteValue("Save Time: " + LocalTimeText("%02ld/%02ld/%04ld %02ld:%02ld:%02ld")) + "\n");
  Write(QuoteValue("User Name:" + userName) + "\n");
  Write("\"\"\n\n");
  Write("\"Total " + std::to_string(total) + " Records\"\n\n");
}

// The three bytes are the UTF-8 byte order mark, by which a spreadsheet program recognises the
// encoding of the file.
void CSVFiberReportStream::WriteHeader(const std::string& title, const std::string& userName, int total) {
  WriteLines("\xEF\xBB\xBF", title, userName, total);
}

// The resource text holds all the titles separated by commas; each piece is quoted on its own, so
// "A,,B" gives "A","","B". A title cannot contain a comma itself.
void CSVFiberReportStream::WriteColumnTitles(const std::string& resourceKey) {
  const std::string titles = Res(resourceKey.c_str());
  std::string line;
  size_t start = 0;
  for (;;) {
    const size_t comma = titles.find(',', start);
    // For the last piece comma is npos and the length is larger than the text, which substr cuts
    // to the rest. After the first round start is at least 1, so start == 0 marks the first title
    // only.
    line += (start == 0 ? "" : ",") + FormatField(titles.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  Write(line + "\n");
}

// Builds the 22 cells of one fibre. Cells and titles are linked by position alone, so the order of
// the push_back calls must match the order in the CABLEEXPORT_ATTR text; a cell added or moved
// here needs the same change there.
std::vector<std::string> CSVFiberReportStream::RowCells(const ns_utilmib::TELinkweave& f) {
  std::vector<std::string> c;
  c.reserve(22);
  std::string level;
  GetFiberLevelName(f, level);
  uint64_t v = TEFIBERIF_VERSION;
  auto* fiberIF = dynamic_cast<TEFiberIF*>(ModuleMgr::Instance()->GetModuleInterface("linkweave", TEFIBERIF_NAME, &v));
  std::pair<std::string, std::string> ends;
  // Without the interface both names stay empty, and the two port cells are written as "-".
  if (fiberIF != nullptr) ends = fiberIF->GetFiberEndNames(f);
  int alarmLevel = 0;
  long alarmTime = 0;
  uint64_t av = ALARMCOMMON_IF_VERSION;
  auto* alarm = dynamic_cast<AlarmCommonIF*>(ModuleMgr::Instance()->GetModuleInterface("invcore", "AlarmCommonIF", &av));
  // Without the alarm interface level and time keep their 0, so the row shows the text of
  // NORMAL_STATE and "--" for the alarm time.
  if (alarm == nullptr)
    FiberTrace(1, "[CSVFiberReportStream]Failed to get the pointer of AlarmCommonIF!");
  else
    alarm->GetFiberAlarmLevel(f.m_iFiberID, alarmLevel, alarmTime);
  c.push_back(f.m_strName);
  c.push_back(level.empty() ? "--" : level);
  c.push_back(f.m_strSpeed);
  c.push_back(f.m_strRatio);
  c.push_back(DirectionCell(f));
  c.push_back(f.m_strSrcNeName);
  c.push_back(ends.first);
  c.push_back(f.m_strSnkNeName);
  c.push_back(ends.second);
  c.push_back(Measure(f.m_dLength));
  c.push_back(Measure(f.m_fWane));
  c.push_back(TypeCell(f));
  c.push_back(MediumCell(f));
  c.push_back(TimeCell(f.m_llBuildTime));
  c.push_back(f.m_strBuildUser);
  c.push_back(f.m_strMaintainUser);
  c.push_back(f.m_strMemo);
  c.push_back(AlarmLevelCell(alarmLevel, f.m_iFiberID));
  c.push_back(Res(f.m_usReserveStatus != 0 ? "STATE_DISABLE" : "STATE_NOT_DISABLE"));
  // 0 and -1 both mean that there is no alarm time; passed to TimeCell, they would be printed as a
  // real time around the start of the epoch.
  c.push_back(alarmTime == 0 || alarmTime == -1 ? std::string("--") : TimeCell(alarmTime));
  c.push_back(Res(f.m_iMaintainState != 0 ? "STATE_MAINTENANCE" : "STATE_NORMAL"));
  std::ostringstream delay;
  // The classic locale writes plain digits; a global locale with digit grouping could turn 12345
  // into 12,345.
  delay.imbue(std::locale::classic());
  delay << f.m_llDelayTime;
  c.push_back(delay.str());
  return c;
}

// A fibre with id 0 stands for the title line, not for data. For any other id the row is left out,
// with a trace, when the fibre interface is missing.
void CSVFiberReportStream::WriteRecord(const ns_utilmib::TELinkweave& fiber) {
  if (fiber.m_iFiberID == 0) {
    WriteColumnTitles("CABLEEXPORT_ATTR");
    return;
  }
  uint64_t v = TEFIBERIF_VERSION;
  if (ModuleMgr::Instance()->GetModuleInterface("linkweave", TEFIBERIF_NAME, &v) == nullptr) {
    FiberTrace(1, "pFiberIF is null!");
    return;
  }
  std::string line;
  const std::vector<std::string> cells = RowCells(fiber);
  for (size_t i = 0; i < cells.size(); ++i) line += (i == 0 ? "" : ",") + QuoteValue(cells[i]);
  Write(line + "\n");
}

// There is no byte order mark here, because the cells of this stream are converted to the local
// code set.
void LECSVFiberReportStream::WriteHeader(const std::string& title, const std::string& userName, int total) {
  WriteLines("", title, userName, total);
}

std::string LECSVFiberReportStream::QuoteValue(const std::string& text) {
  // Quoting comes before the conversion: in UTF-8 a byte equal to a quote is always that
  // character, so the byte by byte scan cannot hit the middle of another one.
  const std::string cell = CSVFiberReportStream::QuoteValue(text);
  std::string local;
  // A text the local code set cannot hold stays UTF-8 rather than being lost.
  if (ZETOGlobalUtils::UTF8TOLOC(cell, local)) return local;
  return cell;
}

// Id 0 is skipped because WriteRecord would write the column titles again in the middle of the
// data.
void WriteFiberReportRows(FiberReportStream& writer, const std::list<ns_utilmib::TELinkweave>& fibres) {
  for (const ns_utilmib::TELinkweave& f : fibres)
    if (f.m_iFiberID != 0) writer.WriteRecord(f);
}

}  // namespace FiberReportsExport

using FiberReportsExport::CSVFiberReportStream;
using FiberReportsExport::LECSVFiberReportStream;

// The command handlers and the export thread meet in this one record, so its fields are read and
// written under m_lock. Run claims the record, Start marks it running and spawns the thread, and
// RunTask makes it idle again with progress 100 and the result. The task id and the path stay
// after the end, so that the caller can still ask for them, until Reset or a later Run replaces
// them.
CFiberReportsExport* CFiberReportsExport::Instance() {
  return ZetoLeaked<CFiberReportsExport>([] { return new CFiberReportsExport(); });
}

// Task id -1 is what marks the record as free for Run and HeldBy. The method takes m_lock itself
// and the lock is not recursive, so a caller must have released it before. The user id is left
// alone, since Run sets it with every claim.
void CFiberReportsExport::Reset() {
  std::unique_lock<std::shared_mutex> l(m_lock);
  m_iState = STATE_IDLE;
  m_iProgress = 0;
  m_iTaskID = -1;
  m_iResult = 0;
  m_holder = kNoHolder;
  m_strPath.clear();
  m_params.clear();
}

// A free record belongs to everybody, so a cancel that comes when nothing is held is accepted.
// While an export runs the holder is compared even if its task id is -1.
bool CFiberReportsExport::HeldBy(uint64_t holder) {
  std::shared_lock<std::shared_mutex> l(m_lock);
  if (m_iState != STATE_RUNNING && m_iTaskID == -1) return true;
  return m_holder == holder;
}

void CFiberReportsExport::Cancel() {
  {
    // The lock lives in this inner block so that it is released before Reset locks the same mutex;
    // calling Reset inside the block would deadlock.
    std::unique_lock<std::shared_mutex> l(m_lock);
    if (m_iState == STATE_RUNNING) {
      m_iState = STATE_CANCEL;
      return;
    }
  }
  Reset();
}

int CFiberReportsExport::GetResult() {
  std::shared_lock<std::shared_mutex> l(m_lock);
  return m_iResult;
}

int CFiberReportsExport::GetState() {
  std::shared_lock<std::shared_mutex> l(m_lock);
  return m_iState;
}
// The value is 0 once a free or expired record is claimed, 10 when Start launches the thread, then
// rises by batches up to 99. Only RunTask sets 100, together with the result.
int CFiberReportsExport::GetProgress() {
  std::shared_lock<std::shared_mutex> l(m_lock);
  return m_iProgress;
}
int CFiberReportsExport::GetTaskID() {
  std::shared_lock<std::shared_mutex> l(m_lock);
  return m_iTaskID;
}
// The meaning changes during a run: Run stores the report folder, and Export replaces it with the
// full name of the file it created.
std::string CFiberReportsExport::GetPath() {
  std::shared_lock<std::shared_mutex> l(m_lock);
  return m_strPath;
}

void CFiberReportsExport::SetProgress(int percent) {
  std::unique_lock<std::shared_mutex> l(m_lock);
  m_iProgress = percent;
}

// The parts are joined without a separator, so the root path has to end with "/".
std::string CFiberReportsExport::GetReportBaseDir() {
  return VUDO_util::GetZETORootPath() + "hfs_public/" + "stockhost_report/";
}

// The client's folder below the report base. Refused (empty): a path that
// starts with "/" or holds ":" or "..", and one with a control character (a
// NUL would cut the path the file system sees).
std::string CFiberReportsExport::GetReportPath(const std::string& relative) {
  // Two dots are refused wherever they stand, so a folder named "a..b" is refused as well. An
  // empty path passes and means the report base itself.
  bool refused = (!relative.empty() && relative[0] == '/') || relative.find(':') != std::string::npos ||
                 relative.find("..") != std::string::npos;
  // The bytes are read as unsigned char because UTF-8 bytes above 0x7F could be negative as plain
  // char and would then be taken for control characters.
  for (unsigned char c : relative)
    if (c < 0x20 || c == 0x7F) refused = true;
  if (refused) {
    FiberTrace(1, "CFiberReportsExport::GetReportPath:: check valid path failed!\n");
    return std::string();
  }
  std::string rest = relative;
  std::replace(rest.begin(), rest.end(), '\\', '/');
  return GetReportBaseDir() + rest;
}

// The result is always above 0, which Export needs because it divides by it: a missing path, a
// failed read and a value of 0 or less all fall back to 3000.
int CFiberReportsExport::GetExportDefaultNumFromCfg() {
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) {
    FiberTrace(1, "GetExportDefaultNumFromCfg() call EmfGetServerPath get config file path failed !\n");
    return 3000;
  }
  int n = 0;
  if (ZetoGetRegInt(std::string("FIBER_EXPORT_DEFAULT_NUM"), n, root + "common/inventory/conf/inventory.cfg") != 1 ||
      n <= 0) {
    FiberTrace(1, "GetExportDefaultNumFromCfg() Get FIBER_EXPORT_DEFAULT_NUM Error");
    return 3000;
  }
  return n;
}

// Reads the folder through GetPath, so it has to run while m_strPath still holds the folder,
// before Export stores the file name there. The local time goes down to the second, so two reports
// of one second get the same name; CreateReportFile sorts that out. Without a folder the name is
// empty.
std::string CFiberReportsExport::GetReportFileName(int type) {
  std::string prefix = "Cable_Report_";
  if (type != 1) {
    FiberTrace(1, "CFiberReportsExport::GetReportFileName error type = %d", type);
    prefix = "UNKNOWN_Report_";
  }
  const std::string dir = GetPath();
  if (dir.empty()) {
    FiberTrace(1, "CFiberReportsExport::GetReportFileName::EmfGetServerPath failure !\n");
    return std::string();
  }
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  char buf[128];
  std::snprintf(buf, sizeof(buf), "%04ld-%02ld-%02ld_%02ld-%02ld-%02ld", static_cast<long>(local.tm_year + 1900),
                static_cast<long>(local.tm_mon + 1), static_cast<long>(local.tm_mday),
                static_cast<long>(local.tm_hour), static_cast<long>(local.tm_min), static_cast<long>(local.tm_sec));
  return dir + "/" + prefix + buf + ".csv";
}

int CFiberReportsExport::Run(const std::string& taskParam, const std::string& userInfo, int taskID,
                             unsigned int userID, uint64_t holder) {
  // This is an early answer only, since the state can change once GetState has released the lock.
  // The check that decides is made below, under the same lock as the claim.
  if (GetState() == STATE_RUNNING) {
    return FIBER_EXPORT_BUSY;
  }
  if (taskParam.empty()) {
    return FIBER_EXPORT_NO_PARAMS;
  }
  // Splits "KEY=value;KEY=value" at each semicolon and then at the first equals sign: "A=1;B=x=y"
  // gives A "1" and B "x=y". Items without an equals sign are skipped, the last of two equal keys
  // wins, and blanks are kept.
  std::map<std::string, std::string> params;
  size_t start = 0;
  while (start <= taskParam.size()) {
    size_t semi = taskParam.find(';', start);
    if (semi == std::string::npos) semi = taskParam.size();
    const std::string item = taskParam.substr(start, semi - start);
    const size_t eq = item.find('=');
    if (eq != std::string::npos) params[item.substr(0, eq)] = item.substr(eq + 1);
    start = semi + 1;
  }
  if (!userInfo.empty()) {
    std::istringstream in(userInfo);
    std::vector<std::string> parts;
    for (std::string p; in >> p;) parts.push_back(p);
    // The first word is the key and the third its value, so "USERNAME = bob" sets USERNAME to
    // "bob", over any value from the task parameters. Fewer than three words change nothing.
    if (parts.size() >= 3) params[parts[0]] = parts[2];
  }
  {
    std::unique_lock<std::shared_mutex> l(m_lock);
    // Any state other than idle refuses the run, so a cancelled export also keeps the record until
    // its thread sets it idle.
    if (m_iState != STATE_IDLE) {  // running, or cancelled and still ending
      return FIBER_EXPORT_BUSY;
    }
    // A finished export is held for kFinishedHold so that its caller can still fetch the outcome.
    // During that time only the same holder with the same task id may start again; another task id
    // of the same holder is refused too.
    if (m_iTaskID == -1 ||
        (m_iProgress == 100 && zeto::GetClock().Now() - m_finishedAt >= std::chrono::nanoseconds(kFinishedHold))) {
      // A free record, or an export finished so long ago that its caller
      // will not ask for its end: the new run takes the record.
      m_iTaskID = taskID;
      m_iProgress = 0;
      m_iResult = 0;
      m_strPath.clear();
    } else if (m_iTaskID != taskID || m_holder != holder) {
      // Another caller's record is never taken over while it starts.
      return FIBER_EXPORT_BUSY;
    }
    // Export reads both values on its own thread to decide whose fibres are reported, so they are
    // set before the thread starts.
    m_uiUserID = userID;
    m_holder = holder;
  }
  // A request without FILEPATH yields an empty text and so the report base; dir is empty only when
  // GetReportPath refused the path.
  const std::string dir = GetReportPath(params["FILEPATH"]);
  if (dir.empty()) {
    FiberTrace(1, "CFiberReportsExport::RunTask:: failure: path empty !\n");
    Reset();
    return FIBER_EXPORT_START_FAILED;
  }
  // The folder is tested by opening it, which shows that it exists and can be read. The result of
  // mkdir_all is not looked at; the second call of this test decides.
  auto opens = [&dir] {
    DIR* d = HFS::opendir(dir.c_str(), "UTF-8");
    if (d == nullptr) return false;
    HFS::closedir(d);
    return true;
  };
  if (!opens()) HFS::mkdir_all(dir.c_str(), 0755, "UTF-8");
  if (!opens()) {
    FiberTrace(1, "Open Dir %s failed\n", params["FILEPATH"].c_str());
    HFS::mkdir_all(dir.c_str(), 0755, "UTF-8");
    Reset();
    return FIBER_EXPORT_START_FAILED;
  }
  {
    // Has to happen before Start, because the new thread builds the file name from this folder.
    std::unique_lock<std::shared_mutex> l(m_lock);
    m_strPath = dir;
  }
  // No Reset is needed here when the thread could not be spawned, as Start has already done it.
  if (Start(params) != 0) {
    FiberTrace(1, "Start fiber export task failed");
    return FIBER_EXPORT_START_FAILED;
  }
  // Tells only that the thread was launched. How the export ended is read later from the progress
  // and the result.
  return FIBER_EXPORT_STARTED;
}

int CFiberReportsExport::Start(const std::map<std::string, std::string>& params) {
  {
    std::unique_lock<std::shared_mutex> l(m_lock);
    if (m_iState == STATE_RUNNING) {
      m_iState = STATE_CANCEL;
      return -1;
    }
    // State and progress are set before the thread is spawned: a very short export could already
    // have stored idle and 100, and setting them afterwards would leave the record running for
    // good.
    m_params = params;
    m_iState = STATE_RUNNING;
    m_iProgress = 10;
  }
  try {
    // The thread owns its copy of the parameters.
    std::thread(&CFiberReportsExport::RunTask, std::make_unique<std::map<std::string, std::string>>(params)).detach();
  } catch (const std::exception&) {  // no thread, or no memory for the copy
    FiberTrace(1, "spawn CFiberReportsExport::RunTask failed.");
    Reset();
    return -1;
  }
  FiberTrace(3, "spawn CFiberReportsExport::RunTask OK.");
  return 0;
}

// Runs on the detached thread, where nobody receives the return value; the outcome reaches the
// caller through m_iResult alone.
int CFiberReportsExport::RunTask(std::unique_ptr<std::map<std::string, std::string>> params) {
  if (params == nullptr) {
    FiberTrace(1, "CFiberReportsExport::RunTask pParams NULL");
    return -1;
  }
  CFiberReportsExport* self = Instance();
  const int rc = self->Export(1, *params);
  if (rc != 0) FiberTrace(1, "CFiberReportsExport::Instance()->Export failed.");
  {
    // The four fields change under one lock, so whoever reads progress 100 also finds the result,
    // and Run can compare the finish time that belongs to it.
    std::unique_lock<std::shared_mutex> l(self->m_lock);
    self->m_iResult = rc;
    self->m_finishedAt = zeto::GetClock().Now();
    self->m_iProgress = 100;
    self->m_iState = STATE_IDLE;
  }
  FiberTrace(3, "exit CFiberReportsExport::RunTask OK.");
  return 0;
}

// Settles the user, creates the file, reads the ids and writes the fibres batch by batch. Returns
// 0, the code of a failed read, or -1 when the file could not be created or closed properly.
// Database and file work is done without holding m_lock, so progress can be asked for meanwhile.
int CFiberReportsExport::Export(int type, const std::map<std::string, std::string>& params) {
  unsigned int userID = 0;
  uint64_t holder = kNoHolder;
  {
    std::shared_lock<std::shared_mutex> l(m_lock);
    userID = m_uiUserID;
    holder = m_holder;
  }
  // The map is const, so operator[] cannot be used; a missing key reads as an empty text.
  auto get = [&params](const char* key) {
    auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
  };
  std::string userName;
  if (holder == lwcaller::kServerHolder) {
    // A server process names the user of its report ("admin" by default).
    userName = get("USERNAME");
    if (userName.empty()) userName = "admin";
    if (ZetoCommonDBUtility::ZetoGetUserIDByName(userName, userID) != 1) {
      userID = 0;
      FiberTrace(1, "CFiberReportsExport::Export ZetoGetUserIDByName error user = %s", userName.c_str());
    }
    std::unique_lock<std::shared_mutex> l(m_lock);
    m_uiUserID = userID;
  } else if (ZetoCommonDBUtility::ZetoGetUserName(userID, userName) != 1) {
    // A user's report runs as the token's user, whatever the request names.
    FiberTrace(1, "CFiberReportsExport::Export ZetoGetUserIDByName error user = %u", userID);
    userName.clear();
  }
  std::unique_ptr<FiberReportsExport::FiberReportStream> stream;
  // Only CSV with an encoding other than "UTF-8" uses the local code set: a CSV request that names
  // no encoding gets it, while a request without a FILEFORMAT gets UTF-8.
  if (get("FILEFORMAT") == "CSV" && get("FILEENCODING") != "UTF-8")
    stream.reset(new LECSVFiberReportStream());
  else
    stream.reset(new CSVFiberReportStream());
  const std::string file = CreateReportFile(type, *stream);
  if (file.empty()) return -1;
  {
    std::unique_lock<std::shared_mutex> l(m_lock);
    m_strPath = file;
  }
  std::vector<int> ids;
  const uint32_t rc = TNSDHDataMgrIF::GetAllFiberID(ids);
  if (rc != 0) {
    FiberTrace(1, "Export GetAllFiberID failed. %d", static_cast<int>(rc));
    stream->Close();
    RemovePartialReport(file);
    return static_cast<int>(rc);
  }
  // The report holds the fibres its user may see.
  FilterFiberByUserRight(userID, ids);
  const size_t n = static_cast<size_t>(GetExportDefaultNumFromCfg());
  const size_t t = ids.size();
  // Rounds up to the number of batches, among which the 90 points between 10 and 100 are shared.
  // 7000 fibres in batches of 3000 make 3 batches and a step of 30, so progress shows 40 and 70
  // after the two full ones. With no fibre the division is skipped, and above 90 batches the step
  // is 0.
  const size_t b = (t + n - 1) / n;
  const int s = b == 0 ? 0 : static_cast<int>(90 / b);
  // The total is the number of ids after the rights filter, written before any fibre is read.
  stream->WriteHeader("Cable Report", userName, static_cast<int>(t));
  stream->WriteColumnTitles("CABLEEXPORT_ATTR");
  int result = 0;
  // The fibres of the ids from the database; a failed read is kept as the
  // export's result (the rows read are written all the same).
  auto read = [&](const std::vector<int>& batch, std::list<ns_utilmib::TELinkweave>& fibres) {
    const uint32_t r = TNFiberDBAccess::GetFiberByID(batch, fibres);
    if (r == 0) return;
    // Fewer fibres than a batch are read at once, with their own trace.
    if (t < n)
      FiberTrace(1, "[CFiberReportsExport::Export] call function GetFiberbyID failed:%d", static_cast<int>(r));
    else
      FiberTrace(1, "FIBER_TRACE: '%s', errCode(%d). \n", "GetFiberByID failed!", static_cast<int>(r));
    // Later batches are still read after a failure, and a later success does not clear the code;
    // of several failures the last one is returned.
    result = static_cast<int>(r);
  };
  if (t < n) {
    std::list<ns_utilmib::TELinkweave> fibres;
    read(ids, fibres);
    WriteFiberReportRows(*stream, fibres);
  } else {
    std::vector<int> batch;
    size_t k = 0;
    for (int id : ids) {
      batch.push_back(id);
      if (batch.size() < n) continue;
      // A fresh list for each batch keeps no more than n fibres in memory at a time.
      std::list<ns_utilmib::TELinkweave> fibres;
      read(batch, fibres);
      batch.clear();
      // 100 is left to the end of the thread, when the file is complete.
      SetProgress(std::min(99, 10 + static_cast<int>(++k) * s));
      WriteFiberReportRows(*stream, fibres);
    }
    // Takes the ids left over from the last full batch; when the count is an exact multiple of n
    // there are none.
    if (!batch.empty()) {
      std::list<ns_utilmib::TELinkweave> fibres;
      read(batch, fibres);
      WriteFiberReportRows(*stream, fibres);
    }
  }
  FiberTrace(3, "[CFiberReportsExport::Export] Loop Export, totalRow=%d", static_cast<int>(t));
  // Closed before the result is judged, since buffered data may fail to reach the disk only now.
  // The code of an earlier read failure is kept in preference to -1.
  if (!stream->Close()) {
    FiberTrace(1, "[CFiberReportsExport::Export] writing %s failed", file.c_str());
    if (result == 0) result = -1;
  }
  if (result != 0) RemovePartialReport(file);
  return result;
}

std::string CFiberReportsExport::CreateReportFile(int type, FiberReportsExport::FiberReportStream& stream) {
  const std::string first = GetReportFileName(type);
  const std::string suffix = ".csv";
  // Also catches the empty name that GetReportFileName returns without a folder, and guarantees
  // that the suffix can be cut off below.
  if (first.size() <= suffix.size() || first.compare(first.size() - suffix.size(), suffix.size(), suffix) != 0) {
    FiberTrace(1, "[CFiberReportsExport::Export] cannot create the report file %s", first.c_str());
    return std::string();
  }
  // Names of the same second: <name>.csv, then <name>_1.csv and on, all in
  // the report folder of the first.
  const std::string stem = first.substr(0, first.size() - suffix.size());
  for (int n = 0; n < kReportNameTries; ++n) {
    const std::string file = n == 0 ? first : stem + "_" + std::to_string(n) + suffix;
    if (stream.Open(file)) return file;
    std::error_code ec;
    // Something at the path means that the name is taken and the next one is tried; symlink_status
    // does not follow links, so a dangling link counts too. If nothing is there, the cause lies
    // elsewhere, such as a missing folder, and other names would not help.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ec))) {
      FiberTrace(1, "[CFiberReportsExport::Export] cannot create the report file %s", file.c_str());
      return std::string();
    }
  }
  FiberTrace(1, "[CFiberReportsExport::Export] cannot create the report file %s: %d names taken", first.c_str(),
             kReportNameTries);
  return std::string();
}

void CFiberReportsExport::RemovePartialReport(const std::string& file) {
  // Only the file this export made, and only inside the report folder.
  const std::filesystem::path base = std::filesystem::path(GetReportBaseDir()).lexically_normal();
  const std::filesystem::path path = std::filesystem::path(file).lexically_normal();
  // For a file below the base this is the remaining part, such as "a/x.csv". It begins with ".."
  // for a path outside, is "." for the base itself, and is empty when the two cannot be related.
  const std::filesystem::path inside = path.lexically_relative(base);
  if (!base.is_absolute() || inside.empty() || *inside.begin() == ".." || *inside.begin() == "." ||
      !path.has_filename()) {
    FiberTrace(1, "[CFiberReportsExport::Export] %s is outside the report folder: not removed", file.c_str());
    return;
  }
  std::error_code ec;
  // A file that is already gone makes remove return false without an error code, so that case is
  // not traced.
  if (!std::filesystem::remove(path, ec) && ec)
    FiberTrace(1, "[CFiberReportsExport::Export] the partial report %s cannot be removed: %s", file.c_str(),
               ec.message().c_str());
}
