#pragma once
// Parameter tree: named nodes holding a typed scalar, a resource identity,
// an array of element nodes or a structure of named children.
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

class AsnDistinguishedResource;
class TEValue;
namespace refl {
class CValue;
}

namespace Plinth {

class AsnCommonRequest;
class AsnCommonResponse;
class AsnTable;

enum FRexception { FR_BAD_INDEX = -1, FR_OUT_OF_RANGE = -2, FR_TYPE_MISMATCH = -3 };

class CParaSetImpl {
public:
  std::string m_strName;
  int m_iValType = 0;
  double m_dValue = 0.0;
  int m_iValue = 0;
  std::string m_strValue;
  int m_iTableCount = 0;
  int m_iRowCount = 0;
};

class CParaSet {
public:
  enum ValueType { VT_NULL = 0, VT_DOUBLE = 1, VT_INT = 2, VT_STRING = 3, VT_ARRAY = 4, VT_STRUCT = 5, VT_RESID = 7 };

  explicit CParaSet(const char* name);
  CParaSet(const char* name, int value);
  CParaSet(const char* name, const char* value);
  CParaSet(const CParaSet& other);
  ~CParaSet();
  CParaSet& operator=(const CParaSet& other);
  const CParaSet& setValue(const CParaSet& oParaSet);

  int type() const;
  void SetType(ValueType t);
  bool isNull() const;
  int getType() const;
  std::string name() const;
  void SetName(std::string name);
  void SetDesc(std::string& desc);
  std::string& GetDesc();
  int GetTableCount() const;
  void SetTableCount(int n);
  AsnDistinguishedResource* asResID() const;
  std::vector<CParaSet*>& GetVctValue();
  std::map<std::string, CParaSet*>& GetMapValue();

  CParaSet& operator=(int iValue);
  CParaSet& operator=(unsigned int iValue);
  CParaSet& operator=(long iValue);
  CParaSet& operator=(unsigned long iValue);
  CParaSet& operator=(double dValue);
  CParaSet& operator=(std::string strValue);
  CParaSet& operator=(const char* strValue);
  CParaSet& operator=(const AsnDistinguishedResource* res);
  // A variant value by the kind of its content: integers (short, int,
  // unsigned short, unsigned int, unsigned long as an unsigned int), doubles
  // (float, double), texts (long and long long as their decimal text; char,
  // unsigned char, std::string and numeric as the bytes of their binary
  // form) or no value (anything else). The node's type must be VT_NULL or the
  // result's own type, else FR_TYPE_MISMATCH is thrown; "no value" keeps the
  // type of a scalar node and clears its members.
  CParaSet& operator=(const TEValue& value);
  CParaSet& operator=(const refl::CValue& value);

  int asInt() const;
  double asDouble() const;
  const char* asString();
  TEValue value() const;
  int count() const;
  int size() const;
  void getBytes(void* buf, unsigned long len, unsigned long offset) const;
  int getBytes(std::string& out);
  void setBytes(const void* data, unsigned long len);
  int setBytes(std::string bytes);

  CParaSet& operator[](int index);
  CParaSet& operator[](const char* path);
  CParaSet& operator[](const std::string& path);
  CParaSet* find(const char* path);
  CParaSet* find(const std::string& path);
  bool checkParaValid(const std::string& path);
  int GetIndexByName(const char* name) const;
  int GetIndexByName(const std::string& name) const;
  bool remove(int index);
  bool remove(const char* name);
  bool remove(const std::string& name);
  bool clear(const char* name);
  bool clear(const std::string& name);
  void clear();

  void display(const char* prefix);
  void subDisplay(const char* prefix, std::ostringstream& out, int& lines);

  // Table form and the generic messages.
  void GetRow(int row, CParaSet& target);
  void AddRow(int row, CParaSet& source);
  void DelRow(int row);
  int GetRowCount();
  int Para2CommonReqAsn(AsnCommonRequest& req);
  int Para2CommonRspAsn(AsnCommonResponse& rsp);
  int CommonReqAsn2Para(AsnCommonRequest& req);
  int CommonRspAsn2Para(AsnCommonResponse& rsp);

private:
  void Para2TableAsn(AsnTable& table);
  int TableAsn2Para(AsnTable* table);

  std::vector<CParaSet*> m_vctValue;
  std::map<std::string, CParaSet*> m_mapValue;
  AsnDistinguishedResource* m_pResID = nullptr;
  std::string m_strDesc;
  std::shared_ptr<CParaSetImpl> m_pValue;
};

}  // namespace Plinth
