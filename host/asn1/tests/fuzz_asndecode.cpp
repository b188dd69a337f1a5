// libFuzzer target: arbitrary bytes into AsnDecode of the test messages.
// The first byte picks the message class, the rest is the encoding. Whatever
// decodes must encode, decode and encode again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "AsnCodec.h"
#include "asnother.h"
#include "asntest.h"

namespace {
AsnType* Make(uint8_t which) {
  switch (which % 7) {
    case 0:
      return new asntest::TAddress();
    case 1:
      return new asntest::TTree();
    case 2:
      return new asntest::TIrregular();
    case 3:
      return new asntest::TExplicit();
    case 4:
      return new asntest::TRestart();
    case 5:
      return new asntest::TIntList();
    default:
      return new ORecord();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  std::unique_ptr<AsnType> v(Make(data[0]));
  if (!AsnDecode(*v, reinterpret_cast<const char*>(data + 1), static_cast<long>(size - 1))) return 0;
  std::string once, twice;
  if (!AsnEncode(*v, once, 1 << 24)) abort();
  std::unique_ptr<AsnType> w(Make(data[0]));
  if (!AsnDecode(*w, once)) abort();
  if (!AsnEncode(*w, twice, 1 << 24) || once != twice) abort();
  return 0;
}
