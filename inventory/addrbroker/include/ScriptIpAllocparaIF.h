#pragma once
// The "cfg-iprangeinfo" script section: export writes one command per pool
// of the IP pool service; import reads up to 1001 such commands and posts
// them to the IP pool service as new pools (CIPRangeCfg::CreatIPPools). An
// import with a command whose addresses are missing, are no IPv4 address or
// end before they start posts nothing and answers VUDO_script::
// SCRIPT_ERR_SYNTAX with the range's name; one with a range whose subnets
// could not be resolved posts nothing and answers that failure with the
// range's name; otherwise it answers the first failure of the posting.
#include "IpAllocRecords.h"
#include "VUDOScript.h"

constexpr uint32_t kScriptIpRangeCmd = 0x700001;
// Returned when the script file refuses a command.
constexpr uint32_t kScriptWriteFailed = 0x42008134;

class ScriptIpAllocparaIF : public VUDO_script::ScriptRegeisterIF {
 public:
  using VUDO_script::ScriptRegeisterIF::ExportFunc;
  using VUDO_script::ScriptRegeisterIF::ImportFunc;
  // Code 0x700001, order (command group) 0x70, kind 3, "cfg-iprangeinfo".
  static VUDO_script::TScriptRegRecord Record();
  // At most this many commands past the first are read by one import.
  static constexpr unsigned kMaxImportCommands = 1000;

  int GetScriptIFKind(unsigned long) override { return 2; }
  VUDO_script::TESingleReturn ExportFunc(unsigned long, unsigned long cmdCode, VUDO_script::ScriptFile* file) override;
  VUDO_script::TESingleReturn ImportFunc(unsigned long, unsigned long cmdCode, VUDO_script::ScriptFile* file) override;
  // One command into a default range: present parameters set their field;
  // without "subnet" the subnet text is "S102;". False when "startip" or
  // "endip" is missing or no IPv4 address, or the end is before the start.
  static bool ReadIPRangeCmd(const VUDO_script::TScriptCmdRef& cmd, CIPRangeDtlInfo& range);
};
