#pragma once
// "[Duruz]" diagnostic lines of the message half of the library.
namespace Plinth {
namespace msgdetail {
void Trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// The same at debug level.
void TraceDebug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
}
}  // namespace Plinth
