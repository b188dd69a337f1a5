#include "ParaSet.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>

#include "LocationInfo.h"
#include "LogProcess.h"
#include "MsgTrace.h"
#include "TEValue.h"
#include "asnglobal.h"

namespace Plinth {

CParaSet::CParaSet(const char* name) : m_pValue(std::make_shared<CParaSetImpl>()) {
  m_pValue->m_strName = name ? name : "";
}

CParaSet::CParaSet(const char* name, int value) : CParaSet(name) {
  m_pValue->m_iValType = VT_INT;
  m_pValue->m_iValue = value;
}

CParaSet::CParaSet(const char* name, const char* value) : CParaSet(name) {
  m_pValue->m_iValType = VT_STRING;
  m_pValue->m_strValue = value ? value : "";
}

CParaSet::CParaSet(const CParaSet& other) : m_pValue(std::make_shared<CParaSetImpl>()) { setValue(other); }

CParaSet::~CParaSet() { clear(); }

CParaSet& CParaSet::operator=(const CParaSet& other) {
  if (&other != this) setValue(other);
  return *this;
}

const CParaSet& CParaSet::setValue(const CParaSet& oParaSet) {
  if (&oParaSet == this) return *this;
  clear();
  const CParaSetImpl& s = *oParaSet.m_pValue;
  m_pValue->m_strName = s.m_strName;
  m_strDesc = oParaSet.m_strDesc;
  m_pValue->m_iValType = s.m_iValType;
  m_pValue->m_dValue = s.m_dValue;
  m_pValue->m_iValue = s.m_iValue;
  m_pValue->m_strValue = s.m_strValue;
  for (CParaSet* e : oParaSet.m_vctValue)
    if (e) m_vctValue.push_back(new CParaSet(*e));
  for (const auto& kv : oParaSet.m_mapValue)
    if (kv.second) m_mapValue[kv.first] = new CParaSet(*kv.second);
  if (s.m_iValType == VT_RESID && oParaSet.m_pResID) m_pResID = oParaSet.m_pResID->Clone();
  return *this;
}

int CParaSet::type() const { return m_pValue->m_iValType; }
void CParaSet::SetType(ValueType t) { m_pValue->m_iValType = t; }
bool CParaSet::isNull() const { return m_pValue->m_iValType == VT_NULL; }

int CParaSet::getType() const {
  switch (m_pValue->m_iValType) {
    case VT_DOUBLE: return 9;
    case VT_INT: return 2;
    case VT_STRING: return 4;
    case VT_ARRAY: return 257;
    case VT_STRUCT:
    case VT_RESID: return 48;
    default: return 5;
  }
}

std::string CParaSet::name() const { return m_pValue->m_strName; }
void CParaSet::SetName(std::string name) { m_pValue->m_strName = std::move(name); }
void CParaSet::SetDesc(std::string& desc) { m_strDesc = desc; }
std::string& CParaSet::GetDesc() { return m_strDesc; }
int CParaSet::GetTableCount() const { return m_pValue->m_iTableCount; }
void CParaSet::SetTableCount(int n) { m_pValue->m_iTableCount = n; }
AsnDistinguishedResource* CParaSet::asResID() const { return m_pResID; }
std::vector<CParaSet*>& CParaSet::GetVctValue() { return m_vctValue; }
std::map<std::string, CParaSet*>& CParaSet::GetMapValue() { return m_mapValue; }

CParaSet& CParaSet::operator=(int iValue) {
  CParaSetImpl& v = *m_pValue;
  switch (v.m_iValType) {
    case VT_NULL: v.m_iValType = VT_INT; v.m_iValue = iValue; break;
    case VT_DOUBLE: v.m_dValue = iValue; break;
    case VT_INT: v.m_iValue = iValue; break;
    default:
      static const char* const kWrongPlace =
          R"t([CParaSet::operator=(const int iValue)], Some one recall this function at a wrong place, Please check, m_iValType = %d)t";
      msgdetail::Trace(kWrongPlace, v.m_iValType);
      v.m_iValType = VT_INT;
      v.m_iValue = iValue;
  }
  return *this;
}

CParaSet& CParaSet::operator=(unsigned int iValue) { return *this = static_cast<int>(iValue); }
CParaSet& CParaSet::operator=(long iValue) { return *this = static_cast<int>(static_cast<unsigned int>(iValue)); }
CParaSet& CParaSet::operator=(unsigned long iValue) { return *this = static_cast<int>(static_cast<unsigned int>(iValue)); }

CParaSet& CParaSet::operator=(double dValue) {
  CParaSetImpl& v = *m_pValue;
  if (v.m_iValType == VT_NULL) v.m_iValType = VT_DOUBLE;
  else if (v.m_iValType != VT_DOUBLE) throw FR_TYPE_MISMATCH;
  v.m_dValue = dValue;
  return *this;
}

CParaSet& CParaSet::operator=(std::string strValue) {
  CParaSetImpl& v = *m_pValue;
  if (v.m_iValType != VT_NULL && v.m_iValType != VT_STRING)
    msgdetail::Trace("[CParaSet::operator =(const std::string strValue)], m_iValType = %d", v.m_iValType);
  v.m_iValType = VT_STRING;
  v.m_strValue = std::move(strValue);
  return *this;
}

CParaSet& CParaSet::operator=(const char* strValue) {
  CParaSetImpl& v = *m_pValue;
  if (v.m_iValType != VT_NULL && v.m_iValType != VT_STRING) throw FR_TYPE_MISMATCH;
  v.m_iValType = VT_STRING;
  v.m_strValue = strValue ? strValue : "";
  return *this;
}

CParaSet& CParaSet::operator=(const AsnDistinguishedResource* res) {
  if (!res) return *this;
  delete m_pResID;
  m_pResID = res->Clone();
  m_pValue->m_iValType = VT_RESID;
  return *this;
}

int CParaSet::asInt() const {
  switch (m_pValue->m_iValType) {
    case VT_INT: return m_pValue->m_iValue;
    case VT_STRING: return static_cast<int>(std::strtoll(m_pValue->m_strValue.c_str(), nullptr, 10));
    default: return -1;
  }
}

double CParaSet::asDouble() const {
  if (m_pValue->m_iValType == VT_DOUBLE) return m_pValue->m_dValue;
  if (m_pValue->m_iValType == VT_INT) return m_pValue->m_iValue;
  return 0.0;
}

const char* CParaSet::asString() {
  CParaSetImpl& v = *m_pValue;
  if (v.m_iValType == VT_INT) {
    v.m_strValue = std::to_string(v.m_iValue);
  } else if (v.m_iValType == VT_DOUBLE) {
    std::ostringstream os;
    os.imbue(std::locale::classic());
    os << v.m_dValue;
    v.m_strValue = os.str();
  } else if (v.m_iValType != VT_STRING) {
    return nullptr;
  }
  return v.m_strValue.c_str();
}

CParaSet& CParaSet::operator=(const TEValue& value) {
  enum { kNone, kInt, kDouble, kText } result = kNone;
  int i = 0;
  double d = 0.0;
  CParaSetImpl& v = *m_pValue;
  if (!value.IsNull()) {
    switch (value.Value().GetDataType()) {
      case refl::Enum::DT_Short:
        i = static_cast<short>(value);
        result = kInt;
        break;
      case refl::Enum::DT_Int:
        i = static_cast<int>(value);
        result = kInt;
        break;
      case refl::Enum::DT_UShort:
        i = static_cast<unsigned short>(value);
        result = kInt;
        break;
      case refl::Enum::DT_UInt:
        i = static_cast<int>(static_cast<unsigned int>(value));
        result = kInt;
        break;
      case refl::Enum::DT_ULong:
        i = static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long>(value) & 0xFFFFFFFFul));
        result = kInt;
        break;
      case refl::Enum::DT_Long:
      case refl::Enum::DT_LongLong:
        v.m_strValue = value.As_std_string();
        result = kText;
        break;
      case refl::Enum::DT_Float:
      case refl::Enum::DT_Double:
        d = static_cast<double>(value);
        result = kDouble;
        break;
      case refl::Enum::DT_Char:
      case refl::Enum::DT_UChar:
      case refl::Enum::DT_StdString:
      case refl::Enum::DT_Numeric: {
        refl::CBinary bytes = static_cast<refl::CBinary>(value);
        if (!bytes.empty()) v.m_strValue.assign(bytes.data(), bytes.size());
        result = kText;
        break;
      }
      default:
        break;
    }
  }
  const int type = v.m_iValType;
  switch (result) {
    case kDouble:
      if (type != VT_NULL && type != VT_DOUBLE) throw FR_TYPE_MISMATCH;
      v.m_iValType = VT_DOUBLE;
      v.m_dValue = d;
      break;
    case kInt:
      if (type != VT_NULL && type != VT_INT) throw FR_TYPE_MISMATCH;
      v.m_iValType = VT_INT;
      v.m_iValue = i;
      break;
    case kText:
      if (type != VT_NULL && type != VT_STRING) throw FR_TYPE_MISMATCH;
      v.m_iValType = VT_STRING;
      break;
    case kNone:
      if (type != VT_NULL && type != VT_DOUBLE && type != VT_INT && type != VT_STRING) throw FR_TYPE_MISMATCH;
      v.m_strValue.clear();
      v.m_dValue = 0.0;
      v.m_iValue = -1;
      break;
  }
  return *this;
}

CParaSet& CParaSet::operator=(const refl::CValue& value) { return *this = TEValue(value); }

TEValue CParaSet::value() const {
  switch (m_pValue->m_iValType) {
    case VT_INT: return TEValue(m_pValue->m_iValue);
    case VT_STRING: return TEValue(m_pValue->m_strValue, false);
    case VT_DOUBLE: return TEValue(m_pValue->m_dValue);
    default: throw FR_BAD_INDEX;
  }
}

int CParaSet::count() const {
  switch (m_pValue->m_iValType) {
    case VT_DOUBLE:
    case VT_INT: return 1;
    case VT_STRING: return static_cast<int>(m_pValue->m_strValue.size());
    case VT_ARRAY: return static_cast<int>(m_vctValue.size());
    case VT_STRUCT: return static_cast<int>(m_mapValue.size());
    default: return 0;
  }
}

int CParaSet::size() const {
  switch (m_pValue->m_iValType) {
    case VT_DOUBLE: return 8;
    case VT_INT: return 4;
    default: return count();
  }
}

void CParaSet::getBytes(void* buf, unsigned long len, unsigned long offset) const {
  if (m_pValue->m_iValType != VT_STRING || buf == nullptr) return;
  const std::string& s = m_pValue->m_strValue;
  if (offset >= s.size()) return;
  unsigned long n = s.size() - offset;
  if (n > len) n = len;
  std::memcpy(buf, s.data() + offset, n);
}

int CParaSet::getBytes(std::string& out) {
  int t = m_pValue->m_iValType;
  if (t == VT_DOUBLE || t == VT_INT) return static_cast<int>(out.size());
  if (t != VT_STRING) return 0;
  out = m_pValue->m_strValue;
  return static_cast<int>(out.size());
}

void CParaSet::setBytes(const void* data, unsigned long len) {
  if (m_pValue->m_iValType != VT_NULL && m_pValue->m_iValType != VT_STRING) throw FR_TYPE_MISMATCH;
  if (data == nullptr || len == 0) return;
  m_pValue->m_strValue.assign(static_cast<const char*>(data), len);
  m_pValue->m_iValType = VT_STRING;
}

int CParaSet::setBytes(std::string bytes) {
  if (m_pValue->m_iValType != VT_NULL && m_pValue->m_iValType != VT_STRING) throw FR_TYPE_MISMATCH;
  m_pValue->m_strValue = std::move(bytes);
  m_pValue->m_iValType = VT_STRING;
  return static_cast<int>(m_pValue->m_strValue.size());
}

CParaSet& CParaSet::operator[](int index) {
  if (index < 0) throw FR_BAD_INDEX;
  if (m_pValue->m_iValType == VT_NULL) m_pValue->m_iValType = VT_ARRAY;
  if (m_pValue->m_iValType == VT_ARRAY) {
    size_t i = static_cast<size_t>(index);
    if (i >= m_vctValue.size()) m_vctValue.resize(i + 1, nullptr);
    if (!m_vctValue[i]) m_vctValue[i] = new CParaSet("root");
    return *m_vctValue[i];
  }
  if (m_pValue->m_iValType == VT_STRUCT) {
    if (static_cast<size_t>(index) >= m_mapValue.size()) throw FR_OUT_OF_RANGE;
    auto it = m_mapValue.begin();
    std::advance(it, index);
    if (!it->second) it->second = new CParaSet(it->first.c_str());
    return *it->second;
  }
  return *this;
}

CParaSet& CParaSet::operator[](const char* path) { return (*this)[std::string(path ? path : "")]; }

CParaSet& CParaSet::operator[](const std::string& path) {
  if (m_pValue->m_iValType == VT_ARRAY) throw FR_TYPE_MISMATCH;
  size_t dot = path.find('.');
  std::string head = path.substr(0, dot);
  CParaSet*& child = m_mapValue[head];
  if (!child) {
    child = new CParaSet(head.c_str());
    m_pValue->m_iValType = VT_STRUCT;
  }
  if (dot == std::string::npos) return *child;
  return (*child)[path.substr(dot + 1)];
}

CParaSet* CParaSet::find(const char* path) { return path ? find(std::string(path)) : nullptr; }

CParaSet* CParaSet::find(const std::string& path) {
  CParaSet* node = this;
  std::string rest = path;
  for (;;) {
    size_t dot = rest.find('.');
    std::string head = rest.substr(0, dot);
    std::string remainder = dot == std::string::npos ? std::string() : rest.substr(dot + 1);
    bool more = dot != std::string::npos;
    std::string name = head;
    long index = -1;
    bool hasIndex = false;
    size_t lb = head.find('['), rb = head.find(']');
    if (lb != std::string::npos && rb != std::string::npos) {
      index = std::strtol(head.c_str() + lb + 1, nullptr, 10);
      if (index < 0) return nullptr;
      name = head.substr(0, lb);
      hasIndex = true;
    }
    if (!name.empty()) {
      auto it = node->m_mapValue.find(name);
      if (it == node->m_mapValue.end() || !it->second) return nullptr;
      node = it->second;
    }
    if (hasIndex) {
      if (static_cast<size_t>(index) >= node->m_vctValue.size()) return nullptr;
      node = &(*node)[static_cast<int>(index)];
    }
    if (!more) return node;
    rest = remainder;
  }
}

bool CParaSet::checkParaValid(const std::string& path) {
  CParaSet* n = find(path);
  return n && !n->isNull();
}

int CParaSet::GetIndexByName(const char* name) const { return GetIndexByName(std::string(name ? name : "")); }

int CParaSet::GetIndexByName(const std::string& name) const {
  if (m_pValue->m_iValType != VT_STRUCT) return -1;
  std::string head = name.substr(0, name.find('.'));
  int i = 0;
  for (const auto& kv : m_mapValue) {
    if (kv.first == head) return i;
    ++i;
  }
  return -1;
}

bool CParaSet::remove(int index) {
  if (index < 0) throw FR_BAD_INDEX;
  size_t i = static_cast<size_t>(index);
  if (m_pValue->m_iValType == VT_STRUCT) {
    if (i >= m_mapValue.size()) throw FR_OUT_OF_RANGE;
    auto it = m_mapValue.begin();
    std::advance(it, index);
    delete it->second;
    m_mapValue.erase(it);
    return true;
  }
  if (m_pValue->m_iValType == VT_ARRAY) {
    if (i >= m_vctValue.size()) throw FR_OUT_OF_RANGE;
    if (!m_vctValue[i]) return true;
    delete m_vctValue[i];
    m_vctValue.erase(m_vctValue.begin() + index);
    return true;
  }
  return false;
}

bool CParaSet::remove(const char* name) { return remove(std::string(name ? name : "")); }

bool CParaSet::remove(const std::string& name) {
  auto it = m_mapValue.find(name);
  if (it == m_mapValue.end()) return false;
  delete it->second;
  m_mapValue.erase(it);
  return true;
}

bool CParaSet::clear(const char* name) { return clear(std::string(name ? name : "")); }

bool CParaSet::clear(const std::string& name) {
  auto it = m_mapValue.find(name);
  if (it == m_mapValue.end() || !it->second) return false;
  delete it->second;
  it->second = nullptr;
  return true;
}

void CParaSet::clear() {
  for (auto& kv : m_mapValue) delete kv.second;
  m_mapValue.clear();
  for (CParaSet* e : m_vctValue) delete e;
  m_vctValue.clear();
  delete m_pResID;
  m_pResID = nullptr;
  m_pValue->m_iValType = VT_NULL;
}

void CParaSet::display(const char* prefix) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  int lines = 0;
  subDisplay(prefix, os, lines);
  LogProcess::Error(0, os.str(), LocationInfo("paraset", "display", 1448));
}

void CParaSet::subDisplay(const char* prefix, std::ostringstream& out, int& lines) {
  std::string p = prefix ? prefix : m_pValue->m_strName;
  if (!m_strDesc.empty()) {
    out << '\n' << p << ".##desc:" << m_strDesc;
    ++lines;
  }
  const CParaSetImpl& v = *m_pValue;
  switch (v.m_iValType) {
    case VT_STRING:
      out << '\n' << p << ':';
      if (v.m_strValue.size() > 1000) out << v.m_strValue.substr(0, 1000) << "...";
      else out << v.m_strValue;
      out << "(string).";
      ++lines;
      break;
    case VT_DOUBLE:
      out << '\n' << p << ':' << v.m_dValue << "(double).";
      ++lines;
      break;
    case VT_INT:
      out << '\n' << p << ':' << v.m_iValue << "(integer).";
      ++lines;
      break;
    case VT_NULL:
      out << '\n' << p << ":invalid value(NULL).";
      ++lines;
      break;
    case VT_ARRAY:
      for (size_t i = 0; i < m_vctValue.size(); ++i) {
        std::string sub = p + "." + std::to_string(i);
        if (m_vctValue[i]) m_vctValue[i]->subDisplay(sub.c_str(), out, lines);
        else {
          out << '\n' << sub << ":not valued(NULL).";
          ++lines;
        }
      }
      break;
    case VT_STRUCT:
      for (auto& kv : m_mapValue) {
        std::string sub = p + "." + kv.first;
        if (kv.second) kv.second->subDisplay(sub.c_str(), out, lines);
        else {
          out << '\n' << sub << ":not valued(NULL).";
          ++lines;
        }
      }
      break;
    case VT_RESID:
      out << '\n' << p;
      if (m_pResID) {
        m_pResID->Print(out, 0, true);
        ++lines;
      }
      break;
    default:
      break;
  }
}

}  // namespace Plinth
