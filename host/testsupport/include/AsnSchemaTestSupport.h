// Shared checks of the tests of generated message classes: encoding helpers,
// a table of hand-made cases with their exact encodings, a round trip of
// every class of a class table, and the pyasn1 peer (an independent decoder
// given types made from the same schema files) reading our samples.
// Header only: include it from tests that link the ASN.1 runtime.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AsnBuf.h"
#include "AsnCodec.h"
#include "AsnSequence.h"
#include "AsnType.h"
#include "CSM_Exception.h"
#include "TestSupport.h"

namespace tolva_test {

// The BER encoding of v, or "<encode failed>".
inline std::string Enc(const AsnType& v) {
  std::string s;
  if (!AsnEncode(v, s, 1 << 24)) return "<encode failed>";
  return s;
}

// Bytes from hexadecimal text; spaces are ignored.
inline std::string Unhex(std::string h) {
  h.erase(std::remove(h.begin(), h.end(), ' '), h.end());
  std::string out;
  for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return out;
}

// Decodes bytes with BDec: the CSM_Exception code (-9999 for a thrown code
// of 0), or 0 when none was thrown; the exception's text into *text if given.
inline long DecodeCode(AsnType& into, const std::string& bytes, std::string* text = nullptr) {
  AsnBuf b(bytes.data(), bytes.size());
  try {
    into.BDec(b);
  } catch (CSM_Exception* e) {
    long code = e->GetCode();
    if (text) *text = e->GetText();
    delete e;
    return code == 0 ? -9999 : code;
  }
  return 0;
}

// One message set up by hand, its exact encoding (when given), and what
// decoding that encoding into a default object must give back.
struct WireCase {
  std::string name;
  std::function<AsnType*()> make;
  std::function<void(AsnType&)> set;
  std::string hex;
  std::function<bool(const AsnType&)> check;
};

template <class T>
WireCase Case(const char* name, std::function<void(T&)> set, const char* hex,
              std::function<bool(const T&)> check = nullptr) {
  WireCase c;
  c.name = name;
  c.make = [] { return static_cast<AsnType*>(new T()); };
  c.set = [set](AsnType& v) { set(dynamic_cast<T&>(v)); };
  c.hex = hex;
  if (check) c.check = [check](const AsnType& v) { return check(dynamic_cast<const T&>(v)); };
  return c;
}

// Each case encodes (exactly as given, when given), decodes into a default
// object, encodes back the same, and passes its check.
inline void ExpectWireCases(const std::vector<WireCase>& cases) {
  for (const WireCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<AsnType> m(c.make());
    c.set(*m);
    const std::string bytes = Enc(*m);
    ASSERT_NE(bytes, "<encode failed>");
    std::string want = c.hex;
    want.erase(std::remove(want.begin(), want.end(), ' '), want.end());
    if (!want.empty()) {
      EXPECT_EQ(Hex(bytes), want);
    }
    std::unique_ptr<AsnType> back(c.make());
    ASSERT_TRUE(AsnDecode(*back, bytes));
    EXPECT_EQ(Hex(Enc(*back)), Hex(bytes));
    if (c.check) {
      EXPECT_TRUE(c.check(*back));
    }
  }
}

// A new object of a class table's row, filled by a Filler (optionals,
// maxDepth, Fill) with or without its OPTIONAL members; maxDepth < 0 keeps
// the Filler's own depth.
template <class Filler, class Row>
std::unique_ptr<AsnSequence> Filled(const Row& row, bool optionals, int maxDepth) {
  std::unique_ptr<AsnSequence> m(static_cast<AsnSequence*>(row.create()));
  Filler fill;
  fill.optionals = optionals;
  if (maxDepth >= 0) fill.maxDepth = maxDepth;
  fill.Fill(*m);
  return m;
}

// Every class of a class table (rows with qname and create()), filled with
// and without its OPTIONAL members, encodes, decodes equal, encodes back the
// same and clones to the same bytes.
template <class Filler, class Row>
void ExpectEveryClassRoundTrips(const Row* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const Row& row = rows[i];
    for (bool optionals : {true, false}) {
      std::unique_ptr<AsnSequence> m = Filled<Filler>(row, optionals, -1);
      const std::string once = Enc(*m);
      ASSERT_NE(once, "<encode failed>") << row.qname;
      std::unique_ptr<AsnSequence> back(static_cast<AsnSequence*>(row.create()));
      ASSERT_TRUE(AsnDecode(*back, once)) << row.qname;
      EXPECT_TRUE(back->IsEqual(*m)) << row.qname;
      EXPECT_EQ(Hex(Enc(*back)), Hex(once)) << row.qname;
      std::unique_ptr<AsnType> copy(m->Clone());
      EXPECT_EQ(Hex(Enc(*copy)), Hex(once)) << row.qname;
    }
  }
}

// One sample for the pyasn1 peer: the type name it knows, our encoding, the
// JSON it must print for it, and the label shown when it differs.
struct PeerSample {
  std::string type;
  std::string bytes;
  std::string json;
  std::string label;
};

using JsonFn = void (*)(const AsnType&, std::string&);

// A sample of every class of a class table, with all OPTIONAL members and
// with none, filled to maxDepth (< 0: the Filler's own).
template <class Filler, class Row>
void AppendClassSamples(const Row* rows, size_t count, int maxDepth, JsonFn json, std::vector<PeerSample>& out) {
  for (size_t i = 0; i < count; ++i) {
    const Row& row = rows[i];
    for (bool optionals : {true, false}) {
      std::unique_ptr<AsnSequence> m = Filled<Filler>(row, optionals, maxDepth);
      PeerSample s;
      s.type = row.name;
      ASSERT_TRUE(AsnEncode(*m, s.bytes, 1 << 24)) << row.qname;
      json(*m, s.json);
      s.label = std::string(row.qname) + (optionals ? " (all OPTIONAL)" : " (no OPTIONAL)");
      out.push_back(s);
    }
  }
}

// Runs schemas/tests/pyasn1_schema_peer.py on the schema files (paths joined
// by ':', or a folder) and the samples; it must print each sample's JSON.
inline void ExpectPyasn1Reads(const std::vector<std::string>& schemaFiles, const std::vector<PeerSample>& samples) {
  TempDir dir;
  const std::string in = dir.File("samples.txt"), out = dir.File("out.txt");
  {
    std::ofstream f(in);
    for (const PeerSample& s : samples) f << s.type << ' ' << Hex(s.bytes) << '\n';
  }
  std::string files;
  for (const std::string& s : schemaFiles) files += (files.empty() ? "" : ":") + s;
  ChildProcess p;
  ASSERT_TRUE(p.Start({"/usr/bin/python3", SourceDir() + "/schemas/tests/pyasn1_schema_peer.py", files, in}, {}, out));
  ASSERT_EQ(p.Wait(120000), 0) << ReadFile(out);
  const std::string text = ReadFile(out);
  std::vector<std::string> lines = SplitLines(text);
  ASSERT_EQ(lines.size(), samples.size()) << text.substr(0, 2000);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], samples[i].json) << samples[i].label;
}

}  // namespace tolva_test
