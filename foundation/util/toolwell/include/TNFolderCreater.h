#pragma once
// Normalises a folder path and creates the folder when it is missing.

#include <string>

namespace ns_utility {

class TNFolderCreater {
 public:
  // In place: trimmed, "\" turned into "/", and, when the text is at most
  // maxLen long, trailing "/" removed (a text of slashes only becomes empty).
  static void Trim(char* buf, unsigned int maxLen);
  // Trim, then made absolute (relative paths go under the installation root).
  static void StandardizationPath(std::string& path);
  // True when the folder exists afterwards.
  static bool MakeDir(const std::string& path);
  // StandardizationPath, then MakeDir on the result.
  static bool CheckAndMakeFolder(std::string& path);
};

}  // namespace ns_utility
