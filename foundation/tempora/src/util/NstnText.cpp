/*
 * Helpers for text, numbers and files that share no state: CSV cells, decimal and hexadecimal
 * parsing, sorted number lists, splitting, and file times and folder sizes. The parsers work from
 * the last character back and pick the base from a leading "0x". Failures come back as a plain
 * value such as 0 or false, so callers have to know what each one stands for.
 */
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>

#include "NstnUtil.h"
#include "PlinthTrace.h"
#include "VUDOText.h"
#include "ZETOFileUtil.h"
#include "ZetoOS.h"

namespace NSTN_util {
namespace {

int BaseOf(const std::string& text) {
  return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') ? 16 : 10;
}

template <typename Container>
void SortedListText(const Container& numbers, std::string& out) {
  // The set puts the numbers in ascending order and drops duplicates: 3, 1, 3 is listed as 1, 3.
  std::set<int> sorted(numbers.begin(), numbers.end());
  out = VUDO_util::NumListToStr2(sorted);
}

}  // namespace

std::string EncodeForCsvCell(const std::string text) {
  if (text.empty()) return std::string();
  std::string cell = text;
  const char first = cell[0];
  // Spreadsheets read a cell that starts with one of these as a formula; the tab in front makes it
  // text.
  if (first == '@' || first == '+' || first == '-' || first == '=') cell.insert(cell.begin(), '\t');
  if (cell.find_first_of(",\n\r\"") != std::string::npos) {
    // Inner quotes are doubled before the outer ones are added, or the outer ones would be doubled
    // too: a"b becomes "a""b".
    VUDO_util::ReplaceString(cell, "\"", "\"\"");
    cell = "\"" + cell + "\"";
  }
  return cell;
}

int XDigitCharToInt(char c) {
  const int l = std::tolower(static_cast<unsigned char>(c));
  if (l >= '0' && l <= '9') return l - '0';
  if (l >= 'a' && l <= 'f') return l - 'a' + 10;
  // Other characters give 0 just like '0', so HexDecStr2Int tests with isHexDecChar first.
  return 0;
}

bool isHexDecChar(int base, char c) {
  if (base == 10) return c >= '0' && c <= '9';
  if (base == 16) return std::isxdigit(static_cast<unsigned char>(c)) != 0;
  return false;
}

// "0x1F" passes when the scan reaches the x; "1F" is read as decimal and fails at F. A text that
// ends in x is accepted at once.
bool isHexDecStr(const std::string text) {
  if (text.empty()) return false;
  if (text.back() == 'x' || text.back() == 'X') return true;
  const int base = BaseOf(text);
  for (size_t i = text.size(); i-- > 0;) {
    const char c = text[i];
    if (c == 'x' || c == 'X') return true;
    if (!isHexDecChar(base, c)) return false;
  }
  return true;
}

// Adds up digits from the lowest: "0x1F" is 15 + 1 * 16 = 31, and "-12" is 2 + 10, then negated.
// The unsigned arithmetic wraps, so "0xFFFFFFFF" gives -1. A wrong digit makes the whole result 0.
int HexDecStr2Int(const std::string text) {
  if (text.empty()) return 0;
  const int base = BaseOf(text);
  uint32_t value = 0;
  uint32_t power = 1;
  bool negative = false;
  for (size_t i = text.size(); i-- > 0;) {
    const char c = text[i];
    if (c == 'x' || c == 'X') break;
    if (c == '-') {
      negative = true;
      break;
    }
    if (!isHexDecChar(base, c)) return 0;
    value += static_cast<uint32_t>(XDigitCharToInt(c)) * power;
    power *= static_cast<uint32_t>(base);
  }
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

void NumListToStr(const std::list<int>& numbers, std::string& out) { SortedListText(numbers, out); }
void NumListToStr(const std::vector<int>& numbers, std::string& out) { SortedListText(numbers, out); }

// Splits at the first separator: "a=b=c" gives "a" and "b=c". On false, left and right are
// untouched.
bool SplitStrBySeparator(const std::string text, const std::string separator, std::string& left, std::string& right) {
  if (text.empty()) return false;
  const size_t pos = text.find(separator);
  if (pos == std::string::npos) return false;
  left = text.substr(0, pos);
  right = text.substr(pos + separator.size());
  VUDO_util::Trim(left);
  VUDO_util::Trim(right);
  return true;
}

void ConvertPathSplit(std::string& path) {
  VUDO_util::Trim(path);
  std::replace(path.begin(), path.end(), '\\', '/');
}

bool IsFile(const std::string path) { return ZETOFileUtil::isDir(path, "UTF-8") == 2; }

time_t GetModifyFileUTCTime(const std::string path) {
  struct stat st {};
  // TNReqTimeoutImpl stores and compares this value, so a file that cannot be read has time 0
  // there.
  if (ZETO_OS::stat(path.c_str(), &st, "UTF-8") != 0) return 0;
  return st.st_mtime;
}

// Adds to total and count, which the caller has to set first. The limit is tested on entering a
// folder, so one folder's entries can take count past it. A subfolder's failure is traced but does
// not change the result.
int CheckFolerSize(const std::string folder, double& total, unsigned int& count, unsigned int limit) {
  if (count > limit) return -1;
  std::list<ZETOFileUtil::FileEntry> entries;
  const int rc = ZETOFileUtil::getFileList(folder, entries, 0, 0, "UTF-8");
  if (rc != 0) {
    Plinth::Trace("NmlTrace:return: file:%s,line:%d, Info: %s, result = %d", "nml_filemgr", __LINE__,
                  "ZETOFileUtil getFileList Failed! ", rc);
    return rc;
  }
  for (const ZETOFileUtil::FileEntry& e : entries) {
    ++count;
    if (e.isDir) {
      const int sub = CheckFolerSize(e.path, total, count, limit);
      if (sub != 0) {
        Plinth::Trace("NmlTrace:not return: file:%s,line:%d, Info: %s, call function failed moid = %d, reslut = %d",
                      "nml_filemgr", __LINE__, "CheckFolerSize", static_cast<int>(count), sub);
      }
    } else {
      total += static_cast<double>(ZETO_OS::filesize(e.path.c_str(), "UTF-8"));
    }
  }
  return 0;
}

}  // namespace NSTN_util
