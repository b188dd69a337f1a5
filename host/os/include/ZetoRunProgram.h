#pragma once
// Runs a program from an argument vector (no shell) and waits for its end
// within a time-out. Every child process of the system is run through here.

#include <string>
#include <vector>

// Results besides an exit status (0..255).
constexpr int ZETO_RUN_NOT_STARTED = -1;  // the program could not be started (errno says why)
constexpr int ZETO_RUN_TIMED_OUT = -2;    // it did not end in time: its process group was killed
constexpr int ZETO_RUN_SIGNALLED = -3;    // it ended by a signal

struct ZetoRunOptions {
  // Working directory of the child; empty: this process's.
  std::string dir;
  // The child's standard output is collected here when given (at most
  // 16 MiB are kept); otherwise it goes to /dev/null when `quiet`, or to this
  // process's standard output.
  std::string* output = nullptr;
  bool quiet = false;
  // The child's standard error goes to /dev/null (else to this process's).
  bool quietErrors = false;
  // The longest time the child may run, in milliseconds.
  int timeoutMs = 60000;
};

// Runs argv[0] (a path, or a name searched on PATH) with the arguments, its
// standard input on /dev/null. The child leads a process group of its own,
// so that a child that does not end in time is killed together with every
// process it started. The exit status, or one of the results above.
int ZetoRunProgram(const std::vector<std::string>& argv, const ZetoRunOptions& options);

// The same with standard output inherited and the working directory kept.
int ZetoRunProgram(const std::vector<std::string>& argv, int timeoutMs);

// A short text for a result of ZetoRunProgram ("exit status 3", "killed
// after 30 s without ending", ...), for log lines.
std::string ZetoRunResultText(int result, int timeoutMs);
