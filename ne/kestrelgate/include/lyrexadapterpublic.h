#pragma once
// Services of the NE protocol adapter for the modules that host it: the
// communication manager proxy, the registered report commands, the NE
// version rules, the Qx5 registration mode and section reads of the user
// configuration.

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Implemented by the hosting module: login state and traffic of an NE. The
// object constructed last is the one Instance() returns.
class TELyrexCommuMgrProxy {
 public:
  TELyrexCommuMgrProxy();
  virtual ~TELyrexCommuMgrProxy();
  // The installed proxy, or null (with a printed assertion line).
  static TELyrexCommuMgrProxy* Instance();

  virtual void NotifyNeMsgArrived(unsigned long neId) = 0;
  virtual void NotifyNeNotLogin(unsigned long neId) = 0;
  virtual bool IsNeLogin(unsigned long neId) = 0;
  virtual bool IsNeSupportCompress(unsigned long neId) = 0;
};

// Report command codes of the Qx adapters (type 4 Qx4, 5 Qx5): false and an
// empty list for any other type.
bool GetAllQxRegRptCmd(unsigned short protocolType, std::list<unsigned short>& codes);
// Report commands of the TL1 adapter.
bool GetAllTL1RegRptCmd(std::list<std::string>& commands);

// NE version rules: the ranges of osplct.cfg, then the feature table.
bool ZetoIsOspNeVersion(unsigned long version);
bool ZetoIsOspEncryptNeVersion(unsigned long version);
bool ZetoIsSupportLct(unsigned long version);
// The same tests for an NE, by its version from the NE application proxy.
bool ZetoIsOspVersion(unsigned long neId);
bool ZetoIsOspEncryptVersion(unsigned long neId);

namespace LyrexAdapter {

using VersionRange = std::pair<uint64_t, uint64_t>;

// Rebuilds the three version range lists from osplct.cfg.
void LoadNeVersionRules();
// The lists as loaded (OSP, OSP encryption, LCT).
std::vector<VersionRange> GetOspVersionRanges();
std::vector<VersionRange> GetOspEncryptVersionRanges();
std::vector<VersionRange> GetLctVersionRanges();

// Qx5 serial registration mode of the process: 0 normal, 1 or 2 extended.
// The mode can be set once; later requests leave it and return false.
bool SetQx5MsgRegMode(int mode);
int GetQx5MsgRegMode();
bool SetQx5MsgRegExMode();
bool SetQx5MsgRegNormal();
bool IsQx5MsgRegNormal();
bool IsQx5MsgRegExMode();
int GetQx5CtrlFlag();
void SetQx5CtrlFlag(int value);
// For tests of a fresh process: the mode may be chosen again.
void ResetQx5MsgRegMode();

// Reads the named items of a user configuration section: 0 and the map
// replaced by the answer, else the reader's code and the map untouched.
int TransGetCfgParam(const std::string& section, const std::list<std::string>& names,
                     std::map<std::string, std::string>& values);
// False when the key is missing or empty; a value that is not a number
// gives 0.
bool TransGetCfgParamInt(const std::map<std::string, std::string>& values, const std::string& key, int& out);
bool TransGetCfgParamString(const std::map<std::string, std::string>& values, const std::string& key, std::string& out);

}  // namespace LyrexAdapter
