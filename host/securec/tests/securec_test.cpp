/*
 * Calls the bounded functions with fitting, oversized, null and overlapping arguments and compares
 * both the result and the bytes left behind. Buffers are often prefilled with a letter, so that a
 * missing terminator or a stray write becomes visible. The wiping test also looks at heap memory
 * at the moment it is released, through an allocator that reports to a flag shared with the test.
 */
#include "securec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(Securec, MemoryFunctions) {
  char buf[8];
  std::memset(buf, 'x', sizeof(buf));
  EXPECT_EQ(memcpy_s(buf, sizeof(buf), "abcd", 4), EOK);
  EXPECT_EQ(std::string(buf, 4), "abcd");

  // Too long for the destination: nothing copied, destination cleared.
  EXPECT_NE(memcpy_s(buf, sizeof(buf), "0123456789", 10), EOK);
  EXPECT_EQ(std::string(buf, sizeof(buf)), std::string(sizeof(buf), '\0'));

  EXPECT_NE(memcpy_s(nullptr, 4, "a", 1), EOK);
  EXPECT_NE(memcpy_s(buf, 0, "a", 1), EOK);
  EXPECT_NE(memcpy_s(buf, sizeof(buf), nullptr, 1), EOK);
  // Bytes 1 to 4 and 0 to 3 of the buffer share three positions, which memcpy_s refuses. The
  // memmove_s check further down accepts the same kind of shift.
  EXPECT_NE(memcpy_s(buf + 1, 4, buf, 4), EOK);  // overlap

  EXPECT_EQ(memset_s(buf, sizeof(buf), 'y', 3), EOK);
  EXPECT_EQ(buf[2], 'y');
  // More than fits: fills what fits and reports failure.
  EXPECT_NE(memset_s(buf, sizeof(buf), 'z', 100), EOK);
  EXPECT_EQ(buf[7], 'z');

  char mv[8] = "abcdef";
  EXPECT_EQ(memmove_s(mv + 1, 7, mv, 6), EOK);
  EXPECT_EQ(std::string(mv, 7), "aabcdef");
}

// One copy and its expected outcome. destMax must stay below 16, the size of the test's buffer,
// because the byte at that index is read afterwards.
struct CopyCase {
  const char* src;
  size_t destMax;
  size_t count;  // 0: strcpy_s
  bool ok;
  const char* expect;
};

TEST(Securec, StringCopiesTruncateAndAlwaysTerminate) {
  const CopyCase cases[] = {
      {"hello", 8, 0, true, "hello"},
      {"hello", 6, 0, true, "hello"},
      {"hello", 5, 0, false, "hell"},
      {"hello", 1, 0, false, ""},
      {"hello", 8, 3, true, "hel"},
      {"hello", 8, 9, true, "hello"},
      {"hello", 3, 5, false, "he"},
      {"", 4, 0, true, ""},
  };
  for (const auto& c : cases) {
    char buf[16];
    std::memset(buf, 'x', sizeof(buf));
    errno_t r = c.count == 0 ? strcpy_s(buf, c.destMax, c.src) : strncpy_s(buf, c.destMax, c.src, c.count);
    EXPECT_EQ(r == EOK, c.ok) << c.src << " into " << c.destMax;
    EXPECT_STREQ(buf, c.expect) << c.src << " into " << c.destMax;
    // The byte just past the stated size must still hold the 'x' from the prefill.
    EXPECT_EQ(buf[c.destMax], 'x') << "wrote past destMax";
  }
  char buf[4];
  EXPECT_NE(strcpy_s(buf, sizeof(buf), nullptr), EOK);
  EXPECT_STREQ(buf, "");
  EXPECT_NE(strcpy_s(nullptr, 4, "a"), EOK);
  EXPECT_NE(strcpy_s(buf, 0, "a"), EOK);

  char cat[8] = "ab";
  EXPECT_EQ(strcat_s(cat, sizeof(cat), "cd"), EOK);
  EXPECT_STREQ(cat, "abcd");
  // Four of the eight bytes are taken, so only "efg" and the terminator fit.
  EXPECT_NE(strcat_s(cat, sizeof(cat), "efgh"), EOK);
  EXPECT_STREQ(cat, "abcdefg");
}

TEST(Securec, PrintfFamily) {
  char buf[8];
  EXPECT_EQ(sprintf_s(buf, sizeof(buf), "%d-%s", 12, "ab"), 5);
  EXPECT_STREQ(buf, "12-ab");
  EXPECT_EQ(sprintf_s(buf, sizeof(buf), "%s", "0123456789"), -1);
  EXPECT_STREQ(buf, "0123456");
  // The count of 3 cuts the text although the buffer has room for more, and that is reported as -1
  // too.
  EXPECT_EQ(snprintf_s(buf, sizeof(buf), 3, "%s", "abcdef"), -1);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(snprintf_s(buf, sizeof(buf), 7, "%s", "abc"), 3);
  // A count above the buffer's capacity has no effect: 8 bytes still give 7 characters.
  EXPECT_EQ(snprintf_s(buf, sizeof(buf), 100, "%s", "abcdefghij"), -1);
  EXPECT_STREQ(buf, "abcdefg");
  EXPECT_EQ(sprintf_s(nullptr, 8, "x"), -1);
  EXPECT_EQ(sprintf_s(buf, 0, "x"), -1);
  char hex[16];
  EXPECT_EQ(sprintf_s(hex, sizeof(hex), "0x%08X", 0xABCu), 10);
  EXPECT_STREQ(hex, "0x00000ABC");
}

TEST(Securec, ScanWithSizedStrings) {
  int a = 0;
  unsigned b = 0;
  char name[8];
  char c = 0;
  // The casts matter: the scanner takes each size as unsigned int, and a size_t passed through the
  // variable arguments would not match.
  EXPECT_EQ(sscanf_s("12 0x1f abc Z", "%d %x %s %c", &a, &b, name, (unsigned)sizeof(name), &c, 1u), 4);
  EXPECT_EQ(a, 12);
  EXPECT_EQ(b, 0x1fu);
  EXPECT_STREQ(name, "abc");
  EXPECT_EQ(c, 'Z');

  // A field longer than its buffer stops the scan without writing past it.
  char small[4];
  int after = -5;
  // "toolong" needs 8 bytes and gets 4. The scan ends there, so %d is not reached and after keeps
  // its -5.
  EXPECT_EQ(sscanf_s("toolong 7", "%s %d", small, (unsigned)sizeof(small), &after), 0);
  EXPECT_STREQ(small, "");
  EXPECT_EQ(after, -5);

  char ip[16];
  int port = 0;
  EXPECT_EQ(sscanf_s("10.1.2.3:8080", "%[^:]:%d", ip, (unsigned)sizeof(ip), &port), 2);
  EXPECT_STREQ(ip, "10.1.2.3");
  EXPECT_EQ(port, 8080);

  long long big = 0;
  int n = 0;
  EXPECT_EQ(sscanf_s("v=9000000000;", "v=%lld%n", &big, &n), 1);
  EXPECT_EQ(big, 9000000000LL);
  // Two characters of "v=" plus ten digits. %n stores this offset but does not add to the returned
  // count of 1.
  EXPECT_EQ(n, 12);
  // Empty input gives -1, while input that is there but does not match gives 0.
  EXPECT_EQ(sscanf_s("", "%d", &a), -1);
  EXPECT_EQ(sscanf_s("x", "%d", &a), 0);
  EXPECT_EQ(sscanf_s("50%", "%d%%", &a), 1);
}

namespace {

// An allocator that, when storage goes back, notes whether every byte of it
// had been overwritten with the wipe byte.
bool g_returnedWiped = false;
// Plugged into a vector, it sees the storage just before it is freed, when reading it is still
// allowed.
template <class T>
struct InspectingAlloc {
  using value_type = T;
  InspectingAlloc() = default;
  // Containers may rebind an allocator to another element type, which needs this conversion.
  template <class U>
  InspectingAlloc(const InspectingAlloc<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
  void deallocate(T* p, size_t n) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(p);
    g_returnedWiped = true;
    // n is the allocated count, not the number of elements in use, so unused capacity would have
    // to be wiped as well.
    for (size_t i = 0; i < n * sizeof(T); ++i) g_returnedWiped = g_returnedWiped && b[i] == kSecretWipeByte;
    ::operator delete(p);
  }
  // It holds no state, so any instance can free what another allocated.
  template <class U>
  bool operator==(const InspectingAlloc<U>&) const { return true; }
  template <class U>
  bool operator!=(const InspectingAlloc<U>&) const { return false; }
};

}  // namespace

TEST(Securec, SecureWipeOverwritesEveryByteUpToTheRelease) {
  std::string text = "s3cret";
  SecureWipe(text);
  EXPECT_EQ(std::string(6, static_cast<char>(kSecretWipeByte)), text);

  std::string empty;
  SecureWipe(empty);
  EXPECT_EQ("", empty);
  SecureWipe(nullptr, 16);  // nothing to wipe

  char buf[8] = "abcdefg";
  SecureWipe(buf + 2, 3);
  // The literal is split because 'f' is a hex digit and would otherwise be read as part of the
  // last \xCC.
  EXPECT_EQ(std::string("ab\xCC\xCC\xCC" "fg"), std::string(buf, 7));
  SecureWipe(buf, 2, 0);
  // The length is given because the text starts with zero bytes, at which a plain literal would
  // end.
  EXPECT_EQ(std::string("\0\0\xCC\xCC\xCC" "fg", 7), std::string(buf, 7));

  g_returnedWiped = false;
  {
    // Leaving the scope frees the vector right after the wipe, which is when the allocator sets
    // the flag.
    std::vector<char, InspectingAlloc<char>> secret(64, 'k');
    SecureWipe(secret.data(), secret.size());
  }
  EXPECT_TRUE(g_returnedWiped);
}
