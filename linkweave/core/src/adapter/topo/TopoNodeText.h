#pragma once
// The values a topology node carries in its native id: after the first ':',
// a number up to the next ':' (its leading digits, 0 when none), and what
// follows the ':' after that ("<kind>:<number>:<x>:<text>").

#include <string>

void ParseTopoNodeText(const std::string& text, long& number, std::string& rest);
