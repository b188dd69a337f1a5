#include <memory>

#include "IDRangeRef.h"
#include "VUDOTrace.h"

namespace NSloomwork {

uint64_t IDRangeRef::m_staticEndPos = ~static_cast<uint64_t>(0);

namespace {
void TraceMissing(int line, const char* what) {
  VUDO_util::GetDefaultDebugInterface()->Trace(1, "file:%s:%d,%s", "xmlutil_idrange", line, what);
}
}  // namespace

IDRangeRef::IDRangeRef(const IDRangeRef& other) : m_type(other.m_type) {
  if (other.m_type == IDRANGE_MULTI && other.m_pVecMulti != nullptr) {
    m_pVecMulti = new std::vector<uint64_t>(*other.m_pVecMulti);
  } else {
    m_ulID = other.m_ulID;
  }
}

IDRangeRef::~IDRangeRef() { clear(); }

IDRangeRef& IDRangeRef::operator=(const IDRangeRef& other) {
  if (this == &other) return *this;
  // The copy is made first, so an allocation failure leaves this object as it was.
  std::unique_ptr<std::vector<uint64_t>> copy;
  if (other.m_type == IDRANGE_MULTI && other.m_pVecMulti != nullptr)
    copy = std::make_unique<std::vector<uint64_t>>(*other.m_pVecMulti);
  if (IsValid()) clear();
  m_type = other.m_type;
  if (other.m_type == IDRANGE_MULTI) {
    m_pVecMulti = copy.release();
  } else {
    m_ulID = other.m_ulID;
  }
  return *this;
}

IDRangeRef& IDRangeRef::operator=(const std::vector<uint64_t>& ids) {
  std::unique_ptr<std::vector<uint64_t>> copy;
  if (ids.size() > 1) copy = std::make_unique<std::vector<uint64_t>>(ids);
  if (IsValid()) clear();
  if (ids.size() == 1) {
    m_type = IDRANGE_SINGLE;
    m_ulID = ids[0];
  } else if (copy) {
    m_type = IDRANGE_MULTI;
    m_pVecMulti = copy.release();
  }
  return *this;
}

bool IDRangeRef::IsSameRange(const uint64_t& id, const std::vector<uint64_t>& ids) {
  return ids.size() == 1 && ids[0] == id;
}

bool IDRangeRef::IsSameRange(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b) { return a == b; }

bool IDRangeRef::operator==(const IDRangeRef& other) const {
  if (m_type == IDRANGE_INVALID || other.m_type == IDRANGE_INVALID)
    return m_type == IDRANGE_INVALID && other.m_type == IDRANGE_INVALID;
  if (m_type == IDRANGE_SINGLE && other.m_type == IDRANGE_SINGLE) return m_ulID == other.m_ulID;
  if (m_type == IDRANGE_MULTI && m_pVecMulti == nullptr) {
    TraceMissing(__LINE__, "TE_RETURN_ERRORCODE_IF_NOT_TRUE: NULL != m_pVecMulti");
    return false;
  }
  if (other.m_type == IDRANGE_MULTI && other.m_pVecMulti == nullptr) {
    TraceMissing(__LINE__, "TE_RETURN_ERRORCODE_IF_NOT_TRUE: NULL != other.m_pVecMulti");
    return false;
  }
  if (m_type == IDRANGE_SINGLE) return IsSameRange(m_ulID, *other.m_pVecMulti);
  if (other.m_type == IDRANGE_SINGLE) return IsSameRange(other.m_ulID, *m_pVecMulti);
  return IsSameRange(*m_pVecMulti, *other.m_pVecMulti);
}

void IDRangeRef::clear() {
  if (m_type == IDRANGE_MULTI) delete m_pVecMulti;
  m_type = IDRANGE_INVALID;
  ResetSlot();
}

void IDRangeRef::Append(uint64_t id) {
  switch (m_type) {
    case IDRANGE_INVALID:
      m_type = IDRANGE_SINGLE;
      m_ulID = id;
      break;
    case IDRANGE_SINGLE: {
      auto* v = new std::vector<uint64_t>{m_ulID, id};
      m_type = IDRANGE_MULTI;
      m_pVecMulti = v;
      break;
    }
    case IDRANGE_MULTI:
      if (m_pVecMulti == nullptr) m_pVecMulti = new std::vector<uint64_t>();
      m_pVecMulti->push_back(id);
      break;
  }
}

void IDRangeRef::Append(const std::vector<uint64_t>& ids) {
  if (ids.empty()) return;
  switch (m_type) {
    case IDRANGE_INVALID:
      *this = ids;
      break;
    case IDRANGE_SINGLE: {
      auto v = std::make_unique<std::vector<uint64_t>>();
      v->reserve(ids.size() + 1);
      v->push_back(m_ulID);
      v->insert(v->end(), ids.begin(), ids.end());
      m_type = IDRANGE_MULTI;
      m_pVecMulti = v.release();
      break;
    }
    case IDRANGE_MULTI:
      if (m_pVecMulti == nullptr) m_pVecMulti = new std::vector<uint64_t>();
      m_pVecMulti->insert(m_pVecMulti->end(), ids.begin(), ids.end());
      break;
  }
}

IDRangeRef::const_iterator IDRangeRef::begin() const {
  switch (m_type) {
    case IDRANGE_SINGLE:
      return const_iterator(IDRANGE_SINGLE, &m_ulID);
    case IDRANGE_MULTI:
      if (m_pVecMulti != nullptr) return const_iterator(m_pVecMulti->cbegin());
      return const_iterator(IDRANGE_INVALID, &m_staticEndPos);
    default:
      return const_iterator(IDRANGE_INVALID, &m_staticEndPos);
  }
}

IDRangeRef::const_iterator IDRangeRef::end() const {
  if (m_type == IDRANGE_MULTI && m_pVecMulti != nullptr) return const_iterator(m_pVecMulti->cend());
  return const_iterator(m_type == IDRANGE_SINGLE ? IDRANGE_SINGLE : IDRANGE_INVALID, &m_staticEndPos);
}

IDRangeRef::const_iterator& IDRangeRef::const_iterator::operator++() {
  if (m_type == IDRANGE_MULTI) {
    ++m_pos;
  } else {
    m_pId = &m_staticEndPos;
  }
  return *this;
}

bool IDRangeRef::const_iterator::operator!=(const const_iterator& other) const {
  if (m_type == IDRANGE_MULTI) return m_pos != other.m_pos;
  return m_pId != &m_staticEndPos;
}

const uint64_t& IDRangeRef::const_iterator::operator*() const {
  if (m_type == IDRANGE_MULTI) return *m_pos;
  return *m_pId;
}

}  // namespace NSloomwork
