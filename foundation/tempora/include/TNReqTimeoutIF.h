#pragma once
// Request time-outs per command code, from the sectioned request time-out file
// ("reqtimeout.cfg"), and lookups in any key=value file of the process.
//
// The time-out file: '#' starts a comment running to the end of its line;
// the text and each line are trimmed of blanks, then tabs, then blanks again
// at both ends and empty lines dropped; a line whose
// first '[' comes before its first ']' heads a section named by the line
// without its leading '[' and trailing ']' characters; a header with no lines
// below it makes no section, lines above the first header are ignored, and of
// two sections with one name the first in the file counts. Sections read:
//   [cmdreq_common_config]   default_timeout = n, offset_time = n,
//                            need_auto_refresh = n (non-zero: re-read the file
//                            when it changes, checked every 300 s)
//   [cmdreq_command_timeout] <command code> = <seconds>
//   [cmdreq_timedual_do]     <command code> = <n> (kept, not used here)

#include <string>

namespace VUDO_util {

class TNReqTimeoutIF {
 public:
  // The process's object, made on first use.
  static TNReqTimeoutIF* Instance();
  static void Destroy();
  static TNReqTimeoutIF* m_pInstance;

  virtual ~TNReqTimeoutIF() = default;
  // True when the file was read and had its common section.
  virtual bool LoadTimeoutCfgFile(const std::string path) = 0;
  // The command's configured time-out (else the caller's default) plus the
  // offset; 60 when that is not positive.
  virtual int GetReqTimeoutByDefault(int cmdCode, int defaultTimeout) = 0;
  // A number of a key=value file (decimal or "0x"), read through a cache
  // of files that re-reads a changed file at most every 300 s.
  virtual bool GetItemValue(const std::string path, const std::string key, int& value) = 0;
};

}  // namespace VUDO_util
