#pragma once
// Names of NE script files: generated from a script type and an NE id and
// name (or a management-server name), and parsed back. Two naming styles:
// 2 (current: NE ids as id texts, "NW" names) and 1 (older: NE ids in
// hexadecimal, "NetCfg"/"NeList").
#include <cstdint>
#include <map>
#include <string>

enum : uint32_t {
  ST_NECFG = 1,
  ST_PORTNAME = 2,
  ST_NWCFG = 3,
  ST_NWNELIST = 4,
  ST_NMINFO = 5,
  ST_NWSVCDATA = 6,
  ST_ERRLIST = 7,
  ST_UNKNOWN = 8,
  ST_NWMDCFG = 10,
  ST_NWTEMPLATE = 15,
  ST_USERCFGPARAM = 40,
  ST_NEMMLGET = 41,
  ST_NEMMLSET = 42,
};

class TFileName {
 public:
  using ExportNameFunc = std::string (*)(uint32_t scriptType);

  static TFileName* Instance();
  static void destroy();

  bool SetFileName(uint32_t type, uint64_t neId, const char* neName);
  bool SetFileName(uint32_t type, const char* nmName);
  bool SetFileName(const char* fileName);
  bool GenerateFileName();
  bool AnalyseFileName();
  std::string GetTypeName(uint32_t type) const;
  std::string ModifyToSupportName(uint32_t type, const char* name);
  void registerGetExportFileNameFunc(uint32_t type, ExportNameFunc fn);
  ExportNameFunc getGetExportFileNameFunc(uint32_t type);
  static void ResetScriptFileNameStyle() { m_eFileNameStyle = 2; }

  uint64_t GetNEId() const { return m_ulNEId; }
  uint32_t GetScriptType() const { return m_ulScriptType; }
  std::string GetFileName() const { return m_strFileName; }
  std::string GetNEName() const { return m_strNEName; }
  std::string GetNMName() const { return m_strNMName; }

  static int m_eFileNameStyle;
  static TFileName* m_pInstance;

 private:
  TFileName();
  uint64_t m_ulNEId = 0;
  std::string m_strNEName;
  std::string m_strNMName;
  uint32_t m_ulScriptType = 0;
  std::string m_strFileName;
  std::map<uint32_t, ExportNameFunc> m_mapExportNameFunc;
};

namespace VUDO_script {
// The configured encoding of script files (0 GBK, 1 UTF-8, 2 ISO 8859-1):
// 0 and the number, or -1 when it is not configured.
int GetCfgEncodingFlag(int& encoding);
}  // namespace VUDO_script
