#pragma once
// A set of 64-bit ids in the most compact form: none, one held in place, or
// several held in an owned vector (in the order given, duplicates kept).
#include <cstdint>
#include <vector>

namespace NSloomwork {

enum _IDRangeType : int32_t {
  IDRANGE_SINGLE = 0,
  IDRANGE_MULTI = 1,
  IDRANGE_INVALID = 2,
};

class IDRangeRef {
 public:
  // The end mark of iteration over single and invalid references.
  static uint64_t m_staticEndPos;

  class const_iterator {
   public:
    const_iterator() = default;
    const_iterator(_IDRangeType type, const uint64_t* id) : m_type(type), m_pId(id) {}
    explicit const_iterator(std::vector<uint64_t>::const_iterator pos)
        : m_type(IDRANGE_MULTI), m_pId(&m_staticEndPos), m_pos(pos) {}
    const_iterator& operator++();
    // Multi form: compares the vector positions. Other forms: true while this
    // iterator has not reached the end mark (the other one is not looked at).
    bool operator!=(const const_iterator& other) const;
    const uint64_t& operator*() const;

   private:
    _IDRangeType m_type = IDRANGE_INVALID;
    const uint64_t* m_pId = nullptr;
    std::vector<uint64_t>::const_iterator m_pos{};
  };

  IDRangeRef() = default;
  IDRangeRef(const IDRangeRef& other);
  ~IDRangeRef();
  IDRangeRef& operator=(const IDRangeRef& other);
  IDRangeRef& operator=(const std::vector<uint64_t>& ids);

  bool IsValid() const { return m_type != IDRANGE_INVALID; }
  _IDRangeType GetType() const { return m_type; }
  bool operator==(const IDRangeRef& other) const;
  static bool IsSameRange(const uint64_t& id, const std::vector<uint64_t>& ids);
  static bool IsSameRange(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b);

  void clear();
  void Append(uint64_t id);
  void Append(const std::vector<uint64_t>& ids);

  const_iterator begin() const;
  const_iterator end() const;

 private:
  _IDRangeType m_type = IDRANGE_INVALID;
  union {
    uint64_t m_ulID = 0;
    std::vector<uint64_t>* m_pVecMulti;
  };
  void ResetSlot() { m_ulID = 0; }

 public:
  // Only for a reference of the multi form without its vector, which none of
  // the operations make (tests of the defensive checks).
  void MakeBrokenMultiForTest() {
    clear();
    m_type = IDRANGE_MULTI;
    m_pVecMulti = nullptr;
  }
};

}  // namespace NSloomwork
