#include "ErrcodeInfoLoader.h"

#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "MantleLogI.h"
#include "MantlePaths.h"
#include "StringUtils.h"
#include "SysConfReader.h"
#include "UTF8_fstream.h"
#include "ZetoOS.h"
#include "ZetoRes.h"

class CErrcodeInfoLoaderImpl {
 public:
  std::string m_strCodeLabel;
  std::string m_strCauseLabel;
  std::map<int, std::string> m_codes;

  void Load();

 private:
  void ParserErrCodeFiles(const std::string& dir);
  void ParseFile(const std::string& path);
};

namespace {

enum class Kind { Dir, File, Other };

// The entries of dir with their kind; false when it cannot be opened.
bool List(const std::string& dir, std::vector<std::pair<std::string, Kind>>& out) {
  std::vector<ZETO_OS::DirEntry> entries;
  if (!ZETO_OS::ListDir(dir, entries)) return false;
  for (const auto& e : entries) out.push_back({e.name, e.isDir ? Kind::Dir : e.isFile ? Kind::File : Kind::Other});
  return true;
}

int ToCode(const std::string& s) { return static_cast<int>(std::strtol(s.c_str(), nullptr, 10)); }

}  // namespace

void CErrcodeInfoLoaderImpl::ParseFile(const std::string& path) {
  UTF8_ifstream in(path.c_str(), std::ios::in, 438);
  if (!in.is_open()) {
    ns_mantlekit::detail::Warn("Open the file fail" + path);
    return;
  }
  std::string line;
  while (std::getline(in, line)) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string code = trim(line.substr(0, eq));
    std::string text = trim(line.substr(eq + 1));
    m_codes[ToCode(code)] = text;
    ns_mantlekit::detail::Debug("read errorinfo: " + code + "---" + text);
  }
}

void CErrcodeInfoLoaderImpl::ParserErrCodeFiles(const std::string& dir) {
  std::vector<std::pair<std::string, Kind>> entries;
  if (!List(dir, entries)) {
    ns_mantlekit::detail::Warn("Open Dir failed:" + dir);
    return;
  }
  for (const auto& e : entries) {
    if (e.second == Kind::File && e.first.find("errcode_") != std::string::npos) ParseFile(dir + "/" + e.first);
  }
}

void CErrcodeInfoLoaderImpl::Load() {
  std::string lang = ZETOcommon::ZETOMsg::instance()->getLanguage();
  std::string p = ns_mantlekit::GetPackageRelativePath("", "rtsp");
  ParserErrCodeFiles(p + "ErrorFrame/etc/errorcode/" + lang);
  std::vector<std::pair<std::string, Kind>> entries;
  if (!List(p, entries)) {
    ns_mantlekit::detail::Warn("Open Parent Dir failed");
  } else {
    for (const auto& e : entries) {
      if (e.second != Kind::Dir || e.first == "ErrorFrame") continue;
      ParserErrCodeFiles(p + "/" + e.first + "/etc/errorcode/" + lang);
    }
  }
  ParserErrCodeFiles(ns_mantlekit::GetPackageRelativePath("", "") + "etc/errorcode/" + lang);
  std::string res = ns_mantlekit::GetPackageRelativePath("", "rtsp/DIVUdavu") + "etc/conf/ires/" + lang + "/frame.res";
  ZetoAddResFileWithAbsolute(res.c_str());
  const char* code = ZetoGetResString("ERROR_CODE");
  const char* cause = ZetoGetResString("ERROR_CAUSE");
  m_strCodeLabel = code != nullptr ? code : "";
  m_strCauseLabel = cause != nullptr ? cause : "";
}

CErrcodeInfoLoader* CErrcodeInfoLoader::m_pInstance = nullptr;

namespace {
std::mutex g_loaderMutex;
std::atomic<CErrcodeInfoLoader*> g_loader{nullptr};
}  // namespace

CErrcodeInfoLoader::CErrcodeInfoLoader() : m_pImpl(new CErrcodeInfoLoaderImpl) { m_pImpl->Load(); }

CErrcodeInfoLoader::~CErrcodeInfoLoader() { delete m_pImpl; }

CErrcodeInfoLoader* CErrcodeInfoLoader::GetInstance() {
  CErrcodeInfoLoader* p = g_loader.load(std::memory_order_acquire);
  if (p != nullptr) return p;
  std::lock_guard<std::mutex> l(g_loaderMutex);
  if (m_pInstance == nullptr) {
    m_pInstance = new CErrcodeInfoLoader;
    g_loader.store(m_pInstance, std::memory_order_release);
  }
  return m_pInstance;
}

void CErrcodeInfoLoader::GetErrcodeInfo(int code, std::string& text) {
  ns_mantlekit::detail::Info("GetErrcodeInfo : " + std::to_string(m_pImpl->m_codes.size()),
                             LocationInfo(__FILE__, "CErrcodeInfoLoader::GetErrcodeInfo", __LINE__));
  auto it = m_pImpl->m_codes.find(code);
  text = it != m_pImpl->m_codes.end() ? it->second : std::string();
}

void CErrcodeInfoLoader::GetErrcodeInfoInner(int code, std::string& text) {
  auto it = m_pImpl->m_codes.find(code);
  text = m_pImpl->m_strCodeLabel + std::to_string(code) + "\n" + m_pImpl->m_strCauseLabel +
         (it != m_pImpl->m_codes.end() ? it->second : std::string());
}

void CErrcodeInfoLoader::GetAllErrorCode(std::map<int, std::string>& codes) {
  for (const auto& kv : m_pImpl->m_codes) codes.insert(kv);
}
