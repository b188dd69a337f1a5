#include "ZetoSetting.h"

#include <json/json.h>

#include "SysConfReader.h"

namespace ZETOSetting {

namespace {

// "/a/b/" and "a/b" both name settings/a/b of the deployment file.
std::string FilePath(const std::string& path) {
  std::string out = "settings";
  size_t start = 0;
  while (start < path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    if (slash > start) out += "/" + path.substr(start, slash - start);
    start = slash + 1;
  }
  return out;
}

}  // namespace

Setting* Setting::instance() {
  static Setting setting;
  return &setting;
}

int Setting::getGroupSubGroups(const std::string& group, std::list<std::string>& subGroups) const {
  Json::Value v;
  if (!ZETOcommon::SysConfReader::Instance()->getValue(FilePath(group), v) || !v.isObject())
    return SETTING_ERR_NO_GROUP;
  std::string prefix = group;
  if (prefix.empty() || prefix.back() != '/') prefix += "/";
  for (const std::string& name : v.getMemberNames()) {
    if (v[name].isObject()) subGroups.push_back(prefix + name + "/");
  }
  return SETTING_OK;
}

int Setting::getParamValue(const std::string& path, std::string& value) const {
  Json::Value v;
  if (!ZETOcommon::SysConfReader::Instance()->getValue(FilePath(path), v) || v.isObject() || v.isArray() ||
      v.isNull())
    return SETTING_ERR_NO_PARAM;
  value = v.asString();
  return SETTING_OK;
}

}  // namespace ZETOSetting
