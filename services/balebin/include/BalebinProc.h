#pragma once
// Child processes of the log archive process: argument vectors, no shell,
// each with a time limit.
#include <string>
#include <vector>

namespace balebin {

// Time limits of the children: tar and gzip of one batch, df, a check
// script.
constexpr int kArchiveTimeLimitMs = 10 * 60 * 1000;
constexpr int kDfTimeLimitMs = 30 * 1000;
constexpr int kScriptTimeLimitMs = 5 * 60 * 1000;

// Splits a command line at blanks (runs of blanks count as one).
std::vector<std::string> SplitCommandLine(const std::string& line);

// Runs argv[0] (looked up on the search path when it holds no '/') with the
// arguments in the working directory, its standard input and output on
// /dev/null (or output into `captured` when given), and waits for it at most
// `timeoutMs`. The exit status; -1 when it could not be started (errno then
// says why), -2 when it did not end in time (it was killed with every
// process it started), -3 when it ended by a signal. Failures are logged.
int RunAndWait(const std::vector<std::string>& argv, const std::string& cwd, std::string* captured = nullptr,
               int timeoutMs = kScriptTimeLimitMs);

// A name as an argument that no program takes for an option: a name that
// begins with '-' gets "./" before it.
std::string AsFileArgument(const std::string& name);

}  // namespace balebin
