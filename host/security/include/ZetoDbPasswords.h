#pragma once
// The database passwords of a deployment file ("databases" entries, "*" or a
// database name, each an object or an array of them): stored enciphered under
// the install key (algorithm 19), read back with algorithm 19, then 18.

#include <string>

namespace ZETOsm {

// The tool that stores a database password, named in every refusal.
extern const char* const kDbPasswordTool;

// Enciphers `plain` under the current install key and writes it as the
// "password" of the first object of the entry `dbName` of the deployment
// file at `confPath`; the rest of the file stays as it is, the file is
// rewritten atomically with mode 0600. 0, else an errno-style or cipher code
// with the reason in `error`.
int SetDbPassword(const std::string& confPath, const std::string& dbName, const std::string& plain, std::string& error);

// Re-enciphers every stored password of the deployment file at `confPath`
// under the current key (each read with whichever key of the key file it was
// made under). `before` gets the file's text as it was (to put back with
// RestoreDeployFile); `count` how many passwords were rewritten.
int ReencipherDbPasswords(const std::string& confPath, std::string& before, int& count, std::string& error);
int RestoreDeployFile(const std::string& confPath, const std::string& text);

// True when every non-empty password of the loaded deployment file
// deciphers; else false with one line naming the entry and the tool.
bool CheckDbPasswords(std::string& error);

}  // namespace ZETOsm
