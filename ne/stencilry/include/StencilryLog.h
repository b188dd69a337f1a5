#pragma once
// The module's debug channel "stencilry". Credential values never go into a
// line of it.

namespace VUDO_util {
class TEDebugInterface;
}

namespace stencilry {

// The channel, looked up once; the default channel when none can be had.
VUDO_util::TEDebugInterface* GetStencilryDebugInterface();

// A printf-style line at a channel level (1 outcomes and errors, 3 dumps).
void Log(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// "stencilry [IMPLEMENT ERROR]<context>, errCode(<code>)."
void LogError(const char* context, long long code);
// The assertion line "ASSERT: file <file>, line <line> assertion failed for
// '<expression>'." on the platform's default debug channel; the caller goes on.
void LogAssert(const char* file, int line, const char* expression);

// Tests: a function that also receives every line the module writes (null:
// none).
using LogSink = void (*)(int level, const char* text);
void SetLogSink(LogSink sink);

}  // namespace stencilry
