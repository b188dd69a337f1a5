// The naming rules of "namerule_perf.ini" and the deletion by age.
#include <cstdlib>
#include <fstream>

#include "BalebinZip.h"
#include "MantlePaths.h"
#include "UTF8_fstream.h"
#include "ZetoStaticLockOnce.h"

time_t (*NameRuleMgr::s_now)() = [] { return time(nullptr); };

namespace {

std::string ValueOf(const std::string& line) {
  const size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

int32_t Number(const std::string& text) { return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10)); }

// Reads one line of at most 999 characters; a longer line is cut there and
// the rest of it dropped, so the read always advances.
bool ReadLine(std::ifstream& in, std::string& line) {
  if (!std::getline(in, line)) return false;
  if (line.size() > 999) line.resize(999);
  return true;
}

}  // namespace

// Made on first use under ACE's static-object lock, kept until the process ends.
NameRuleMgr* NameRuleMgr::Instance() {
  static NameRuleMgr* s_mgr = nullptr;
  return ZetoMakeUnderStaticLock(s_mgr, [] { return new NameRuleMgr(); });
}

std::string& NameRuleMgr::Trim(std::string& text) {
  const char* ws = " \t\r\n\f\v";
  const size_t b = text.find_first_not_of(ws);
  if (b == std::string::npos) {
    text.clear();
    return text;
  }
  text = text.substr(b, text.find_last_not_of(ws) - b + 1);
  return text;
}

std::string NameRuleMgr::GetConfFilePath(const std::string& file) {
  std::string root;
  if (!ns_mantlekit::EmfGetServerPath(root, "", "")) return "";
  return root + "/conf" + "/" + file;
}

bool NameRuleMgr::ReadAutoZip(const std::string& path) {
  bool on = true;
  UTF8_ifstream in(path, std::ios::in, 0666);
  std::string line;
  while (in && ReadLine(in, line)) {
    Trim(line);
    if (line.empty()) continue;
    if (line.find("isAutoZip=") != std::string::npos) on = Number(ValueOf(line)) != 0;
  }
  return on;
}

void NameRuleMgr::LoadRules(const std::string& path) {
  m_rules.clear();
  UTF8_ifstream in(path, std::ios::in, 0666);
  if (!in) return;
  NameRule cur;
  std::string line;
  static const char* const keys[] = {
      "ruleID=", "ruleName=", "isAutoDelete=", "saveDays=", "thePath=", "theFixedStr=", "zipCount="};
  while (ReadLine(in, line)) {
    Trim(line);
    if (line.empty()) continue;
    if (line.find("[\\rule]") != std::string::npos) {
      m_rules[cur.ruleID] = cur;
      continue;
    }
    int key = -1;
    for (int k = 0; k < 7 && key < 0; ++k)
      if (line.find(keys[k]) != std::string::npos) key = k;
    if (key >= 0) {
      const std::string v = ValueOf(line);
      switch (key) {
        case 0:
          cur.ruleID = Number(v);
          break;
        case 1:
          cur.ruleName = v;
          break;
        case 2:
          cur.isAutoDelete = Number(v);
          break;
        case 3:
          cur.saveDays = Number(v);
          break;
        case 4:
          cur.thePath = v;
          break;
        case 5:
          cur.theFixedStr = v;
          break;
        default:
          cur.zipCount = Number(v);
          break;
      }
      continue;
    }
    if (line.find("[rule]") != std::string::npos) cur = NameRule();
  }
}

void NameRuleMgr::RunRules() {
  LoadRules(GetConfFilePath("namerule_perf.ini"));
  const std::map<int32_t, NameRule> rules = m_rules;
  for (const auto& [id, rule] : rules) ApplyRule(rule);
}

void NameRuleMgr::ApplyRule(const NameRule& rule) {
  ZipFileDesc desc;
  desc.path = rule.thePath;
  for (char& c : desc.path)
    if (c == '\\') c = '/';
  desc.pathSign = 1;
  desc.pathLimit.containStrings.push_back(desc.path);
  desc.zipScale = rule.zipCount;
  desc.minFreeDisk = 0;
  desc.nameLimit.containStrings.push_back(rule.theFixedStr);
  desc.autoDelete = rule.isAutoDelete;
  desc.daysToKeep = rule.saveDays;
  desc.ruleId = rule.ruleID;
  const bool autoZip = ReadAutoZip(GetConfFilePath("outputtingfile.cfg"));
  if (rule.ruleID == 4)
    DeleteExpiredDirs(desc);
  else
    TEZipFileMgr::Instance()->ZipOneTypeFile(desc, false, autoZip);
}

void NameRuleMgr::DeleteExpiredDirs(const ZipFileDesc& desc) {
  std::list<std::string> dirs;
  if (!TEZipFileMgr::CollectEntries(desc, desc.nameLimit, dirs, kModeDir, true)) return;
  std::list<std::string> none;
  DeleteExpired(desc, none, dirs);
}

std::map<int64_t, std::string> NameRuleMgr::GetNameTimeMap(const std::list<std::string>& names) {
  std::map<int64_t, std::string> out;
  for (const std::string& name : names) {
    const size_t p = name.find('_');
    if (p == std::string::npos) continue;
    auto field = [&](size_t at, size_t len) { return at < name.size() ? std::atoi(name.substr(at, len).c_str()) : 0; };
    struct tm t {};
    t.tm_year = field(p + 1, 4) - 1900;
    t.tm_mon = field(p + 5, 2) - 1;
    t.tm_mday = field(p + 7, 2);
    t.tm_hour = field(p + 9, 2);
    t.tm_min = field(p + 11, 2);
    t.tm_sec = field(p + 13, 2);
    t.tm_isdst = 0;
    time_t secs = mktime(&t);
    if (secs == static_cast<time_t>(-1)) secs = 0;
    out.emplace(static_cast<int64_t>(secs), name);
  }
  return out;
}

void NameRuleMgr::DeleteExpired(const ZipFileDesc& desc, std::list<std::string>& a, std::list<std::string>& b) {
  if (desc.autoDelete == 0) return;
  const int64_t cutoff = static_cast<int64_t>(s_now()) - desc.daysToKeep * 86400;
  const unsigned mode = desc.ruleId == 4 ? kModeDir : kModeFile;
  std::list<std::string>* lists[2] = {&a, &b};
  std::list<std::string> expired[2];
  for (int i = 0; i < 2; ++i) {
    const std::map<int64_t, std::string> m = GetNameTimeMap(*lists[i]);
    lists[i]->clear();
    for (const auto& [t, name] : m) (t >= cutoff ? *lists[i] : expired[i]).push_back(name);
  }
  for (auto& e : expired) TEZipFileMgr::DelFile(desc, e, e.size(), mode);
}
