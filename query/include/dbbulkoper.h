#pragma once
// Bulk insertion: one INSERT whose values are "{member.node}" placeholders,
// run by the data-access layer once per element of the record's lists. The
// values are bound, never written into the statement text.

#include <cstdint>
#include <string>

#include "ReflGnlClass.h"

namespace Plinth {

// Inserts the rows of vBuffer into table: "insert into <table> values(" one
// placeholder per member in ascending order of the member names ")".
// iExcCount 0 inserts nothing and gives 0; a failed statement gives
// 0x42000001 (the layer's own code is traced).
int32_t ExcBulkInsert(const std::string& table, refl::CGnlClass& vBuffer, int32_t iExcCount);

// The statement text ExcBulkInsert runs for a table and record.
std::string BulkInsertText(const std::string& table, const refl::CGnlClass& vBuffer);

}  // namespace Plinth
