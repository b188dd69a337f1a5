// The telnet decoder and option negotiation, byte by byte.
#include <gtest/gtest.h>

#include "CliTransport.h"

namespace {

// Builds the string byte by byte because zero is a legal telnet byte: B({13, 0}) is two bytes
// long, where a C string would end at the 0.
std::string B(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// One row: `in` goes to the decoder as a single read, and `data` and `answers` are the exact bytes
// expected back.
struct Case {
  const char* name;
  std::string in;
  std::string data;
  std::string answers;
};

TEST(TelnetDecode, OptionsAndDataTable) {
  const Case cases[] = {
      {"plain text passes", "Username:", "Username:", ""},
      {"echo and go-ahead accepted", B({255, 251, 1, 255, 251, 3}), "", B({255, 253, 1, 255, 253, 3})},
      {"a repeated offer is not answered again", B({255, 251, 1, 255, 251, 1}), "", B({255, 253, 1})},
      {"other offers refused", B({255, 251, 24}), "", B({255, 254, 24})},
      {"we suppress go-ahead on request", B({255, 253, 3}), "", B({255, 251, 3})},
      {"terminal type and window size refused", B({255, 253, 24, 255, 253, 31}), "", B({255, 252, 24, 255, 252, 31})},
      {"DONT for an option we do not do: silence", B({255, 254, 1}), "", ""},
      {"WONT for an option not on: silence", B({255, 252, 1}), "", ""},
      {"doubled 255 is a data byte", "a" + B({255, 255}) + "b", "a" + B({255}) + "b", ""},
      {"CR NUL is a bare CR", "x" + B({13, 0}) + "y", "x\ry", ""},
      {"CR LF stays", "x\r\ny", "x\r\ny", ""},
      {"subnegotiation skipped", "a" + B({255, 250, 24, 1, 255, 240}) + "b", "ab", ""},
      {"NOP and GA skipped", "a" + B({255, 241, 255, 249}) + "b", "ab", ""},
  };
  // Each row gets a fresh transport, since the decoder remembers options already agreed: the
  // repeated offer of option 1 is answered just once.
  for (const Case& c : cases) {
    ZetoCli::TelnetTransport t;
    std::string data, answers;
    t.Decode(reinterpret_cast<const unsigned char*>(c.in.data()), c.in.size(), data, answers);
    EXPECT_EQ(c.data, data) << c.name;
    EXPECT_EQ(c.answers, answers) << c.name;
  }
}

TEST(TelnetDecode, SequencesSplitAcrossReadsAndOverlongSubnegotiation) {
  ZetoCli::TelnetTransport t;
  std::string data, answers;
  const std::string all = "A" + B({255, 251, 1}) + "B" + B({255, 250, 24}) + "zz" + B({255, 240}) + "C";
  // One byte a call cuts every sequence at every point, so the decoder has to keep its place
  // between calls. It appends to `data` and `answers`, which is why the pieces add up to "ABC".
  for (char c : all) t.Decode(reinterpret_cast<const unsigned char*>(&c), 1, data, answers);
  EXPECT_EQ("ABC", data);
  EXPECT_EQ(B({255, 253, 1}), answers);

  // An unterminated subnegotiation does not swallow the stream for ever.
  ZetoCli::TelnetTransport u;
  // No 255 240 follows the 2000 bytes. The bounds ask that over 1000 of them be dropped as option
  // text and that the decoder then returns to plain data.
  std::string sb = B({255, 250, 24}) + std::string(2000, 'q');
  data.clear();
  u.Decode(reinterpret_cast<const unsigned char*>(sb.data()), sb.size(), data, answers);
  EXPECT_LT(data.size(), 1000u);
  EXPECT_GT(data.size(), 0u);
}

}  // namespace
