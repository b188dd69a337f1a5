// Class and type descriptions, references and containers.
#include "ReflClassInfor.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "ReflContainer.h"
#include "ReflRefrence.h"
#include "ReflValue.h"

namespace refl {

namespace {

// One lock for building descriptions. Recursive: registering a class's
// members builds the descriptions of its member classes on the same thread.
std::recursive_mutex& BuildMutex() {
  static std::recursive_mutex* s_m = new std::recursive_mutex;  // never destroyed: used until exit
  return *s_m;
}

// Descriptions being built, by slot: a class reaching itself through its
// members finds its own, unfinished description here.
std::map<CClassInfor**, CClassInfor*>& InProgress() {
  // Read and changed only while BuildMutex is held. The key is the address of the class's slot, so
  // each slot has at most one description under construction.
  static auto* s_map = new std::map<CClassInfor**, CClassInfor*>;
  return *s_map;
}

// Counts descriptions completed by InitClassInfor. It is atomic because GetBuiltCount reads it
// without a lock.
std::atomic<unsigned long> g_built{0};

// Guards the tables of custom types and containers. It can be a plain mutex because the functions
// that hold it do not call one another, nor do they take BuildMutex; keep it so, since registering
// members may take this lock while BuildMutex is held.
std::mutex& RegistryMutex() {
  static std::mutex* s_m = new std::mutex;
  return *s_m;
}

}  // namespace

// ---- CGnlTypeInfor ----

CGnlTypeInfor::CGnlTypeInfor() : m_kind(Kind_None), m_holding(Hold_Value), m_dataType(0), m_code(0), m_pType(nullptr) {}

CGnlTypeInfor::CGnlTypeInfor(Enum::DataTypeEnum dt) : CGnlTypeInfor() { ChangeTypeTo_BasicType(dt); }

// m_pType is not deleted here: it points to a description that the type only refers to.
CGnlTypeInfor::~CGnlTypeInfor() = default;

// m_kind is the tag for the untyped m_pType, so the cast is done only when the kind matches. This
// getter and the three after it return null for another kind.
const CClassInfor* CGnlTypeInfor::GetClassInfor() const {
  return m_kind == Kind_Class ? static_cast<const CClassInfor*>(m_pType) : nullptr;
}
const CCustomBasicTypeInfor* CGnlTypeInfor::GetCustomBasicType() const {
  return m_kind == Kind_CustomBasic ? static_cast<const CCustomBasicTypeInfor*>(m_pType) : nullptr;
}
const CCustomTypeInfor* CGnlTypeInfor::GetCustomType() const {
  return m_kind == Kind_Custom ? static_cast<const CCustomTypeInfor*>(m_pType) : nullptr;
}
const CContainerInfor* CGnlTypeInfor::GetContainer() const {
  return m_kind == Kind_Container ? static_cast<const CContainerInfor*>(m_pType) : nullptr;
}

// The getters need no null check here, since each case has just established the kind. Basic types
// take their name from the data-type code, containers give their kind string.
const char* CGnlTypeInfor::GetTypeName() const {
  switch (m_kind) {
    case Kind_Class:
      return GetClassInfor()->GetName();
    case Kind_CustomBasic:
      return GetCustomBasicType()->GetName();
    case Kind_Custom:
      return GetCustomType()->GetName();
    case Kind_Container:
      return GetContainer()->GetKind();
    default:
      return Enum::DataTypeName(m_dataType);
  }
}

// Each ChangeTypeTo_ method sets kind, data type, code and pointer together, so nothing of the
// former type remains. m_holding is left as it was.
void CGnlTypeInfor::ChangeTypeTo_BasicType(Enum::DataTypeEnum dt) {
  m_kind = Kind_Basic;
  m_dataType = static_cast<unsigned short>(dt);
  m_code = 0;
  m_pType = nullptr;
}

// Keeps the address of ci, which must therefore outlive this object.
void CGnlTypeInfor::ChangeTypeTo_ClassType(const CClassInfor& ci) {
  m_kind = Kind_Class;
  m_dataType = 0;
  m_code = 0;
  m_pType = &ci;
}

// m_dataType carries the base type's code, but the kind stays Kind_CustomBasic. Code that accepts
// only Kind_Basic, such as ValueAddress, therefore does not treat such a member as a plain value.
void CGnlTypeInfor::ChangeTypeTo_CustomBasicType(const CCustomBasicTypeInfor& bt) {
  m_kind = Kind_CustomBasic;
  m_dataType = static_cast<unsigned short>(bt.GetBaseDataType());
  m_code = bt.GetTypeCode();
  m_pType = &bt;
}

void CGnlTypeInfor::ChangeTypeTo_CustomType(const char* name, unsigned long size, ReflCreateFunc create,
                                            ReflDestroyFunc destroy, unsigned int code) {
  m_kind = Kind_Custom;
  m_dataType = 0;
  m_code = code;
  // Intern returns a description shared by name and never deleted, so the pointer can be kept
  // without owning it.
  m_pType = CCustomTypeInfor::Intern(name, size, create, destroy, code);
}

// m_dataType is here the code of the elements, not of the container itself.
void CGnlTypeInfor::ChangeTypeTo_Container(const CContainerInfor& ci) {
  m_kind = Kind_Container;
  m_dataType = static_cast<unsigned short>(ci.GetElementType());
  m_code = 0;
  m_pType = &ci;
}

// Gives null for basic types and containers, and for custom types registered without a create
// function, so callers must check the result.
void* CGnlTypeInfor::CreateObject() const {
  switch (m_kind) {
    case Kind_Class:
      return GetClassInfor()->CreateObject();
    case Kind_CustomBasic:
      return GetCustomBasicType()->GetCreate() ? GetCustomBasicType()->GetCreate()() : nullptr;
    case Kind_Custom:
      return GetCustomType()->GetCreate() ? GetCustomType()->GetCreate()() : nullptr;
    default:
      return nullptr;
  }
}

// Counterpart of CreateObject: p must be an object of the described type. Null is ignored, and so
// is an object whose type has no destroy function.
void CGnlTypeInfor::DestroyObject(void* p) const {
  if (!p) return;
  ReflDestroyFunc d = nullptr;
  switch (m_kind) {
    case Kind_Class:
      d = GetClassInfor()->GetDestroy();
      break;
    case Kind_CustomBasic:
      d = GetCustomBasicType()->GetDestroy();
      break;
    case Kind_Custom:
      d = GetCustomType()->GetDestroy();
      break;
    default:
      break;
  }
  if (d) d(p);
}

// ---- CCustomBasicTypeInfor / CCustomTypeInfor ----

CCustomBasicTypeInfor* CCustomBasicTypeInfor::InitCustomAnyBasicTypeInfor(
    CCustomBasicTypeInfor*& cache, const char* name, unsigned long size, ReflCreateFunc create, ReflDestroyFunc destroy,
    const CGnlTypeInfor& base, unsigned int typeCode) {
  std::lock_guard<std::recursive_mutex> lock(BuildMutex());
  // The cache is read again under the lock, because another thread may have filled it while this
  // one waited.
  CCustomBasicTypeInfor* p = __atomic_load_n(&cache, __ATOMIC_ACQUIRE);
  if (p) return p;
  p = new CCustomBasicTypeInfor;
  p->m_name = name ? name : "";
  p->m_size = size;
  p->m_create = create;
  p->m_destroy = destroy;
  // Only the data-type code of base is kept, so base itself may be a temporary.
  p->m_baseType = base.GetDataType();
  p->m_typeCode = typeCode;
  // Published last: a thread that sees the pointer through an acquire load also sees all fields
  // set above.
  __atomic_store_n(&cache, p, __ATOMIC_RELEASE);
  return p;
}

const CCustomTypeInfor* CCustomTypeInfor::Intern(const char* name, unsigned long size, ReflCreateFunc create,
                                                 ReflDestroyFunc destroy, unsigned int code) {
  static auto* s_types = new std::map<std::string, CCustomTypeInfor*>;
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // A null name is stored as "", so all types without a name share one entry.
  std::string key = name ? name : "";
  auto it = s_types->find(key);
  // The first registration of a name wins; size, functions and code of later calls are ignored.
  if (it != s_types->end()) return it->second;
  auto* p = new CCustomTypeInfor;
  p->m_name = key;
  p->m_size = size;
  p->m_create = create;
  p->m_destroy = destroy;
  p->m_code = code;
  (*s_types)[key] = p;
  return p;
}

// ---- CClassInfor ----

CClassInfor* CClassInfor::InitClassInfor(CClassInfor*& slot, const char* name, unsigned long size,
                                         ReflCreateFunc create, ReflDestroyFunc destroy, RegisterFunc reg) {
  // Held through the whole registration, so other threads wait until the description is complete.
  // The same thread may enter again for its member classes.
  std::lock_guard<std::recursive_mutex> lock(BuildMutex());
  CClassInfor* p = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
  if (p) return p;
  auto& building = InProgress();
  auto it = building.find(&slot);
  // Reached when a class leads back to itself, for example a node with a pointer to its own type.
  // Returning the unfinished description ends the recursion; its address is final, but its member
  // list may still be growing.
  if (it != building.end()) return it->second;
  p = new CClassInfor;
  p->m_name = name ? name : "";
  p->m_size = size;
  p->m_create = create;
  p->m_destroy = destroy;
  // Must be entered before reg runs, or a self-referring class would recurse without end.
  building[&slot] = p;
  try {
    if (reg) reg(*p, Enum::Access_Public);
  } catch (...) {
    // The slot is still null at this point, so after a failed registration a later call starts
    // afresh instead of finding a half-built description.
    building.erase(&slot);
    throw;
  }
  building.erase(&slot);
  ++g_built;
  // The slot is filled only after all members are registered, so readers that skip the lock never
  // see an incomplete description.
  __atomic_store_n(&slot, p, __ATOMIC_RELEASE);
  return p;
}

// Lets several slots for one type, each with its own address, end up with the same description.
// The first slot builds it through init; later slots with the same key get the stored pointer.
// Comparing classes by address, as RegisterClassContainer does, relies on this.
CClassInfor* CClassInfor::InitShared(const char* typeKey, CClassInfor*& slot, CClassInfor* (*init)(CClassInfor*&)) {
  static auto* s_byType = new std::map<std::string, CClassInfor*>;
  std::lock_guard<std::recursive_mutex> lock(BuildMutex());
  CClassInfor* p = __atomic_load_n(&slot, __ATOMIC_ACQUIRE);
  if (p) return p;
  // Names that begin with '*' belong to types local to one unit: not shared.
  bool shared = typeKey && *typeKey != '*';
  if (shared) {
    auto it = s_byType->find(typeKey);
    if (it != s_byType->end()) {
      __atomic_store_n(&slot, it->second, __ATOMIC_RELEASE);
      return it->second;
    }
  }
  p = init(slot);
  // During recursion init may return a description still under construction, whose slot is not yet
  // filled. Such a pointer is not stored under the key; the outer call does that once the build is
  // finished.
  if (shared && p && __atomic_load_n(&slot, __ATOMIC_ACQUIRE) == p) (*s_byType)[typeKey] = p;
  return p;
}

// Returns the new member's type for the caller to fill in. The vector holds pointers, so the
// reference stays valid when later members make it grow.
CGnlTypeInfor& CClassInfor::AddAttribInfor(Enum::AccessSpecifierEnum access, unsigned short offset, const char* name,
                                           short index) {
  m_attribs.push_back(new CAttribInfor(access, offset, name, index));
  return m_attribs.back()->GetType();
}

const CAttribInfor* CClassInfor::FindAttrib(const char* name) const {
  int i = FindAttribIndex(name);
  return i < 0 ? nullptr : m_attribs[static_cast<size_t>(i)];
}

// Linear, case-sensitive search in order of registration; with duplicate names the first one is
// found. A null or unknown name gives -1.
int CClassInfor::FindAttribIndex(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < m_attribs.size(); ++i)
    if (std::strcmp(m_attribs[i]->GetName(), name) == 0) return static_cast<int>(i);
  return -1;
}

unsigned long CClassInfor::GetBuiltCount() { return g_built.load(); }

namespace {
// The value behind a member of a value type, or null for an empty pointer.
// Sets dt to the member's data-type code; false for members without one.
bool ValueAddress(const void* obj, const CAttribInfor& a, Enum::DataTypeEnum& dt, const void*& p) {
  const CGnlTypeInfor& t = a.GetType();
  // Classes, custom types and containers have no single value to convert, so they are refused
  // before p is set.
  if (t.GetKind() != CGnlTypeInfor::Kind_Basic) return false;
  dt = t.GetDataType();
  const void* m = a.MemberOf(obj);
  // A pointer member is followed once: for an int* member p becomes the address of the int, while
  // for an int member it is the address of the member itself.
  p = t.IsPointer() ? *static_cast<const void* const*>(m) : m;
  return Enum::IsKnownDataType(dt);
}
}  // namespace

// An empty pointer member still counts as success: ReadFrom is then called with a null p. False
// means a null obj or a member that has no value type.
bool CClassInfor::GetAttribValue(const void* obj, const CAttribInfor& a, CValue& out) {
  Enum::DataTypeEnum dt;
  const void* p;
  if (!obj || !ValueAddress(obj, a, dt, p)) return false;
  out.ReadFrom(dt, p);
  return true;
}

bool CClassInfor::SetAttribValue(void* obj, const CAttribInfor& a, const CValue& v) {
  Enum::DataTypeEnum dt;
  const void* p;
  if (!obj || !ValueAddress(obj, a, dt, p)) return false;
  if (!p) return false;  // an empty pointer member: nothing to write into
  // The const_cast undoes only the const that ValueAddress adds; obj came in as writable. WriteTo
  // converts v to the member's type, so the types need not match.
  return v.WriteTo(dt, const_cast<void*>(p));
}

// An unknown name gives false without touching out.
bool CClassInfor::GetValue(const void* obj, const char* name, CValue& out) const {
  const CAttribInfor* a = FindAttrib(name);
  return a && GetAttribValue(obj, *a, out);
}

bool CClassInfor::SetValue(void* obj, const char* name, const CValue& v) const {
  const CAttribInfor* a = FindAttrib(name);
  return a && SetAttribValue(obj, *a, v);
}

// ---- CRefrence ----

const CClassInfor* CRefrence::GetClassInfor() const { return m_type.GetClassInfor(); }

// A reference whose type is not a class has no named members and gives false. The null check on
// the object is left to GetAttribValue.
bool CRefrence::GetValue(const char* name, CValue& out) const {
  const CClassInfor* ci = GetClassInfor();
  return ci && ci->GetValue(m_pObj, name, out);
}

// Const applies to the reference only; the object it points to is changed.
bool CRefrence::SetValue(const char* name, const CValue& v) const {
  const CClassInfor* ci = GetClassInfor();
  return ci && ci->SetValue(m_pObj, name, v);
}

namespace helper {
// Nothing checks that obj really is of class ci, so the caller must pass a matching pair: members
// are later reached through the offsets in ci.
bool ChangeTypeTo_ClassType(CRefrence& ref, const CClassInfor& ci, const void* obj) {
  ref.GetType().ChangeTypeTo_ClassType(ci);
  ref.SetObject(obj);
  return true;
}
}  // namespace helper

// ---- CContainerInfor ----

const CContainerInfor* CContainerInfor::RegisterContainer(const char* kind, Enum::DataTypeEnum elem, SizeFunc size,
                                                          ClearFunc clear, GetFunc get, PushFunc push) {
  static auto* s_all = new std::map<std::pair<std::string, int>, CContainerInfor*>;
  std::lock_guard<std::mutex> lock(RegistryMutex());
  // Kind and element type together form the key, so the same kind of container with int and with
  // double elements gets two descriptions.
  auto key = std::make_pair(std::string(kind ? kind : ""), static_cast<int>(elem));
  auto it = s_all->find(key);
  // A repeated registration returns the existing description and ignores the functions passed, so
  // pointers handed out earlier stay valid and unchanged.
  if (it != s_all->end()) return it->second;
  auto* p = new CContainerInfor;
  p->m_kind = key.first;
  p->m_elem = elem;
  p->m_size = size;
  p->m_clear = clear;
  p->m_get = get;
  p->m_push = push;
  (*s_all)[key] = p;
  return p;
}

const CContainerInfor* CContainerInfor::RegisterClassContainer(const char* kind, const CClassInfor& elem, SizeFunc size,
                                                               ClearFunc clear, AtFunc at, AppendFunc append) {
  // A table of its own, keyed by the address of the element's description instead of a type code.
  // elem is kept by address and must stay alive as long as the table, which is never destroyed.
  static auto* s_all = new std::map<std::pair<std::string, const CClassInfor*>, CContainerInfor*>;
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto key = std::make_pair(std::string(kind ? kind : ""), &elem);
  auto it = s_all->find(key);
  if (it != s_all->end()) return it->second;
  auto* p = new CContainerInfor;
  p->m_kind = key.first;
  p->m_elemClass = &elem;
  p->m_size = size;
  p->m_clear = clear;
  // Class elements are reached through at and append instead of the get and push functions used
  // for value elements; those two, and m_elem, are not set here.
  p->m_at = at;
  p->m_append = append;
  (*s_all)[key] = p;
  return p;
}

}  // namespace refl
