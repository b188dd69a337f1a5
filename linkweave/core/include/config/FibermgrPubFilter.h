#pragma once
// The link-style table during upgrades: for the table's dump file (its path
// contains "InventoryDB..tbl_FiberLinkStyle") the current database defaults
// of the fibre types the file lists are held, and written back to the table
// by a later call. Lines of the file: fibre type, style, width and direction,
// each followed by "\t#$#$#$\t" (the last by "\t#$#$#$#$#$#$").
//
// The two exported functions must not run concurrently with each other.

#include <map>
#include <string>

#include "Fiber_TypeMapping.h"

class FibermgrPubFilter {
 public:
  static FibermgrPubFilter* Instance();

  bool FilterByFiberLinkStyleTable(const std::string& path);
  unsigned int ParsePubFiberLinkStyle(const std::string& path, std::map<int, FiberLinkStyle>& out);
  void UpdateFiberLinkStyleTable();

  const std::string m_strTableName = "InventoryDB..tbl_FiberLinkStyle";
  std::map<int, FiberLinkStyle> m_mapHeldStyle;
  // The type mapping whose table is read and written (the process's by
  // default).
  Fiber_TypeMapping* m_pMapping = nullptr;
};

// The field before `sep` of `line` as a number, and the line without it and
// its separator; 0, or 0xFFFFFFFF (line unchanged) without the separator.
unsigned int ParsePubFileLine(const std::string& sep, std::string& line, int& out);

namespace VUDO_fiber {
__attribute__((visibility("default"))) bool FilteFibermgrPubFiles(const std::string& path);
__attribute__((visibility("default"))) void UpdateFiberLinkStyleTable();
}  // namespace VUDO_fiber
