#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CExpatImpl.h"

namespace {

// Records the events of the handlers it enables.
class Recorder : public VUDO_util::CExpatImpl<Recorder> {
 public:
  explicit Recorder(bool withText) : m_withText(withText) {}
  void OnPostCreate() {
    EnableElementHandler();
    EnableCharacterDataHandler(m_withText);
  }
  void OnStartElement(const XML_Char* name, const XML_Char** attrs) {
    std::string e = std::string("<") + name;
    for (int i = 0; attrs[i] != nullptr; i += 2) e += std::string(" ") + attrs[i] + "=" + attrs[i + 1];
    events.push_back(e);
  }
  void OnEndElement(const XML_Char* name) { events.push_back(std::string("/") + name); }
  void OnCharacterData(const XML_Char* data, int len) { events.push_back("t:" + std::string(data, len)); }
  std::vector<std::string> events;

 private:
  bool m_withText;
};

TEST(ExpatImpl, HandlersSeeTheDocumentInOrder) {
  const std::string doc = "<a x='1' y='2'><b/>hi</a>";
  Recorder all(true);
  ASSERT_TRUE(all.Create());
  ASSERT_TRUE(all.Parse(doc.data(), static_cast<int>(doc.size())));
  EXPECT_EQ(all.events, (std::vector<std::string>{"<a x=1 y=2", "<b", "/b", "t:hi", "/a"}));

  // Pieces fed through Expat's own buffer; character data left unhandled.
  Recorder elems(false);
  ASSERT_TRUE(elems.Create());
  for (size_t at = 0; at <= doc.size(); at += 4) {
    int n = static_cast<int>(std::min<size_t>(4, doc.size() - at));
    void* buf = elems.GetBuffer(4);
    ASSERT_NE(buf, nullptr);
    std::copy(doc.data() + at, doc.data() + at + n, static_cast<char*>(buf));
    ASSERT_TRUE(elems.ParseBuffer(n, n == 0));
    if (n == 0) break;
  }
  EXPECT_EQ(elems.events, (std::vector<std::string>{"<a x=1 y=2", "<b", "/b", "/a"}));
}

TEST(ExpatImpl, ErrorsCarryLineAndText) {
  Recorder r(false);
  EXPECT_FALSE(r.Parse("<a/>", 4));  // no parser yet
  ASSERT_TRUE(r.Create());
  const std::string bad = "<a>\n<b>\n</a>";
  EXPECT_FALSE(r.Parse(bad.data(), static_cast<int>(bad.size())));
  EXPECT_EQ(r.GetErrorCode(), XML_ERROR_TAG_MISMATCH);
  EXPECT_EQ(r.GetCurrentLineNumber(), 3u);
  EXPECT_STREQ(r.GetErrorString(), XML_ErrorString(XML_ERROR_TAG_MISMATCH));
  // A new Create starts a fresh document.
  ASSERT_TRUE(r.Create());
  EXPECT_TRUE(r.Parse("<c/>", 4));
  r.Destroy();
  EXPECT_FALSE(r.IsCreated());
}

}  // namespace

// The attribute look-up of a start-element handler: exact names, the first
// of a repeated name, an empty text when absent.
TEST(ExpatImpl, AttributeValueByName) {
  const XML_Char* attrs[] = {"funcid", "1,2", "FuncId", "3", "x", "", nullptr};
  const struct {
    const char* name;
    std::string value;
  } cases[] = {{"funcid", "1,2"}, {"FuncId", "3"}, {"x", ""}, {"funci", ""}, {"funcidx", ""}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(c.value, xmlGetAttrValueStr(attrs, c.name)) << c.name;
  EXPECT_STREQ("", xmlGetAttrValueStr(nullptr, "funcid"));
  const XML_Char* none[] = {nullptr};
  EXPECT_STREQ("", xmlGetAttrValueStr(none, "funcid"));
}

// The wrapper is a polymorphic base: a parser deleted through it frees its
// Expat parser and runs the derived destructor.
TEST(ExpatImpl, DeletedThroughTheBase) {
  static bool derivedGone = false;
  struct Owned : VUDO_util::CExpatImpl<Owned> {
    ~Owned() override { derivedGone = true; }
  };
  VUDO_util::CExpatImpl<Owned>* p = new Owned;
  ASSERT_TRUE(static_cast<Owned*>(p)->Create());
  delete p;
  EXPECT_TRUE(derivedGone);
}
