#pragma once
// The outcome of an NE script export or import: the errors met, by kind, as
// the script framework collects them for the error-list file.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace VUDO_script {

struct TNEExportErr {
  uint64_t ulNEID = 0;
  int32_t iConfigItem = 0;
  uint64_t ulErrCode = 0;
};

struct TPortExportErr {
  uint64_t ulNEID = 0;
  uint64_t ulReserved = 0;
  uint32_t ulShelfSlot = 0;  // shelf in the upper 16 bits, slot in the lower 16
  uint64_t ulPortID = 0;
  int32_t iConfigItem = 0;
  uint64_t ulErrCode = 0;
};

struct TImportErr {
  std::string strFileName;
  int32_t iLine = 0;
  std::string strDesc;
  uint64_t ulErrCode = 0;
};

struct TScriptManagementResult {
  std::vector<TNEExportErr> m_vecNEExportErr;
  std::vector<TPortExportErr> m_vecPortExportErr;
  std::vector<TImportErr> m_vecImportErr;
};

// The version of this management system ("nm_version" of ems.cfg, else
// "unknown").
std::string GetNMVersion();
// Writes the NM version line "//{{nm_version=<version>}}\n" at the top of a
// script or error-list file.
void WriteNMVersion(std::ostream& os);

}  // namespace VUDO_script
