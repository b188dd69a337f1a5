#pragma once
// Helpers shared by the storage sources.
#include <cstdint>
#include <string>
#include <vector>

#include "DaoParam.h"
#include "DmfResChunnelParaDBOper.h"
#include "TelnetParaRecord.h"

namespace stencilry {
namespace detail {

// A comma-separated list of decimal ids; false when an item is anything else.
bool ParseIdList(const std::string& text, std::vector<int64_t>& ids);
// The ids as a bound list ("in ({ids})").
dao::CParamValue IdListParam(const std::vector<int64_t>& ids);
// The login columns of an NE's parameters, alike in a template.
// The login columns of a record; `keyTooLong` is logged when the enciphered
// private key has no byte (one zero byte is stored then).
ColumnValueMap LoginColumnValues(const TelnetParaRecord& r, const char* keyTooLong);

}  // namespace detail
}  // namespace stencilry
