#pragma once
// What the command handlers of the NE manager stand-in share: the command log
// and the code lists of the table.
#include <json/json.h>

#include <cstdint>
#include <string>

namespace simnemgr {

// Appends the entry as one JSON line to the file named by SIMNEMGR_LOG
// (nothing when unset); the lines of concurrent commands do not mix.
void Note(const Json::Value& entry);

// Whether a list of command codes of the table holds the code.
bool Listed(const Json::Value& list, uint32_t code);

// The end of a command handler: the command noted `e` (with whether it
// decoded), then its answer as the table `t` wants it: ZETO_ERR_DECODE when
// it did not decode, -1 (none) when it is one way (`reply` false) or listed
// "silent", bytes that decode to nothing when listed "garbage", else `out`.
int Answer(const Json::Value& t, uint32_t code, Json::Value& e, bool decoded, bool reply, const std::string& out,
           std::string& answer);

}  // namespace simnemgr
