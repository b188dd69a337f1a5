#pragma once
// A sequence of texts, as the event services take their topic lists.

#include <string>
#include <vector>

namespace ZETOcommon {
using StringSeq = std::vector<std::string>;
}
