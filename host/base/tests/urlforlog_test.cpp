#include <gtest/gtest.h>

#include "ZetoUrlForLog.h"

TEST(UrlForLog, UserInfoIsMaskedAndNothingElse) {
  const struct {
    const char* url;
    const char* logged;
  } cases[] = {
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
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.logged, ZetoUrlForLog(c.url)) << c.url;
}
