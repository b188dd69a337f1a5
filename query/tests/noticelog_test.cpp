// The process-log lines of the change notices: the row count and accepted
// row numbers of each notice, the warning of a missing result column (and
// nothing sent), and a failed send logged with its code and returned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogTestSupport.h"
#include "TestSupport.h"
#include "questor_target.h"

using namespace Questor;

namespace {

// Answers every send with a set code and counts the sends.
class AnsweringNotify : public CUniqNotify {
 public:
  explicit AnsweringNotify(int32_t answer) : m_answer(answer) {}
  int32_t NotifyClient(AsnType&, const KLDQueryClientHandle&) const override {
    ++sends;
    return m_answer;
  }
  mutable int sends = 0;

 private:
  int32_t m_answer;
};

Plinth::CKLDTableObject Rows(const std::vector<std::string>& cols, const std::vector<std::vector<TEValue>>& rows) {
  Plinth::CKLDTableObject t(cols);
  for (const auto& r : rows) {
    t.AddRow(1);
    for (size_t c = 0; c < r.size(); ++c) t.SetCellValue(static_cast<int>(c), t.GetRowCount() - 1, r[c]);
  }
  return t;
}

KLDQueryClientHandle Window(uint32_t wnd) {
  KLDQueryClientHandle h;
  h.iProcID = 3003;
  h.iProcHandle = 4;
  h.iDeskID = 1;
  h.iControlHandle = wnd;
  return h;
}

enum class Kind { kDelete, kUpdate, kAdd };

int32_t Notify(const CUniqNotify& n, Kind kind, const Plinth::CKLDTableObject& change) {
  switch (kind) {
    case Kind::kDelete:
      return n.NotifyDelete(change, Window(7));
    case Kind::kUpdate:
      return n.NotifyUpdate(change, Window(7));
    case Kind::kAdd:
      return n.NotifyAddTail({}, change, Window(7));
  }
  return -1;
}

}  // namespace

TEST(NoticeLog, CountsWarningsAndFailedSends) {
  static tolva_test::TempDir root;
  const std::string dir = tolva_test::StartProcessLog(root.Path(), "noticelog_test");
  ASSERT_FALSE(dir.empty());
  struct Case {
    const char* name;
    Kind kind;
    Plinth::CKLDTableObject change;
    int32_t answer;    // the send's result
    int sends;         // sends made
    const char* text;  // a line the log then holds
  };
  const std::vector<Case> cases = {
      {"delete", Kind::kDelete, Rows({"UQ_DELETE_RESULT"}, {{TEValue(3)}, {TEValue(-1)}, {TEValue(5)}}), 0, 1,
       "Delete Row count = 3.Rows = 3,5,"},
      {"update", Kind::kUpdate,
       Rows({"UQ_UPDATE_RESULT", "Name"}, {{TEValue(0), TEValue("p1")}, {TEValue(-2), TEValue("p2")}}), 0, 1,
       "update Row count = 2.Rows = 0,"},
      {"add", Kind::kAdd, Rows({"iResult", "Name"}, {{TEValue(0), TEValue("x")}}), 0, 1, "Add Row count = 1"},
      {"delete without its column", Kind::kDelete, Rows({"iRowNum"}, {{TEValue(1)}}), 0, 0,
       "Delete Col couldn't be found."},
      {"update without its column", Kind::kUpdate, Rows({"Name"}, {{TEValue("p")}}), 0, 0,
       "update Col couldn't be found."},
      {"add without its column", Kind::kAdd, Rows({"Name"}, {{TEValue("x")}}), 0, 0, "Add Col couldn't be found."},
      {"failed send", Kind::kDelete, Rows({"UQ_DELETE_RESULT"}, {{TEValue(1)}}), 0x42000017, 1,
       "Call Function return Error:NotifyClient(oRsp, oKLDQueryClientHandle)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsweringNotify n(c.answer);
    // A missing column returns 0 without sending; otherwise the send's result.
    EXPECT_EQ(c.sends == 0 ? 0 : c.answer, Notify(n, c.kind, c.change));
    EXPECT_EQ(c.sends, n.sends);
    EXPECT_TRUE(tolva_test::WaitForLogText(dir, c.text));
  }
}
