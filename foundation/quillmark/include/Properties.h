#pragma once
// key=value configuration files with "#" comment lines.

#include <map>
#include <mutex>
#include <ostream>
#include <shared_mutex>
#include <string>

class ConfigValue {
 public:
  ConfigValue(const std::string& value, const std::string& comment) : m_value(value), m_comment(comment) {}
  virtual ~ConfigValue() = default;
  std::string m_value;
  std::string m_comment;
};

class Properties {
 public:
  Properties() = default;
  Properties(const Properties& other);
  Properties& operator=(const Properties& other);
  virtual ~Properties() = default;

  // Adds the file's entries (a key found again replaces the value and keeps
  // the old comment; keys the file does not mention stay). 0, or -1 when the
  // file cannot be opened. A line without "=" is skipped with a warning.
  int Load(const std::string& path);
  // Writes every entry, in key order, with its comment. 0, or -1.
  int Strore(const std::string& path);
  void list(std::ostream& out);

  std::string GetProperty(const std::string& key, const std::string& def) const;
  // Decimal integer; anything else gives the default.
  int GetIntProperty(const std::string& key, int def) const;
  // "1" on, "0" off; anything else gives the default.
  bool GetBooleanProperty(const std::string& key, bool def) const;
  void SetProperty(const std::string& key, const std::string& value, const std::string& comment);

 private:
  std::map<std::string, ConfigValue> m_entries;
  mutable std::shared_mutex m_entryLock;
  std::mutex m_fileLock;
};
