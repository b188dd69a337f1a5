// The XML reader and the file reader: trees, declarations and comments,
// mismatched end tags, end of input, trimming, block sizes, reader modes.
#include <gtest/gtest.h>

#include <sstream>

#include "CCEASXml.h"
#include "TestSupport.h"

using namespace CCEASXml;

namespace {

std::string Dump(const std::string& xml) {
  tolva_test::TempDir d;
  tolva_test::WriteFile(d.File("x.xml"), xml);
  CXmlDocument doc;
  EXPECT_TRUE(doc.load(d.File("x.xml")));
  std::ostringstream out;
  dumpTree(doc, out, 0);
  return out.str();
}

TEST(XmlReader, Trees) {
  const std::string tree = "a[ x = 1 ]\n-------b\n-------c[ y = 2 ]-------(t)\n";
  EXPECT_EQ(tree, Dump("<a x=\"1\"><b/><c y=\"2\">t</c></a>"));
  EXPECT_EQ(tree, Dump("<?xml version=\"1.0\"?>\n<!-- note -->\n<a x=\"1\">\n  <b/>\n  <c y=\"2\"> t </c>\n</a>\n"));
  EXPECT_EQ("a[ v = 1 ]-------(one two)\n", Dump("<a v=\" 1 \">  one two\n</a>"));
  // A mismatched end tag stops the parse: the root keeps no child.
  EXPECT_EQ("a\n", Dump("<a><b></c></a>"));
  // The end of input inside a value: the root keeps its name only.
  EXPECT_EQ("a\n", Dump("<a x=\"1"));
  EXPECT_EQ("\n", Dump(""));  // nothing parsed: an empty root

  CXmlDocument doc;
  EXPECT_FALSE(doc.load("/nonexistent/x.xml"));
  tolva_test::TempDir d;
  tolva_test::WriteFile(d.File("x.xml"), "<a x=\"1\" y=\"2\"/>");
  ASSERT_TRUE(doc.load(d.File("x.xml")));
  ASSERT_NE(nullptr, doc.FindAttribute("y"));
  EXPECT_EQ("2", doc.FindAttribute("y")->value.str());
  EXPECT_EQ(nullptr, doc.FindAttribute("Y"));
}

TEST(XmlReader, CountedStrings) {
  struct Case {
    size_t len, block;
  } cases[] = {{0, 0}, {3, 4}, {4, 8}, {7, 8}, {8, 12}};
  for (const Case& c : cases) {
    light_basic_string s(std::string(c.len, 'x'));
    EXPECT_EQ(c.block, s.capacity_bytes()) << c.len;
    EXPECT_EQ(c.len, s.size());
  }
  light_basic_string s("abcdef");
  s.assign(s.c_str() + 2, 3);  // a part of its own text
  EXPECT_EQ("cde", s.str());
  s = std::string();
  EXPECT_TRUE(s.empty());
  EXPECT_EQ(0, light_basic_string("abc").compare("abc"));
  EXPECT_LT(light_basic_string("ab").compare("abc"), 0);
  EXPECT_GT(light_basic_string("abd").compare("abc"), 0);
  EXPECT_EQ("x: ab!", (std::string("x: ") + light_basic_string("ab") + std::string("!")).str());
}

TEST(XmlReader, FileModes) {
  tolva_test::TempDir d;
  std::string text = "keep";
  EXPECT_FALSE(readFileContent(d.File("none"), text, 0));
  EXPECT_EQ("keep", text);
  tolva_test::WriteFile(d.File("f"), "first\nsecond\nthird\n");
  ASSERT_TRUE(readFileContent(d.File("f"), text, 0));
  EXPECT_EQ("first\nsecond\nthird\n", text);
  EXPECT_TRUE(tolva_test::FileExists(d.File("f")));
  ASSERT_TRUE(readFileContent(d.File("f"), text, 1));
  EXPECT_EQ("second", text);
  EXPECT_FALSE(tolva_test::FileExists(d.File("f")));
  tolva_test::WriteFile(d.File("g"), "only\n");
  ASSERT_TRUE(readFileContent(d.File("g"), text, 1));
  EXPECT_EQ("", text);
  text = "keep";
  tolva_test::WriteFile(d.File("h"), "no line end");
  ASSERT_TRUE(readFileContent(d.File("h"), text, 1));
  EXPECT_EQ("keep", text);
  // UTF-16 LE: "T\0o\0\n\0" then "4\0 \0G\0B\0"; the first line feed's high byte leads the second line.
  tolva_test::WriteFile(d.File("u"), std::string("T\0o\0\n\0004\0 \0G\0B\0", 14));
  ASSERT_TRUE(readFileContent(d.File("u"), text, 2));
  EXPECT_EQ("4 GB", text);
  EXPECT_FALSE(tolva_test::FileExists(d.File("u")));
}

}  // namespace
