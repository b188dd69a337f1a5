#include <gtest/gtest.h>

#include <string>

#include "ZetoHostLog.h"
#include "ZetoUrlForLog.h"

namespace {

struct Case {
  const char* given;
  const char* logged;
};

TEST(UrlForLog, UserInfoIsMaskedAndNothingElse) {
  const Case cases[] = {
      {"nats://op:secret@127.0.0.1:4222", "nats://***@127.0.0.1:4222"},
      {"nats://token@host:4222", "nats://***@host:4222"},
      {"nats://127.0.0.1:4222", "nats://127.0.0.1:4222"},
      {"op:secret@127.0.0.1:4222", "***@127.0.0.1:4222"},
      // Each URL of a list.
      {"nats://a:b@n1:4222,nats://n2:4222, nats://c:d@n3:4222",
       "nats://***@n1:4222,nats://n2:4222, nats://***@n3:4222"},
      // A password with '@' in it: all of the user-info goes.
      {"https://u:p@ss@192.0.2.1/rest", "https://***@192.0.2.1/rest"},
      // An '@' in the path or query is no user-info.
      {"http://127.0.0.1:18080/rest/a@b?x=c@d", "http://127.0.0.1:18080/rest/a@b?x=c@d"},
      {"http://u:p@127.0.0.1:18080/rest/a@b", "http://***@127.0.0.1:18080/rest/a@b"},
      {"http://u:p@[::1]:18080/", "http://***@[::1]:18080/"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.logged, ZetoUrlForLog(c.given)) << c.given;
}

TEST(UrlForLog, EveryUrlOfALineIsMasked) {
  const Case cases[] = {
      {"cannot connect to nats://op:pw@127.0.0.1:4222: timeout",
       "cannot connect to nats://***@127.0.0.1:4222: timeout"},
      {"[POST]url:https://a:b@192.0.2.1:31943/rest/x, timeout:60",
       "[POST]url:https://***@192.0.2.1:31943/rest/x, timeout:60"},
      {"from \"http://x@h/p\" and (ftp://u:v@h2)", "from \"http://***@h/p\" and (ftp://***@h2)"},
      {"mail ann@example.net about http://h/p?by=ann@example.net",
       "mail ann@example.net about http://h/p?by=ann@example.net"},
      {"no url here", "no url here"},
      {"a:@ http:// ://", "a:@ http:// ://"},
  };
  for (const auto& c : cases) {
    std::string line = c.given;
    EXPECT_EQ(std::string(c.given) != c.logged, ZetoMaskUrlsInText(line)) << c.given;
    EXPECT_EQ(c.logged, line) << c.given;
  }
}

// The host log writes lines so masked.
std::string g_caught;
void Catch(int, const char*, const char* text) { g_caught = text; }

TEST(UrlForLog, TheHostLogMasksWhatItWrites) {
  ZetoHostLogSetSink(&Catch);
  ZetoHostLog(ZETO_HLOG_ERROR, "test", "cannot connect to %s", "nats://op:pw@127.0.0.1:4222");
  ZetoHostLogSetSink(nullptr);
  EXPECT_EQ("cannot connect to nats://***@127.0.0.1:4222", g_caught);
}

}  // namespace
