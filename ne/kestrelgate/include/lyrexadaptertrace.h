#pragma once
// The adapter's diagnostic output: one debug channel "kestrelgate", text
// traces, hex and text dumps of protocol data with the masking that keeps
// sensitive or noisy data out of them.

#include <cstddef>
#include <cstdint>
#include <string>

// Channel levels 1 to 3 as the adapter writes them.
void LyrexAdapterTrace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// An object's address as the traces print it with "%#x" (its low 32 bits).
inline unsigned TraceAddress(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }
// Level 3 with a line end added.
void LyrexAdapterPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "ASSERT: file %s, line %d assertion failed for '%s'.\n REASON: %s .\n";
// processing goes on.
void LyrexAdapterAssertReport(const char* file, int line, const char* cond, const char* reason);
#define LyrexAdapterAssert(cond, reason)                                      \
  do {                                                                        \
    if (!(cond)) LyrexAdapterAssertReport(__FILE__, __LINE__, #cond, reason); \
  } while (0)

// Where the trace records go; null writes them to the adapter channel. Used
// by tests to see the records one by one.
typedef void (*LyrexTraceSink)(int level, const std::string& text);
void LyrexSetTraceSink(LyrexTraceSink sink);

// The hooks of the Qx link layer's print settings the masking asks; until
// the link layer installs them, nothing is a no-print command and Qx log
// printing is off.
struct LyrexQxPrintHooks {
  bool (*IsPrintEQXLog)() = nullptr;
  bool (*IsQx5NoPrintCmd)(unsigned short tableValue) = nullptr;
  bool (*HasQx5NoPrintCmd)(const char* packet, long length) = nullptr;
  bool (*HasQx4NoPrintCmd)(const char* packet, long length) = nullptr;
};
void LyrexSetQxPrintHooks(const LyrexQxPrintHooks& hooks);

namespace LyrexAdapter {

// Whether TraceHexData writes anything (the adapter log or its printing is
// on): callers skip building what it would dump otherwise.
bool IsHexDataTraced();
// The framework's dump callback.
void TraceHexData(const char* data, int length, int type, unsigned long arg);
// The trace of one SMP frame (24-byte head, then data).
void SMPTraceHexData(const char* frame, int length, int type, unsigned long arg);

}  // namespace LyrexAdapter

// Dump of a whole Qx message (sent or received, compressed on the wire or
// not), in test mode only: every byte in hex, one record however long.
void TraceCompressData(const unsigned char* data, int length, bool send);
// Whether TraceCompressData writes anything (the adapter log and its test
// switch are on): callers skip what they would build for it otherwise.
bool IsCompressDataTraced();
// True when the data must not be dumped.
bool IsTraceMasked(const char* data, long length, int type);
