#pragma once
// Text classes of the row-filter syntax, shared by parsing, evaluation and
// translation.
#include <string>

#include "CRowFilter.h"

namespace rowfilter {

std::string Trim(const std::string& text);
std::string Lower(const std::string& text);
// Lower case with each run of blanks and tabs collapsed to one blank.
std::string Collapse(const std::string& text);
std::string RemoveBlanks(const std::string& text);

const MultipleMeaning& BetweenPair();
const MultipleMeaning& InPair();
const MultipleMeaning& LikePair();
const MultipleMeaning& IsNullPair();

bool IsLogical(const std::string& text);
bool IsComparisonSymbol(const std::string& text);
bool IsOperator(const std::string& text);
bool IsIncompleteOperator(const std::string& text);
bool StartsWithLetter(const std::string& text);
// Every byte a digit, but a leading sign and one "." anywhere.
bool IsNumber(const std::string& text);
// The text without one pair of enclosing double quotes.
std::string Unquote(const std::string& text);
bool IsQuoted(const std::string& text);

}  // namespace rowfilter
