#pragma once
// Canonical form of a SQL text: statements that differ only in layout,
// keyword case, number notation, parameter lists, extra VALUES rows or
// table-alias names come out as the same text.

#include <string>

namespace storehint {

// The normalised copy of `sql`. Throws boost::bad_lexical_cast when a decimal
// number cannot be read as a double, and std::runtime_error when a pattern
// exceeds the regular-expression engine's complexity limit.
std::string NormalizeSqlText(const std::string& sql);

}  // namespace storehint
