#pragma once
// The foreign-vendor NE manager's debug channel and small conversions.

#include <cstdint>
#include <set>
#include <string>

class AsnOcts;
class ZetoGnlTask;

namespace VUDO_util {
class TEDebugInterface;
}

// Every database failure of the module.
constexpr long OUTLANDER_ERR_DB = 0x42008125;

// The "outlander" debug channel, looked up once and kept. When the host has
// none, an assertion line goes to the default channel, which then serves, and
// the next call looks again.
VUDO_util::TEDebugInterface* GetOutlanderDebugInterface();
// Replaces the channel lookup (null restores the host's) and forgets the kept
// channel; for tests of a host without the channel.
void SetOutlanderDebugLookup(VUDO_util::TEDebugInterface* (*lookup)(const char* name));

// A line on the module's channel (level 1 errors and outcomes, 3 dumps).
void OutlanderTrace(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// The value dumped on the default channel at level 3 (VUDO_util::AsnTrace:
// its type name, then its printed form).
void OutlanderDumpToDefault(const class AsnType* value);
// Sees every line the module writes (channel name, level, text); null removes
// it. For tests and tools that watch the module.
using OutlanderLineObserver = void (*)(const char* channel, int level, const std::string& text);
void SetOutlanderLineObserver(OutlanderLineObserver observer);

// Port state of an interface status number (up 1, down 2, lowerLayerDown 7):
// 1 -> 1, 2 and 7 -> 0, anything else -> 2.
int ConvertPortStatus(int ifStatus);
// "NE=<neId>,LP=||<ifIndex>|".
std::string MakePortStrUID(int neId, int ifIndex);
// The bytes of an octet string as text, length as stored.
std::string AsnOctsToString(const AsnOcts& octs);

// The caller check of the reads: 0 when the request the task serves comes
// with a valid token (a user's, or a server process's service token); the
// refusal, traced with `what`, otherwise. No token is never served.
uint32_t CheckReadCaller(ZetoGnlTask* task, const char* what);
// The NEs of `nes` the request's caller manages: all of them for a server
// process, only the user's own for a user. 0, or the user directory's
// failure (traced with `what`).
int32_t ManagedNEsOfCaller(ZetoGnlTask* task, const char* what, const std::set<uint64_t>& nes,
                           std::set<uint64_t>& managed);
