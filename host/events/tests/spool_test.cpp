// The file-backed send queue of reliable events: what was appended survives
// a restart, in order; a torn or damaged tail is dropped, never read as events.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "../src/EventSpool.h"
#include "TestSupport.h"

using zeto_events::EventSpool;
using zeto_events::SpoolRecord;

namespace {

std::vector<std::string> Bodies(const std::vector<SpoolRecord>& records) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.body);
  return out;
}

off_t SizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

TEST(EventSpool, AcceptedEventsSurviveARestartInOrder) {
  tolva_test::TempDir dir;
  const std::string path = dir.File("q/sub/InventoryDB.P1_H1.queue");
  const std::string binary("a\0b", 3);
  std::vector<SpoolRecord> pending;
  std::string error;
  {
    EventSpool spool;
    ASSERT_TRUE(spool.Open(path, pending, error)) << error;
    EXPECT_TRUE(pending.empty());
    ASSERT_TRUE(spool.Append({0x21700f, "id-1", "first"}));
    ASSERT_TRUE(spool.Append({7, "id-2", binary}));
    ASSERT_TRUE(spool.Append({8, "id-3", ""}));
    // One process at a time.
    EventSpool other;
    std::vector<SpoolRecord> none;
    EXPECT_FALSE(other.Open(path, none, error));
    spool.TakeFirst();
  }
  EventSpool spool;
  ASSERT_TRUE(spool.Open(path, pending, error)) << error;
  ASSERT_EQ(2u, pending.size());
  EXPECT_EQ(7u, pending[0].eventId);
  EXPECT_EQ("id-2", pending[0].msgId);
  EXPECT_EQ(binary, pending[0].body);
  EXPECT_EQ("id-3", pending[1].msgId);
  EXPECT_EQ("", pending[1].body);
  // All taken: the file starts over.
  spool.TakeFirst();
  spool.TakeFirst();
  EXPECT_EQ(16, SizeOf(path));
  spool.Close();
  ASSERT_TRUE(spool.Open(path, pending, error)) << error;
  EXPECT_TRUE(pending.empty());
}

TEST(EventSpool, ATornOrDamagedTailIsDropped) {
  tolva_test::TempDir dir;
  const std::string path = dir.File("InventoryDB.P1_H1.queue");
  std::vector<SpoolRecord> pending;
  std::string error;
  struct Case {
    const char* what;
    int cut;   // bytes cut from the end
    int flip;  // byte from the end changed (0: none)
  } cases[] = {{"cut inside the body", 2, 0}, {"cut inside the frame", 30, 0}, {"body changed", 0, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ::unlink(path.c_str());
    {
      EventSpool spool;
      ASSERT_TRUE(spool.Open(path, pending, error)) << error;
      ASSERT_TRUE(spool.Append({1, "id-1", "kept"}));
      ASSERT_TRUE(spool.Append({1, "id-2", "the last event, torn"}));
    }
    off_t size = SizeOf(path);
    if (c.cut > 0) {
      ASSERT_EQ(0, ::truncate(path.c_str(), size - c.cut));
    }
    if (c.flip > 0) {
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(size - c.flip);
      f.put('X');
    }
    EventSpool spool;
    ASSERT_TRUE(spool.Open(path, pending, error)) << error;
    EXPECT_EQ(std::vector<std::string>{"kept"}, Bodies(pending));
    // Later events follow the whole ones.
    ASSERT_TRUE(spool.Append({1, "id-3", "after"}));
    spool.Close();
    ASSERT_TRUE(spool.Open(path, pending, error)) << error;
    EXPECT_EQ((std::vector<std::string>{"kept", "after"}), Bodies(pending));
  }
  // Not a queue file at all: refused, left alone.
  tolva_test::WriteFile(path, "something else entirely");
  EventSpool spool;
  EXPECT_FALSE(spool.Open(path, pending, error));
  EXPECT_EQ("something else entirely", tolva_test::ReadFile(path));
}

}  // namespace
