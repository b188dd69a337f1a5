/*
 * Tests the BER encoder and decoder of CEndeCode against exact bytes, round trips and malformed
 * input. The tests share one codec, which reads its structure descriptions from a file that Codec
 * writes on first use. Build, Header and Nest produce the byte strings, and CParaSet holds the
 * values on both sides. The global new and delete are replaced for the whole process, so that one
 * test can measure the largest allocation made during a build.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "EndeCode.h"
#include "ParaSet.h"
#include "TestSupport.h"

using Plinth::CEndeCode;
using Plinth::CParaSet;

namespace {

using Bytes = std::vector<unsigned char>;

// The largest single allocation while `g_track` is set.
std::atomic<bool> g_track{false};
std::atomic<size_t> g_largest{0};

// The descriptor file sits under the installation root the process is given.
CEndeCode* Codec() {
  // Never deleted, so the directory lasts as long as the process. The file is written and closed
  // and APP_ROOT is set before the first Instance call below, which lets the codec find them.
  static tolva_test::TempDir* root = nullptr;
  if (!root) {
    root = new tolva_test::TempDir();
    std::string dir = root->Path() + "/rtsp/DIVUdavu/zod/frame/conf";
    std::string cmd = "mkdir -p '" + dir + "'";
    EXPECT_EQ(0, std::system(cmd.c_str()));
    std::ofstream f(dir + "/MCDB..kld_desc_Asn1ParaDesc.bcp");
    // Six fields a line: structure number, a second number, name, type, inner type and tag. Types
    // seen here are 2 integer, 4 string, 9 real, 256 wrapper, 257 array, or another structure's
    // number; tag -1 means the type's own tag. The lines mix "#$", tabs and spaces, one ends in CR
    // LF, one is blank and the last has no line end, so loading covers all of these.
    f << "1100#$0#$a#$2#$-1#$-1\n"
         "1100#$0#$b#$4#$-1#$129\n"
         "1100#$0#$c#$257#$2#$-1\n"
         "1101\t0\ta\t2\t-1\t-1\r\n"
         "1101 0 b 4 -1 129\n"
         "1101 0 c 257 2 162\n"
         "1102 0 list 257 2 -1\n"
         "1103 0 a 2 -1 -1\n"
         "1103 0 opt 4 -1 130\n"
         "1103 0 z 2 -1 -1\n"
         "1104 0 x 2 -1 -1\n"
         "1104 0 y 2 -1 130\n"
         "1105 0 x 2 -1 -1\n"
         "1105 0 y 2 -1 -1\n"
         "1106 0 s 4 -1 -1\n"
         "1200 0 bad 2 -1\n"
         "1200 0 bad 2 -1 -1 9\n"
         "\n"
         "1107 0 r 9 -1 -1\n"
         "1108 0 w 256 -1 160\n"
         "1108 0 n 2 -1 -1\n"
         "1109 0 a 2 -1 -1\n"
         "1109 0 self 1109 -1 161\n"
         "1110 0 in 1104 -1 -1\n"
         "1110 0 y 2 -1 130";
    f.close();
    setenv("APP_ROOT", root->Path().c_str(), 1);
  }
  return CEndeCode::Instance();
}

// An empty result means that the build was refused. Otherwise the drop in remain must equal the
// bytes written, which ties the two ways the codec reports its progress to each other.
Bytes Build(CParaSet& p, int type, bool asString = false, size_t room = 4096) {
  Bytes buf(room);
  int remain = static_cast<int>(room);
  unsigned char* e = asString ? Codec()->buildAsString(p, buf.data(), remain, type, -1, -1)
                              : Codec()->build(p, buf.data(), remain, type, -1, -1);
  if (!e) return Bytes();
  EXPECT_EQ(static_cast<int>(room) - remain, e - buf.data());
  buf.resize(static_cast<size_t>(e - buf.data()));
  return buf;
}

// BER header of a definite length.
Bytes Header(unsigned char tag, size_t len) {
  Bytes h{tag};
  if (len < 128) {
    h.push_back(static_cast<unsigned char>(len));
  } else {
    // Uses the fewest length bytes: 300 gives 0x82 0x01 0x2C. The codec's own structures differ,
    // as they use the three-byte form 0x83 even for short content, so their expected headers are
    // spelled out in the tests.
    int n = len < 256 ? 1 : len < 65536 ? 2 : 3;
    h.push_back(static_cast<unsigned char>(0x80 + n));
    for (int i = n - 1; i >= 0; --i) h.push_back(static_cast<unsigned char>(len >> (8 * i)));
  }
  return h;
}

// `levels` elements with the given header tag around `inner`, outermost
// first; each element's content starts with `prefix`.
Bytes Nest(unsigned char tag, size_t levels, const Bytes& inner, const Bytes& prefix = {}) {
  // The sizes are worked out from the inside, then the headers are written from the outside, so
  // nothing has to be moved even with 100000 levels. Two levels of 0xA0 around 02 01 05 have the
  // sizes 3, 5 and 7 and give A0 05 A0 03 02 01 05.
  std::vector<size_t> lens{inner.size()};
  for (size_t i = 0; i < levels; ++i) {
    size_t content = prefix.size() + lens.back();
    lens.push_back(Header(tag, content).size() + content);
  }
  Bytes out;
  out.reserve(lens.back());
  for (size_t i = levels; i > 0; --i) {
    Bytes h = Header(tag, prefix.size() + lens[i - 1]);
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), prefix.begin(), prefix.end());
  }
  out.insert(out.end(), inner.begin(), inner.end());
  return out;
}

}  // namespace

// Every plain form of new and delete of the process, on malloc and free, so
// that the largest request can be seen. Out of line, so that callers never
// see the malloc and free behind them.
namespace {
void* Allocate(size_t n) {
  if (g_track.load(std::memory_order_relaxed)) {
    size_t prev = g_largest.load();
    // A failed exchange reloads prev, so the loop ends once the value is stored or another thread
    // has stored one at least as large.
    while (n > prev && !g_largest.compare_exchange_weak(prev, n)) {
    }
  }
  // malloc may return null for 0 bytes, which operator new would take for a lack of memory.
  return std::malloc(n == 0 ? 1 : n);
}
}  // namespace

__attribute__((noinline)) void* operator new(size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new[](size_t n) {
  if (void* p = Allocate(n)) return p;
  throw std::bad_alloc();
}
__attribute__((noinline)) void* operator new(size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
__attribute__((noinline)) void* operator new[](size_t n, const std::nothrow_t&) noexcept { return Allocate(n); }
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, size_t) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

// A wrapper field is built in the output buffer itself, whatever room the
// buffer has left, and read back.
TEST(EndeCode, WrapperFieldsAreBuiltInPlace) {
  CParaSet p("msg");
  p["w"] = 5;
  p["n"] = 7;
  // The content is 8 bytes: the wrapper A0 03 around the integer 02 01 05, then 02 01 07 for n.
  EXPECT_EQ((Bytes{0x30, 0x83, 0x00, 0x00, 0x08, 0xA0, 0x03, 0x02, 0x01, 0x05, 0x02, 0x01, 0x07}), Build(p, 1108));
  CParaSet big("msg");
  big["w"] = std::string(300, 'x');
  big["n"] = 1;
  const size_t room = 32u << 20;
  Bytes buf(room);
  int remain = static_cast<int>(room);
  // The codec is already loaded by the Build call above, so only this build is measured. With 32
  // MiB of room, a working copy of the buffer would go far beyond the limit of 1 MiB.
  g_largest = 0;
  g_track = true;
  unsigned char* e = Codec()->build(big, buf.data(), remain, 1108, -1, -1);
  g_track = false;
  ASSERT_NE(nullptr, e);
  EXPECT_LT(g_largest.load(), size_t{1} << 20) << "no copy of the remaining room";
  Bytes wire(buf.data(), e);
  // Index 5 follows the structure header 30 83 and its three length bytes. The string takes 4 +
  // 300 = 304 bytes, too many for a short length, so the wrapper needs 0x82 and two length bytes.
  EXPECT_EQ(0xA0, wire[5]);
  EXPECT_EQ(0x82, wire[6]) << "long length form moved in place";
  CParaSet back("back");
  int left = static_cast<int>(wire.size());
  ASSERT_EQ(wire.data() + wire.size(), Codec()->parse(back, wire.data(), left, 1108, -1, -1));
  EXPECT_EQ(std::string(300, 'x'), back["w"].asString());
  EXPECT_EQ(1, back["n"].asInt());
  // Exactly the room needed, and one byte less.
  Bytes exact(wire.size());
  remain = static_cast<int>(exact.size());
  EXPECT_NE(nullptr, Codec()->build(big, exact.data(), remain, 1108, -1, -1));
  // The buffer really has the missing byte; only remain says otherwise, so the build must go by
  // remain.
  remain = static_cast<int>(exact.size()) - 1;
  EXPECT_EQ(nullptr, Codec()->build(big, exact.data(), remain, 1108, -1, -1));
}

// Wrappers nested a hundred thousand deep are read in place; structures
// nested deeper than the parser follows are refused, not a stack overflow.
TEST(EndeCode, DeepNestingIsReadOrRefusedSafely) {
  Bytes deep = Nest(0xA0, 100000, {0x02, 0x01, 0x05});
  CParaSet v("v");
  int remain = static_cast<int>(deep.size());
  ASSERT_EQ(deep.data() + deep.size(), Codec()->parse(v, deep.data(), remain, 256, -1, -1));
  EXPECT_EQ(0, remain);
  EXPECT_EQ(5, v.asInt());

  // 1109 holds an optional 1109 (implicitly tagged 0xA1): chains of them.
  auto chain = [](size_t levels) {
    const Bytes a = {0x02, 0x01, 0x01};
    // Tag 0xA1 takes the place of the structure's own 0x30, so each level has a single header. The
    // outermost structure keeps 0x30, and its length is filled in by hand.
    Bytes inner = Nest(0xA1, levels, a, a);
    Bytes out = {0x30, 0x83, 0, 0, 0};
    size_t len = a.size() + inner.size();
    out[2] = static_cast<unsigned char>(len >> 16);
    out[3] = static_cast<unsigned char>(len >> 8);
    out[4] = static_cast<unsigned char>(len);
    out.insert(out.end(), a.begin(), a.end());
    out.insert(out.end(), inner.begin(), inner.end());
    return out;
  };
  // 20 levels must be read to the end, while 100000 must give null and leave the process running.
  for (auto [levels, readable] : std::vector<std::pair<size_t, bool>>{{20, true}, {100000, false}}) {
    Bytes wire = chain(levels);
    CParaSet q("q");
    remain = static_cast<int>(wire.size());
    unsigned char* e = Codec()->parse(q, wire.data(), remain, 1109, -1, -1);
    EXPECT_EQ(readable ? wire.data() + wire.size() : nullptr, e) << levels;
    if (readable) {
      // q itself is not counted, so the depth equals the number of 0xA1 levels.
      CParaSet* n = &q;
      size_t depth = 0;
      while ((n = n->find("self")) != nullptr) ++depth;
      EXPECT_EQ(levels, depth);
    }
  }
}

TEST(EndeCode, DescriptorFileLoads) {
  const auto& d = Codec()->Descriptors();
  EXPECT_EQ(0u, d.count(1200));  // five and seven fields: skipped
  // The three lines of 1101 use different separators and line ends and must still form one
  // structure, in file order.
  ASSERT_EQ(3u, d.at(1101).size());
  EXPECT_EQ("a", d.at(1101)[0].name);
  EXPECT_EQ(-1, d.at(1101)[0].tag);
  EXPECT_EQ(162, d.at(1101)[2].tag);
  // 1107 stands behind the two bad lines and the blank one, so its presence shows that loading
  // went on after them.
  EXPECT_EQ(1u, d.count(1107));
}

TEST(EndeCode, StructureExampleBytes) {
  CParaSet p("msg");
  p["a"] = 5;
  p["b"] = std::string("xy");
  // Content of 9 bytes: 02 01 05 for a, 81 02 78 79 for b, whose tag 129 replaces the string tag,
  // and 30 00 for c. Field c was never set, but it has no tag of its own and is written as an
  // empty array.
  EXPECT_EQ((Bytes{0x30, 0x83, 0x00, 0x00, 0x09, 0x02, 0x01, 0x05, 0x81, 0x02, 0x78, 0x79, 0x30, 0x00}),
            Build(p, 1100));
  CParaSet q("msg");
  q["a"] = 5;
  q["b"] = std::string("xy");
  // Here c carries the tag 162, so the unset field is left out and the content shrinks to 7 bytes.
  EXPECT_EQ((Bytes{0x30, 0x83, 0x00, 0x00, 0x07, 0x02, 0x01, 0x05, 0x81, 0x02, 0x78, 0x79}), Build(q, 1101));

  Bytes wire = Build(p, 1100);
  CParaSet back("back");
  int remain = static_cast<int>(wire.size());
  unsigned char* e = Codec()->parse(back, wire.data(), remain, 1100, -1, -1);
  ASSERT_EQ(wire.data() + wire.size(), e);
  EXPECT_EQ(0, remain);
  EXPECT_EQ(5, back["a"].asInt());
  EXPECT_STREQ("xy", back["b"].asString());
  ASSERT_NE(nullptr, back.find("c"));
  EXPECT_EQ(CParaSet::VT_ARRAY, back.find("c")->type());
  EXPECT_EQ(0, back.find("c")->count());
}

TEST(EndeCode, IntegerAndLengthBytes) {
  struct Case {
    int value;
    Bytes bytes;
  } ints[] = {{-1, {0x02, 0x01, 0xFF}}, {128, {0x02, 0x02, 0x00, 0x80}}, {0, {0x02, 0x01, 0x00}},
              {-129, {0x02, 0x02, 0xFF, 0x7F}}, {0x7FFFFFFF, {0x02, 0x04, 0x7F, 0xFF, 0xFF, 0xFF}}};
  for (const Case& c : ints) {
    CParaSet n("n", c.value);
    EXPECT_EQ(c.bytes, Build(n, -1)) << c.value;
    CParaSet back("b");
    int remain = static_cast<int>(c.bytes.size());
    Bytes in = c.bytes;
    ASSERT_NE(nullptr, Codec()->parse(back, in.data(), remain, 2, -1, -1));
    EXPECT_EQ(c.value, back.asInt());
  }
  CParaSet s200("s");
  s200 = std::string(200, 'a');
  Bytes b = Build(s200, -1);
  ASSERT_GE(b.size(), 3u);
  // 200 is 0xC8 and no longer fits the short form, which ends at 127; 70000 below is 0x011170 and
  // takes three length bytes.
  EXPECT_EQ(0x81, b[1]);
  EXPECT_EQ(0xC8, b[2]);
  CParaSet s70k("s");
  s70k = std::string(70000, 'a');
  b = Build(s70k, -1, false, 80000);
  ASSERT_GE(b.size(), 5u);
  EXPECT_EQ((Bytes{0x04, 0x83, 0x01, 0x11, 0x70}), Bytes(b.begin(), b.begin() + 5));

  CParaSet r("r");
  r = 2.5;
  // Type -1 lets the value decide the element: a double gives tag 0x09. 2.5 has an exact binary
  // form, so it has to come back unchanged.
  b = Build(r, -1);
  ASSERT_FALSE(b.empty());
  EXPECT_EQ(0x09, b[0]);
  CParaSet rb("rb");
  int remain = static_cast<int>(b.size());
  ASSERT_NE(nullptr, Codec()->parse(rb, b.data(), remain, 9, -1, -1));
  EXPECT_DOUBLE_EQ(2.5, rb.asDouble());
}

TEST(EndeCode, OptionalAndMissingFields) {
  // a = 1, no opt, z = 3: the optional field is left out and z read from the same place.
  Bytes in = {0x30, 0x06, 0x02, 0x01, 0x01, 0x02, 0x01, 0x03};
  CParaSet p("p");
  int remain = static_cast<int>(in.size());
  ASSERT_EQ(in.data() + in.size(), Codec()->parse(p, in.data(), remain, 1103, -1, -1));
  EXPECT_EQ(nullptr, p.find("opt"));
  EXPECT_EQ(3, p["z"].asInt());

  Bytes only = {0x30, 0x03, 0x02, 0x01, 0x01};
  CParaSet q("q");
  remain = static_cast<int>(only.size());
  // Both structures lack y at the end of the content. In 1104 the field has tag 130 and may be
  // missing; in 1105 it has tag -1 and its absence makes the parse fail.
  EXPECT_NE(nullptr, Codec()->parse(q, only.data(), remain, 1104, -1, -1));  // tag 130 field skipped
  CParaSet r("r");
  remain = static_cast<int>(only.size());
  EXPECT_EQ(nullptr, Codec()->parse(r, only.data(), remain, 1105, -1, -1));  // default-tag field fails
}

TEST(EndeCode, AStructuresFieldsEndWithItsContent) {
  // The nested structure {x = 7} has no y; the y behind it (same tag 0x82) is
  // the outer structure's and must not be read into the nested one.
  Bytes in = {0x30, 0x08, 0x30, 0x03, 0x02, 0x01, 0x07, 0x82, 0x01, 0x09};
  CParaSet p("p");
  int remain = static_cast<int>(in.size());
  ASSERT_EQ(in.data() + in.size(), Codec()->parse(p, in.data(), remain, 1110, -1, -1));
  EXPECT_EQ(0, remain);
  EXPECT_EQ(7, p["in"]["x"].asInt());
  // The dotted name looks up y inside the field in.
  EXPECT_EQ(nullptr, p.find("in.y"));
  ASSERT_NE(nullptr, p.find("y"));
  EXPECT_EQ(9, p["y"].asInt());
}

TEST(EndeCode, SingleArrayDescriptor) {
  CParaSet p("p");
  p["list"][0] = 1;
  p["list"][1] = 2;
  Bytes wire = Build(p, 1102);
  ASSERT_FALSE(wire.empty());
  EXPECT_EQ(0x30, wire[0]);
  // Index 5 is again the first byte behind the five-byte structure header.
  EXPECT_EQ(0x30, wire[5]);  // the array inside the outer structure
  // Drops the outer header. For a structure whose only field is an array, the parser must also
  // accept the array alone, and back then becomes that array itself, without a field named list.
  Bytes bare(wire.begin() + 5, wire.end());
  CParaSet back("back");
  int remain = static_cast<int>(bare.size());
  ASSERT_NE(nullptr, Codec()->parse(back, bare.data(), remain, 1102, -1, -1));
  ASSERT_EQ(CParaSet::VT_ARRAY, back.type());
  ASSERT_EQ(2, back.count());
  EXPECT_EQ(2, back[1].asInt());
}

TEST(EndeCode, PairsAsString) {
  CParaSet pairs("pairs");
  pairs["v"] = 42;
  Bytes buf(256);
  int remain = 256;
  unsigned char* e = Codec()->buildAsString(pairs, buf.data(), remain, 257, 258, -1);
  ASSERT_NE(nullptr, e);
  buf.resize(static_cast<size_t>(e - buf.data()));
  // The number is sent as the string "42": tag 04, length 2 and the digits 34 32.
  Bytes value = {0x04, 0x02, 0x34, 0x32};
  EXPECT_NE(buf.end(), std::search(buf.begin(), buf.end(), value.begin(), value.end()));
  // buildAsString also changes its input: the integer in pairs is a string afterwards, so a caller
  // cannot count on the old type.
  EXPECT_EQ(CParaSet::VT_STRING, pairs["v"].type());
  EXPECT_STREQ("42", pairs["v"].asString());

  CParaSet back("back");
  remain = static_cast<int>(buf.size());
  ASSERT_NE(nullptr, Codec()->parse(back, buf.data(), remain, 257, 258, -1));
  EXPECT_EQ(CParaSet::VT_STRUCT, back.type());
  EXPECT_STREQ("42", back["v"].asString());
}

TEST(EndeCode, BadInputIsRefused) {
  CParaSet p("msg");
  p["a"] = 5;
  p["b"] = std::string("xy");
  Bytes wire = Build(p, 1100);
  // Every truncation is refused without reading past the end of the copy.
  for (size_t n = 0; n < wire.size(); ++n) {
    // The copy holds exactly n bytes, so a read beyond them leaves the allocation instead of
    // landing in valid data. For n = 0 a null pointer is passed.
    Bytes cut(wire.begin(), wire.begin() + static_cast<long>(n));
    CParaSet q("q");
    int remain = static_cast<int>(n);
    unsigned char* e = Codec()->parse(q, cut.empty() ? nullptr : cut.data(), remain, 1100, -1, -1);
    EXPECT_EQ(nullptr, e) << n;
  }
  std::vector<Bytes> bad = {
      {0x30, 0x84, 0x7F, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 0x05},  // length far beyond the end
      {0x30, 0x80, 0x02, 0x01, 0x05, 0x00, 0x00},              // indefinite form
      {0x1F, 0x01, 0x00},                                      // high tag number form
      {0x30, 0x85, 0x00, 0x00, 0x00, 0x00, 0x03},              // length field too long
      {0x30, 0x05, 0x02, 0x09, 0x05, 0x00, 0x00},              // inner length beyond the structure
  };
  for (const Bytes& b : bad) {
    Bytes in = b;
    CParaSet q("q");
    int remain = static_cast<int>(in.size());
    EXPECT_EQ(nullptr, Codec()->parse(q, in.data(), remain, 1100, -1, -1));
  }
  // Nine content bytes, one more than a 64-bit integer holds.
  Bytes longInt = {0x02, 0x09, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  CParaSet q("q");
  int remain = static_cast<int>(longInt.size());
  EXPECT_EQ(nullptr, Codec()->parse(q, longInt.data(), remain, 2, -1, -1));
}

TEST(EndeCode, StructureOver16MiBIsRefusedNotWrapped) {
  CParaSet p("p");
  // The three length bytes of a structure reach 16777215, and this content is longer; cut to 24
  // bits, its length would look like a small valid one. The extra 100 bytes of room cover all
  // headers, so the refusal must come from the length and not from a full buffer.
  p["s"] = std::string((1u << 24) + 10, 'q');
  size_t room = (1u << 24) + 100;
  Bytes buf(room);
  int remain = static_cast<int>(room);
  EXPECT_EQ(nullptr, Codec()->build(p, buf.data(), remain, 1106, -1, -1));
}
