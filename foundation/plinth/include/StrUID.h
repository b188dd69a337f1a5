#pragma once
// String UIDs: "KEY=value,KEY=value" containment paths, and separator-joined lists.
#include <memory>
#include <string>

namespace Plinth {

class StrSpliter;

class StrUIDFactory {
public:
  StrUIDFactory();
  ~StrUIDFactory();
  StrUIDFactory(const StrUIDFactory&) = delete;
  StrUIDFactory& operator=(const StrUIDFactory&) = delete;

  StrUIDFactory& Append(const char* key, const char* value);
  StrUIDFactory& Append(const char* key, long value);
  StrUIDFactory& AppendFDN(const char* uid);
  std::string GetStr() const;
  void Clear();

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

class StrUIDParser {
public:
  StrUIDParser();
  ~StrUIDParser();
  StrUIDParser(const StrUIDParser&) = delete;
  StrUIDParser& operator=(const StrUIDParser&) = delete;

  bool Parse(const char* text);
  bool GetValue(std::string& value, const char* key, unsigned long index = 0) const;
  bool GetValue(long& value, const char* key, unsigned long index = 0) const;
  bool GetValue(unsigned long& value, const char* key, unsigned long index = 0) const;
  bool GetValue(StrSpliter& spliter, const char* key, unsigned long index = 0) const;
  std::string GetMOC() const;
  static std::string GetMOC(const char* text);
  static std::string GetParentFDN(const char* text);

  void SetCurToFirst();
  bool Next();
  std::string Type() const;
  std::string StrValue() const;
  long IntValue() const;
  unsigned long UIntValue() const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

class StrLinker {
public:
  explicit StrLinker(char sep);
  ~StrLinker();
  StrLinker(const StrLinker&) = delete;
  StrLinker& operator=(const StrLinker&) = delete;

  StrLinker& operator<<(const char* item);
  StrLinker& operator<<(unsigned long value);
  StrLinker& operator<<(long value);
  const char* operator()() const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

class StrSpliter {
public:
  explicit StrSpliter(char sep);
  StrSpliter(const char* text, char sep);
  ~StrSpliter();
  StrSpliter(const StrSpliter&) = delete;
  StrSpliter& operator=(const StrSpliter&) = delete;

  bool Parse(const char* text);
  StrSpliter& operator>>(long& value);
  StrSpliter& operator>>(unsigned long& value);
  StrSpliter& operator>>(std::string& value);
  StrSpliter& operator>>(char* buffer);
  bool HasNext() const;
  bool HasError() const;
  unsigned int GetValueMask() const;

private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};

}  // namespace Plinth
