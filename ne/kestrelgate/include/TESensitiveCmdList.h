#pragma once
// Names of NE commands that carry passwords, keys or user data, TL1 and NE
// MML, whose protocol data must never be dumped.

#include <ace/RW_Thread_Mutex.h>

#include <string>
#include <vector>

class TESensitiveCmdList {
 public:
  static TESensitiveCmdList* Instance();
  static void Destroy();

  // Appends the built-in TL1 and MML names.
  void InitDefaultList();
  // Replaces the configured TL1 names.
  void SetNotPrintTL1CmdList(const std::vector<std::string>& names);
  // True when a configured or built-in TL1 name occurs anywhere in the text.
  bool IsSensitiveTL1Cmd(const std::string& text);
  // The data is a Qx packet (16-byte head, then MML text): true when the
  // text begins with a built-in MML name.
  bool IsSensitiveMmlCmd(const char* data, unsigned long length);

  TESensitiveCmdList(const TESensitiveCmdList&) = delete;
  TESensitiveCmdList& operator=(const TESensitiveCmdList&) = delete;

 private:
  TESensitiveCmdList() = default;

  ACE_RW_Thread_Mutex m_lock;
  std::vector<std::string> m_vecConfigTL1;
  std::vector<std::string> m_vecTL1;
  std::vector<std::string> m_vecMml;
};
