#pragma once
// The mutex-operation manager: an operation holds objects (by id) under its
// operation code, so that two operations of the same code on one object do
// not run at once in the process. Each hold names its holder; only the
// holder releases it (Unlock), unless the caller may release any (Release).
// Nothing waits: a held object is refused at once. An operation holds at
// most kMaxHeldPerOp objects at once: past that a new object is refused as
// held (a warning at most once a minute) until a release frees a place.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

namespace VUDO_util {

// The object is held by another holder (or, when releasing, by nobody that
// matches).
constexpr unsigned long VUDO_ERR_OBJ_IN_OPERATION = 0x42000054;

// An object of an operation.
struct TEOperObject {
  explicit TEOperObject(uint64_t id = 0) : m_ulObjID(id) {}
  uint64_t m_ulObjID;
};

class TEMutexOperMgr {
 public:
  static TEMutexOperMgr* Instance();

  // A caller holds an object per thing it edits, a handful per user.
  static constexpr size_t kMaxHeldPerOp = 10000;

  // 0 when the holder now holds the object (also when it held it already),
  // VUDO_ERR_OBJ_IN_OPERATION when another holder has it or the operation
  // holds kMaxHeldPerOp objects already.
  unsigned long Lock(unsigned long opCode, const TEOperObject& obj, uint64_t holder);
  // 0 when released or not held; VUDO_ERR_OBJ_IN_OPERATION when another
  // holder has it (the hold stays).
  unsigned long Unlock(unsigned long opCode, const TEOperObject& obj, uint64_t holder);
  // Releases the object whoever holds it (for a caller that may release
  // every hold of the operation); 0.
  unsigned long Release(unsigned long opCode, const TEOperObject& obj);
  bool IsLocked(unsigned long opCode, const TEOperObject& obj);
  // The objects the operation holds now.
  size_t HeldCount(unsigned long opCode);

 private:
  std::mutex m_mutex;
  std::map<std::pair<unsigned long, uint64_t>, uint64_t> m_holders;
  std::map<unsigned long, size_t> m_counts;  // per operation, the size of its part of m_holders
};

}  // namespace VUDO_util
