// The texts of a customer and of a customer filter are overwritten with
// 0xCC before their storage goes back: no released block and no spent
// object still holds them. The allocator of this test binary looks into
// every block it takes back while a scan runs.
#include <gtest/gtest.h>

#include <cstring>

#include "ReleasedMemoryScan.h"
#include "TNCustomerMgr.h"

namespace {

const char kLong[] = "customer-secret-text-0123456789";
const char kShort[] = "Sso-7x";

// Bytes of a spent object that still hold the short text.
bool Holds(const unsigned char* p, size_t n) { return memmem(p, n, kShort, sizeof kShort - 1) != nullptr; }

TEST(Wiping, FilterAndCustomerTextsLeaveNoTrace) {
  auto useAndDrop = [] {
    {
      TEWaveQryCondition cond;
      for (std::string* s : {&cond.name, &cond.abbreviation, &cond.linkman, &cond.phone, &cond.email, &cond.address,
                             &cond.zipcode, &cond.memo, &cond.linkManJob})
        *s = kLong;
    }
    {
      TNCustomerInfo c;
      for (std::string* s : {&c.m_name, &c.m_abbreviation, &c.m_linkman, &c.m_phone, &c.m_email, &c.m_address,
                             &c.m_memo, &c.m_zipcode, &c.m_linkManJob})
        *s = kLong;
    }
  };
  EXPECT_EQ(0, tolva_test::ReleasedBlocksHolding(kLong, useAndDrop)) << "released blocks still held the texts";

  // Short texts live inside the object itself.
  alignas(TEWaveQryCondition) unsigned char cbuf[sizeof(TEWaveQryCondition)];
  auto* cond = new (cbuf) TEWaveQryCondition();
  cond->name = kShort;
  cond->memo = kShort;
  ASSERT_TRUE(Holds(cbuf, sizeof cbuf));
  cond->~TEWaveQryCondition();
  EXPECT_FALSE(Holds(cbuf, sizeof cbuf));

  alignas(TNCustomerInfo) unsigned char ibuf[sizeof(TNCustomerInfo)];
  auto* info = new (ibuf) TNCustomerInfo();
  info->m_linkman = kShort;
  info->m_zipcode = kShort;
  ASSERT_TRUE(Holds(ibuf, sizeof ibuf));
  info->~TNCustomerInfo();
  EXPECT_FALSE(Holds(ibuf, sizeof ibuf));
}

}  // namespace
