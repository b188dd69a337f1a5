// Id range references: forms, equality, appending, assignment and iteration.
#include <gtest/gtest.h>

#include <vector>

#include "IDRangeRef.h"

using NSloomwork::IDRangeRef;

namespace {

// Collects the ids through the iterator, in order and with duplicates, so the tests compare what a
// caller would see whatever form the reference has.
std::vector<uint64_t> Ids(const IDRangeRef& r) {
  std::vector<uint64_t> out;
  for (IDRangeRef::const_iterator it = r.begin(); it != r.end(); ++it) out.push_back(*it);
  return out;
}

TEST(IDRangeRef, FormsFollowTheOperations) {
  IDRangeRef r;
  EXPECT_FALSE(r.IsValid());
  EXPECT_TRUE(Ids(r).empty());
  // Even an invalid reference can be dereferenced at begin(): it gives the largest 64-bit value as
  // a marker, while the loop in Ids still sees no element.
  EXPECT_EQ(18446744073709551615ull, *r.begin());

  r.Append(7);
  EXPECT_EQ(NSloomwork::IDRANGE_SINGLE, r.GetType());
  EXPECT_EQ(std::vector<uint64_t>{7}, Ids(r));
  IDRangeRef seven;
  seven.Append(7);
  EXPECT_TRUE(r == seven);

  r.Append(9);
  EXPECT_EQ(NSloomwork::IDRANGE_MULTI, r.GetType());
  EXPECT_EQ((std::vector<uint64_t>{7, 9}), Ids(r));
  // Appending neither sorts nor removes duplicates: 7, 9 plus 9, 9 gives 7, 9, 9, 9. An empty
  // vector changes nothing.
  r.Append(std::vector<uint64_t>{9, 9});
  EXPECT_EQ((std::vector<uint64_t>{7, 9, 9, 9}), Ids(r));
  r.Append(std::vector<uint64_t>{});
  EXPECT_EQ(4u, Ids(r).size());

  IDRangeRef single;
  single.Append(1);
  single.Append(std::vector<uint64_t>{2, 3});
  EXPECT_EQ((std::vector<uint64_t>{1, 2, 3}), Ids(single));
  IDRangeRef fromInvalid;
  fromInvalid.Append(std::vector<uint64_t>{4});
  // The form follows the number of ids, not the overload used: a vector of one makes a single.
  EXPECT_EQ(NSloomwork::IDRANGE_SINGLE, fromInvalid.GetType());

  r.clear();
  EXPECT_FALSE(r.IsValid());
  EXPECT_TRUE(Ids(r).empty());
}

TEST(IDRangeRef, AssignmentFromVectors) {
  struct Case {
    std::vector<uint64_t> start;  // empty: a new reference
    std::vector<uint64_t> assigned;
    NSloomwork::_IDRangeType form;
  };
  const Case cases[] = {
      {{}, {5}, NSloomwork::IDRANGE_SINGLE},     {{1}, {}, NSloomwork::IDRANGE_INVALID},
      {{}, {}, NSloomwork::IDRANGE_INVALID},     {{1, 2}, {3, 4, 5}, NSloomwork::IDRANGE_MULTI},
      {{1, 2}, {6}, NSloomwork::IDRANGE_SINGLE},
  };
  for (const Case& c : cases) {
    IDRangeRef r;
    // The start value is assigned first so that the second assignment has to replace an existing
    // form, including going back from multi to single or to invalid.
    r = c.start;
    r = c.assigned;
    EXPECT_EQ(c.form, r.GetType());
    EXPECT_EQ(c.assigned, Ids(r));
  }
}

TEST(IDRangeRef, Equality) {
  auto make = [](std::vector<uint64_t> ids) {
    IDRangeRef r;
    r = ids;
    return r;
  };
  struct Case {
    std::vector<uint64_t> a, b;
    bool equal;
  };
  const Case cases[] = {
      {{}, {}, true},         {{}, {5}, false},        {{5}, {5}, true},
      {{5}, {6}, false},      {{5}, {5, 5}, false},    {{5, 5}, {5}, false},
      {{1, 2}, {1, 2}, true}, {{1, 2}, {2, 1}, false}, {{1, 2}, {1, 2, 3}, false},
  };
  for (const Case& c : cases) {
    // Both directions are compared because the two sides may have different forms, and equality
    // has to be symmetric.
    EXPECT_EQ(c.equal, make(c.a) == make(c.b));
    EXPECT_EQ(c.equal, make(c.b) == make(c.a));
  }
  EXPECT_TRUE(IDRangeRef::IsSameRange(5, {5}));
  EXPECT_FALSE(IDRangeRef::IsSameRange(5, {5, 5}));
  EXPECT_TRUE(IDRangeRef::IsSameRange(std::vector<uint64_t>{}, std::vector<uint64_t>{}));

  IDRangeRef broken;
  // A broken multi equals nothing, not even an empty reference, and iterates as empty.
  broken.MakeBrokenMultiForTest();
  EXPECT_FALSE(broken == make({1}));
  EXPECT_FALSE(make({1, 2}) == broken);
  EXPECT_FALSE(broken == make({}));
  EXPECT_TRUE(Ids(broken).empty());
}

TEST(IDRangeRef, CopiesOwnTheirIds) {
  IDRangeRef* src = new IDRangeRef();
  *src = std::vector<uint64_t>{1, 2, 3};
  IDRangeRef copy(*src);
  IDRangeRef assigned;
  assigned.Append(8);
  assigned = *src;
  // The source is cleared and deleted before the checks, so a copy that shared its ids would be
  // caught.
  src->clear();
  delete src;
  EXPECT_EQ((std::vector<uint64_t>{1, 2, 3}), Ids(copy));
  EXPECT_EQ((std::vector<uint64_t>{1, 2, 3}), Ids(assigned));
  IDRangeRef& alias = assigned;
  // Self-assignment must not release the ids before copying them.
  assigned = alias;
  EXPECT_EQ(3u, Ids(assigned).size());
  IDRangeRef invalid;
  assigned = invalid;
  EXPECT_FALSE(assigned.IsValid());
}

}  // namespace
