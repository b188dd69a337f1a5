#pragma once
// The host's diagnostic output: one line of text on the default debug channel.
// `level` is the channel level (0 error, 1 warning, 2 info, 3 debug); `toLog`
// non-zero also writes it into the process log at info level when the channel
// level would drop it.
void ZetoOutputString(const char* text, int level, int toLog);
