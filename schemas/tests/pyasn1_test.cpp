// Cross-check with an independent BER implementation: pyasn1 (under
// /usr/bin/python3), given type definitions made from the schema files,
// decodes our encodings into the structure the message holds. Every class
// is sampled, with all OPTIONAL members present and with none.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>

#include "AsnCodec.h"
#include "SchemaTable.h"
#include "SchemaWalk.h"
#include "TestSupport.h"

using schematable::ClassRow;

namespace {

using tolva_test::Hex;

}  // namespace

TEST(SchemaPyasn1, EveryClassParsesIntoTheExpectedStructure) {
  tolva_test::TempDir dir;
  std::string samples = dir.File("samples.txt"), out = dir.File("out.txt");
  std::vector<std::string> expected, names;
  std::set<std::string> namespaces;
  {
    std::ofstream f(samples);
    for (size_t i = 0; i < schematable::kClassCount; ++i) {
      const ClassRow& row = schematable::kClasses[i];
      namespaces.insert(row.file);
      for (bool optionals : {true, false}) {
        std::unique_ptr<AsnSequence> m(static_cast<AsnSequence*>(row.create()));
        schemawalk::Filler fill;
        fill.optionals = optionals;
        fill.maxDepth = 3;
        fill.Fill(*m);
        std::string bytes;
        ASSERT_TRUE(AsnEncode(*m, bytes, 1 << 24)) << row.qname;
        std::string json;
        schemawalk::Json(*m, json);
        f << row.name << ' ' << Hex(bytes) << '\n';
        expected.push_back(json);
        names.push_back(std::string(row.qname) + (optionals ? " (all OPTIONAL)" : " (no OPTIONAL)"));
      }
    }
    // Every list class too, so that a schema of lists alone is sampled.
    for (size_t i = 0; i < schematable::kListCount; ++i) {
      const schematable::ListRow& row = schematable::kLists[i];
      namespaces.insert(row.file);
      std::unique_ptr<AsnType> l(row.create());
      schemawalk::Filler fill;
      fill.maxDepth = 3;
      fill.FillList(l.get(), row, 0);
      std::string bytes;
      ASSERT_TRUE(AsnEncode(*l, bytes, 1 << 24)) << row.qname;
      std::string json;
      schemawalk::Json(*l, json);
      f << row.name << ' ' << Hex(bytes) << '\n';
      expected.push_back(json);
      names.push_back(row.qname);
    }
  }
  EXPECT_EQ(namespaces.size(), 38u);
  tolva_test::ChildProcess p;
  ASSERT_TRUE(p.Start({"/usr/bin/python3", tolva_test::SourceDir() + "/schemas/tests/pyasn1_schema_peer.py",
                       tolva_test::SourceDir() + "/schemas", samples},
                      {}, out));
  ASSERT_EQ(p.Wait(120000), 0) << tolva_test::ReadFile(out);
  std::string text = tolva_test::ReadFile(out);
  std::vector<std::string> lines = tolva_test::SplitLines(text);
  ASSERT_EQ(lines.size(), expected.size()) << text.substr(0, 2000);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << names[i];
}
