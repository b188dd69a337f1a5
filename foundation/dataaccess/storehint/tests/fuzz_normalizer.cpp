// Feeds arbitrary bytes to the SQL normaliser. The two documented exceptions
// (an unreadable number, a pattern over the engine's complexity limit) are
// expected outcomes; anything else (crash, sanitizer report, hang) is a bug.

#include <boost/lexical_cast.hpp>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "SqlNormalizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string sql(reinterpret_cast<const char*>(data), size);
  try {
    const std::string once = storehint::NormalizeSqlText(sql);
    (void)once;
  } catch (const boost::bad_lexical_cast&) {
  } catch (const std::runtime_error&) {
  }
  return 0;
}
