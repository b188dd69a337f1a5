#pragma once
// Functions for users that build TL1 commands.

#include <list>
#include <string>

// Escapes (backslashes doubled, then \ before every ") or unescapes a value
// in place.
void ZetoTL1TranslateStr(std::string& text, bool escape);
// Expands a compound parameter: a&b lists, 1-2-3 lists and ranges
// prefix-start&&end[.++.step]. The kept separator is not split at.
bool ZetoTL1GetComplexParam(const std::string& param, std::list<std::string>& out, const std::string& keptSep);
