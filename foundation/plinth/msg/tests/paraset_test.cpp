/*
 * Checks how a CParaSet node takes its type from its first use, as a structure, an array or a
 * scalar, and which later uses it then refuses. Paths and indexes given to operator[] build the
 * tree, while find looks without building, so the tests write with the one and check with the
 * other. Nodes are then copied, cleared, removed from and printed through Show. The last test
 * sends variant values through assignment and compares type and value with a table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ParaSet.h"
#include "TEValue.h"
#include "asnglobal.h"

using Plinth::CParaSet;

namespace {
// Collects what subDisplay writes into a string. The line counter starts at zero on each call, and
// with a null prefix the paths begin with the node's own name, as in req.id.
std::string Show(CParaSet& p, const char* prefix = nullptr) {
  std::ostringstream os;
  int lines = 0;
  p.subDisplay(prefix, os, lines);
  return os.str();
}
}  // namespace

TEST(ParaSet, PathsCreateStructures) {
  CParaSet p("p");
  p["a.b.c"] = 5;
  EXPECT_EQ(CParaSet::VT_STRUCT, p.type());
  EXPECT_EQ(CParaSet::VT_STRUCT, p["a"].type());
  EXPECT_EQ(CParaSet::VT_STRUCT, p["a.b"].type());
  CParaSet* c = p.find("a.b.c");
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(5, c->asInt());
  EXPECT_FALSE(p.checkParaValid("a.x"));
  EXPECT_EQ(nullptr, p.find("a.x"));
  EXPECT_EQ(1, p["a"].count());
  // Empty path segments are skipped, so the leading and the doubled dot still lead to the same
  // node; comparing pointers proves it is no copy.
  EXPECT_EQ(c, p.find(".a..b.c"));
  EXPECT_EQ(0, p.GetIndexByName("a.b"));
  EXPECT_EQ(-1, p.GetIndexByName("z"));
}

TEST(ParaSet, ArraysAndFind) {
  CParaSet p("p");
  // Writing index 3 of a fresh node makes an array of four slots, 0 to 3. The skipped slots hold
  // nodes without a value, not null pointers.
  p["list"][3] = std::string("s");
  EXPECT_EQ(CParaSet::VT_ARRAY, p["list"].type());
  EXPECT_EQ(4, p["list"].count());
  EXPECT_EQ(257, p["list"].getType());
  std::string shown = Show(p["list"], "list");
  EXPECT_NE(std::string::npos, shown.find("\nlist.0:not valued(NULL)."));
  EXPECT_NE(std::string::npos, shown.find("\nlist.3:s(string)."));
  CParaSet* e3 = p.find("list[3]");
  ASSERT_NE(nullptr, e3);
  EXPECT_STREQ("s", e3->asString());
  EXPECT_EQ(nullptr, p.find("list[9]"));
  EXPECT_EQ(nullptr, p.find("list[-1]"));
  CParaSet* e1 = p.find("list[1]");
  ASSERT_NE(nullptr, e1);
  EXPECT_EQ("root", e1->name());

  // A copy drops empty slots.
  CParaSet arr("arr");
  arr[0] = 1;
  arr[2] = 3;
  // A skipped slot still holds a node, so the hole has to be made by hand. Of 1, null, 3 the copy
  // keeps two, and the 3 moves from index 2 to index 1.
  arr.GetVctValue()[1] = nullptr;
  CParaSet copy(arr);
  ASSERT_EQ(2, copy.count());
  EXPECT_EQ(3, copy[1].asInt());
}

TEST(ParaSet, ThrowTable) {
  CParaSet arr("a");
  arr[0] = 1;
  EXPECT_THROW(arr["x"], Plinth::FRexception);
  try {
    arr["x"];
  } catch (Plinth::FRexception e) {
    EXPECT_EQ(Plinth::FR_TYPE_MISMATCH, e);
  }
  try {
    arr[-1];
    FAIL();
  } catch (Plinth::FRexception e) {
    EXPECT_EQ(Plinth::FR_BAD_INDEX, e);
  }
  CParaSet st("s");
  for (const char* n : {"a", "b", "c", "d", "e"}) st[n] = 1;
  try {
    // Five children give the positions 0 to 4, so 5 is the first one out of range. A structure
    // throws here where an array would grow.
    st[5];
    FAIL();
  } catch (Plinth::FRexception e) {
    EXPECT_EQ(Plinth::FR_OUT_OF_RANGE, e);
  }
  CParaSet i("i", 3);
  // A scalar ignores the index and gives back itself.
  EXPECT_EQ(&i, &i[7]);
  try {
    i = 2.5;
    FAIL();
  } catch (Plinth::FRexception e) {
    EXPECT_EQ(Plinth::FR_TYPE_MISMATCH, e);
  }
  CParaSet d("d");
  d = 1.5;
  // An int is widened and the node stays a double, whereas the int node above refuses a double.
  d = 3;
  EXPECT_EQ(CParaSet::VT_DOUBLE, d.type());
  EXPECT_DOUBLE_EQ(3.0, d.asDouble());
  EXPECT_THROW(d = "text", Plinth::FRexception);
  // The double node refuses a text literal but lets a std::string turn it into a string: the two
  // forms of text follow different rules.
  d = std::string("text");
  EXPECT_EQ(CParaSet::VT_STRING, d.type());
  CParaSet list("l");
  list[0] = 1;
  EXPECT_THROW(list.value(), Plinth::FRexception);
  EXPECT_THROW(i.setBytes("ab", 2), Plinth::FRexception);
}

TEST(ParaSet, ReadingValues) {
  CParaSet d("d");
  d = 3.14159265;
  // asInt does not cut a double down to 3. It answers -1, which a caller cannot tell from a stored
  // -1.
  EXPECT_EQ(-1, d.asInt());
  EXPECT_STREQ("3.14159", d.asString());
  CParaSet big("b");
  big = 1e20;
  EXPECT_STREQ("1e+20", big.asString());
  CParaSet s("s", "12abc");
  EXPECT_EQ(12, s.asInt());
  CParaSet st("st");
  st["x"] = 1;
  // A structure has no text and gives null, so the result needs a check before a std::string is
  // built from it.
  EXPECT_EQ(nullptr, st.asString());
  CParaSet n("n", -7);
  EXPECT_STREQ("-7", n.asString());
  EXPECT_EQ(CParaSet::VT_INT, n.type());
  EXPECT_EQ(-7, n.value().As_std_string() == "-7" ? -7 : 0);

  CParaSet b("b");
  // The zero byte in the middle shows whether lengths are kept: a copy that stopped at a
  // terminator would report 1 instead of 3.
  const char raw[3] = {'a', '\0', 'c'};
  b.setBytes(raw, 3);
  EXPECT_EQ(3, b.size());
  char buf[10] = {};
  b.getBytes(buf, 10, 1);
  EXPECT_EQ('\0', buf[0]);
  EXPECT_EQ('c', buf[1]);
  std::string out;
  EXPECT_EQ(3, b.getBytes(out));
  EXPECT_EQ(std::string(raw, 3), out);
}

TEST(ParaSet, RemoveClearAndDisplay) {
  CParaSet st("st");
  st["b"] = 2;
  st["a"] = 1;
  // Children are ordered by name, not by insertion: b was added first, yet position 0 is a.
  EXPECT_TRUE(st.remove(0));
  EXPECT_EQ(nullptr, st.find("a"));
  CParaSet arr("arr");
  arr[1] = 1;
  // An array keeps its count after a remove, while the structure above loses the child.
  EXPECT_TRUE(arr.remove(0));
  EXPECT_EQ(2, arr.count());
  // clear drops the value but keeps the child, so a second clear has nothing to do and returns
  // false, while remove still succeeds once.
  EXPECT_TRUE(st.clear("b"));
  EXPECT_FALSE(st.clear("b"));
  EXPECT_TRUE(st.remove("b"));
  EXPECT_FALSE(st.remove("b"));

  CParaSet req("req");
  req["id"] = 7;
  req["name"] = std::string("ab");
  EXPECT_EQ("\nreq.id:7(integer).\nreq.name:ab(string).", Show(req));
  CParaSet root("root");
  root = std::string(1200, 'x');
  EXPECT_EQ("\nroot:" + std::string(1000, 'x') + "...(string).", Show(root));
  req.display(nullptr);

  AsnDistinguishedResource res;
  res.resDN.Set("NE=1");
  CParaSet r("r");
  r = &res;
  ASSERT_NE(nullptr, r.asResID());
  EXPECT_EQ("NE=1", r.asResID()->resDN.str());
  CParaSet rc(r);
  ASSERT_NE(nullptr, rc.asResID());
  EXPECT_NE(r.asResID(), rc.asResID());
  r.clear();
  EXPECT_EQ(nullptr, r.asResID());
}

std::string BinaryText(const TEValue& v) {
  refl::CBinary b = static_cast<refl::CBinary>(v);
  return std::string(b.data(), b.size());
}

// Variant values are classified by their kind and then follow the node's
// type table; a refl::CValue takes the same road.
TEST(ParaSet, AssignmentFromVariantValues) {
  enum Want { kInt, kDouble, kText, kNone };
  // Only the field that fits want is compared; the others are filler. Unsigned kinds are narrowed
  // to 32 bits, so 4294967295 becomes -1 and 0x100000005 becomes 5, while the signed long
  // 5000000000 keeps its digits because it arrives as text.
  struct Case {
    const char* name;
    TEValue value;
    Want want;
    int i;
    double d;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"short", TEValue(static_cast<short>(-7)), kInt, -7, 0, ""},
      {"int", TEValue(42), kInt, 42, 0, ""},
      {"unsigned short", TEValue(static_cast<unsigned short>(65535)), kInt, 65535, 0, ""},
      {"unsigned int", TEValue(4294967295u), kInt, -1, 0, ""},
      {"unsigned long", TEValue(0x100000005ul), kInt, 5, 0, ""},
      {"long", TEValue(5000000000L), kText, 0, 0, "5000000000"},
      {"long long", TEValue(-12LL), kText, 0, 0, "-12"},
      {"float", TEValue(1.5f), kDouble, 0, 1.5, ""},
      {"double", TEValue(2.25), kDouble, 0, 2.25, ""},
      {"std::string", TEValue(std::string("abc")), kText, 0, 0, "abc"},
      {"char", TEValue('x'), kText, 0, 0, BinaryText(TEValue('x'))},
      {"bool", TEValue(true), kNone, 0, 0, ""},
      {"unsigned long long", TEValue(7ULL), kNone, 0, 0, ""},
      {"long double", TEValue(1.0L), kNone, 0, 0, ""},
      {"null", TEValue(), kNone, 0, 0, ""},
  };
  for (const Case& c : cases) {
    // A fresh node takes the result's type.
    CParaSet fresh("v");
    fresh = c.value;
    switch (c.want) {
      case kInt:
        EXPECT_EQ(CParaSet::VT_INT, fresh.type()) << c.name;
        EXPECT_EQ(c.i, fresh.asInt()) << c.name;
        break;
      case kDouble:
        EXPECT_EQ(CParaSet::VT_DOUBLE, fresh.type()) << c.name;
        EXPECT_DOUBLE_EQ(c.d, fresh.asDouble()) << c.name;
        break;
      case kText:
        EXPECT_EQ(CParaSet::VT_STRING, fresh.type()) << c.name;
        EXPECT_EQ(c.text, std::string(fresh.asString())) << c.name;
        break;
      case kNone:
        EXPECT_EQ(CParaSet::VT_NULL, fresh.type()) << c.name;
        break;
    }
    // A node of another scalar type refuses a typed result.
    CParaSet other("o");
    // Picks a type the result cannot have. Unlike the plain d = 3 above, an int that comes from a
    // variant is not widened by a double node but refused.
    if (c.want == kInt) other = 1.0; else other = 3;
    if (c.want == kNone) {
      EXPECT_NO_THROW(other = c.value) << c.name;
      // The type survives but the 3 does not: asInt answers -1 afterwards.
      EXPECT_EQ(CParaSet::VT_INT, other.type()) << c.name << ": the type stays";
      EXPECT_EQ(-1, other.asInt()) << c.name;
    } else {
      EXPECT_THROW(other = c.value, Plinth::FRexception) << c.name;
    }
    // A structure refuses every result.
    CParaSet tree("t");
    tree["a"] = 1;
    EXPECT_THROW(tree = c.value, Plinth::FRexception) << c.name;
  }
  // A text result is written before the type check.
  CParaSet n("n");
  n = 3;
  EXPECT_THROW(n = TEValue(std::string("kept")), Plinth::FRexception);
  EXPECT_EQ(CParaSet::VT_INT, n.type());
  EXPECT_EQ(3, n.asInt());
  // From a reflection value.
  refl::CValue rv;
  rv.ReadFrom(std::string("from refl"));
  CParaSet r("r");
  r = rv;
  EXPECT_STREQ("from refl", r.asString());
  refl::CValue ri;
  ri.ReadFrom(9);
  CParaSet r2("r2");
  r2 = ri;
  EXPECT_EQ(9, r2.asInt());
}
