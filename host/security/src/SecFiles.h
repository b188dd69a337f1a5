#pragma once
// File helpers for secret-holding files: atomic writes with mode 0600.

#include <string>

namespace zeto_sec {

// Makes the folder and its parents (new ones with the given mode).
bool MakeDirs(const std::string& dir, unsigned mode);
std::string DirName(const std::string& path);

// Writes content to path atomically with mode 0600 (the folder is made with
// 0700 when missing). With exclusive, fails with EEXIST when the file exists.
// Returns 0 or an errno value.
int WriteSecretFile(const std::string& path, const std::string& content, bool exclusive);

// Reads a whole file. Returns 0, ENOENT, or another errno value. With
// privateOnly, a file that group or others may access gives EPERM.
int ReadSecretFile(const std::string& path, std::string& content, bool privateOnly, unsigned* modeOut = nullptr);

std::string Trim(const std::string& s);

}  // namespace zeto_sec
