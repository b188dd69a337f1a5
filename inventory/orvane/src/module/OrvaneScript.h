#pragma once
// The "cfg-customer" script interface registered by orvane::Init: export
// and import of customers, customer groups, user and user-group
// authorisations as commands 0x650001 told apart by "custom_identity".
#include <string>

#include "VUDOScript.h"

// A new interface object (owned by the module for the process's life).
VUDO_script::ScriptRegeisterIF* NewOrvaneScriptIF();

// Reports a rejected import row into the host's script results
// (TEScriptErrMgr): the script's name, the command's line, the code and the
// resource text of the key, or the key itself.
class ErrObjHandler {
 public:
  virtual ~ErrObjHandler() = default;
  // 0x42008260 "TE_NW_CUSTOMER_NAME_EXIST".
  virtual void ReportNameExist(int unused);
  // 0x42005006 "TEERRORCODE_VPNIDISEXIST".
  virtual void ReportVpnIdExist(int unused);
  virtual void Set(const std::string& name, int row) {
    m_strObjName = name;
    m_iRow = row;
  }
  std::string m_strObjName;
  int m_iRow = 0;
};

// A number as text (classic locale); empty when the conversion fails.
std::string FormatNumberText(int value);
