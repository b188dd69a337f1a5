#pragma once
// The auto-detection module's debug channel, its codes and small helpers.

#include <cstdint>
#include <string>
#include <vector>

namespace VUDO_util {
class TEDebugInterface;
}

// Every database failure of the module.
constexpr int32_t SCOUTRY_ERR_DB = 0x42008244;
// Records the cache cannot take any more.
constexpr size_t SCOUTRY_MAX_RECORDS = 300000;
// Longest password (and cipher text) the parameter table takes.
constexpr size_t SCOUTRY_MAX_PASSWD = 4096;

// The "scoutry" debug channel; the default channel when the host has none.
VUDO_util::TEDebugInterface* GetScoutryDebugInterface();
// A line on the module's channel (1 errors, 2 operations, 3 details).
void ScoutryTrace(int level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Sees every line the module writes; null removes it. For tests and tools.
using ScoutryLineObserver = void (*)(int level, const std::string& text);
void SetScoutryLineObserver(ScoutryLineObserver observer);

// Each number in decimal followed by the separator, cut at the last separator.
std::string JoinIds(const std::vector<uint64_t>& ids, const std::string& separator);
