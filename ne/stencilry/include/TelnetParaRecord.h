#pragma once
// One row of the template or NE parameter table while an operation converts
// between a message and the row. The credential fields hold clear text only
// inside such a record; every text is overwritten with 0xCC when the record
// lets go of it.

#include <cstdint>
#include <list>
#include <string>

namespace stencilry {

// Overwrites every byte of the text with 0xCC, keeping its length.
void WipeText(std::string& text);

// A text that is overwritten with 0xCC when it is destroyed or replaced.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string s) : m_text(std::move(s)) {}
  SecretText(const SecretText& o) : m_text(o.m_text) {}
  SecretText& operator=(const SecretText& o) {
    if (this != &o) {
      WipeText(m_text);
      m_text = o.m_text;
    }
    return *this;
  }
  SecretText& operator=(const std::string& s) {
    WipeText(m_text);
    m_text = s;
    return *this;
  }
  ~SecretText() { WipeText(m_text); }
  const std::string& str() const { return m_text; }
  std::string& mutable_str() { return m_text; }
  size_t size() const { return m_text.size(); }
  bool empty() const { return m_text.empty(); }
  void clear() { WipeText(m_text), m_text.clear(); }

 private:
  std::string m_text;
};

struct TelnetParaRecord {
  int32_t DevID = 0;  // NE id of a parameter row; 0 in a template record
  int32_t AuthMode = 0;
  SecretText LoginUser;
  SecretText LoginPwd;
  int32_t ProtocolVersion = 0;
  int32_t IsEnable = 0;
  int32_t PrivilegeLevel = 0;
  SecretText PrivilegePwd;
  int32_t LoginTimeout = 0;
  int32_t ResponseTimeout = 0;
  int32_t Port = 0;
  int32_t ProtocolType = 0;
  SecretText UserPrivateKey;
  SecretText UserPrivateKeyPwd;
  int32_t TemplateID = 0;  // template id of a template record; 0 in a parameter record
};

using TelnetParaRecordList = std::list<TelnetParaRecord>;

struct TemplateNameEntry {
  int32_t TemplateID = 0;
  std::string TemplateName;
  int32_t TemplateType = 0;
};

}  // namespace stencilry
