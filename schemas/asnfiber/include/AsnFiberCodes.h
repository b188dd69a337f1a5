#pragma once
// Code tables of the fibre record: fibre types, directions and medium types,
// with the names the northbound link interface shows for them.

namespace asnfiber {

// AsnFiber::type
enum FiberTypeCode {
  FIBER_TYPE_FIBER = 310,
  FIBER_TYPE_VIRTUAL = 311,
  FIBER_TYPE_CABLE = 312,
  FIBER_TYPE_MICROWAVE = 313,
  FIBER_TYPE_STATIC = 314
};

// AsnFiber::dir
enum FiberDirectionCode { FIBER_DIR_BIDIRECTIONAL = 1, FIBER_DIR_UNIDIRECTIONAL = 2 };

// A medium code without a name that a fibre of type 310 also accepts.
const int kFiberAnyMedium = 99;

// The name of a code, or null for a code outside the table.
const char* FiberTypeName(long long type);
const char* FiberDirectionName(long long dir);
const char* MediumTypeName(long long medium);

// Whether medium is a medium code a fibre of the given type may carry: a
// named medium code, or kFiberAnyMedium on a fibre of type 310.
bool IsFiberMediumCode(long long type, long long medium);

}  // namespace asnfiber
