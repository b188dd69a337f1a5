#pragma once
// Messages composed from language resource texts, and 64-bit number texts.
#include <string>
#include <vector>

#include "TEBasicValue.h"
#include "TELangResMgr.h"

namespace VUDO_util {

long MakeLongLong(long high, unsigned long low);
void SplitLongLong(long value, long& high, unsigned long& low);
std::string BigInt2Str(long value);
long Str2BigInt(const char* text);

// Appends the resource text of key (followed by the code in upper-case
// hexadecimal when code >= 0); false when there is no text.
bool AppendRes(TELangResMgrBase* res, const char* key, int code, std::string& out);
bool AppendRes(const char* key, int code, std::string& out);
// The same, dropping a leading and a trailing 'A' that enclose the text.
bool AppendResAndTrimAChar(TELangResMgrBase* res, const char* key, int code, std::string& out);
bool AppendResAndTrimAChar(const char* key, int code, std::string& out);
// Cuts text at the delimiter into pieces of at most about 240 characters,
// each headed by the numbered note of the resource "NOTE" (its "%d" is the
// number).
void DivisionStr(TELangResMgrBase* res, const char* delimiter, CStdString& text, std::vector<CStdString>& pieces);
// Puts `escape` before every `target` in the text.
void InsertTransferChar(std::string& text, char target, char escape);

}  // namespace VUDO_util
