#pragma once
// Paths of configuration files under the installation root and the process
// folder, a file test, and external commands (the archive program).
#include <string>
#include <vector>

namespace VUDO_util {

bool GetOptionalCfgFile(std::string& path);
std::string GetZETOEnvironment();
std::string GetZETOPath();
bool GetCoreResFilePath(std::string& path);
std::string GetCoreFile(const std::string& name);
// 0, or 1141 for an empty path or a missing installation root.
int GetFullPath(std::string& path);
std::string GetTransZodNemgrPath4AppRoot();
std::string GetNeMgrFile(const std::string& name);
bool IsFileExist(const std::string& path);

// Runs a command in `dir` and waits for it (at most 60 s; a command still
// running then is killed, and the caller is held 8 s more). The command line is split at blanks into an
// argument vector and run without a shell. Its exit status, or -1 when it
// could not be started, did not end in time or ended by a signal.
int execCMD(const std::string& dir, const std::string& cmdLine);
// The same with the argument vector given (argv[0] looked up on PATH).
int execCMD(const std::string& dir, const std::vector<std::string>& argv);
// Unpacks the archive into dir with "7za", overwriting files without asking.
// 0 when the archive program reported success; its exit status, or -1, otherwise.
int extractFile(std::string dir, std::string archive);

}  // namespace VUDO_util

namespace ns_mantlekit {
// The deployment type of this server ("system_type" of the system
// description file), cached after the first successful read; empty when
// unknown.
std::string GetDeployType();
}  // namespace ns_mantlekit
