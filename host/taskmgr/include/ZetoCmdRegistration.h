#pragma once
// Pieces of a module's command registration: the request and answer
// factories of registration records, the generic task factory
// (CreateZetoGnlTask, a task named "ZetoGnlTask") and the exported code
// markers.
#include "ZetoTask.h"
#include "ZetoTaskCreator.h"

// A factory making a new T, for a record's request or answer.
template <class T>
AsnType* ZetoMakeAsn() {
  return new T();
}

// Stands for "no request object" or "no answer" in ZetoAsnFactoryOf.
struct ZetoNoAsn;

// The factory of T, or null for ZetoNoAsn; lets tables written with an
// X-macro name "no answer" like any other type.
template <class T>
constexpr ZetoAsnFactory ZetoAsnFactoryOf() {
  return &ZetoMakeAsn<T>;
}
template <>
constexpr ZetoAsnFactory ZetoAsnFactoryOf<ZetoNoAsn>() {
  return nullptr;
}

// The exported marker of a served code: an empty function named
// cmdcode___<code>.
#define ZETO_CMD_MARKER(code) \
  extern "C" __attribute__((visibility("default"))) void cmdcode___##code() {}

// The same marker where the module's markers return their argument.
#define ZETO_CMD_MARKER_ECHO(code) \
  extern "C" __attribute__((visibility("default"))) unsigned long cmdcode___##code(unsigned long c) { return c; }
