// The link-style dump file of upgrades: held defaults and their write-back.

#include "FibermgrPubFilter.h"

#include <cstdlib>
#include <fstream>

#include "FiberDebug.h"
#include "ZetoSingleton.h"

namespace {
// Carries the default link styles across an upgrade in two phases. Filtering reads a dump file,
// takes the current styles from the database and holds those whose fibre type the file lists; the
// later update writes the held styles back and empties the store. Both phases share m_mapHeldStyle
// on the single instance, so the filter call has to come first, in the same process.
const char* const kSep = "\t#$#$#$\t";
const char* const kLastSep = "\t#$#$#$#$#$#$";
}  // namespace

FibermgrPubFilter* FibermgrPubFilter::Instance() {
  return ZetoLeaked<FibermgrPubFilter>([] { return new FibermgrPubFilter(); });
}

// Consumes the line from the front: the text before sep becomes the number, then both are erased
// so that the next call starts at the next field. Text that is not numeric gives 0 and no error;
// only a missing separator fails.
unsigned int ParsePubFileLine(const std::string& sep, std::string& line, int& out) {
  const size_t at = line.find(sep);
  if (at == std::string::npos) {
    FiberTrace(1, "ParsePubFileLine strLine failed: %s", line.c_str());
    return 0xFFFFFFFF;
  }
  out = static_cast<int>(std::strtol(line.substr(0, at).c_str(), nullptr, 10));
  line.erase(0, at + sep.size());
  return 0;
}

unsigned int FibermgrPubFilter::ParsePubFiberLinkStyle(const std::string& path, std::map<int, FiberLinkStyle>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    FiberTrace(1, "ParsePubFiberLinkStyle open file failed: %s", path.c_str());
    return 0xFFFFFFFF;
  }
  std::string line;
  while (std::getline(in, line)) {
    int type = 0;
    FiberLinkStyle s;
    const struct {
      const char* sep;
      int* field;
      const char* step;
    } fields[] = {{kSep, &type, "ParsePubFileLine typeId failed."},
                  {kSep, &s.m_iLinkStyle, "ParsePubFileLine linkStyle.m_iLinkStyle failed."},
                  {kSep, &s.m_iLinkWidth, "ParsePubFileLine linkStyle.m_iLinkWidth failed."},
                  {kLastSep, &s.m_iLinkDirection, "ParsePubFileLine linkStyle.m_iLinkDirection failed."}};
    // The order is that of the columns: type, style, width, direction, the last closed by
    // kLastSep. A line lacking any separator, an empty one included, ends the whole parse.
    for (const auto& f : fields) {
      if (unsigned int rc = ParsePubFileLine(f.sep, line, *f.field)) {
        FiberTraceStep(f.step, rc);
        return rc;
      }
    }
    out.emplace(type, s);  // the first line of a type wins
  }
  return 0;
}

// False means that nothing new was held, be it for a path without the table name or a failed step.
bool FibermgrPubFilter::FilterByFiberLinkStyleTable(const std::string& path) {
  if (path.empty() || path.find(m_strTableName) == std::string::npos) return false;
  std::map<int, FiberLinkStyle> listed;
  if (ParsePubFiberLinkStyle(path, listed) != 0) {
    FiberTrace(1, "[ParsePubFiberLinkStyle] parse file failed: %s", path.c_str());
    return false;
  }
  Fiber_TypeMapping* mapping = m_pMapping != nullptr ? m_pMapping : Fiber_TypeMapping::Instance();
  if (mapping == nullptr) {
    FiberTrace(1, "[FilterByFiberLinkStyleTable] get Fiber_TypeMapping instance failed.");
    return false;
  }
  std::map<int, FiberLinkStyle> current;
  if (mapping->GetFiberLinkStyleFromDB(current) != 0) {
    FiberTrace(1, "[GetFiberLinkStyleFromDB] failed.");
    return false;
  }
  // Only the types of the file matter here, not its style values. If it lists 1 and 3 and the
  // database has 1 and 2, type 1 stays with its database style and 2 is dropped.
  for (auto it = current.begin(); it != current.end();)
    it = listed.count(it->first) != 0 ? std::next(it) : current.erase(it);
  // Swapped in last, so a failure above leaves the previously held styles untouched.
  m_mapHeldStyle.swap(current);
  return true;
}

void FibermgrPubFilter::UpdateFiberLinkStyleTable() {
  Fiber_TypeMapping* mapping = m_pMapping != nullptr ? m_pMapping : Fiber_TypeMapping::Instance();
  if (mapping == nullptr) {
    FiberTrace(1, "[UpdateFiberLinkStyleTable] get Fiber_TypeMapping instance failed.");
    return;
  }
  FiberTrace(1, "UpdateFiberLinkStyleTable size: %d", static_cast<int>(m_mapHeldStyle.size()));
  // A failed row does not stop the others; afterwards nothing is held,
  // written or not.
  for (const auto& held : m_mapHeldStyle) {
    if (unsigned int rc = mapping->UpdateDefaultLinkStyle(held.first, held.second))
      FiberTrace(1, "UpdateFiberLinkStyle failed: %d, fiberType: %d", static_cast<int>(rc), held.first);
  }
  m_mapHeldStyle.clear();
}

namespace VUDO_fiber {

bool FilteFibermgrPubFiles(const std::string& path) {
  FibermgrPubFilter* f = FibermgrPubFilter::Instance();
  if (f == nullptr) {
    FiberTrace(1, "[filterPubFilesForUpgrade] get FibermgrPubFilter instance failed.");
    return false;
  }
  return f->FilterByFiberLinkStyleTable(path);
}

void UpdateFiberLinkStyleTable() {
  FibermgrPubFilter* f = FibermgrPubFilter::Instance();
  if (f == nullptr) {
    FiberTrace(1, "[filterPubFilesForUpgrade] get FibermgrPubFilter instance failed.");
    return;
  }
  // With nothing held, return before a mapping is looked up.
  if (f->m_mapHeldStyle.empty()) return;
  f->UpdateFiberLinkStyleTable();
}

}  // namespace VUDO_fiber
