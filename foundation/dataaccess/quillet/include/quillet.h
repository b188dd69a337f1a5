#pragma once
// The process-wide statement-mode switch and small SQL text helpers.

#include <string>

// True: run the data-access layer's named statements; false: run SQL text.
// Decided once per process from the layer's global setting
// "IsEnableXDAOCode" ("0" gives false; absent or any other value gives true)
// and never re-read.
bool IsEnableXDAOCode();

namespace quillet {

// The value as a SQL string literal: enclosed in single quotes, each single
// quote doubled. A null pointer counts as the empty text.
std::string getConditionValue(const char* value);
std::string getConditionValue(const std::string& value);

// "(a) AND (b)"; an empty side gives the other side unchanged.
std::string getAndCondition(const std::string& first, const std::string& second);
// "((a) OR (b))"; an empty side gives the other side unchanged.
std::string getOrCondition(const std::string& first, const std::string& second);

}  // namespace quillet
