#pragma once
// Malformed input to a class of the schema table, for the schema suites.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AsnSchemaTestSupport.h"
#include "SchemaTable.h"
#include "SchemaWalk.h"

namespace schemawalk {

// Decoding refuses every malformed form of a filled value of the class (three
// levels deep): cut at every length, `beyond` (the value with a length
// beyond the buffer), a four-octet length far beyond it, a wrong outer tag
// and `deep` (nesting too deep).
inline void ExpectMalformedRefused(const schematable::ClassRow& row, const std::string& deep,
                                   const std::function<std::string(const std::string& good)>& beyond) {
  std::unique_ptr<AsnSequence> src(static_cast<AsnSequence*>(row.create()));
  Filler f;
  f.maxDepth = 3;
  f.Fill(*src);
  std::string good = tolva_test::Enc(*src);
  std::vector<std::string> bad;
  for (size_t n = 0; n < good.size(); ++n) bad.push_back(good.substr(0, n));
  bad.push_back(beyond(good));
  bad.push_back(std::string("\x30\x84\x7f\xff\xff\xff", 6) + good.substr(2));
  std::string wrong = good;
  wrong[0] = 0x31;
  bad.push_back(wrong);
  bad.push_back(deep);
  for (const std::string& b : bad) {
    std::unique_ptr<AsnType> m(row.create());
    EXPECT_NE(Decode(*m, b).code, 0) << tolva_test::Hex(b).substr(0, 80);
  }
}

}  // namespace schemawalk
