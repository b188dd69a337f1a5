// Cross-check with an independent BER implementation: pyasn1 (under
// /usr/bin/python3), given type definitions made from the schema files,
// decodes our encodings into the structure the message holds. Every class
// is sampled, with all OPTIONAL members present and with none.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AsnSchemaTestSupport.h"
#include "SchemaTable.h"
#include "SchemaWalk.h"

TEST(SchemaPyasn1, EveryClassParsesIntoTheExpectedStructure) {
  std::set<std::string> namespaces;
  for (size_t i = 0; i < schematable::kClassCount; ++i) namespaces.insert(schematable::kClasses[i].file);
  std::vector<tolva_test::PeerSample> samples;
  ASSERT_NO_FATAL_FAILURE(tolva_test::AppendClassSamples<schemawalk::Filler>(
      schematable::kClasses, schematable::kClassCount, 3, schemawalk::Json, samples));
  // Every list class too, so that a schema of lists alone is sampled.
  for (size_t i = 0; i < schematable::kListCount; ++i) {
    const schematable::ListRow& row = schematable::kLists[i];
    namespaces.insert(row.file);
    std::unique_ptr<AsnType> l(row.create());
    schemawalk::Filler fill;
    fill.maxDepth = 3;
    fill.FillList(l.get(), row, 0);
    tolva_test::PeerSample s;
    s.type = row.name;
    ASSERT_TRUE(AsnEncode(*l, s.bytes, 1 << 24)) << row.qname;
    schemawalk::Json(*l, s.json);
    s.label = row.qname;
    samples.push_back(s);
  }
  EXPECT_EQ(namespaces.size(), 39u);
  tolva_test::ExpectPyasn1Reads({tolva_test::SourceDir() + "/schemas"}, samples);
}
