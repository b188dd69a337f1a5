#pragma once
// Runtime class records of the adapter framework's objects (messages,
// targets): each class that declares one has a record with its name, object
// size, number (65535), factory and base record, registered by name when its
// library loads. An object tells its record (GetRuntimeClass) and whether it
// is of a class or one derived from it (IsKindOf); a record makes objects of
// its class by name (for classes that have a factory).

#include <string>
#include <vector>

class ZetoAdapterObject;

struct ZetoAdapterRuntimeClass {
  const char* m_lpszClassName;
  int m_nObjectSize;
  unsigned int m_wSchema;
  ZetoAdapterObject* (*m_pfnCreateObject)();
  const ZetoAdapterRuntimeClass* m_pBaseClass;

  // This class, or one derived from `base`.
  bool IsDerivedFrom(const ZetoAdapterRuntimeClass* base) const;
  // A new object of the class, or null when it has no factory.
  ZetoAdapterObject* CreateObject() const;
  // The record registered under a name; null when none.
  static const ZetoAdapterRuntimeClass* FromName(const std::string& name);
  // Names of the registered records, sorted.
  static std::vector<std::string> RegisteredNames();
};

class ZetoAdapterObject {
 public:
  // The record comes first among the virtual operations, then the
  // destructors.
  virtual const ZetoAdapterRuntimeClass* GetRuntimeClass() const;
  virtual ~ZetoAdapterObject() = default;
  bool IsKindOf(const ZetoAdapterRuntimeClass* cls) const;
  static const ZetoAdapterRuntimeClass classZetoAdapterObject;
};

// Registers a record by name for the life of its library (a later record of
// the same name replaces the earlier one until it goes).
class ZetoAdapterClassInit {
 public:
  explicit ZetoAdapterClassInit(const ZetoAdapterRuntimeClass* cls);
  ~ZetoAdapterClassInit();
  ZetoAdapterClassInit(const ZetoAdapterClassInit&) = delete;
  ZetoAdapterClassInit& operator=(const ZetoAdapterClassInit&) = delete;

 private:
  const ZetoAdapterRuntimeClass* m_pClass;
};

#define ZETO_ADAPTER_RUNTIME_CLASS(cls) (&cls::class##cls)
#define ZETO_ADAPTER_CLASSINIT(cls) static ZetoAdapterClassInit g_zetoClassInit_##cls(ZETO_ADAPTER_RUNTIME_CLASS(cls))

// In a class body: its record and the override that returns it; with a
// factory (the class has a default constructor) or without one.
#define ZETO_ADAPTER_DECLARE_DYNAMIC(cls)          \
 public:                                           \
  static const ZetoAdapterRuntimeClass class##cls; \
  const ZetoAdapterRuntimeClass* GetRuntimeClass() const override;
#define ZETO_ADAPTER_DECLARE_DYNCREATE(cls) \
  ZETO_ADAPTER_DECLARE_DYNAMIC(cls)         \
  static ZetoAdapterObject* CreateObject();

// In a source file: the record (name, size, 65535, factory, base) and its
// registration at load.
#define ZETO_ADAPTER_IMPLEMENT_RECORD(cls, base, factory)                                                 \
  const ZetoAdapterRuntimeClass cls::class##cls = {#cls, static_cast<int>(sizeof(cls)), 65535, factory,   \
                                                   ZETO_ADAPTER_RUNTIME_CLASS(base)};                     \
  const ZetoAdapterRuntimeClass* cls::GetRuntimeClass() const { return ZETO_ADAPTER_RUNTIME_CLASS(cls); } \
  ZETO_ADAPTER_CLASSINIT(cls);
#define ZETO_ADAPTER_IMPLEMENT_DYNAMIC(cls, base) ZETO_ADAPTER_IMPLEMENT_RECORD(cls, base, nullptr)
#define ZETO_ADAPTER_IMPLEMENT_DYNCREATE(cls, base)            \
  ZetoAdapterObject* cls::CreateObject() { return new cls(); } \
  ZETO_ADAPTER_IMPLEMENT_RECORD(cls, base, &cls::CreateObject)
