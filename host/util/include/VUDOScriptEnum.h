#pragma once
// Enumerated script parameter values: the text a script shows for a number
// and back, per command code and parameter, from an enumeration description
// file (XML) of the installation:
//
//   <scriptenum>
//     <command code="0x6F0001">
//       <para name="authmode">
//         <value number="0" text="password"/>
//         <value number="1" text="publickey"/>
//       </para>
//     </command>
//   </scriptenum>
//
// A TEScriptEnumDataMgr holds the description open for its lifetime; export
// and import make one for their duration. Conversions while none is open
// fail.
#include <cstdint>
#include <string>

namespace VUDO_script {

class TEScriptEnumDataMgr {
 public:
  // A path relative to the installation root ($APP_ROOT), or absolute.
  explicit TEScriptEnumDataMgr(const std::string& path = "rtsp/InvConcordmgr/zod/concordmgr/conf/script_enum.xml");
  ~TEScriptEnumDataMgr();
  TEScriptEnumDataMgr(const TEScriptEnumDataMgr&) = delete;
  TEScriptEnumDataMgr& operator=(const TEScriptEnumDataMgr&) = delete;
  // 0 when the file was read; otherwise why not (logged).
  int GetResult() const { return m_iResult; }

 private:
  int m_iResult = 0;
};

// The process's script enumeration manager: holds the installation's
// enumeration description open from its creation to its deletion, so that
// ValueC2S / ValueS2C answer outside any one export or import. The single
// object is made and deleted by Instance() / Destroy(), which the script
// base library (libscrivel) supplies.
class TEScriptEnumMgr {
 public:
  // The single object, made on first use; null when the creation lock
  // cannot be taken.
  static TEScriptEnumMgr* Instance();
  // Deletes the single object (nothing without one).
  static void Destroy();
  static TEScriptEnumMgr* m_pInstance;

  TEScriptEnumMgr();
  ~TEScriptEnumMgr();
  TEScriptEnumMgr(const TEScriptEnumMgr&) = delete;
  TEScriptEnumMgr& operator=(const TEScriptEnumMgr&) = delete;
  // 0 when the description was read (see TEScriptEnumDataMgr::GetResult).
  int GetResult() const { return m_data.GetResult(); }

 private:
  TEScriptEnumDataMgr m_data;
};

// The text of `number` for parameter `para` of command `cmdCode`: 0, or -1
// when the description has no such value (text unchanged).
int ValueC2S(uint32_t cmdCode, const std::string& para, int number, std::string& text);
// The number of `text`: 0, or -1 when unknown (number unchanged).
int ValueS2C(uint32_t cmdCode, const std::string& para, const std::string& text, int& number);

}  // namespace VUDO_script
