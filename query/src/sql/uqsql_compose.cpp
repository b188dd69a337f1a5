// Composition of a statement through the data-access joiner, and the
// reflection descriptions of the classes the joiner receives.

#include <map>

#include "DaoSession.h"
#include "ReflClassInfor.h"
#include "ReflContainer.h"
#include "ReflRefrence.h"
#include "kld_frame_questor_dbctrl.h"
#include "kld_uqsql.h"

namespace Questor {

namespace {

// Offset of a member inside its class, taken from an object (the classes
// have virtual destructors, so offsetof does not apply).
template <class C, class M>
unsigned short OffsetOf(M C::*member) {
  // One object per class and member type is built on first use and kept; only addresses inside it
  // are compared. The class must be default constructible, and the offset must fit an unsigned
  // short.
  static const C probe;
  return static_cast<unsigned short>(reinterpret_cast<const char*>(&(probe.*member)) -
                                     reinterpret_cast<const char*>(&probe));
}

// Offset and type are both taken from the member pointer, so the description follows the
// declaration when a member's type changes.
template <class C, class M>
void AddField(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a, const char* name, M C::*member) {
  ci.AddAttribInfor(a, OffsetOf(member), name, -1).template CaptureTypeInfor<M>();
}

}  // namespace

CUQColumn::CUQColumn(const std::string& name, const std::string& alias) : m_strName(name), m_strAlias(alias) {
  TrimString(m_strName);
  TrimString(m_strAlias);
}

// Hands over the class name, size, creator, deleter and a callback that lists the fields. A member
// added to the class stays undescribed until it gets its own AddField line.
refl::CClassInfor* CUQColumn::ReflInitClassInfor(refl::CClassInfor*& slot) {
  return refl::CClassInfor::InitClassInfor(
      slot, "CUQColumn", sizeof(CUQColumn), refl::ReflCreateOf<CUQColumn>,
      [](void* p) { delete static_cast<CUQColumn*>(p); },
      [](refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
        AddField(ci, a, "m_strName", &CUQColumn::m_strName);
        AddField(ci, a, "m_strAlias", &CUQColumn::m_strAlias);
      });
}

refl::CClassInfor* CUQColumns::ReflInitClassInfor(refl::CClassInfor*& slot) {
  return refl::CClassInfor::InitClassInfor(
      slot, "CUQColumns", sizeof(CUQColumns), refl::ReflCreateOf<CUQColumns>,
      [](void* p) { delete static_cast<CUQColumns*>(p); },
      [](refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
        AddField(ci, a, "m_vctColumns", &CUQColumns::m_vctColumns);
      });
}

// AsString passes the FROM clause to the joiner as an object, which is why this class needs a
// description: the text and the parsed table names are both listed.
refl::CClassInfor* CUQFrom::ReflInitClassInfor(refl::CClassInfor*& slot) {
  return refl::CClassInfor::InitClassInfor(
      slot, "CUQFrom", sizeof(CUQFrom), refl::ReflCreateOf<CUQFrom>, [](void* p) { delete static_cast<CUQFrom*>(p); },
      [](refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum a) {
        AddField(ci, a, "m_strFrom", &CUQFrom::m_strFrom);
        AddField(ci, a, "m_oTabNames", &CUQFrom::m_oTabNames);
      });
}

// Gathers the clauses as joiner parameters and lets the joiner compose the statement chosen by
// JoinStatementId. A statement without columns gives an empty string and never reaches the joiner.
std::string CUQSelect::AsString() const {
  if (m_oColumns.m_vctColumns.empty()) return std::string();
  std::string columns = m_oColumns.AsString();
  std::string order = m_oOrderBy.AsString();
  // An empty condition becomes one that is true for every row, so the joined text has something to
  // put after WHERE.
  std::string where = m_oWhere.m_strWhere.empty() ? std::string(" 1 = 1 ") : m_oWhere.m_strWhere;
  std::string text = PreparedText();

  // These references hold addresses of the local strings and of m_oFrom, not copies, so the
  // strings must stay alive and unchanged until the join returns.
  refl::CRefrence rColumns, rOrder, rFrom, rWhere;
  rColumns.GetType().CaptureTypeInfor<std::string>();
  rColumns.SetObject(&columns);
  rOrder.GetType().CaptureTypeInfor<std::string>();
  rOrder.SetObject(&order);
  refl::helper::ChangeTypeTo_ClassType(rFrom, refl::CClassInfor::GetClassInforImpl<CUQFrom>(), &m_oFrom);
  rWhere.GetType().CaptureTypeInfor<std::string>();
  rWhere.SetObject(&where);
  // The same four keys are used by JoinParameters, so a key renamed here must be renamed there
  // too.
  std::map<std::string, refl::CRefrence> params{{"in_m_oColumns_AsString", rColumns},
                                                {"in_m_oOrderBy_AsString", rOrder},
                                                {"m_oFrom", rFrom},
                                                {"m_oWhere", rWhere}};
  dao::CSqlSession session;
  dao::CExecStatus status = impl_dao::CSqlSession_Impl::JoinAnySql_Impl(session, JoinStatementId(), params, text);
  (void)status.GetErrCode();  // the composition reports nothing
  return text;
}

}  // namespace Questor
