// The tree built from a file or buffer, its dispatch and its debug print.
#include <gtest/gtest.h>

#include <cstring>

#include "LoomTestEnv.h"
#include "SDXMLInterpreterMgr.h"
#include "StaticDescXMLParser.h"

using loomtest::Doc;
using loomtest::Write;

namespace {

// Keeps the root it is handed by copying what the test looks at.
class Capture : public XMLInterpreter {
 public:
  int InterpretXMLTag(const XMLTag& tag) override {
    ++calls;
    items.clear();
    if (tag.ppItemList != nullptr) {
      for (XMLItem** p = tag.ppItemList; *p != nullptr; ++p)
        items.push_back(std::string((*p)->pName) + "=" + (*p)->pValue);
    }
    hadChildren = tag.pChildTagList != nullptr;
    return 7;
  }
  int calls = 0;
  bool hadChildren = false;
  std::vector<std::string> items;
};

int ItemCount(const XMLTag& t) {
  if (t.ppItemList == nullptr) return -1;
  int n = 0;
  while (t.ppItemList[n] != nullptr) ++n;
  return n;
}

TEST(LoomTree, ElementsAttributesAndChildrenInDocumentOrder) {
  StaticDescXMLParser p;
  std::string doc = "<root interpreter='x'>text<a k1='1' k2='2' k3='3'><b/></a><!-- c --><a/><?pi x?>more</root>";
  ASSERT_TRUE(p.ParseMemory(doc.data(), static_cast<int>(doc.size())));
  XMLTag* root = p.GetXmlRoot();
  EXPECT_EQ(root->strTagName, "root");
  EXPECT_EQ(root->nIndex, -1);
  ASSERT_NE(root->pChildTagList, nullptr);
  ASSERT_EQ(root->pChildTagList->size(), 2u);  // character data, comments and PIs leave no trace
  XMLTag* a = root->pChildTagList->front();
  EXPECT_EQ(ItemCount(*a), 3);
  EXPECT_EQ(a->ppItemList[3], nullptr);  // four slots, the last null
  EXPECT_STREQ(a->ppItemList[1]->pName, "k2");
  EXPECT_STREQ(a->ppItemList[1]->pValue, "2");
  EXPECT_EQ(a->ppItemList[1]->nIndex, -1);
  XMLTag* second = root->pChildTagList->back();
  EXPECT_EQ(second->ppItemList, nullptr);
  EXPECT_EQ(second->pChildTagList, nullptr);

  // getTag by names follows the first child of each name only.
  const char* ab[] = {"a", "b", nullptr};
  const char* none[] = {nullptr};
  const XMLTag* found = nullptr;
  EXPECT_TRUE(static_cast<const XMLTag*>(root)->getTag(ab, found));
  EXPECT_EQ(found->strTagName, "b");
  EXPECT_TRUE(static_cast<const XMLTag*>(root)->getTag(none, found));
  EXPECT_EQ(found, root);
  const char* ac[] = {"a", "c", nullptr};
  EXPECT_FALSE(static_cast<const XMLTag*>(root)->getTag(ac, found));

  // By index: the parser leaves every index at -1.
  int idx[] = {1, 0};
  XMLTag* byIndex = nullptr;
  EXPECT_FALSE(root->getTag(idx, byIndex));
  second->nIndex = 1;
  EXPECT_TRUE(root->getTag(idx, byIndex));
  EXPECT_EQ(byIndex, second);
}

TEST(LoomTree, GetTagSearchesOnlyBelowTheFirstChildOfAName) {
  StaticDescXMLParser p;
  std::string doc = "<r><a/><a><b/></a></r>";
  ASSERT_TRUE(p.ParseMemory(doc.data(), static_cast<int>(doc.size())));
  const char* ab[] = {"a", "b", nullptr};
  XMLTag* out = nullptr;
  EXPECT_FALSE(p.GetXmlRoot()->getTag(ab, out));
}

TEST(LoomTree, DispatchGoesOnlyToARootNamedRootWithARegisteredInterpreter) {
  auto* cap = new Capture();
  ASSERT_TRUE(SDXMLInterpreterMgr::Instance()->RegisterInterpreter("tree_capture", cap));
  struct Case {
    const char* doc;
    int result;
    int calls;
  } cases[] = {
      {"<root interpreter='tree_capture'/>", 7, 1},
      {"<other interpreter='tree_capture'/>", -1, 0},
      {"<root kind='x'/>", -1, 0},
      {"<root interpreter='not_registered'/>", -1, 0},
  };
  for (const Case& c : cases) {
    cap->calls = 0;
    StaticDescXMLParser p;
    ASSERT_TRUE(p.ParseMemory(c.doc, static_cast<int>(std::strlen(c.doc))));
    EXPECT_EQ(p.OnPostParse(), c.result) << c.doc;
    EXPECT_EQ(cap->calls, c.calls) << c.doc;
  }
  // The empty root: one item, no child list.
  StaticDescXMLParser p;
  const char* doc = "<root interpreter='tree_capture'/>";
  ASSERT_TRUE(p.ParseMemory(doc, static_cast<int>(std::strlen(doc))));
  p.OnPostParse();
  EXPECT_EQ(cap->items, (std::vector<std::string>{"interpreter=tree_capture"}));
  EXPECT_FALSE(cap->hadChildren);

  // A missing file leaves an unnamed root: -1, silently.
  StaticDescXMLParser missing;
  EXPECT_TRUE(missing.ParseFile("/nonexistent/loomwork/x.xml"));
  EXPECT_EQ(missing.OnPostParse(), -1);
}

TEST(LoomTree, ParseErrorNamesFileAndLineAndKeepsTheTreeBuiltBefore) {
  std::vector<std::string> seen;
  ASSERT_TRUE(SDXMLInterpreterMgr::Instance()->RegisterInterpreter("tree_rec", new loomtest::Recorder(&seen)));
  std::string body = "<root interpreter=\"tree_rec\">\n<a id=\"1\"/>\n<a id=\"2\"/>\n\n\n\n<a id=\"3\"></b>\n</root>\n";
  std::string path = Write("tree/broken.xml", body);
  testing::internal::CaptureStdout();
  SDXMLInterpreterMgr::Instance()->ParseXMLFile(path);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Parse error in file " + path + ", at line 7:\n" + XML_ErrorString(XML_ERROR_TAG_MISMATCH) + "\n");
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3"}));

  // A file cut short (no final element end) is reported too, its tree kept.
  seen.clear();
  path = Write("tree/short.xml", "<root interpreter=\"tree_rec\"><a id=\"9\"/>");
  testing::internal::CaptureStdout();
  SDXMLInterpreterMgr::Instance()->ParseXMLFile(path);
  out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.rfind("Parse error in file " + path + ", at line 1:\n", 0), 0u) << out;
  EXPECT_EQ(seen, (std::vector<std::string>{"9"}));

  // A document longer than one 256-byte piece reads whole.
  seen.clear();
  std::string many;
  for (int i = 0; i < 100; ++i) many += "<a id=\"" + std::to_string(i) + "\"/>\n";
  SDXMLInterpreterMgr::Instance()->ParseXMLFile(Write("tree/long.xml", Doc("tree_rec", many)));
  ASSERT_EQ(seen.size(), 100u);
  EXPECT_EQ(seen.back(), "99");
}

TEST(LoomTree, PrintWritesTheSubtree) {
  StaticDescXMLParser p;
  std::string doc = "<r a='1'><b/><c x='y'><d/></c></r>";
  ASSERT_TRUE(p.ParseMemory(doc.data(), static_cast<int>(doc.size())));
  testing::internal::CaptureStdout();
  p.GetXmlRoot()->print(-1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "<tag = r a = 1\n"
            "\t<tag = b\n"
            "\t</tag>\n"
            "\t<tag = c x = y\n"
            "\t\t<tag = d\n"
            "\t\t</tag>\n"
            "\t</tag>\n"
            "</tag>\n");
  testing::internal::CaptureStdout();
  p.GetXmlRoot()->print(0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "<tag = r a = 1 />\n");
  testing::internal::CaptureStdout();
  p.GetXmlRoot()->print(1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "<tag = r a = 1\n\t<tag = b\n\t</tag>\n\t<tag = c x = y\n\t</tag>\n</tag>\n");
}

}  // namespace
