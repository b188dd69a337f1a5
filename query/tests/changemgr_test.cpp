// The change notifiers and their registry: which notifier serves a type,
// what the default notifier puts into a notice, and the lifetime of a
// notifier registered under several types.
#include <gtest/gtest.h>

#include "AsnCodec.h"
#include "QuestorTestEnv.h"
#include "kld_frame_questor_change_mgr.h"

using namespace Questor;

namespace {

// One notice as the recorder saw it: each row holds the row number, the change type and the extra
// text.
struct Sent {
  std::vector<std::tuple<int, int, std::string>> rows;
  uint32_t control = 0;
};

// Keeps the notice it would send; the registry hands it over on delete.
class Recorder : public CKLDUnifyChangeNotifier {
 public:
  // Both pointers lead to locals of the test while the registry outlives it, so the test has to
  // unregister the recorder before it returns.
  Recorder(std::vector<Sent>* sent, int* alive) : m_sent(sent), m_alive(alive) { ++*m_alive; }
  ~Recorder() override { --*m_alive; }
  int32_t NotifyClient(AsnType& msg, const KLDQueryClientHandle&) const override {
    auto& n = static_cast<AsnKLDResChangeNotify&>(msg);
    Sent s;
    s.control = static_cast<uint32_t>(static_cast<long long>(n.iControlHandle));
    for (const auto& d : n.oResChangeList)
      s.rows.emplace_back(static_cast<int>(static_cast<long long>(d.iRow)),
                          static_cast<int>(static_cast<long long>(d.iChangeType)), d.strExtraInfo.c_str());
    m_sent->push_back(s);
    return 0;
  }

 private:
  std::vector<Sent>* m_sent;
  int* m_alive;
};

// With `fields` set, row i also gets the text f followed by i, which shows later from which source
// row an entry came.
Plinth::CKLDTableObject Result(const char* col, const std::vector<int>& rows, bool fields) {
  Plinth::CKLDTableObject t;
  t.AddCol(col);
  if (fields) t.AddCol("strChangeFields");
  for (size_t i = 0; i < rows.size(); ++i) {
    t.AddRow(1);
    t.SetCellValue(0, static_cast<int>(i), TEValue(rows[i]));
    if (fields) t.SetCellValue(1, static_cast<int>(i), TEValue(std::string("f") + std::to_string(i)));
  }
  return t;
}

}  // namespace

TEST(ChangeNotice, DefaultNotifierContentsAndRegistry) {
  std::vector<Sent> sent;
  int alive = 0;
  auto* reg = CKLDUnifyQueryChangeMgr_R::GetInstance();
  auto* rec = new Recorder(&sent, &alive);
  reg->Register("PORT", rec);
  KLDQueryClientHandle h;
  h.iControlHandle = 77;

  qtest::TraceTap tap;
  // Row -1 is counted in the trace but left out of the notice: of 3, -1 and 5, just 3 and 5 are
  // sent.
  EXPECT_EQ(0, reg->NotifyDelete("PORT", Result("UQ_DELETE_RESULT", {3, -1, 5}, false), h));
  EXPECT_TRUE(tap.Has("[CKLDUnifyChangeNotifier::NotifyDelete] : Delete Row count = 3.Rows = 3,5,"));
  EXPECT_EQ(0, reg->NotifyUpdate("PORT", Result("UQ_UPDATE_RESULT", {-1, 8}, true), h));
  // Added rows are numbered by the list 10, 11; column x, filled with 0, plays no part in the
  // notice.
  EXPECT_EQ(0, reg->NotifyAddTail("PORT", {10, 11}, Result("x", {0, 0}, true), h));
  EXPECT_EQ(0, reg->NotifyAddTail("PORT", {}, Result("x", {}, true), h));
  EXPECT_EQ(0, reg->NotifyDelete("PORT", Result("UQ_DELETE_RESULT", {-1}, false), h));
  EXPECT_EQ(0, reg->NotifyDelete("PORT", Result("other", {1}, false), h));
  EXPECT_EQ(0x42000038, reg->NotifyUpdate("PORT", Result("other", {1}, false), h));
  // Three of the seven calls send a notice. An empty list, a lone -1 and a delete without its
  // result column return 0 with nothing sent, whereas an update without its column returns an
  // error.
  ASSERT_EQ(3u, sent.size());
  using R = std::vector<std::tuple<int, int, std::string>>;
  EXPECT_EQ((R{{3, 0, ""}, {5, 0, ""}}), sent[0].rows);
  EXPECT_EQ(77u, sent[0].control);
  // Row 8 was second in the table, so it keeps f1 although it is the first entry sent.
  EXPECT_EQ((R{{8, 1, "f1"}}), sent[1].rows);
  EXPECT_EQ((R{{10, 2, "f0"}, {11, 2, "f1"}}), sent[2].rows);
  EXPECT_TRUE(tap.Has("[CKLDUnifyQueryChangeMgr_R::NotifyDelete] : find register notify.."));

  // A type without a notifier is served by the default one.
  tap.Clear();
  reg->NotifyDelete("NE", Result("UQ_DELETE_RESULT", {-1}, false), h);
  EXPECT_TRUE(tap.Has("[CKLDUnifyQueryChangeMgr_R::NotifyDelete] : Default m_oKLDUnifyChangeNotifier is used."));

  // One notifier under two types lives until the last of them goes.
  reg->Register("LINK", rec);
  EXPECT_EQ(0, reg->UnRegister("PORT"));
  EXPECT_EQ(1, alive);
  sent.clear();
  reg->NotifyDelete("LINK", Result("UQ_DELETE_RESULT", {2}, false), h);
  EXPECT_EQ(1u, sent.size());
  EXPECT_EQ(0, reg->UnRegister("LINK"));
  EXPECT_EQ(0, alive);
  tap.Clear();
  // Removing a type that is already gone still returns 0; just the trace line tells the
  // difference.
  EXPECT_EQ(0, reg->UnRegister("LINK"));
  EXPECT_TRUE(tap.Has("The notifier may have been deleted."));
}

TEST(ChangeNotice, NoticeEncodesAndRefusesAnotherListTag) {
  AsnKLDResChangeNotify n;
  n.iControlHandle = 5;
  auto* d = n.oResChangeList.Append();
  d->iRow = 1;
  d->iChangeType = 2;
  // The embedded null checks that the text travels by length: 3 comes back, where a C string would
  // end after 1.
  d->strExtraInfo.Set(std::string("a\0b", 3));
  std::string bytes;
  ASSERT_NE(0, AsnEncode(n, bytes));
  AsnKLDResChangeNotify back;
  ASSERT_NE(0, AsnDecode(back, bytes));
  ASSERT_EQ(1u, back.oResChangeList.size());
  EXPECT_EQ(3u, back.oResChangeList.First()->strExtraInfo.Len());
  // The list's SEQUENCE tag (0x30) replaced by a SET tag.
  size_t list = bytes.find('\x30', 2);
  // The search began at offset 2, past the message's own tag and length, so it meets the list's
  // tag first; the control handle 5 contains no 0x30.
  ASSERT_NE(std::string::npos, list);
  bytes[list] = '\x31';
  AsnKLDResChangeNotify bad;
  EXPECT_EQ(0, AsnDecode(bad, bytes));
}
