#pragma once
// The error texts of the service monitor's REST replies: per error id the
// four texts desc, detail, reason and advice of the resource file
// "monitor_errorcode.properties", cached, formatted with request values and
// appended to the reply's error arrays.
#include <cstdint>
#include <map>
#include <shared_mutex>
#include <string>

namespace Json {
class Value;
}

enum : uint32_t {
  WP_ERR_RES_NOT_FOUND = 0x4101F000,
  WP_ERR_FORMAT = 0x4200003E,
};

struct ExceptionRes {
  std::string desc, detail, reason, advice;
};

class ErrorManage {
 public:
  static ErrorManage* Instance();

  bool InitResFile(const std::string& absolutePath);
  bool LoadExeceptionRes(const std::string& id, const char* attr, std::string& text);
  bool ReloadExeceptionRes(const std::string& id);
  // Attribute index: 0 desc, 1 detail, 2 reason, 3 advice.
  uint32_t FormatAttr(const std::string& id, int attrIndex, ...);
  void AppendError(const std::string& id, Json::Value& json);
  void SetAttr(const std::string& id, int attrIndex, const std::string& text);

  // Forgets the cache (tests).
  void ClearCache();

 private:
  ErrorManage() = default;
  bool LoadLocked(const std::string& id);
  std::shared_mutex m_lock;
  struct Entry {
    ExceptionRes templates;  // as the resource file has them
    ExceptionRes texts;      // what AppendError appends: the last formatted texts
  };
  std::map<std::string, Entry> m_cache;
};
