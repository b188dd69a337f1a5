// Enumerated script parameter values from the enumeration description file,
// and the per-line import results.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "CExpatImpl.h"
#include "VUDOScriptEnum.h"
#include "VUDOScriptErrMgr.h"
#include "VUDOTrace.h"

namespace VUDO_script {

namespace {

// (code, para) -> number <-> text
struct EnumTable {
  std::map<std::pair<uint32_t, std::string>, std::map<int, std::string>> byNumber;
  std::map<std::pair<uint32_t, std::string>, std::map<std::string, int>> byText;
};

std::mutex g_mutex;
// Counts live TEScriptEnumDataMgr objects, including those whose load failed; the shared table is
// emptied when the count returns to zero.
int g_open = 0;
EnumTable g_table;

// Value rows carry neither command nor parameter, so the parser remembers the last code and para
// name it met and files each row under that pair.
class EnumParser : public VUDO_util::CExpatImpl<EnumParser> {
 public:
  explicit EnumParser(EnumTable& t) : m_t(t) {}
  void OnPostCreate() { EnableStartElementHandler(); }
  void OnStartElement(const XML_Char* name, const XML_Char** attrs) {
    auto attr = [&](const char* n) -> const char* {
      for (int i = 0; attrs[i] != nullptr; i += 2)
        if (std::strcmp(attrs[i], n) == 0) return attrs[i + 1];
      return nullptr;
    };
    if (std::strcmp(name, "command") == 0) {
      const char* c = attr("code");
      // Base 0 accepts decimal, 0x hex and leading-zero octal, so "010" gives 8. A missing or
      // non-numeric code becomes 0, which makes the value rows under it be skipped.
      m_code = c != nullptr ? static_cast<uint32_t>(std::strtoul(c, nullptr, 0)) : 0;
    } else if (std::strcmp(name, "para") == 0) {
      const char* n = attr("name");
      m_para = n != nullptr ? n : "";
    } else if (std::strcmp(name, "value") == 0) {
      const char* n = attr("number");
      const char* t = attr("text");
      if (n == nullptr || t == nullptr || m_code == 0 || m_para.empty()) return;
      const int num = static_cast<int>(std::strtol(n, nullptr, 0));
      // Later rows win. After 1="on" and then 1="yes", number 1 gives "yes", while both texts
      // still give 1.
      m_t.byNumber[{m_code, m_para}][num] = t;
      m_t.byText[{m_code, m_para}][t] = num;
    }
  }

 private:
  EnumTable& m_t;
  uint32_t m_code = 0;
  std::string m_para;
};

// Absolute paths pass unchanged; others are put under APP_ROOT, so "/opt/x" and "a/b.xml" give
// "/opt/x/a/b.xml". Without that variable the path stays relative to the working directory.
std::string FullPath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  const char* root = std::getenv("APP_ROOT");
  std::string r = root != nullptr ? root : "";
  if (!r.empty() && r.back() != '/') r += '/';
  return r + path;
}

// Returns 0 on success, -1 if the file cannot be opened, -2 if the parser cannot be created and -3
// if parsing fails. Rows are stored as they are met, so after -3 the table may be partly filled
// and must be discarded.
int Load(const std::string& path, EnumTable& t) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  EnumParser p(t);
  if (!p.Create()) return -2;
  return p.Parse(text.data(), static_cast<int>(text.size()), true) ? 0 : -3;
}

}  // namespace

TEScriptEnumDataMgr::TEScriptEnumDataMgr(const std::string& path) {
  const std::string full = FullPath(path);
  // Loading into a local table without the lock lets lookups go on during the file read, and a
  // failed load leaves the previous table in force.
  EnumTable t;
  m_iResult = Load(full, t);
  if (m_iResult != 0)
    VUDO_util::GetDefaultDebugInterface()->Trace(1, "script enumeration file %s not read (%d)", full.c_str(),
                                                 m_iResult);
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_open;
  // The new table replaces the old one whole, for every holder; nothing is merged.
  if (m_iResult == 0) g_table = std::move(t);
}

TEScriptEnumDataMgr::~TEScriptEnumDataMgr() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (--g_open == 0) g_table = EnumTable();
}

int ValueC2S(uint32_t cmdCode, const std::string& para, int number, std::string& text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto p = g_table.byNumber.find({cmdCode, para});
  if (p == g_table.byNumber.end()) return -1;
  auto v = p->second.find(number);
  if (v == p->second.end()) return -1;
  text = v->second;
  return 0;
}

int ValueS2C(uint32_t cmdCode, const std::string& para, const std::string& text, int& number) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto p = g_table.byText.find({cmdCode, para});
  if (p == g_table.byText.end()) return -1;
  auto v = p->second.find(text);
  if (v == p->second.end()) return -1;
  number = v->second;
  return 0;
}

TEScriptErrMgr* TEScriptErrMgr::Instance() {
  static TEScriptErrMgr* m = new TEScriptErrMgr();
  return m;
}

void TEScriptErrMgr::AppendScriptResult(const std::string& fileName, int32_t line, uint64_t code,
                                        const std::string& message) {
  TImportErr e;
  e.strFileName = fileName;
  e.iLine = line;
  e.ulErrCode = code;
  e.strDesc = message;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_result.m_vecImportErr.push_back(e);
}

// Returns a copy, so the caller can walk it while other threads append or clear.
std::vector<TImportErr> TEScriptErrMgr::GetImportResults() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_result.m_vecImportErr;
}

void TEScriptErrMgr::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_result.m_vecImportErr.clear();
}

}  // namespace VUDO_script
