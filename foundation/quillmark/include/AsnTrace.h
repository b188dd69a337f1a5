#pragma once
// Dumps a printed ASN.1 value into the log in pieces of about 8 KB that end
// at line ends, each tidied by a fixer function. Works with any value type
// that prints itself as the ASN.1 runtime's values do:
// Print(std::ostream&, unsigned long indent, bool).

#include <sstream>
#include <string>

#include "LocationInfo.h"

void AsnLogFixDefault(std::string& text);

struct AsnTraceParam {
  AsnTraceParam() : logName(nullptr), level(3), fixFunc(&AsnLogFixDefault) {}
  const char* logName;  // null: the calling task's current logger
  int level;
  void (*fixFunc)(std::string&);
};

// A null fixFunc becomes AsnLogFixDefault; the level is clamped to 1..7.
void NormalizeAsnTraceParam(AsnTraceParam* param);
// Drops the hexadecimal form of one printed octet value; true when the line changed.
bool FoldHexComment(std::string& line);
// The dump of an already printed text; a null `printed` writes "ASN is NULL".
void AsnTraceULogText(const std::string* printed, const LocationInfo& loc, AsnTraceParam* param);

template <typename AsnValue>
void AsnTraceULog(const AsnValue* value, const LocationInfo& loc, AsnTraceParam* param) {
  if (value == nullptr) {
    AsnTraceULogText(nullptr, loc, param);
    return;
  }
  std::ostringstream os;
  value->Print(os, 0, true);
  const std::string printed = os.str();
  AsnTraceULogText(&printed, loc, param);
}
