#pragma once
// Small functions shared by the inventory modules: port index from an FDN,
// octet-string and time texts, resource texts, the current user, the failed
// SQL trace and the escaping of values put into LIKE patterns.

#include <cstdint>
#include <ctime>
#include <string>

#include "UtilMibPortIndex.h"

class AsnOcts;
namespace dao {
class CExecStatus;
}

namespace UMINV_util {

// The port fields an FDN gives. has* tells which of ONE, NE and slot it holds
// (the others leave the caller's values alone).
struct FdnPortFields {
  bool hasOne = false, hasNe = false, hasSlot = false;
  unsigned long oneId = 0, neId = 0, slotId = 0, portId = 0;
  int shelfId = -1, subSlotId = -1;
  std::string cliName;
};
// False when the FDN does not parse.
bool ParseFdnPortFields(const std::string& fdn, FdnPortFields& out);

// Port index from an FDN ("NE=5,S=3,PP=1|2|7"): ONE, NE and slot set when
// present; shelf (FR, -1 when missing); sub-slot (SS, 65535 = none, else SC,
// else -1); port from the port text (PP, else LP) "a|b|c[|cli]": c with a in
// bits 16.. and the sub-slot in bits 24.., or c alone when a CLI name is
// given. An FDN that does not parse leaves the index untouched.
void ParseIndexFromFDN(const std::string& fdn, ns_utilmib::TNCPPortIndex& index);

// The bytes up to the first zero byte; empty for an empty octet string.
std::string AsnOcts2Str(const AsnOcts& octs);
// The seconds since 1970 of a broken-down UTC time as decimal text ("0" when
// the time cannot be converted).
std::string LocalTime2UTCSTR(tm t);
// The resource text of the key, or the default.
std::string GetResString(const std::string& key, const std::string& defaultText);
// The user behind the current request's token: 0 and the id, the token
// check's code, or -1 without a token.
int GetCurrentUserID(uint32_t& userId);
// 1 and the current user's name; otherwise the user lookup's code or -1.
int GetCurrentUserName(std::string& name);
// Two host trace lines: the SQL text and the status's code and message.
void PrintStatusError(const dao::CExecStatus& status, const char* sql);

// LIKE escaping for bracket-style patterns (database kinds 0 and 1).
std::string ProcessSQLLikeSpecChar(const std::string& text);
// A value for a LIKE pattern inside single quotes, by the database kind of
// the data-access server (Plinth::GetDbType): quotes doubled; kinds 0 and 1
// bracket escapes; kinds 3 and up backslash escapes, for patterns written
// with ESCAPE '\'.
std::string TransSQLLikeSpecChar(const std::string& text);
// The same for a given database kind.
std::string TransSQLLikeSpecChar(const std::string& text, int dbKind);
std::string ProcessSQLLikeSpecChar(const std::string& text, int dbKind);

}  // namespace UMINV_util
