/*
 * Turns the item lines of "cfgitem.cfg" into a table of name and text, and answers typed queries
 * from it. LoadCfgFile settles each value once, from the item's source file or else its default,
 * so later changes to those files are seen only after another load. Queries parse the stored text
 * again on each call. The table is shared between threads under m_lock, with loading as the writer
 * and the queries as readers.
 */
#include "TNCfgMgr.h"

#include <ace/Guard_T.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <list>
#include <locale>
#include <sstream>

#include "MantlePaths.h"
#include "NETPUrlTable.h"
#include "TNSectionCfgFileReader.h"
#include "ToolwellTrace.h"
#include "ZetoReg.h"
#include "ZetoStaticLockOnce.h"

namespace ns_utility {

TNCfgMgr* TNCfgMgr::m_pInstance = nullptr;

namespace {

void StripTrailingSeparators(std::string& s) {
  while (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
}

// Reads the next field into `value` only when it reads; once one field
// fails the stream stays failed, so the later fields keep their reset values.
template <typename T>
void ReadField(std::istringstream& in, T& value) {
  // Reads into a local because a failed extraction may still write to its target: "99999999999"
  // for an int stores the largest int and fails. The caller's reset value survives that.
  T v{};
  if (in >> v) value = v;
}

// A default read as a number: 0 is false, any other number true, a
// non-number false.
void ReadNumericBool(std::istringstream& in, bool& value) {
  long v = 0;
  if (in >> v) value = v != 0;
}

// Gives the text up to the first blank, so "a b" becomes "a" and a blank text becomes empty.
std::string FirstWord(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  std::string word;
  in >> word;
  return word;
}

}  // namespace

TNCfgMgr* TNCfgMgr::Instance() {
  // The lambda is written inside a member function, which gives it access to the private
  // constructor.
  return ZetoMakeUnderStaticLock(m_pInstance, [] { return new TNCfgMgr(); });
}

void TNCfgMgr::Destroy() {
  // Skips taking the static lock when there is no instance. Pointers obtained from Instance must
  // not be used after this call.
  if (__atomic_load_n(&m_pInstance, __ATOMIC_ACQUIRE) == nullptr) return;
  ZetoDestroyUnderStaticLock(m_pInstance);
}

bool TNCfgMgr::LoadCfgFile(const std::string& dir) {
  // Held for the whole rebuild, file reads included, so readers see either the old table or the
  // finished one. Methods called from here must not take m_lock again.
  ACE_Write_Guard<ACE_RW_Thread_Mutex> lock(m_lock);
  m_items.clear();
  const std::string root = GetAppPackageRootPath();
  const std::string file = dir + "/cfgitem.cfg";
  std::map<std::string, std::list<std::string>> sections;
  TNSectionCfgFileReader::LoadCfgFileContent2Map(file, sections);
  // The map yields the sections in name order: bool, int, string. A name listed in two of them
  // ends up with the value of the later one.
  for (const auto& section : sections) {
    const std::string& kind = section.first;
    if (kind != "bool" && kind != "int" && kind != "string") continue;
    for (const std::string& line : section.second) {
      // A line read only in part keeps what was read; the other fields stay
      // reset (empty texts, false, 0), and the source file is read all the
      // same.
      std::istringstream in(line);
      // The classic locale is used for reading and writing alike, so a global locale with digit
      // grouping cannot turn 1000 into "1,000".
      in.imbue(std::locale::classic());
      std::string name, source;
      ReadField(in, name);
      ReadField(in, source);
      const std::string sourcePath = root + "/" + source;
      std::ostringstream value;
      value.imbue(std::locale::classic());
      if (kind == "bool") {
        bool def = false;
        ReadNumericBool(in, def);
        int v = 0;
        // Any nonzero number is stored as "1", because IsCfgParamEnable can read only 0 or 1 as a
        // bool.
        const bool on = ZetoGetRegInt(name.c_str(), v, sourcePath.c_str()) == 1 ? v != 0 : def;
        value << (on ? "1" : "0");
      } else if (kind == "int") {
        int def = 0, lo = 0, hi = 0;
        ReadField(in, def);
        ReadField(in, lo);
        ReadField(in, hi);
        int v = 0;
        const bool read = ZetoGetRegInt(name.c_str(), v, sourcePath.c_str()) == 1;
        // A value outside the range is replaced by the default, not cut to the limit: with default
        // 10 and range 1 to 100, a file value of 500 gives 10. On a line without limits both are
        // 0, so only a file value of 0 is taken.
        value << ((read && lo <= v && v <= hi) ? v : def);
      } else {
        // The default is the text between the next two double quotes (to the
        // end of the line when the second is missing; empty without any).
        std::string def;
        in.ignore(std::numeric_limits<std::streamsize>::max(), '"');
        std::getline(in, def, '"');
        char buf[1024];
        std::memset(buf, 0, sizeof(buf));
        int size = 1024;
        const bool read = ZetoGetRegString(name.c_str(), buf, size, sourcePath.c_str()) == 1;
        value << FirstWord(read ? std::string(buf) : def);
      }
      m_items[name] = value.str();
    }
  }
  return true;
}

// Takes no lock, so the caller must hold m_lock. For an absent item text stays untouched, which is
// how GetCfgParamAsString comes to return an empty string.
bool TNCfgMgr::Lookup(const std::string& name, std::string& text) {
  auto it = m_items.find(name);
  if (it == m_items.end()) return false;
  text = it->second;
  return true;
}

bool TNCfgMgr::IsCfgParamEnable(const std::string& name) {
  ACE_Read_Guard<ACE_RW_Thread_Mutex> lock(m_lock);
  std::string text;
  if (!Lookup(name, text)) return false;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  bool b = false;
  // Reading "2" as a bool sets b to true and fails the stream, so the stream state has to decide
  // before b is used.
  if (!(in >> b)) return false;
  return b;
}

int TNCfgMgr::GetCfgParam(const std::string& name, int minimum, int maximum) {
  ACE_Read_Guard<ACE_RW_Thread_Mutex> lock(m_lock);
  std::string text;
  if (!Lookup(name, text)) return minimum;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  int v = 0;
  // An overflowing number leaves the largest or smallest int in v, so it is reset here. The 0 is
  // then bounded too: with a minimum of 5 the caller gets 5.
  if (!(in >> v)) v = 0;
  return GetIntCfgBetween(v, minimum, maximum);
}

std::string TNCfgMgr::GetCfgParamAsString(const std::string& name) {
  ACE_Read_Guard<ACE_RW_Thread_Mutex> lock(m_lock);
  std::string text;
  Lookup(name, text);
  return text;
}

int TNCfgMgr::GetIntCfgBetween(int value, int minimum, int maximum) {
  if (minimum > maximum) return value;
  if (value < minimum) return minimum;
  if (value > maximum) return maximum;
  return value;
}

std::string TNCfgMgr::GetAppPackageRootPath() {
  std::string root = ns_mantlekit::GetPackageRelativePath("", "");
  StripTrailingSeparators(root);
  return root;
}

std::string TNCfgMgr::GetZETOServerPath() {
  std::string root = GetAppPackageRootPath();
  StripTrailingSeparators(root);
  return root;
}

void TNCfgMgr::LoadUrlJsonFile(const std::string& relPath) {
  if (relPath.empty()) {
    TOOLWELL_TRACE(1, "LoadUrlJsonFile, url_batis.json path is error");
    return;
  }
  const char* env = std::getenv("APP_ROOT");
  if (env == nullptr) return;
  std::string path = env;
  StripTrailingSeparators(path);
  // No separator is added, so relPath must begin with one: "/opt/app/" and "/conf/a.json" give
  // "/opt/app/conf/a.json".
  path += relPath;
  TOOLWELL_TRACE(1, "LoadUrlJsonFile, url_batis.json path is %s", path.c_str());
  NETP::LoadUrlJsonCfgFile(path);
}

}  // namespace ns_utility
