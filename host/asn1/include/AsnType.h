#pragma once
// AsnType: the base of every ASN.1 value, message and list.
//
// BEnc writes the whole element (tag, length, content) into an encoding
// AsnBuf and returns its length; BDec reads one whole element. A non-zero
// implicitTag replaces the type's own tag (its class and number; the
// constructed flag stays the type's). Decoding errors are thrown as
// CSM_Exception pointers.

#include <cstddef>
#include <iosfwd>

#include "AsnBuf.h"
#include "ZetoSmallBlock.h"

class AsnType {
 public:
  virtual ~AsnType() = default;
  // A new copy; the caller owns it.
  virtual AsnType* Clone() const = 0;
  virtual void BDec(AsnBuf& b, AsnTag implicitTag = 0) = 0;
  virtual AsnLen BEnc(AsnBuf& b, AsnTag implicitTag = 0) const = 0;
  // The value as text; indent is the depth (two blanks per level), newLine
  // puts every member on a line of its own.
  virtual void Print(std::ostream& os, unsigned long indent = 0, bool newLine = false) const = 0;
  virtual const char* typeName() const = 0;

  // Values are made and dropped by the thousand while messages are decoded:
  // they come from the per-thread small-block cache.
  static void* operator new(size_t n) { return zeto::SmallBlockAlloc(n); }
  static void operator delete(void* p, size_t n) noexcept { zeto::SmallBlockFree(p, n); }
};

// Two blanks per level, at most 39 levels.
void AsnIndent(std::ostream& os, unsigned long level);
// Ends a printed constructed value: "}" on a line of its own at `level` when
// the value is printed over lines, else " }".
void AsnPrintClose(std::ostream& os, unsigned long level, bool newLine);
