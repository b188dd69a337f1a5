// SAX parse functions by interpreter name and by included file.
#include <map>
#include <mutex>
#include <string>

#include "SDXMLInterpreterMgr.h"

namespace {

class SDXMLSAXRegistry {
 public:
  static SDXMLSAXRegistry& Instance() {
    static SDXMLSAXRegistry registry;
    return registry;
  }
  std::mutex lock;
  std::map<std::string, NSloomwork::SDXMLSAXParseFunc> byName;
  std::map<std::string, NSloomwork::SDXMLSAXParseFunc> byFile;
};

}  // namespace

namespace NSloomwork {

RegSDXMLSAXInterpreter::RegSDXMLSAXInterpreter(const char* interpreterName, SDXMLSAXParseFunc func) {
  if (interpreterName == nullptr) return;
  SDXMLSAXRegistry& r = SDXMLSAXRegistry::Instance();
  std::lock_guard<std::mutex> l(r.lock);
  r.byName.emplace(interpreterName, func);  // the first one stays
}

RegSDXMLSAXInterpreter::RegSDXMLSAXInterpreter(const char* interpreterName, const char* filePath) {
  if (interpreterName == nullptr || filePath == nullptr) return;
  SDXMLSAXRegistry& r = SDXMLSAXRegistry::Instance();
  std::lock_guard<std::mutex> l(r.lock);
  auto it = r.byName.find(interpreterName);
  if (it != r.byName.end()) r.byFile[filePath] = it->second;
}

SDXMLSAXParseFunc FindSAXFuncForFile(const std::string& relativePath) {
  SDXMLSAXRegistry& r = SDXMLSAXRegistry::Instance();
  std::lock_guard<std::mutex> l(r.lock);
  auto it = r.byFile.find(relativePath);
  return it != r.byFile.end() ? it->second : nullptr;
}

bool IsSAXFileMapped(const std::string& relativePath) {
  SDXMLSAXRegistry& r = SDXMLSAXRegistry::Instance();
  std::lock_guard<std::mutex> l(r.lock);
  return r.byFile.count(relativePath) != 0;
}

}  // namespace NSloomwork
