#include "CliHostKeys.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "ZetoSetting.h"

namespace ZetoCli {

namespace {

std::mutex g_storeMutex;  // one writer at a time within the process

std::string Setting(const char* path) {
  std::string v;
  if (ZETOSetting::Setting::instance()->getParamValue(path, v) != ZETOSetting::SETTING_OK) return "";
  return v;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  std::string f;
  while (in >> f) out.push_back(f);
  return out;
}

std::vector<std::string> SplitComma(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t c = text.find(',', start);
    out.push_back(text.substr(start, c == std::string::npos ? std::string::npos : c - start));
    if (c == std::string::npos) return out;
    start = c + 1;
  }
}

// A line the store matches: a plain host list, a key type and a key.
bool PlainEntry(const std::vector<std::string>& f) {
  return f.size() >= 3 && f[0][0] != '#' && f[0][0] != '|' && f[0][0] != '@';
}

int MakeParents(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] != '/') continue;
    const std::string dir = path.substr(0, i);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

}  // namespace

bool ParseHostKeyPolicy(const std::string& text, HostKeyPolicy& policy) {
  const std::string name = text.empty() ? Setting("/zeto/cli/hostKeyPolicy") : text;
  policy = HostKeyPolicy::SaveNew;
  if (name.empty() || name == "save-new") return true;
  if (name == "refuse-new") {
    policy = HostKeyPolicy::RefuseNew;
    return true;
  }
  if (name == "accept-all") {
    policy = HostKeyPolicy::AcceptAll;
    return true;
  }
  return false;
}

HostKeyPolicy ConfiguredHostKeyPolicy() {
  HostKeyPolicy p;
  ParseHostKeyPolicy("", p);
  return p;
}

std::string KnownHostsPath(const std::string& param) {
  if (!param.empty()) return param;
  std::string s = Setting("/zeto/cli/knownHostsFile");
  if (!s.empty()) return s;
  const char* root = std::getenv("APP_ROOT");
  if (root == nullptr || *root == '\0') return "";
  std::string r = root;
  if (r.back() != '/') r += "/";
  return r + "var/cli/known_hosts";
}

std::string KnownHostsStore::HostName(const std::string& host, int port) {
  return port == 22 ? host : "[" + host + "]:" + std::to_string(port);
}

KnownHostsStore::Match KnownHostsStore::Check(const std::string& hostName, const std::string& keyType,
                                              const std::string& keyBase64) const {
  std::lock_guard<std::mutex> lock(g_storeMutex);
  std::ifstream in(m_path);
  std::string line;
  bool seen = false;
  while (std::getline(in, line)) {
    const auto f = Fields(line);
    if (!PlainEntry(f)) continue;
    bool ours = false;
    for (const auto& h : SplitComma(f[0])) ours = ours || h == hostName;
    if (!ours) continue;
    if (f[1] == keyType && f[2] == keyBase64) return Match::Known;
    seen = true;  // a key of any other type or value counts as a change
  }
  return seen ? Match::Changed : Match::Unknown;
}

int KnownHostsStore::Save(const std::string& hostName, const std::string& keyType, const std::string& keyBase64) {
  std::lock_guard<std::mutex> lock(g_storeMutex);
  std::vector<std::string> kept;
  {
    std::ifstream in(m_path);
    std::string line;
    while (std::getline(in, line)) {
      auto f = Fields(line);
      if (!PlainEntry(f)) {
        kept.push_back(line);
        continue;
      }
      std::string hosts;
      for (const auto& h : SplitComma(f[0]))
        if (h != hostName) hosts += (hosts.empty() ? "" : ",") + h;
      if (hosts.empty()) continue;  // only our host: replaced below
      if (hosts == f[0]) {
        kept.push_back(line);
      } else {
        std::string rest = line.substr(line.find(f[0]) + f[0].size());
        kept.push_back(hosts + rest);
      }
    }
  }
  kept.push_back(hostName + " " + keyType + " " + keyBase64);
  if (int e = MakeParents(m_path)) return e;
  const std::string tmp = m_path + ".tmp." + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (const auto& l : kept) out << l << "\n";
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      return EIO;
    }
  }
  if (std::rename(tmp.c_str(), m_path.c_str()) != 0) {
    int e = errno;
    std::remove(tmp.c_str());
    return e;
  }
  return 0;
}

}  // namespace ZetoCli
