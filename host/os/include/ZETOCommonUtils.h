#pragma once
// Facts about the host the system runs on.

#include <string>

class ZETOCommonUtils {
 public:
  // The platform's trace directory: APP_ROOT + "/var/log" when APP_ROOT is
  // set, otherwise "/tmp/tolva/var/log". No trailing separator.
  static std::string getTracePath();
  // This machine's host name, or "localhost" when it cannot be read.
  static std::string getHostName();
  // The host name (gethostname); empty when it cannot be read.
  static std::string hostname();
  // The operating system's name and release ("Linux 6.1.0"), from uname.
  static std::string sysname();
  // The first IPv4 address of an interface that is up and not loopback,
  // else "127.0.0.1".
  static std::string hostipaddr();

  // SQL text escaping for the databases the data-access layer runs on
  // (SQLite and PostgreSQL, both with standard string literals):
  // a value put between single quotes: every "'" doubled.
  static std::string transDBUpdateString(const std::string& value);
  // A value (already escaped for its quotes) put into a LIKE pattern: the
  // escape character, "%" and "_" each preceded by the escape character, so
  // that they match themselves. Use with " ESCAPE '" + getEscapeString() + "'".
  static std::string transDBSearchString(const std::string& value);
  // The escape character of LIKE patterns made by transDBSearchString: "\".
  static std::string getEscapeString();

  // Base64 text (standard alphabet, "=" padding; blanks and line breaks
  // between the characters are skipped) to bytes. False for any other
  // character or a cut-off group; `out` is then empty.
  static bool base64Decode(const std::string& text, std::string& out);
  // Base64 text of the bytes (standard alphabet, "=" padding).
  static std::string base64Encode(const std::string& in);

  // UTF-8 text as wide text; each byte that starts no valid sequence becomes
  // U+FFFD.
  static std::wstring STR2WSTR(const std::string& text);
};
