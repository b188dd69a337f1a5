#pragma once
// Helpers shared by the storage sources.
#include <cstdint>
#include <string>
#include <vector>

#include "DaoParam.h"

namespace stencilry {
namespace detail {

// A comma-separated list of decimal ids; false when an item is anything else.
bool ParseIdList(const std::string& text, std::vector<int64_t>& ids);
// The ids as a bound list ("in ({ids})").
dao::CParamValue IdListParam(const std::vector<int64_t>& ids);

}  // namespace detail
}  // namespace stencilry
