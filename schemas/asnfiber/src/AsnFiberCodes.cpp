/*
 * Turns fibre type, direction and medium codes into display names and decides which medium codes a
 * fibre type accepts. Each name function scans its own fixed table through Find. An unknown code
 * gives null, which IsFiberMediumCode uses as its membership test.
 */
#include "AsnFiberCodes.h"

#include <cstddef>

namespace asnfiber {

namespace {

struct CodeName {
  long long code;
  const char* name;
};

const CodeName kTypes[] = {{FIBER_TYPE_FIBER, "Fiber"},
                           {FIBER_TYPE_VIRTUAL, "Virtual Fiber"},
                           {FIBER_TYPE_CABLE, "Cable"},
                           {FIBER_TYPE_MICROWAVE, "Microwave Link"},
                           {FIBER_TYPE_STATIC, "Static Fiber"}};

const CodeName kDirections[] = {{FIBER_DIR_BIDIRECTIONAL, "bidirectional"}, {FIBER_DIR_UNIDIRECTIONAL, "unidirectional"}};

const CodeName kMedia[] = {{1, "G.652"},      {2, "G.653"},         {3, "G.654B"},       {4, "G.655-LEAF"},
                           {5, "Microwave"},  {6, "Coaxial Cable"}, {7, "Twisted Pair"}, {10, "G.655-TWC"},
                           {11, "G.655-TWRS"}, {12, "G.655-LS"},    {13, "G.655-TW+"},   {14, "G.654A"},
                           {15, "G.656"},     {16, "TERA_LIGHT"},   {17, "G.651"},       {21, "G.652A"},
                           {22, "G.652B"},    {23, "G.652C"},       {24, "G.652D"},      {25, "G.657"}};

// N is deduced from the array, so a row can be added without updating a count. The result points
// at a string literal that the caller must not free.
template <size_t N>
const char* Find(const CodeName (&table)[N], long long code) {
  for (const CodeName& c : table)
    if (c.code == code) return c.name;
  return nullptr;
}

}  // namespace

const char* FiberTypeName(long long type) { return Find(kTypes, type); }

const char* FiberDirectionName(long long dir) { return Find(kDirections, dir); }

const char* MediumTypeName(long long medium) { return Find(kMedia, medium); }

// The any-medium code has no row in kMedia, so it has to be decided before the lookup: 99 passes
// for type 310 and fails for 312. For other media the type is not looked at.
bool IsFiberMediumCode(long long type, long long medium) {
  if (medium == kFiberAnyMedium) return type == FIBER_TYPE_FIBER;
  return MediumTypeName(medium) != nullptr;
}

}  // namespace asnfiber
