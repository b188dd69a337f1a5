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
