#pragma once
// Runs a program from an argument vector (no shell) and waits for its end
// within a time-out.

#include <string>
#include <vector>

// The program's exit status (0..255); -1 when it cannot be started, -2 when
// it did not end within `timeoutMs` (it is killed then), -3 when it ended by
// a signal. argv[0] is the program's path (or a name searched on PATH).
int ZetoRunProgram(const std::vector<std::string>& argv, int timeoutMs);
