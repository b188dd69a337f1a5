#pragma once
// Readers of sectioned configuration files: "[name]" header lines, each
// followed by the section's item lines.

#include <list>
#include <map>
#include <string>
#include <vector>

namespace ns_utility {

class TNSectionCfgFileReader {
 public:
  // Section name -> item lines in file order. "#" starts a comment anywhere;
  // lines are trimmed of blanks and tabs, empty ones dropped; sections without
  // lines are left out and a repeated name keeps its first occurrence.
  // 0 after reading, -1 when the file cannot be opened (the map is emptied
  // first in both cases).
  static int LoadCfgFileContent2Map(const std::string& path, std::map<std::string, std::list<std::string>>& out);
  // One entry per section, last in the file first: the name, then its item
  // lines in file order. "//" starts a comment; trailing ";" are dropped.
  static int LoadCfgFileContent2Vec(const std::string& path, std::vector<std::vector<std::string>>& out);
};

}  // namespace ns_utility
