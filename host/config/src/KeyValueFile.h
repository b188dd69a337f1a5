#pragma once
// Parser of the "key = value" files behind registry and resource lookups.

#include <map>
#include <string>

namespace zeto_config {

// Reads the file into keys → values (the first entry of a key wins).
// Returns false when the file cannot be opened.
bool ReadKeyValueFile(const std::string& path, std::map<std::string, std::string>& out);

}  // namespace zeto_config
