#pragma once
// Descriptions of a query's result table (numbered columns with name, data
// type, ID flag and default value), the SQL texts of a request, and one
// request as the database control assembles it, with the two derivations
// into a query condition and basic parameters.

#include <cstdint>
#include <list>
#include <map>
#include <string>

#include "KLDTableObject.h"
#include "QuestorMsg.h"
#include "TEValue.h"
#include "kld_frame_questor_dbctrl.h"

namespace Questor {

// 1 and 2 are the integer types (default cell -1); others default to "".
typedef int EUQDataType;

struct tagTableColummn {
  std::string strName;
  bool bIsID = false;
  EUQDataType eDataType = 1;
  TEValue oDefault = TEValue(-1);

  tagTableColummn() { Init(1, std::string(), false); }
  void Init(EUQDataType type, const std::string& name, bool isId) {
    eDataType = type;
    strName = name;
    bIsID = isId;
    oDefault = type == 1 || type == 2 ? TEValue(-1) : TEValue(std::string());
  }
};

class CKLDTableDescriper {
 public:
  class CKLDTableIndex {
   public:
    virtual ~CKLDTableIndex() = default;
    virtual int IndexType() const { return m_iIndexType; }
    virtual std::list<KLDIDParaDesp> Index() const { return m_lstIndex; }

    int m_iIndexType = 0;
    std::list<KLDIDParaDesp> m_lstIndex;
  };

  CKLDTableDescriper() = default;
  CKLDTableDescriper(const CKLDTableDescriper&) = default;
  CKLDTableDescriper& operator=(const CKLDTableDescriper&) = default;
  virtual ~CKLDTableDescriper() = default;

  tagTableColummn& operator[](int col) {
    m_bUnchanged = false;
    return m_mapColumns[col];
  }
  virtual void RemoveAll() { m_mapColumns.clear(); }
  // 0 after making target's columns; -1 when the description has a gap.
  virtual int MakeTableObject(Plinth::CKLDTableObject& target);
  virtual CKLDTableIndex GetTableIndex();
  // 0, or -1 for a missing column number or an empty name.
  virtual int Check();

 private:
  std::map<int, tagTableColummn> m_mapColumns;
  bool m_bUnchanged = true;
};

class CUQSQLSet {
 public:
  CUQSQLSet() = default;
  CUQSQLSet(const std::string& query, const std::string& index) : m_strQuerySQL(query), m_strIndexSQL(index) {}
  void SetQuerySQL(const std::string& s) { m_strQuerySQL = s; }
  void SetIndexSQL(const std::string& s) { m_strIndexSQL = s; }
  const std::string& GetQuerySQL() const { return m_strQuerySQL; }
  const std::string& GetIndexSQL() const { return m_strIndexSQL; }

 private:
  std::string m_strQuerySQL;
  std::string m_strIndexSQL;
};

struct CKLDQueryPara {
  CKLDQueryPara() = default;
  CKLDQueryPara(const std::string& query, const std::string& index, const std::string& resType,
                const std::string& noFilter)
      : m_strQuerySQL(query), m_strIndexSQL(index), m_strNoFilterSQL(noFilter), m_strResType(resType) {}
  std::string m_strQuerySQL;
  std::string m_strIndexSQL;
  std::string m_strNoFilterSQL;
  std::string m_strResType;
};

struct CKLDQueryClientContext {
  CKLDQueryClientContext() = default;
  CKLDQueryClientContext(const AsnKLDQueryClientHandle& h, const AsnKLDQueryCommon& c) : m_oHandle(h), m_oCommon(c) {}
  AsnKLDQueryClientHandle m_oHandle;
  AsnKLDQueryCommon m_oCommon;
};

struct CQueryRequest {
  CQueryRequest() = default;
  CQueryRequest(const CKLDQueryClientContext& ctx, const CKLDQueryPara& para, const std::list<KLDIDParaDesp>& ids)
      : m_oContext(ctx), m_oPara(para), m_lstIDParas(ids) {}
  void SetOption(int option) { m_iOption = option; }

  CKLDQueryClientContext m_oContext;
  CKLDQueryPara m_oPara;
  std::list<KLDIDParaDesp> m_lstIDParas;
  int m_iOption = 0;
};

_KLDQueryCondition ConditionFromRequest(const CQueryRequest& request);
_KLDQueryBasicParas BasicParasFromRequest(const CQueryRequest& request);

}  // namespace Questor
