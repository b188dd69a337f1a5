#pragma once
// Base of every event parameter. Parameters are reference counted: the
// sender and every receiver that keeps one adds a reference, and the object
// deletes itself when the last one is released (unless auto-delete is off).

#include <string>

class TECountedLock;

class TEEventParam {
 public:
  TEEventParam();
  // A copy is a fresh object: own lock, no references, auto-delete on, empty text.
  TEEventParam(const TEEventParam& other);
  // Copies nothing: each parameter keeps its own lock and count.
  TEEventParam& operator=(const TEEventParam& other);
  virtual ~TEEventParam();

  void AddRef(int n);
  // Subtracts n; true when no reference is left. Deletes the object first
  // when auto-delete is on, so the caller must not touch it after `true`.
  bool Release(int n);

  bool m_bAutoDelete;
  std::string m_strText;

 private:
  TECountedLock* m_pLock;
};
