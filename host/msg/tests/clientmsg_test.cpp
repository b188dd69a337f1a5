// Client notifications without a message or outside the message transport.
// Their delivery over the transport is shown by the modules that send them.
#include <gtest/gtest.h>

#include "AsnOcts.h"
#include "VUDOClientMsg.h"
#include "ZetoErrorCode.h"

namespace {

TEST(VudoClientMsg, RefusedWithoutAMessageOrTheTransport) {
  EXPECT_EQ(ZETO_ERR_NULL_MSG, VUDO_util::SendClientBCMsg(11534891, nullptr, 3003));
  AsnOcts note("created");
  EXPECT_EQ(ZETO_ERR_NOT_INIT, VUDO_util::SendClientBCMsg(11534891, &note, 3003));
}

}  // namespace
