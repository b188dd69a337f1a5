#include "DevTypeFilter.h"

#include <ace/Guard_T.h>
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <new>
#include <set>

#include "NETPPubFiles.h"
#include "PlinthTrace.h"
#include "VUDOText.h"
#include "ZetoStaticLockOnce.h"

namespace {

// Decimal with leading blanks and one sign; stops at the first non-digit; 0
// without digits (values beyond 32 bits saturate).
int32_t Number(const std::string& s) {
  const long long v = std::strtoll(s.c_str(), nullptr, 10);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// Every published file: the full list, which names the applications'
// descriptions only, and the files of every application folder below the
// publication root (a folder reached through a symbolic link is left out).
int AllPubFiles(DevTypeFilter::PubFileList& files) {
  const int rc = NETP::getFullPubFileList(files);
  if (rc != 0) return rc;
  const std::string root = NETP::GetPubRoot();
  DIR* d = ::opendir(root.c_str());
  if (d == nullptr) return rc;
  std::set<std::string> apps;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    struct stat st {};
    if (name == "." || name == ".." || ::lstat((root + "/" + name).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    apps.insert(name);
  }
  ::closedir(d);
  for (const std::string& app : apps) NETP::GetAllPubFilesByAppName(files, app);
  return rc;
}

DevTypeFilter* g_filter = nullptr;

}  // namespace

DevTypeFilter::DevTypeFilter() { reset(); }

// Made under ACE's static-object lock, the files loaded (by the constructor)
// while it is held.
DevTypeFilter* DevTypeFilter::Instance() {
  return ZetoMakeUnderStaticLock(g_filter, [] { return new (std::nothrow) DevTypeFilter(); });
}

void DevTypeFilter::Destroy() { ZetoDestroyUnderStaticLock(g_filter); }

void DevTypeFilter::reset() {
  PubFileList files;
  if (AllPubFiles(files) == 0 && !files.empty()) {
    Plinth::Trace("[DevTypeFilter::init] get pub filelist size is %d:", static_cast<int>(files.size()));
    readDevTypeFlie(files);
  } else {
    Plinth::Trace("[DevTypeFilter::reset] get pub file failed.");
  }
}

bool DevTypeFilter::isNeedFilter(int32_t devType) {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  for (const auto& r : m_ranges) {
    if (r.first > devType) break;
    if (devType <= r.second) {
      Plinth::Trace("[DevTypeFilter::isNeedFilter] the device type: %d need filter", devType);
      return true;
    }
  }
  return false;
}

void DevTypeFilter::reload(const PubFileList& files) {
  if (!files.empty()) readDevTypeFlie(files);
}

std::vector<std::string> DevTypeFilter::getNeAccessFiles(const PubFileList& files) {
  std::set<std::string> paths;
  for (const auto& f : files)
    if (f.first.find("NeAccess") != std::string::npos && !f.second.empty()) paths.insert(f.first);
  return std::vector<std::string>(paths.begin(), paths.end());
}

void DevTypeFilter::readDevTypeFlie(const PubFileList& files) {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  for (const std::string& path : getNeAccessFiles(files)) {
    std::ifstream in(path);
    if (!in) {
      Plinth::Trace("[readDevTypeFlie]open %s failed!\n", path.c_str());
      return;
    }
    std::string line;
    while (std::getline(in, line)) {
      VUDO_util::Trim(line);
      if (line.empty() || line.find('#') != std::string::npos) continue;
      addTypeRange(line);
    }
    Plinth::Trace("[readDevTypeFlie]load %s file %d itm!\n", path.c_str(), static_cast<int>(m_ranges.size()));
  }
}

void DevTypeFilter::addTypeRange(const std::string& line) {
  const std::string::size_type colon = line.find(':');
  if (colon == std::string::npos) {
    const int32_t n = Number(line);
    m_ranges.emplace(n, n);
    return;
  }
  const int32_t s = Number(line.substr(0, colon));
  const int32_t e = Number(line.substr(colon + 1));
  if (s >= e) {
    Plinth::Trace("[start type equal or bigger than end type], start type:%d, end type:%d", s, e);
    return;
  }
  // A range of a start already held replaces its end (a file announced again
  // with a narrower range narrows it). Otherwise the new range replaces the
  // held ranges that hold its start or start inside it.
  if (m_ranges.empty() || m_ranges.count(s) != 0) {
    m_ranges[s] = e;
    return;
  }
  for (auto it = m_ranges.begin(); it != m_ranges.end();) {
    if ((it->first < s && s <= it->second) || (s < it->first && it->first <= e))
      it = m_ranges.erase(it);
    else
      ++it;
  }
  m_ranges[s] = e;
}

std::map<int32_t, int32_t> DevTypeFilter::Ranges() {
  ACE_Guard<ACE_Thread_Mutex> lock(m_mutex);
  return m_ranges;
}
