#include <strings.h>

#include "TFileName.h"
#include "VUDOCodeSet.h"
#include "VUDOScriptValue.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "ZetoProcess.h"
#include "ZetoStaticLockOnce.h"

int TFileName::m_eFileNameStyle = 2;
TFileName* TFileName::m_pInstance = nullptr;

namespace {

std::string TmpExportName(uint32_t scriptType) {
  const uint32_t proc = ZetoGetProcId() & 0xFFFF;
  if (proc == 178) return std::string();
  return "Tmp_" + std::to_string(scriptType) + "_" + std::to_string(proc) + "_" +
         std::to_string(ZetoGetProcHandle() & 0xFFFF) + ".txt";
}

bool ReadSetting(const char* value, const char* para, int& number, const char* okFmt, const char* failText) {
  int n = 0;
  if (VUDO_script::ValueS2C(value, n, para, 0) == 0) {
    VUDO_util::TETrace(okFmt, n);
    number = n;
    return true;
  }
  VUDO_util::TETrace("%s", failText);
  return false;
}

// Text after the first "_" without its ".txt" (taken whole when shorter).
std::string Tail(const std::string& s) { return s.size() < 4 ? s : s.substr(0, s.size() - 4); }

}  // namespace

namespace VUDO_script {
int GetCfgEncodingFlag(int& encoding) {
  int n = 0;
  if (!ReadSetting("curscriptencoding", "encoding", n, "Get cfg from cfgfile succed encoding = %d",
                   "Get encoding cfg  failed!"))
    return -1;
  encoding = n;
  return 0;
}
}  // namespace VUDO_script

TFileName::TFileName() { m_mapExportNameFunc[ST_NWCFG] = &TmpExportName; }

TFileName* TFileName::Instance() {
  return ZetoMakeUnderStaticLock(m_pInstance, [] { return new TFileName(); });
}

// Unlike its creation, the object is deleted without the static-object lock.
void TFileName::destroy() {
  delete m_pInstance;
  m_pInstance = nullptr;
}

std::string TFileName::GetTypeName(uint32_t type) const {
  const bool old = m_eFileNameStyle == 1;
  switch (type) {
    case ST_NECFG:
      return old ? "NEData_%#X_%s.txt" : "NEData_%s_%s.txt";
    case ST_PORTNAME:
      return old ? "NEPort_%#X_%s.txt" : "NEPort_%s_%s.txt";
    case ST_NWCFG:
      return old ? "NetCfg_%s.txt" : "NWCfg_%s.txt";
    case ST_NWNELIST:
      return old ? "NeList_%s.txt" : "NWNeList_%s.txt";
    case ST_NMINFO:
      return "NMInfo_%s.txt";
    case ST_NWSVCDATA:
      return "NWSvcData_%s.txt";
    case ST_ERRLIST:
      return "Err_%s.txt";
    case ST_NWMDCFG:
      return "NWMDCfg.txt";
    case ST_NWTEMPLATE:
      return "NWTemplate_%s.txt";
    default:
      return std::string();
  }
}

bool TFileName::SetFileName(uint32_t type, uint64_t neId, const char* neName) {
  if (type != ST_NECFG && type != ST_PORTNAME) {
    VUDO_util::TETrace("TFileName::SetFileName is not ST_NECFG or ST_PORTNAME.");
    return false;
  }
  m_ulScriptType = type;
  m_strNEName = ModifyToSupportName(type, neName != nullptr ? neName : "");
  m_ulNEId = neId;
  return GenerateFileName();
}

bool TFileName::SetFileName(uint32_t type, const char* nmName) {
  m_ulScriptType = type;
  m_strNMName = ModifyToSupportName(type, nmName != nullptr ? nmName : "");
  return GenerateFileName();
}

bool TFileName::SetFileName(const char* fileName) {
  m_strFileName = fileName != nullptr ? fileName : "";
  return AnalyseFileName();
}

bool TFileName::GenerateFileName() {
  const std::string tpl = GetTypeName(m_ulScriptType);
  switch (m_ulScriptType) {
    case ST_NWCFG:
    case ST_NWNELIST:
    case ST_NMINFO:
    case ST_NWSVCDATA:
    case ST_NWMDCFG:
    case ST_NWTEMPLATE:
      m_strFileName = m_ulScriptType == ST_NWMDCFG ? tpl : VUDO_util::TEFormat(tpl.c_str(), m_strNMName.c_str());
      return true;
    case ST_UNKNOWN:
      return false;
    default:
      break;
  }
  if (tpl.empty()) {
    m_strFileName.clear();
    return true;
  }
  // The error list takes the NE id as text in both styles (its template has
  // a text placeholder).
  if (m_eFileNameStyle == 1 && (m_ulScriptType == ST_NECFG || m_ulScriptType == ST_PORTNAME)) {
    m_strFileName = VUDO_util::TEFormat(tpl.c_str(), static_cast<unsigned int>(m_ulNEId), m_strNEName.c_str());
  } else {
    m_strFileName = VUDO_util::TEFormat(tpl.c_str(), VUDO_util::TENEID2Str(m_ulNEId).c_str(), m_strNEName.c_str());
  }
  return true;
}

std::string TFileName::ModifyToSupportName(uint32_t type, const char* name) {
  std::string result = name != nullptr ? name : "";
  int dropName = 0;
  if (ReadSetting("forcewithoutnename", "scriptname", dropName, "Get cfg from cfgfile succed scriptname = %d",
                  "Get scriptname cfg failed") &&
      dropName == 1) {
    result = type == ST_NMINFO ? "Local NM" : "";
  } else {
    std::string converted;
    if (!ZETOGlobalUtils::ZETOCodeSetConvert("UTF-8", "GBK", result, converted) &&
        !ZETOGlobalUtils::ZETOCodeSetConvert("UTF-8", "ISO-8859-1", result, converted)) {
      result = type == ST_NMINFO ? "Local NM" : "";
    }
  }
  int encoding = -1;
  if (VUDO_script::GetCfgEncodingFlag(encoding) == 0) {
    if (encoding == 0) result += "_(GBK)";
    if (encoding == 1) result += "_(UTF-8)";
    if (encoding == 2) result += "_(ISO8859-1)";
  }
  return result;
}

bool TFileName::AnalyseFileName() {
  const std::string& f = m_strFileName;
  const size_t first = f.find('_');
  if (first == std::string::npos) {
    m_ulNEId = 0;
    m_eFileNameStyle = 2;
    m_ulScriptType = ST_UNKNOWN;
    return true;
  }
  const size_t second = f.find('_', first + 1);
  m_ulScriptType = ST_UNKNOWN;
  m_ulNEId = 0;
  m_eFileNameStyle = 2;
  const std::string word = f.substr(0, first);
  auto is = [&](const char* w) { return strcasecmp(word.c_str(), w) == 0; };

  struct NetWord {
    const char* word;
    uint32_t type;
    int style;
  };
  static const NetWord netWords[] = {
      {"nwcfg", ST_NWCFG, 2},           {"netcfg", ST_NWCFG, 1},
      {"nwnelist", ST_NWNELIST, 2},     {"nelist", ST_NWNELIST, 1},
      {"nwsvccmd", ST_NWSVCDATA, 2},    {"nminfo", ST_NMINFO, 2},
      {"nwtemplate", ST_NWTEMPLATE, 2}, {"UserCfgParam", ST_USERCFGPARAM, 2},
  };
  for (const NetWord& w : netWords) {
    if (is(w.word)) {
      m_ulScriptType = w.type;
      m_eFileNameStyle = w.style;
      m_strNMName = Tail(f.substr(first + 1));
      return true;
    }
  }
  if (is("nedata")) m_ulScriptType = ST_NECFG;
  if (is("neport")) m_ulScriptType = ST_PORTNAME;
  if (is("nemmlget")) m_ulScriptType = ST_NEMMLGET;
  if (is("nemmlset")) m_ulScriptType = ST_NEMMLSET;

  if (second == std::string::npos) {
    m_ulScriptType = ST_UNKNOWN;
    return true;
  }
  uint64_t id = 0;
  if (!VUDO_util::TEStr2NEID(f.substr(first + 1, second - first - 1), id)) return true;
  m_eFileNameStyle = f.find("0x") != std::string::npos ? 1 : 2;
  m_ulNEId = id;
  m_strNEName = Tail(f.substr(second + 1));
  return true;
}

void TFileName::registerGetExportFileNameFunc(uint32_t type, ExportNameFunc fn) {
  if (fn == nullptr) {
    VUDO_util::TETrace(">> Error:Regeister a NULL transact function!!\nScriptType=%d", static_cast<int>(type));
    return;
  }
  m_mapExportNameFunc[type] = fn;
}

TFileName::ExportNameFunc TFileName::getGetExportFileNameFunc(uint32_t type) {
  auto it = m_mapExportNameFunc.find(type);
  if (it == m_mapExportNameFunc.end() || it->second == nullptr) {
    VUDO_util::TETrace(">> Error:get transact function fail!! ScriptType = %d", static_cast<int>(type));
    return nullptr;
  }
  return it->second;
}
