#pragma once
// Owning member pointers of reflected classes. Each deletes its object (through
// the object's virtual destructor) when destroyed; neither can be copied.
//
// refl::NonNullPointer<T>: always holds an object (a default T from
// construction on). refl::MayNullPointer<T>: empty until set; an empty one
// means "absent". Its non-const operator-> and operator* first create a
// default T when empty (the write accessor); reading code tests it first
// (IsNull, operator bool, get()).
//
// Both hold exactly one T* and nothing else: the reflection walkers read and
// store that pointer through the member's offset.

#include "ReflTypeInfor.h"

namespace refl {

template <class T>
class MayNullPointer {
 public:
  MayNullPointer() : m_p(nullptr) {}
  explicit MayNullPointer(T* p) : m_p(p) {}
  MayNullPointer(const MayNullPointer&) = delete;
  MayNullPointer& operator=(const MayNullPointer&) = delete;
  ~MayNullPointer() { delete m_p; }

  bool IsNull() const { return m_p == nullptr; }
  explicit operator bool() const { return m_p != nullptr; }
  T* get() const { return m_p; }

  // The object, created first when empty.
  T* operator->() { return GetOrCreate(); }
  T& operator*() { return *GetOrCreate(); }
  // Read access: never creates (null when empty).
  const T* operator->() const { return m_p; }
  T* GetOrCreate() {
    if (!m_p) m_p = new T();
    return m_p;
  }
  // Takes ownership of p, deleting a previous object.
  void reset(T* p = nullptr) {
    if (p != m_p) {
      T* old = m_p;
      m_p = p;
      delete old;
    }
  }
  MayNullPointer& operator=(T* p) {
    reset(p);
    return *this;
  }
  T* release() {
    T* p = m_p;
    m_p = nullptr;
    return p;
  }

 private:
  T* m_p;
};

template <class T>
class NonNullPointer {
 public:
  NonNullPointer() : m_p(new T()) {}
  // Takes ownership of p (must not be null).
  explicit NonNullPointer(T* p) : m_p(p) {}
  NonNullPointer(const NonNullPointer&) = delete;
  NonNullPointer& operator=(const NonNullPointer&) = delete;
  ~NonNullPointer() { delete m_p; }

  T* get() const { return m_p; }
  T* operator->() const { return m_p; }
  T& operator*() const { return *m_p; }
  // Replaces the object; a null p is ignored.
  void reset(T* p) {
    if (p && p != m_p) {
      T* old = m_p;
      m_p = p;
      delete old;
    }
  }

 private:
  T* m_p;
};

template <class T>
struct TypeCapture<NonNullPointer<T>> {
  static void Capture(CGnlTypeInfor& d) {
    TypeCapture<T>::Capture(d);
    d.SetHolding(CGnlTypeInfor::Hold_NonNullPointer);
  }
};

template <class T>
struct TypeCapture<MayNullPointer<T>> {
  static void Capture(CGnlTypeInfor& d) {
    TypeCapture<T>::Capture(d);
    d.SetHolding(CGnlTypeInfor::Hold_MayNullPointer);
  }
};

}  // namespace refl
