#pragma once
// The settings tree of the node: groups and parameters addressed by paths
// such as "/zeto/sac/services/mgrd/msgProcess/executableFile". It lives in
// the deployment file under "settings" (see package/etc/conf/README.md):
// every JSON object is a group, every other member a parameter.

#include <list>
#include <string>

namespace ZETOSetting {

// Result codes.
constexpr int SETTING_OK = 0;
constexpr int SETTING_ERR_NO_GROUP = 0x45312D20;  // no such group
constexpr int SETTING_ERR_NO_PARAM = 0x45312D21;  // no such parameter, or a group there

class Setting {
 public:
  static Setting* instance();
  // The paths of the sub-groups of `group` (each the group's path, the
  // sub-group's name and "/"), in name order, appended to `subGroups`.
  int getGroupSubGroups(const std::string& group, std::list<std::string>& subGroups) const;
  // The text of a parameter (numbers and switches as their text).
  int getParamValue(const std::string& path, std::string& value) const;

 private:
  Setting() = default;
};

}  // namespace ZETOSetting
