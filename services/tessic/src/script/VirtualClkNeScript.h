#pragma once
// Virtual clock NEs in NE scripts: command 0x50014, section
// "cfg-virtual-clock-ne".
#include <cstdint>

namespace VUDO_script {
class ScriptFile;
}

namespace tessic {

constexpr uint32_t kVirtualClkNeCmd = 0x50014;
constexpr uint32_t kFaultRuleCmd = 0x6A0001;

constexpr uint32_t TESSIC_ERR_NO_CLOCK_DB = 0x410143DE;    // the clock database interface is missing
constexpr uint32_t TESSIC_ERR_WRITE = 0x42008134;          // a command could not be written
constexpr uint32_t TESSIC_ERR_CANCELED = 0x42008271;       // the import was cancelled
constexpr uint32_t TESSIC_ERR_NO_FILE = 0x4200826C;        // called without a script file
constexpr uint32_t TESSIC_ERR_NO_OBJECT = 0x4200826D;      // no import or export under way
constexpr uint32_t TESSIC_ERR_NOT_SUPPORTED = 0x4200826E;  // a command code this interface does not serve

class VirtualClkNeExport {
 public:
  uint32_t Export(VUDO_script::ScriptFile* file);
};

class VirtualClkNeImport {
 public:
  uint32_t Import(VUDO_script::ScriptFile* file);
};

}  // namespace tessic
