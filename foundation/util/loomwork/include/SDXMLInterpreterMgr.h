#pragma once
// The process-wide hub of the static-description library: interpreters by
// name, description files to parse (one path, a pattern, or a buffer), files
// parsed when the "loomwork" module starts, integer macros, and the shared
// reading of value texts (integers, lists, NE versions).

#include <cstdint>
#include <list>
#include <map>
#include <shared_mutex>
#include <string>
#include <vector>

#include "VerRange.h"

class XMLInterpreter;
class ModuleObject;

class SDXMLInterpreterMgr {
 public:
  // The singleton, created on first call.
  static SDXMLInterpreterMgr* Instance();
  // Clears and deletes the singleton; the next Instance() builds an empty one.
  static void Destroy();

  // Stores the interpreter under the name and takes it over; false (and the
  // object stays the caller's) when the name is taken, the first one staying.
  bool RegisterInterpreter(const std::string& name, XMLInterpreter* interpreter);
  XMLInterpreter* GetInterpreter(const std::string& name);
  // Deletes every registered interpreter.
  void Clear();

  // Parses one file, or every file matching a path with "*", each dispatched
  // to its interpreter. Returns 0; problems are only reported.
  int ParseXMLFile(const char* path);
  int ParseXMLFile(const std::string& path) { return ParseXMLFile(path.c_str()); }
  // Parses one buffer; a length negative as a 32-bit number means a
  // zero-terminated text. True only for a well-formed buffer whose
  // interpreter returned 0.
  bool ParseXMLBuffer(const char* buffer, int length);

  // Files parsed by Initial(), in registration order, without duplicates.
  void AddLoadFile(const std::string& path);
  void AddMacroFile(const std::string& path);
  // Parses every macro file, then every load file.
  void Initial();

  // Integer macros that value texts may name.
  void AddMacorValue(const std::string& name, int value);
  // The macro's value; 0 (and a trace) for a name not defined.
  int GetMacroValueByName(const std::string& name);
  // Inserts every macro; names already in the caller's map keep their value.
  void GetMacroNameMap(std::map<std::string, int>& macros);
  // Copies the macros whose name begins with the prefix, replacing values.
  void GetMacroNameStartBy(const std::string& prefix, std::map<std::string, int>& macros);

  // The calling thread's record of parsed files: while set, every file that
  // ParseXMLFile starts in this thread is appended to the caller's vector.
  static void setIncludeInfoTSSPtr(std::vector<std::string>* files);
  static void clearIncludeInfoTSSPtr();

  // Value texts. ParseInt: a macro name gives its value, anything else is
  // read as a decimal number (0 when it has no leading digits).
  int ParseInt(const char* text);
  // True when the text was a macro name; false and `value` unchanged for a
  // null or empty text.
  bool ParseInt(const char* text, int& value);
  // "[1,3-5,A]" gives 1, 3, 4, 5 and A's value.
  void ParseIntList(const char* text, std::list<int>& values);
  void ParseIntList(const char* text, std::vector<int>& values);
  // "{1,2};{3-5}" gives the lists 1, 2 and 3, 4, 5.
  void ParseNestingList(const char* text, std::list<std::list<int>>& lists);
  // "[a,b]" gives a and b; blanks stay part of the items.
  void ParseStrList(const char* text, std::vector<std::string>& items);
  // One dotted version number; the text is cut in place.
  uint64_t ParseNEVer(char* text);
  // Version numbers separated by blanks, ",", "[", "]" or tabs; the text is
  // cut in place.
  void ParseNEVerList(char* text, std::vector<uint64_t>& versions);
  // "[8.1.0.0, 8.9.0.0]", "(,8.2)" or a single version.
  void ParseNEVerPair(const char* text, VerRange& range);

  SDXMLInterpreterMgr(const SDXMLInterpreterMgr&) = delete;
  SDXMLInterpreterMgr& operator=(const SDXMLInterpreterMgr&) = delete;

 private:
  SDXMLInterpreterMgr() = default;
  ~SDXMLInterpreterMgr();
  int ParseIntLocked(const std::string& token);

  std::shared_mutex m_lock;
  std::map<std::string, XMLInterpreter*> m_mapInterpreter;
  std::map<std::string, int> m_mapMacro;
  std::vector<std::string> m_vecLoadFile;
  std::vector<std::string> m_vecMacroFile;
};

// Collects, for its scope, the files parsed in this thread.
class TE_TSS_IncludeFileInfoGuard {
 public:
  explicit TE_TSS_IncludeFileInfoGuard(std::vector<std::string>& files) {
    SDXMLInterpreterMgr::setIncludeInfoTSSPtr(&files);
  }
  ~TE_TSS_IncludeFileInfoGuard() { SDXMLInterpreterMgr::clearIncludeInfoTSSPtr(); }
  TE_TSS_IncludeFileInfoGuard(const TE_TSS_IncludeFileInfoGuard&) = delete;
  TE_TSS_IncludeFileInfoGuard& operator=(const TE_TSS_IncludeFileInfoGuard&) = delete;
};

// A static registrar of an NE-manager module: registers the installation
// root + "rtsp/ZODTransPnp/nemgr/nemgr_trans/conf/" + file as a load file.
class TENemgrModuleXMLFileRegister {
 public:
  TENemgrModuleXMLFileRegister(ModuleObject* module, const char* fileName);
};

// One per-thread flag for plug-and-play callers.
class ACETSS_BOOL {
 public:
  bool GetValue() const { return m_bValue; }
  void SetValue(bool value) { m_bValue = value; }

 private:
  bool m_bValue = false;
};

namespace NSloomwork {

// The calling thread's plug-and-play flag.
ACETSS_BOOL& GetPnpTSSFlag();

// A SAX alternative for included files: called with the file's full path.
typedef void (*SDXMLSAXParseFunc)(const char* fullPath);

// Static registrars of SAX parse functions. (name, function) stores the
// function under an interpreter name unless the name is taken; (name, file)
// maps an included file (as written in the including file, relative to the
// installation root) to the function of a registered name.
class RegSDXMLSAXInterpreter {
 public:
  RegSDXMLSAXInterpreter(const char* interpreterName, SDXMLSAXParseFunc func);
  RegSDXMLSAXInterpreter(const char* interpreterName, const char* filePath);
};

// The SAX function mapped to an included file's relative path, or null.
SDXMLSAXParseFunc FindSAXFuncForFile(const std::string& relativePath);

}  // namespace NSloomwork
