#pragma once
// Child processes of the log archive process: argument vectors, no shell.
#include <string>
#include <vector>

namespace balebin {

// Splits a command line at blanks (runs of blanks count as one).
std::vector<std::string> SplitCommandLine(const std::string& line);

// Runs argv[0] (looked up on the search path when it holds no '/') with the
// arguments in the working directory, its standard input and output on
// /dev/null (or output into `captured` when given), and waits for it. The
// exit status, 128 + signal for a child ended by a signal, or -1 when it
// could not be started (errno then says why).
int RunAndWait(const std::vector<std::string>& argv, const std::string& cwd, std::string* captured = nullptr);

}  // namespace balebin
