// The handshake manager: registration, counting per client process, the
// garbage threshold and unregistration.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "PlinthTrace.h"
#include "QuestorTestEnv.h"
#include "kld_frame_questor_175_mgr.h"

using namespace Questor;

namespace {

// The order is process, process handle, desk, control handle: W(5, 7, 1, 10) is traced as Procid =
// 5, ControlHandle = 10, DeskID = 1, ProcHandle = 7.
KLDQueryClientHandle W(uint16_t p, uint16_t h, uint16_t d, uint32_t c) { return {p, h, d, c}; }

// Records what reached it; clearing a window unregisters it, as the window
// manager's handler does.
struct Log {
  std::vector<uint32_t> cleared;
  std::multiset<uint32_t> shaken;
  int tag = 0;
};

// The manager keeps clones, not the handler passed in, so results go to a Log shared by pointer.
// The tag is copied too and tells which registration a clone came from.
class Handler : public CHandshakeEventHandler {
 public:
  Handler(CKLDHandshakeMgr* mgr, Log* log, int tag) : m_mgr(mgr), m_log(log), m_tag(tag) {}
  CHandshakeEventHandler* Clone() override { return new Handler(m_mgr, m_log, m_tag); }
  int OnClearGarbage(const KLDQueryClientHandle& h) override {
    m_log->cleared.push_back(h.iControlHandle);
    m_log->tag = m_tag;
    // Called back from inside ClearGarbage, so the manager has to cope with a window leaving while
    // its pass is still running.
    m_mgr->UnRegister(h);
    // The result names the window, 110 for control handle 10, so a test can see that ClearGarbage
    // hands back what a handler returned.
    return 100 + static_cast<int>(h.iControlHandle);
  }
  int OnHandshake(const KLDQueryClientHandle& h) override {
    m_log->shaken.insert(h.iControlHandle);
    return 0;
  }

 private:
  CKLDHandshakeMgr* m_mgr;
  Log* m_log;
  int m_tag;
};

// A handler that cannot be cloned; registering a window with it must add nothing.
class NoClone : public CHandshakeEventHandler {
 public:
  CHandshakeEventHandler* Clone() override { return nullptr; }
  int OnClearGarbage(const KLDQueryClientHandle&) override { return 0; }
  int OnHandshake(const KLDQueryClientHandle&) override { return 0; }
};

// A handshake names a client, not a window: it counts for every window with the same process and
// process handle.
void Shake(CKLDHandshakeMgr& mgr, uint16_t p, uint16_t h, int times) {
  KLDClientHandle c;
  c.iProcID = p;
  c.iProcHandle = h;
  c.iDeskID = 99;  // the desk is not compared
  for (int i = 0; i < times; ++i) mgr.Handshake(c);
}

}  // namespace

TEST(QuestorHandshake, RegistrationKeepsTheFirstHandlerAndCountsPerProcess) {
  qtest::TraceTap tap;
  CKLDHandshakeMgr mgr;
  Log first, second;
  Handler h1(&mgr, &first, 1), h2(&mgr, &second, 2);
  NoClone bad;
  mgr.Register(W(5, 7, 1, 10), &h1);
  mgr.Register(W(5, 7, 1, 10), &h2);
  EXPECT_TRUE(tap.Has("client handle is exist!"));
  EXPECT_TRUE(
      tap.Has("[CHandshakeMgr::Register] Begin, ClientHandle: Procid = 5, ControlHandle = 10, DeskID = 1, "
              "ProcHandle = 7"));
  mgr.Register(W(5, 7, 2, 11), &h1);
  mgr.Register(W(5, 8, 1, 10), &h1);
  mgr.Register(W(6, 7, 1, 12), &bad);
  EXPECT_TRUE(tap.Has("handshak event clone failed."));
  // Five registrations leave three windows: the repeated one and the one whose clone failed add
  // nothing. Windows that differ only in desk and control handle, or only in process handle, are
  // separate entries.
  EXPECT_EQ(3u, mgr.Size());
  // A new window starts at 13, not 0, which gives it a head start before its first garbage pass.
  EXPECT_EQ(13, mgr.GetHandshakeCount(W(5, 7, 1, 10)));

  Shake(mgr, 5, 7, 2);
  EXPECT_EQ(15, mgr.GetHandshakeCount(W(5, 7, 1, 10)));
  EXPECT_EQ(15, mgr.GetHandshakeCount(W(5, 7, 2, 11)));
  EXPECT_EQ(13, mgr.GetHandshakeCount(W(5, 8, 1, 10)));
  // Two handshakes reach both windows of client 5/7, giving four calls, all through the first
  // handler. Window 5/8 gets none and stays at 13.
  EXPECT_EQ((std::multiset<uint32_t>{10, 10, 11, 11}), first.shaken);
  EXPECT_TRUE(second.shaken.empty());

  // The window registered twice is cleared through its first handler.
  EXPECT_EQ(0, mgr.ClearGarbage(0));  // nothing below 0: counts reset
  EXPECT_EQ(0, mgr.GetHandshakeCount(W(5, 7, 1, 10)));
  // All counts are 0 after the pass before, so a threshold of 1 clears all three windows.
  EXPECT_EQ(110, mgr.ClearGarbage(1));
  EXPECT_EQ(1, first.tag);
  EXPECT_EQ(0u, mgr.Size());
}

TEST(QuestorHandshake, GarbageThresholds) {
  struct Case {
    int threshold, shakes;
    bool garbage;
  };
  // The rows close in on the limit from both sides: at threshold 50, five handshakes are still
  // garbage and six are not; with thirteen handshakes, 118 spares the window and 119 clears it.
  for (const Case& c : std::vector<Case>{{50, 4, true},
                                         {50, 5, true},
                                         {50, 6, false},
                                         {45, 5, false},
                                         {45, 4, true},
                                         {118, 13, false},
                                         {119, 13, true},
                                         {118, 14, false}}) {
    CKLDHandshakeMgr mgr;
    Log log;
    Handler h(&mgr, &log, 1);
    mgr.Register(W(1, 1, 1, 1), &h);
    // Without this pass the starting 13 would be added to the handshakes, and a row with 4 would
    // be judged at 17.
    mgr.ClearGarbage(-1);  // survives, count 0
    Shake(mgr, 1, 1, c.shakes);
    int rc = mgr.ClearGarbage(c.threshold);
    EXPECT_EQ(c.garbage ? 101 : 0, rc) << c.threshold << "/" << c.shakes;
    EXPECT_EQ(c.garbage ? 0u : 1u, mgr.Size()) << c.threshold << "/" << c.shakes;
    if (!c.garbage) {
      // A window that survives starts again from 0, so each pass judges only the handshakes since
      // the one before.
      EXPECT_EQ(0, mgr.GetHandshakeCount(W(1, 1, 1, 1)));
    }
  }
  // A new window survives its first pass up to 118.
  CKLDHandshakeMgr mgr;
  Log log;
  Handler h(&mgr, &log, 1);
  mgr.Register(W(1, 1, 1, 1), &h);
  // No reset this time: the window is judged on its starting 13, as in the row {118, 13}.
  EXPECT_EQ(0, mgr.ClearGarbage(118));
  EXPECT_EQ(1u, mgr.Size());
  CKLDHandshakeMgr emptyMgr;
  EXPECT_EQ(0, emptyMgr.ClearGarbage(1000));
}

TEST(QuestorHandshake, UnknownWindowsChangeNothing) {
  qtest::TraceTap tap;
  CKLDHandshakeMgr mgr;
  Log log;
  Handler h(&mgr, &log, 1);
  mgr.Register(W(1, 2, 3, 4), &h);
  // Differs from the registered window in the control handle alone, which is enough not to match.
  mgr.UnRegister(W(1, 2, 3, 5));
  EXPECT_TRUE(
      tap.Has("[CKLDHandshakeMgr::UnRegister], not find ClientHandle: Procid = 1, ControlHandle = 5, DeskID = "
              "3, ProcHandle = 2"));
  EXPECT_EQ(1u, mgr.Size());
  Shake(mgr, 9, 9, 3);
  EXPECT_EQ(13, mgr.GetHandshakeCount(W(1, 2, 3, 4)));
  mgr.UnRegister(W(1, 2, 3, 4));
  EXPECT_TRUE(
      tap.Has("[CKLDHandshakeMgr::UnRegister],erase KLDQueryClientHandle: Procid = 1, ControlHandle = 4, "
              "DeskID = 3, ProcHandle = 2"));
  EXPECT_EQ(0u, mgr.Size());
  // An unknown window gives -1, which keeps it apart from a known one whose count is 0.
  EXPECT_EQ(-1, mgr.GetHandshakeCount(W(1, 2, 3, 4)));
}

namespace {
// Traces its own destruction, so that a test sees when a clone goes.
class Traced : public CHandshakeEventHandler {
 public:
  ~Traced() override { Plinth::Trace("%s", "traced handler gone"); }
  CHandshakeEventHandler* Clone() override { return new Traced; }
  int OnClearGarbage(const KLDQueryClientHandle&) override { return 0; }
  int OnHandshake(const KLDQueryClientHandle&) override { return 0; }
};
}  // namespace

TEST(QuestorHandshake, ASecondRegistrationDestroysItsCloneBeforeItsLine) {
  qtest::TraceTap tap;
  CKLDHandshakeMgr mgr;
  Traced h;
  mgr.Register(W(3, 4, 5, 6), &h);
  mgr.Register(W(3, 4, 5, 6), &h);
  // Copied before UnRegister and before h itself is destroyed, as both could trace the same "gone"
  // line. The line found here comes from the clone made for the second registration, which is
  // dropped as a duplicate.
  const std::vector<std::string> lines = tap.Lines();
  const auto gone = std::find(lines.begin(), lines.end(), "traced handler gone");
  const auto exists = std::find(lines.begin(), lines.end(), "client handle is exist!");
  ASSERT_NE(lines.end(), gone);
  ASSERT_NE(lines.end(), exists);
  EXPECT_LT(gone - lines.begin(), exists - lines.begin());
  EXPECT_EQ(1u, mgr.Size());
  mgr.UnRegister(W(3, 4, 5, 6));
}
