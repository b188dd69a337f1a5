#pragma once
// The plug-in's trace: a printf-style line through the host trace client
// under module 3022, written only when that level is on.

namespace rekeyer_detail {

void Trace(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace rekeyer_detail
