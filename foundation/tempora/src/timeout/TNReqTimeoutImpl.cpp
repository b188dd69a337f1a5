/*
 * Reads request time-outs per command code from a sectioned text file and answers lookups from
 * maps held in one shared object. A load turns the file into named lists of lines, then into the
 * default, the offset, the refresh switch and two tables; LoadTimeoutCfgFile does this with m_lock
 * held for writing. A time-out lookup first has the file re-read if that is due, then takes m_lock
 * for reading. The lock does not nest, so a method gives it up before it calls another one that
 * takes it.
 */
#include "TNReqTimeoutImpl.h"

#include <ace/Guard_T.h>
#include <ace/OS_NS_stdio.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "NstnUtil.h"
#include "PlinthTrace.h"
#include "TemporaInternal.h"
#include "ZetoStaticLockOnce.h"

namespace VUDO_util {
namespace {

// Leading blanks, an optional sign, digits; `ok` false when no digit follows.
int ReadInt(const std::string& text, size_t& pos, bool& ok) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
  long long v = 0;
  const size_t start = pos;
  // The bound on v ends the digits before the long long can overflow: v is below 100000000000 when
  // it is multiplied, so it stays below 1000000000000.
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && v < 100000000000LL)
    v = v * 10 + (text[pos++] - '0');
  ok = pos > start;
  if (negative) v = -v;
  return static_cast<int>(v);
}

void TrimChar(std::string& s, char c) {
  const size_t b = s.find_first_not_of(c);
  if (b == std::string::npos) {
    s.clear();
    return;
  }
  s = s.substr(b, s.find_last_not_of(c) - b + 1);
}

// Blanks, then tabs, then blanks again, at both ends.
void TrimBlanksTabs(std::string& s) {
  TrimChar(s, ' ');
  TrimChar(s, '\t');
  TrimChar(s, ' ');
}

// Each line with a '=' sets the entry of its code; a code or time-out that
// is no number reads as 0. A line without '=' names no time-out.
void ReadTable(const std::vector<std::string>& lines, std::map<int, int>& table) {
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    size_t pos = 0;
    bool ok = false;
    const int code = ReadInt(line, pos, ok);
    size_t vpos = eq + 1;
    const int value = ReadInt(line, vpos, ok);
    // A later line for the same code wins: "5=30" followed by "5=40" leaves 40.
    table[code] = value;
  }
}

}  // namespace

TNReqTimeoutIF* TNReqTimeoutIF::m_pInstance = nullptr;

TNReqTimeoutIF* TNReqTimeoutIF::Instance() {
  return ZetoMakeUnderStaticLock(m_pInstance, []() -> TNReqTimeoutIF* { return new TNReqTimeoutImpl(); });
}

void TNReqTimeoutIF::Destroy() { ZetoDestroyUnderStaticLock(m_pInstance); }

TNReqTimeoutImpl::TNReqTimeoutImpl() { Init(); }

void TNReqTimeoutImpl::Init() {
  ACE_Write_Guard<ACE_RW_Thread_Mutex> w(m_lock);
  m_nDefaultTimeout = 60;
  m_nOffset = 0;
  // While this switch is off IsNeedReloadCfgFile reports nothing due, so a new object re-reads no
  // file until a loaded one turns it on.
  m_bAutoRefresh = false;
  m_mapCmdTimeout.clear();
  m_mapTimedual.clear();
  m_strFilePath.clear();
  m_tFileTime = 0;
  m_bLoaded = false;
  m_tCheckTime = 0;
  m_bChecked = false;
}

int TNReqTimeoutImpl::LoadCfgFileContent(const std::string& path, Sections& sections) {
  sections.clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A '#' starts a comment that runs up to, not including, the next line feed.
  for (size_t p = text.find('#'); p != std::string::npos; p = text.find('#', p)) {
    const size_t nl = text.find('\n', p);
    text.erase(p, nl == std::string::npos ? std::string::npos : nl - p);
  }
  TrimBlanksTabs(text);
  std::vector<std::string> lines;
  size_t start = 0;
  // A last line without a line feed sets nl to the text's size; start then lies one past it and
  // the loop ends.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    TrimBlanksTabs(line);
    if (!line.empty()) lines.push_back(line);
    start = nl + 1;
  }
  // From the last line up: the lines gathered below a header are its
  // section's; a header with none below it is skipped. Walking upwards, the
  // first section of a name in the file is stored last and counts.
  std::vector<std::string> gathered;
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    const size_t open = it->find('[');
    const size_t close = it->find(']');
    // A '[' anywhere before a ']' makes a header, so "a=[1]" is one too. Lines above the first
    // header are gathered but end up in no section.
    if (open == std::string::npos || close == std::string::npos || open > close) {
      // Inserting at the front restores the order of the file. getattribute needs it to find the
      // first match, ReadTable to let the last entry win.
      gathered.insert(gathered.begin(), *it);
      continue;
    }
    if (gathered.empty()) continue;
    std::string name = *it;
    TrimBlanksTabs(name);
    size_t b = 0;
    while (b < name.size() && name[b] == '[') ++b;
    size_t e = name.size();
    while (e > b && name[e - 1] == ']') --e;
    sections[name.substr(b, e - b)] = gathered;
    gathered.clear();
  }
  return 0;
}

// The key may stand anywhere in the line, and the first line holding it decides. "offset_time = 5"
// gives 5, "offset_time =" gives the default and "offset_time = x" gives 0.
int TNReqTimeoutImpl::getattribute(const std::vector<std::string>& lines, const std::string& key, int defaultValue) {
  for (const std::string& line : lines) {
    if (line.find(key) == std::string::npos) continue;
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq + 1 >= line.size()) return defaultValue;
    size_t pos = eq + 1;
    bool ok = false;
    const int v = ReadInt(line, pos, ok);
    return ok ? v : 0;
  }
  return defaultValue;
}

// Takes no lock, so the caller has to hold m_lock for writing. The result depends on the common
// section alone: both tables are read even without it. A file that cannot be opened changes no
// member.
bool TNReqTimeoutImpl::LoadCfg(const std::string& path) {
  Sections sections;
  if (LoadCfgFileContent(path, sections) != 0) {
    ACE_OS::printf(
        "Warning:missing cfg file(load failed)\npath : (%s)\nThis will cause reqtimeout to DEFAULT_TIMEOUT(60s)",
        path.c_str());
    std::fflush(stdout);
    return false;
  }
  bool ok = false;
  auto common = sections.find("cmdreq_common_config");
  if (common == sections.end()) {
    ACE_OS::printf("Warning:cfg file (%s) missing section %s, load failed!", path.c_str(), "cmdreq_common_config");
    std::fflush(stdout);
  } else {
    m_nDefaultTimeout = getattribute(common->second, "default_timeout", 60);
    m_nOffset = getattribute(common->second, "offset_time", 0);
    m_bAutoRefresh = getattribute(common->second, "need_auto_refresh", 0) != 0;
    ok = true;
  }
  auto table = sections.find("cmdreq_command_timeout");
  if (table != sections.end()) ReadTable(table->second, m_mapCmdTimeout);
  auto dual = sections.find("cmdreq_timedual_do");
  if (dual != sections.end()) ReadTable(dual->second, m_mapTimedual);
  return ok;
}

bool TNReqTimeoutImpl::LoadTimeoutCfgFile(const std::string path) {
  ACE_Write_Guard<ACE_RW_Thread_Mutex> w(m_lock);
  m_strFilePath = path;
  // Taken before the content is read. If the file changes in between, the older time is kept and a
  // later check sees the difference.
  m_tFileTime = NSTN_util::GetModifyFileUTCTime(path);
  m_bLoaded = LoadCfg(path);
  return m_bLoaded;
}

bool TNReqTimeoutImpl::IscfgLoadSuccess() {
  ACE_Read_Guard<ACE_RW_Thread_Mutex> r(m_lock);
  return m_bLoaded;
}

bool TNReqTimeoutImpl::IsNeedReloadCfgFile() {
  const time_t now = tempora_detail::NowSeconds();
  const time_t last = m_tCheckTime.load();
  // The distance counts in both directions, so a clock set back by more than 300 seconds also
  // leads to a check. With a last check at 1000, a call at 1300 returns early without m_lock and a
  // call at 1301 goes on.
  const time_t diff = now > last ? now - last : last - now;
  if (m_bChecked.load() && diff <= 300) return false;
  ACE_Read_Guard<ACE_RW_Thread_Mutex> r(m_lock);
  bool due = m_bAutoRefresh;
  // With no file loaded there is no time to compare, and the switch alone decides. The test for
  // inequality also catches a file replaced by an older one.
  if (due && m_bLoaded) due = NSTN_util::GetModifyFileUTCTime(m_strFilePath) != m_tFileTime;
  m_tCheckTime = now;
  m_bChecked = true;
  return due;
}

bool TNReqTimeoutImpl::ReLoadCfgFileIfNeed() {
  if (!IsNeedReloadCfgFile()) return true;
  std::string path;
  {
    // The inner block releases the read lock before LoadTimeoutCfgFile asks for the write lock;
    // holding both would block this thread on itself.
    ACE_Read_Guard<ACE_RW_Thread_Mutex> r(m_lock);
    path = m_strFilePath;
  }
  LoadTimeoutCfgFile(path);
  return IscfgLoadSuccess();
}

int TNReqTimeoutImpl::GetReqTimeoutByDefault(int cmdCode, int defaultTimeout) {
  ReLoadCfgFileIfNeed();
  ACE_Read_Guard<ACE_RW_Thread_Mutex> r(m_lock);
  auto it = m_mapCmdTimeout.find(cmdCode);
  // A code without an entry takes the caller's value, and the offset is added in both cases. An
  // entry of 30 with offset 10 gives 40; with offset -30 the sum is 0, outside the accepted range,
  // and 60 is returned. The long long keeps the sum from overflowing.
  const long long t = it != m_mapCmdTimeout.end() ? it->second : defaultTimeout;
  const long long sum = t + m_nOffset;
  return sum > 0 && sum <= 0x7FFFFFFF ? static_cast<int>(sum) : 60;
}

// The caller holds m_lock for writing, because a new path adds an entry. An entry whose file could
// not be set stays in the cache too, so SetFileName runs once per path. The reference remains
// valid when other paths are added, as std::map does not move its elements.
NSTN_util::TNReadCfg& TNReqTimeoutImpl::GetTNReadcfg_nolock(std::map<std::string, NSTN_util::TNReadCfg>& cache,
                                                            const std::string& path) {
  auto it = cache.find(path);
  if (it != cache.end()) return it->second;
  NSTN_util::TNReadCfg& cfg = cache[path];
  if (!cfg.SetFileName(path)) Plinth::Trace("GetTNReadcfg_nolock  InitByFileName failed!");
  return cfg;
}

bool TNReqTimeoutImpl::GetItemValue(const std::string path, const std::string key, int& value) {
  ACE_Write_Guard<ACE_RW_Thread_Mutex> w(m_lock);
  return GetTNReadcfg_nolock(m_mapReadCfg, path).GetItemValue(key, value);
}

int TNReqTimeoutImpl::GetDefaultTimeout() {
  ACE_Read_Guard<ACE_RW_Thread_Mutex> r(m_lock);
  return m_nDefaultTimeout;
}

int TNReqTimeoutImpl::GetOffset() {
  ACE_Read_Guard<ACE_RW_Thread_Mutex> r(m_lock);
  return m_nOffset;
}

bool TNReqTimeoutImpl::IsAutoRefresh() {
  ACE_Read_Guard<ACE_RW_Thread_Mutex> r(m_lock);
  return m_bAutoRefresh;
}

std::map<int, int> TNReqTimeoutImpl::GetTimedualTable() {
  ACE_Read_Guard<ACE_RW_Thread_Mutex> r(m_lock);
  // Returns a copy, which the caller can use after the lock is gone.
  return m_mapTimedual;
}

}  // namespace VUDO_util
