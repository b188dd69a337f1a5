#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ParaSet.h"
#include "TEValue.h"
#include "asnglobal.h"

using Plinth::CParaSet;

namespace {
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
  EXPECT_EQ(c, p.find(".a..b.c"));
  EXPECT_EQ(0, p.GetIndexByName("a.b"));
  EXPECT_EQ(-1, p.GetIndexByName("z"));
}

TEST(ParaSet, ArraysAndFind) {
  CParaSet p("p");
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
    st[5];
    FAIL();
  } catch (Plinth::FRexception e) {
    EXPECT_EQ(Plinth::FR_OUT_OF_RANGE, e);
  }
  CParaSet i("i", 3);
  EXPECT_EQ(&i, &i[7]);
  try {
    i = 2.5;
    FAIL();
  } catch (Plinth::FRexception e) {
    EXPECT_EQ(Plinth::FR_TYPE_MISMATCH, e);
  }
  CParaSet d("d");
  d = 1.5;
  d = 3;
  EXPECT_EQ(CParaSet::VT_DOUBLE, d.type());
  EXPECT_DOUBLE_EQ(3.0, d.asDouble());
  EXPECT_THROW(d = "text", Plinth::FRexception);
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
  EXPECT_EQ(-1, d.asInt());
  EXPECT_STREQ("3.14159", d.asString());
  CParaSet big("b");
  big = 1e20;
  EXPECT_STREQ("1e+20", big.asString());
  CParaSet s("s", "12abc");
  EXPECT_EQ(12, s.asInt());
  CParaSet st("st");
  st["x"] = 1;
  EXPECT_EQ(nullptr, st.asString());
  CParaSet n("n", -7);
  EXPECT_STREQ("-7", n.asString());
  EXPECT_EQ(CParaSet::VT_INT, n.type());
  EXPECT_EQ(-7, n.value().As_std_string() == "-7" ? -7 : 0);

  CParaSet b("b");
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
  EXPECT_TRUE(st.remove(0));
  EXPECT_EQ(nullptr, st.find("a"));
  CParaSet arr("arr");
  arr[1] = 1;
  EXPECT_TRUE(arr.remove(0));
  EXPECT_EQ(2, arr.count());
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
