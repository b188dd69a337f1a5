// Cases of the local NM and IP allocation schemas beyond the table tests:
// defaults and deep copies the commands rely on, OPTIONAL ordinals, absent
// against empty members, the list operations and their wire form, the
// subtypes, the mandatory member held may-be-empty, the command and event
// tables, IPv4 numbers, masked credentials and malformed input.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "AsnBuf.h"
#include "AsnCodec.h"
#include "AsnSchemaTestSupport.h"
#include "AsnVerdanCommands.h"
#include "CSM_Exception.h"
#include "IpAllocNumbers.h"
#include "QConcordMgrIpAllocCommands.h"
#include "ReflClassInfor.h"
#include "SchemaMalformed.h"
#include "SchemaTable.h"
#include "SchemaWalk.h"
#include "TestSupport.h"
#include "VUDOText.h"
#include "VUDOTrace.h"
#include "asncorvel.h"
#include "asnemsif.h"
#include "asnglobal.h"
#include "asnkolnacommon.h"
#include "asnkolnadalarm.h"
#include "asntopo.h"
#include "asnverdan.h"
#include "qcommon.h"
#include "qconcordmgripalloc.h"
#include "qinventoryne.h"
#include "qinventorynm.h"
#include "qinvinterfaceop.h"
#include "qinvipcommonmodel.h"
#include "qinvipcommonop.h"

using tolva_test::Enc;
using schemawalk::Decode;
using schemawalk::Outcome;
using tolva_test::Hex;

namespace {

std::string Printed(const AsnType& v, bool newLine) {
  std::ostringstream os;
  v.Print(os, 0, newLine);
  return os.str();
}

const refl::CAttribInfor* Attr(const AsnSequence& m, const char* name) {
  const refl::CClassInfor& ci = m.ClassInfor();
  for (size_t i = 0; i < ci.GetAttribCount(); ++i)
    if (std::string(ci.GetAttrib(i).GetName()) == name) return &ci.GetAttrib(i);
  return nullptr;
}

}  // namespace

// Mandatory nested messages exist from construction, with their own
// defaults, and copies hold separate objects.
TEST(NmIpAllocSchemas, MandatoryNestedMessagesAreAllocated) {
  asnverdan::AsnCreateNMNtfToC ntf;
  ASSERT_NE(ntf.asnNMAttr.get(), nullptr);
  EXPECT_EQ(ntf.asnNMAttr->nmID.Value(), 0);
  EXPECT_EQ(ntf.asnNMAttr->strName.Len(), 0u);
  EXPECT_FALSE(static_cast<bool>(ntf.asnNMAttr->isVerdan));
  std::unique_ptr<asnverdan::AsnCreateNMNtfToC> ntfCopy(ntf.Clone());
  EXPECT_NE(ntfCopy->asnNMAttr.get(), ntf.asnNMAttr.get());

  qinventorynm::QAsnDelNMRpt del;
  ASSERT_NE(del.nmInfo.get(), nullptr);
  EXPECT_FALSE(del.nmInfo->room);

  qinventoryne::QAsnCreateNERpt ne;
  ASSERT_NE(ne.neInfo.get(), nullptr);
  ne.neInfo->neID = 7;
  ne.neInfo->address.reset(new AsnOcts("10.0.0.7"));
  std::unique_ptr<qinventoryne::QAsnCreateNERpt> neCopy(ne.Clone());
  neCopy->neInfo->neID = 8;
  neCopy->neInfo->address->Set("10.0.0.8");
  EXPECT_EQ(static_cast<int>(ne.neInfo->neID), 7);
  EXPECT_EQ(ne.neInfo->address->str(), "10.0.0.7");
  qinventoryne::QAsnCreateNERpt decoded;
  ASSERT_TRUE(AsnDecode(decoded, Enc(ne)));
  ASSERT_NE(decoded.neInfo.get(), nullptr);
  EXPECT_EQ(decoded.neInfo->address->str(), "10.0.0.7");

  ::AsnEmsIfCreateNodeReq node;
  ASSERT_NE(node.oResIDList.get(), nullptr);
  EXPECT_EQ(node.oResIDList->resDN.Len(), 0u);
  EXPECT_EQ(schemawalk::NotDefault(*node.oResIDList), "");
  EXPECT_EQ(node.oStatus.Count(), 0u);
  EXPECT_FALSE(node.iViewID || node.iRoleType || node.iDaemoniProcID || node.iRoleDmProcID || node.strNodeAlias);

  ::AsnDevSSLPara ssl;
  ASSERT_NE(ssl.oSSLPara.get(), nullptr);
  EXPECT_EQ(Enc(*ssl.oSSLPara), std::string("\x30\x00", 2));
  std::unique_ptr<::AsnDevSSLPara> sslCopy(ssl.Clone());
  ASSERT_NE(sslCopy->oSSLPara.get(), nullptr);
  EXPECT_NE(sslCopy->oSSLPara.get(), ssl.oSSLPara.get());
  EXPECT_EQ(Enc(*sslCopy->oSSLPara), std::string("\x30\x00", 2));

  asnverdan::AsnGetNMAttributeRsp attr;
  ASSERT_NE(attr.nmbaseinfo->result.get(), nullptr);
  EXPECT_FALSE(attr.nmbaseinfo->result->retCode);
  EXPECT_FALSE(attr.nmexpendInfo);
  std::string e = Enc(attr);
  EXPECT_EQ(e.size(), 2u + Enc(*attr.nmbaseinfo).size());  // no nmexpendInfo on the wire
}

// A create request copies its nodes one by one, in order; a set-OS request
// copies its template and every present field of its OS information.
TEST(NmIpAllocSchemas, ClonesAreDeepAndKeepOrder) {
  ::AsnEmsIfCreateDevReq req;
  EXPECT_EQ(req.aNodeList.Count(), 0u);
  for (int i = 0; i < 3; ++i) {
    ::AsnEmsIfCreateNodeReq* n = req.aNodeList.Append();
    n->iDevID = 100 + i;
    n->strLabel.Set("node" + std::to_string(i));
    n->oStatus.Append()->iStatus = i;
  }
  req.oSSLPara.reset(new ::AsnDevSSLPara());
  req.oSSLPara->oSSLPara->strCertificatePath.reset(new AsnOcts("/etc/cert"));
  std::unique_ptr<::AsnEmsIfCreateDevReq> copy(req.Clone());
  ASSERT_EQ(copy->aNodeList.Count(), 3u);
  int i = 0;
  for (::AsnEmsIfCreateNodeReq& n : copy->aNodeList) {
    EXPECT_EQ(n.iDevID.Value(), 100 + i);
    EXPECT_EQ(n.strLabel.str(), "node" + std::to_string(i));
    EXPECT_NE(&n, req.aNodeList.At(i));
    ++i;
  }
  EXPECT_EQ(schemawalk::Shared(req, *copy), "");
  EXPECT_EQ(Enc(*copy), Enc(req));

  qinventorynm::QAsnSetOSInfoReq set;
  set.userID = 5;
  set.attrTemplate.reset(new qinventorynm::QAsnOSInfoTemplate());
  set.attrTemplate->memo.reset(new qcommon::QAsnColumn());
  set.osInfo->name.Set("nm");
  set.osInfo->memo.reset(new AsnOcts("memo"));
  set.osInfo->owner.reset(new AsnOcts("owner"));
  std::unique_ptr<qinventorynm::QAsnSetOSInfoReq> setCopy(set.Clone());
  ASSERT_TRUE(setCopy->attrTemplate && setCopy->attrTemplate->memo);
  EXPECT_FALSE(setCopy->attrTemplate->owner);
  ASSERT_TRUE(setCopy->osInfo->memo && setCopy->osInfo->owner);
  EXPECT_FALSE(setCopy->osInfo->userLabel);
  EXPECT_TRUE(setCopy->IsEqual(set));
  EXPECT_EQ(schemawalk::Shared(set, *setCopy), "");
}

// The OPTIONAL ordinals the descriptions carry, as the message tables give
// them (a mandatory member after OPTIONAL ones keeps -1).
TEST(NmIpAllocSchemas, OptionalOrdinals) {
  struct Case {
    std::unique_ptr<AsnSequence> msg;
    const char* field;
    int ordinal;
  };
  std::vector<Case> cases;
  auto add = [&](AsnSequence* m, const char* f, int o) { cases.push_back({std::unique_ptr<AsnSequence>(m), f, o}); };
  add(new ::AsnEmsIfCreateDevReq(), "aNodeList", -1);
  add(new ::AsnEmsIfCreateDevReq(), "oSnmp", 0);
  add(new ::AsnEmsIfCreateDevReq(), "oSSLPara", 8);
  add(new ::AsnEmsIfCreateDevReq(), "asnKey2Val", 12);
  add(new ::AsnEmsIfCreateNodeReq(), "strNodeAlias", 4);
  add(new ::AsnEmsIfUpdateDevReq(), "strDevDetailVersion", 11);
  add(new ::AsnNodeAttr(), "asnKey2Val", 8);
  add(new ::AsnDevInfoEx(), "oRoleLst", 2);
  add(new ::AsnSnmpPara(), "szEngineID", 1);
  add(new ::AsnSnmpPara(), "iUserID", -1);
  add(new ::AsnMmlPara(), "iSecurityProtocol", -1);
  add(new ::AsnSSLPara(), "strCertificatePath", 8);
  add(new ::AsnEmsIfZoneInfo(), "strZoneName", 3);
  add(new asnverdan::AsnGetNMExpendInfo(), "iSlaveServerState", 5);
  add(new qinventorynm::QAsnNMInfo(), "ipAddress", -1);
  add(new qinventorynm::QAsnNMInfo(), "posY", 6);
  add(new qinventorynm::QAsnOSInfo(), "exAttribList", 9);
  add(new asnkolnadalarm::AsnSynNEAlmRet(), "objTreeData", 0);
  add(new asncorvel::AsnGetResultFileListReq(), "operationID", 0);
  add(new asnkolnacommon::AsnCfgIPRangeReq(), "secAuthPass", 1);
  add(new asnkolnacommon::AsnIPRangeDtlInfo(), "usedIPNum", -1);
  add(new qconcordmgripalloc::QAsnIPRangeDtlInfo(), "occupyCunt", 2);
  add(new qconcordmgripalloc::QAsnReleasePortIpReq(), "poIPType", 0);
  add(new qinvipcommonmodel::QAsnMplsInfoChange(), "poExAttrList", 9);
  add(new qinvipcommonmodel::QAsnIPV6Config(), "poIPv6Mtu", 3);
  for (const Case& c : cases) {
    const refl::CAttribInfor* a = Attr(*c.msg, c.field);
    ASSERT_NE(a, nullptr) << c.msg->typeName() << "." << c.field;
    EXPECT_EQ(a->GetIndex(), c.ordinal) << c.msg->typeName() << "." << c.field;
  }
}

// An absent OPTIONAL member and a present empty one differ on the wire and
// stay as they were through decoding.
TEST(NmIpAllocSchemas, AbsentAndEmptyOptionalMembers) {
  qinventorynm::QGetAsnNMInfoListRsp rsp;
  std::string absent = Enc(rsp);
  rsp.nmInfoList.reset(new qinventorynm::QAsnNMInfoList());
  std::string empty = Enc(rsp);
  EXPECT_NE(absent, empty);
  qinventorynm::QGetAsnNMInfoListRsp back;
  ASSERT_TRUE(AsnDecode(back, empty));
  ASSERT_TRUE(back.nmInfoList);
  EXPECT_EQ(back.nmInfoList->Count(), 0u);
  ASSERT_TRUE(AsnDecode(back, absent));
  EXPECT_FALSE(back.nmInfoList);

  qinvipcommonmodel::QAsnMplsInfoChange mpls;
  mpls.neID = 3;
  std::string only = Enc(mpls);
  EXPECT_EQ(Hex(only), "3003020103");  // neID alone
  qinvipcommonmodel::QAsnMplsInfoChange m2;
  ASSERT_TRUE(AsnDecode(m2, only));
  EXPECT_EQ(Enc(m2), only);
  EXPECT_FALSE(m2.poVrID || m2.poStrLsrID || m2.poMpls || m2.poMplsLdp || m2.poMplsTe || m2.poRsvpTe ||
               m2.poMplsTeCspf || m2.poL2VPN || m2.poAutoFrr || m2.poExAttrList);
  mpls.poStrLsrID.reset(new AsnOcts(""));
  std::string emptyLsr = Enc(mpls);
  EXPECT_NE(emptyLsr, only);
  ASSERT_TRUE(AsnDecode(m2, emptyLsr));
  ASSERT_TRUE(m2.poStrLsrID);
  EXPECT_EQ(m2.poStrLsrID->Len(), 0u);

  // A port's IPv6 configuration carries its address list even when empty.
  qinvipcommonmodel::QAsnIPV6Config v6;
  EXPECT_EQ(Hex(Enc(v6)),
            "3008020100300002010"
            "0");

  // A release or occupation without its kind decodes without it, not as 0.
  qconcordmgripalloc::QAsnReleasePortIpReq rel;
  qconcordmgripalloc::QAsnReleasePortIpReq relBack;
  relBack.poIPType.reset(new AsnTinyInt(2));
  ASSERT_TRUE(AsnDecode(relBack, Enc(rel)));
  EXPECT_FALSE(relBack.poIPType);
}

// The list operations: append, assignment to itself and from another list,
// the empty encoding and the long length form.
TEST(NmIpAllocSchemas, ListOperationsAndWireForm) {
  qinventorynm::QAsnNMInfoList l;
  qinventorynm::QAsnNMInfo* first = l.Append();
  EXPECT_EQ(l.Count(), 1u);
  EXPECT_EQ(l.First(), first);
  EXPECT_EQ(l.Last(), first);
  EXPECT_EQ(l.Curr(), first);
  first->name.Set("a");
  l.Append()->name.Set("b");
  EXPECT_EQ(l.Curr()->name.str(), "b");

  std::string before = Enc(l);
  const qinventorynm::QAsnNMInfoList& same = l;
  l = same;  // assignment to itself changes nothing
  EXPECT_EQ(Enc(l), before);
  EXPECT_EQ(l.Count(), 2u);

  qinventorynm::QAsnNMInfoList other;
  other.Append()->name.Set("x");
  other = l;
  ASSERT_EQ(other.Count(), 2u);
  EXPECT_EQ(other.At(0)->name.str(), "a");
  EXPECT_EQ(other.At(1)->name.str(), "b");
  EXPECT_NE(other.At(0), l.At(0));
  other.At(0)->name.Set("changed");
  EXPECT_EQ(l.At(0)->name.str(), "a");

  asnverdan::AsnLoadNMAttribRspSeqOf empty;
  AsnBuf b;
  EXPECT_EQ(empty.BEnc(b), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.EncodedData()), b.EncodedLength()), std::string("\x30\x00", 2));

  // Content above 127 octets: the long length form, read back whole.
  qcommon::QAsnStrList subnets;
  for (int i = 0; i < 10; ++i) subnets.Append()->Set("10.1." + std::to_string(i) + ".0/24");
  std::string lng = Enc(subnets);
  ASSERT_GT(lng.size(), 130u);
  EXPECT_EQ(static_cast<unsigned char>(lng[1]), 0x81);
  qcommon::QAsnStrList back;
  ASSERT_TRUE(AsnDecode(back, lng));
  ASSERT_EQ(back.Count(), 10u);
  EXPECT_EQ(back.At(9)->str(), "10.1.9.0/24");
}

// The MPLS change report is a list that is the event body itself: its
// errors are the list's.
TEST(NmIpAllocSchemas, ListErrorsOfAnEventBody) {
  qinvipcommonop::QAsnMplsInfoChangeRpt rpt;
  rpt.Append()->neID = 1;
  std::string good = Enc(rpt);
  std::string wrong = good;
  wrong[0] = 0x31;
  qinvipcommonop::QAsnMplsInfoChangeRpt target;
  target.Append()->neID = 9;
  Outcome o = Decode(target, wrong);
  EXPECT_EQ(o.code, -54);
  EXPECT_EQ(o.text, "AsnList::BDec: ERROR tag on SEQUENCE OF is wrong.");
  ASSERT_EQ(target.Count(), 1u);  // the previous content stays
  EXPECT_EQ(static_cast<int>(target.First()->neID), 9);

  // Indefinite length: one good element, then one under the wrong tag.
  std::string elem = Enc(*rpt.First());
  std::string indef = std::string("\x30\x80", 2) + elem + std::string("\x31\x00\x00\x00", 4);
  qinvipcommonop::QAsnMplsInfoChangeRpt partial;
  o = Decode(partial, indef);
  EXPECT_EQ(o.code, -1);
  EXPECT_EQ(o.text, "Unexpected Tag");
  EXPECT_EQ(partial.Count(), 1u);

  qinvipcommonop::QAsnMplsInfoChangeRpt none;
  EXPECT_EQ(Enc(none), std::string("\x30\x00", 2));
  ASSERT_TRUE(AsnDecode(none, std::string("\x30\x00", 2)));
  EXPECT_EQ(none.Count(), 0u);
}

// typeName and Clone per list family: named lists answer their own name and
// copy as themselves; the others are the template's.
TEST(NmIpAllocSchemas, ListTypeNamesPerFamily) {
  struct Case {
    std::unique_ptr<AsnType> list;
    const char* typeName;
    bool sameClassCopy;
  };
  std::vector<Case> cases;
  auto add = [&](AsnType* l, const char* n, bool same) { cases.push_back({std::unique_ptr<AsnType>(l), n, same}); };
  add(new qinvipcommonop::QAsnMplsInfoChangeRpt(), "QAsnMplsInfoChangeRpt", true);
  add(new qcommon::QAsnStrList(), "QAsnStrList", true);
  add(new qinventorynm::QAsnNMInfoList(), "QAsnNMInfoList", true);
  add(new asnkolnadalarm::AsnSynNEAlmRetList(), "AsnSynNEAlmRetList", true);
  add(new ::AsnEmsIfCreateDevReqSeqOf(), "AsnEmsIfCreateDevReqSeqOf", true);
  add(new ::AsnResAttrList(), "AsnResAttrList", true);
  add(new ::AsnMAPTMKEY2SVAL(), "AsnMAPTMKEY2SVAL", true);
  add(new qconcordmgripalloc::QAsnIPPortList(), "QAsnIPPortList", true);
  add(new qconcordmgripalloc::QAsnIPRangeDtlInfoList(), "QAsnIPRangeDtlInfoList", true);
  add(new asnverdan::AsnLoadNMAttribRspSeqOf(), "AsnSeqOf<T>", false);
  add(new asncorvel::AsnStringList(), "AsnSeqOf<T>", false);
  add(new asnkolnacommon::AsnIPRangeDtlInfoList(), "AsnSeqOf<T>", false);
  add(new asnkolnacommon::AsnIpConflictInfoList(), "AsnSeqOf<T>", false);
  add(new asnkolnacommon::AsnIpOccpuyInfoList(), "AsnSeqOf<T>", false);
  for (const Case& c : cases) {
    EXPECT_STREQ(c.list->typeName(), c.typeName);
    std::unique_ptr<AsnType> copy(c.list->Clone());
    EXPECT_EQ(typeid(*copy) == typeid(*c.list), c.sameClassCopy) << typeid(*c.list).name();
  }
  // Two lists of one element type, separate classes, one wire form.
  asnkolnacommon::AsnIpConflictInfoList conflicts;
  asnkolnacommon::AsnIpOccpuyInfoList occupied;
  for (auto* e : {conflicts.Append(), occupied.Append()}) {
    e->neID = 4;
    e->ipaddr.Set("192.168.1.1");
  }
  EXPECT_EQ(Enc(conflicts), Enc(occupied));
}

// INTEGER and ENUMERATED subtypes: registered under their own names, coded
// as their base, and copied as a plain AsnInt or AsnEnum.
TEST(NmIpAllocSchemas, SubtypesCopyAsTheirBase) {
  ::AsnSnmpParaInt v(2);
  EXPECT_STREQ(v.typeName(), "AsnInt");
  std::unique_ptr<AsnType> vc(v.Clone());
  EXPECT_EQ(typeid(*vc), typeid(AsnInt));
  EXPECT_EQ(static_cast<AsnInt*>(vc.get())->Value(), 2);
  ::AsnSnmpParaInt1 bulk(1);
  std::unique_ptr<AsnType> bc(bulk.Clone());
  EXPECT_EQ(typeid(*bc), typeid(AsnInt));

  ::AsnZoneDayOfWeek day(3);
  ::AsnZoneWeekOfMonth week(5);
  ::AsnZoneDayLightType kind(1);
  for (AsnEnum* e : std::vector<AsnEnum*>{&day, &week, &kind}) {
    EXPECT_STREQ(e->typeName(), "AsnEnum");
    std::unique_ptr<AsnType> c(e->Clone());
    EXPECT_EQ(typeid(*c), typeid(AsnEnum));
    EXPECT_EQ(static_cast<AsnEnum*>(c.get())->Value(), e->Value());
  }

  ::AsnSnmpPara snmp;
  EXPECT_EQ(snmp.iVersion.Value(), 0);
  EXPECT_FALSE(snmp.szLocation || snmp.szEngineID);
  const refl::CAttribInfor* a = Attr(snmp, "iVersion");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->GetType().GetCustomBasicType()->GetName(), "AsnSnmpParaInt");
  EXPECT_EQ(a->GetType().GetCustomBasicType()->GetTypeCode(), 2u);

  ::AsnDayLightRuleStruc rule;
  rule.iDayOfWeek = 6;
  a = Attr(rule, "iDayOfWeek");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->GetType().GetCustomBasicType()->GetName(), "AsnZoneDayOfWeek");
  EXPECT_EQ(a->GetType().GetCustomBasicType()->GetTypeCode(), 10u);
  std::string e = Enc(rule);
  EXPECT_NE(Hex(e).find("0a0106"), std::string::npos);  // ENUMERATED 6
  ::AsnDayLightRuleStruc back;
  ASSERT_TRUE(AsnDecode(back, e));
  EXPECT_EQ(back.iDayOfWeek.Value(), 6);

  // A time zone with its start rule alone.
  ::AsnEmsIfZoneInfo zone;
  zone.iZone = 8;
  EXPECT_EQ(Hex(Enc(zone)), "3003020108");
  zone.oDayLightStartRule.reset(new ::AsnDayLightRuleStruc());
  ::AsnEmsIfZoneInfo zb;
  ASSERT_TRUE(AsnDecode(zb, Enc(zone)));
  EXPECT_TRUE(zb.oDayLightStartRule);
  EXPECT_FALSE(zb.oDayLightEndRule);
}

// iSecurityProtocol is mandatory but held may-be-empty: null after
// construction, sent as INTEGER 0 while empty, present after decoding.
TEST(NmIpAllocSchemas, MandatoryMemberHeldMayBeEmpty) {
  ::AsnMmlPara mml;
  EXPECT_FALSE(mml.iSecurityProtocol);
  const refl::CAttribInfor* a = Attr(mml, "iSecurityProtocol");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetIndex(), -1);
  EXPECT_TRUE(a->GetType().MayBeNull());
  EXPECT_TRUE(a->GetType().IsRequired());
  std::string e = Enc(mml);
  EXPECT_EQ(Hex(e.substr(e.size() - 3)), "020100");
  ::AsnMmlPara back;
  ASSERT_TRUE(AsnDecode(back, e));
  ASSERT_TRUE(back.iSecurityProtocol);
  EXPECT_EQ(back.iSecurityProtocol->Value(), 0);
  EXPECT_EQ(Enc(back), e);
  mml.iSecurityProtocol.reset(new AsnInt(3));
  e = Enc(mml);
  EXPECT_EQ(Hex(e.substr(e.size() - 3)), "020103");
  // Missing on the wire, it is refused like any mandatory member.
  std::string cut = e.substr(0, e.size() - 3);
  cut[1] = static_cast<char>(cut.size() - 2);
  EXPECT_NE(Decode(back, cut).code, 0);
  std::unique_ptr<::AsnMmlPara> copy(mml.Clone());
  ASSERT_TRUE(copy->iSecurityProtocol);
  EXPECT_NE(copy->iSecurityProtocol.get(), mml.iSecurityProtocol.get());
}

// Every factory of the local NM module's command table makes the classes
// and defaults of its command.
TEST(NmIpAllocSchemas, LocalNmCommandFactories) {
  struct Row {
    unsigned long code;
    const std::type_info& req;
    const std::type_info& rsp;
  };
  const Row rows[] = {
      {103, typeid(::AsnDelDevReq), typeid(::AsnTopoRespMsg)},
      {2621488, typeid(qinventorynm::QAsnGetOSInfoReq), typeid(qinventorynm::QAsnGetOSInfoRsp)},
      {2621489, typeid(qinventorynm::QAsnSetOSInfoReq), typeid(qcommon::QAsnSingleReturn)},
      {11534865, typeid(asnkolnadalarm::AsnSynNEAlmReq), typeid(asnkolnadalarm::AsnSynNEAlmRetList)},
      {11534893, typeid(::AsnGetNMAttribReq), typeid(asnverdan::AsnGetNMAttributeRsp)},
      {11534894, typeid(::AsnNullReq), typeid(asnverdan::AsnLoadNMAttribRsp)},
      {11534895, typeid(asnverdan::AsnSetNMAttribReq), typeid(asnverdan::AsnSetNMAttribRsp)},
      {11534896, typeid(asnverdan::AsnCreateNMReq), typeid(asnverdan::AsnCreateNMRsp)},
      {11535442, typeid(asncorvel::AsnGetResultFileListReq), typeid(asncorvel::AsnGetResultFileListRsp)},
      {11535620, typeid(qinventorynm::QAsnCreateNMReq), typeid(qinventorynm::QAsnCreateNMRsp)},
      {11535621, typeid(qinventorynm::QGetAsnNMInfoListReq), typeid(qinventorynm::QGetAsnNMInfoListRsp)},
      {11538098, typeid(asnkolnadalarm::AsnSynNEAlmReq), typeid(asnkolnadalarm::AsnSynNEAlmRetList)},
  };
  size_t count = 0;
  const asnverdan::AsnVerdanCommand* all = asnverdan::AsnVerdanCommands(&count);
  ASSERT_EQ(count, sizeof rows / sizeof rows[0]);
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].code);
    EXPECT_EQ(all[i].code, rows[i].code);
    EXPECT_EQ(all[i].taskManager, 1);
    const asnverdan::AsnVerdanCommand* c = asnverdan::FindAsnVerdanCommand(rows[i].code);
    ASSERT_EQ(c, &all[i]);
    std::unique_ptr<AsnType> req(c->createRequest()), rsp(c->createResponse());
    EXPECT_EQ(typeid(*req), rows[i].req);
    EXPECT_EQ(typeid(*rsp), rows[i].rsp);
    if (auto* s = dynamic_cast<AsnSequence*>(req.get())) {
      EXPECT_EQ(schemawalk::NotDefault(*s), "");
    }
    if (auto* s = dynamic_cast<AsnSequence*>(rsp.get())) {
      EXPECT_EQ(schemawalk::NotDefault(*s), "");
    }
  }
  EXPECT_EQ(asnverdan::FindAsnVerdanCommand(104), nullptr);

  // 103: a topology answer with iReturnCode 0 and no OPTIONAL member.
  std::unique_ptr<AsnType> topo(asnverdan::FindAsnVerdanCommand(103)->createResponse());
  auto* t = static_cast<::AsnTopoRespMsg*>(topo.get());
  EXPECT_EQ(t->iReturnCode.Value(), 0);
  EXPECT_FALSE(t->strReserveID || t->strErrInfo || t->lstRet);
  EXPECT_EQ(Hex(Enc(*t)), "3003020100");
  // 11534894: the result present (not a success yet) and an empty list.
  std::unique_ptr<AsnType> load(asnverdan::FindAsnVerdanCommand(11534894)->createResponse());
  auto* l = static_cast<asnverdan::AsnLoadNMAttribRsp*>(load.get());
  ASSERT_NE(l->result.get(), nullptr);
  EXPECT_FALSE(static_cast<bool>(l->result->isSuccess));
  EXPECT_EQ(l->nmList.Count(), 0u);
  EXPECT_EQ(Hex(Enc(*l)), "300730030101003000");
  // 11535442: an empty file list and an error return without a result.
  std::unique_ptr<AsnType> files(asnverdan::FindAsnVerdanCommand(11535442)->createResponse());
  auto* f = static_cast<asncorvel::AsnGetResultFileListRsp*>(files.get());
  EXPECT_EQ(f->resultFiltList.Count(), 0u);
  ASSERT_NE(f->errInfo.get(), nullptr);
  EXPECT_EQ(f->errInfo->errList.Count(), 0u);
  EXPECT_FALSE(f->errInfo->result);
  EXPECT_EQ(Hex(Enc(*f)), "3006300030023000");
  std::unique_ptr<AsnType> fq(asnverdan::FindAsnVerdanCommand(11535442)->createRequest());
  EXPECT_FALSE(static_cast<asncorvel::AsnGetResultFileListReq*>(fq.get())->operationID);
  // Nested mandatory messages of the Q responses and requests.
  std::unique_ptr<AsnType> os(asnverdan::FindAsnVerdanCommand(2621488)->createResponse());
  EXPECT_NE(static_cast<qinventorynm::QAsnGetOSInfoRsp*>(os.get())->result.get(), nullptr);
  EXPECT_NE(static_cast<qinventorynm::QAsnGetOSInfoRsp*>(os.get())->osInfo.get(), nullptr);
  std::unique_ptr<AsnType> setos(asnverdan::FindAsnVerdanCommand(2621489)->createRequest());
  EXPECT_NE(static_cast<qinventorynm::QAsnSetOSInfoReq*>(setos.get())->osInfo.get(), nullptr);
  EXPECT_FALSE(static_cast<qinventorynm::QAsnSetOSInfoReq*>(setos.get())->attrTemplate);
  std::unique_ptr<AsnType> qlist(asnverdan::FindAsnVerdanCommand(11535621)->createResponse());
  EXPECT_NE(static_cast<qinventorynm::QGetAsnNMInfoListRsp*>(qlist.get())->result.get(), nullptr);
  EXPECT_FALSE(static_cast<qinventorynm::QGetAsnNMInfoListRsp*>(qlist.get())->nmInfoList);
  // The two alarm codes share their factories; each call a new object.
  const asnverdan::AsnVerdanCommand* a1 = asnverdan::FindAsnVerdanCommand(11534865);
  const asnverdan::AsnVerdanCommand* a2 = asnverdan::FindAsnVerdanCommand(11538098);
  EXPECT_EQ(a1->createRequest, a2->createRequest);
  EXPECT_EQ(a1->createResponse, a2->createResponse);
  std::unique_ptr<AsnType> r1(a1->createRequest()), r2(a2->createRequest());
  EXPECT_NE(r1.get(), r2.get());
  auto* alm = static_cast<asnkolnadalarm::AsnSynNEAlmReq*>(r1.get());
  EXPECT_FALSE(alm->progress);
  EXPECT_EQ(alm->objList.Count(), 0u);
  EXPECT_EQ(Hex(Enc(*alm)), "30050201003000");
  asnkolnadalarm::AsnSynNEAlmRet ret;
  ASSERT_NE(ret.retStru.get(), nullptr);
  EXPECT_FALSE(ret.objTreeData);
}

// The IP allocation module's commands (task managers 16 and 17) and its
// events and NE queries.
TEST(NmIpAllocSchemas, IpAllocCommandAndEventTables) {
  namespace ip = qconcordmgripalloc;
  namespace kc = asnkolnacommon;
  struct Row {
    unsigned long code;
    const std::type_info& req;
    const std::type_info* rsp;
    int tm;
  };
  const Row rows[] = {
      {11535062, typeid(kc::AsnGetIPOccupyInfoReq), &typeid(kc::AsnGetIPOccupyInfoRsp), 16},
      {11535411, typeid(kc::AsnCfgIPRangeReq), &typeid(kc::AsnCfgIPRangeRsp), 16},
      {11535412, typeid(kc::AsnGetIPRangeReq), &typeid(kc::AsnGetIPRangeRsp), 16},
      {11535432, typeid(kc::AsnIPRangeDelAffirmReq), &typeid(kc::AsnIPRangeDelAffirmRsp), 16},
      {11535569, typeid(kc::AsnIPRangeSynReq), &typeid(kc::AsnIPRangeSynRsp), 16},
      {11535570, typeid(kc::AsnGetIpConflictInfoReq), &typeid(kc::AsnGetIpConflictInfoRsp), 16},
      {11536368, typeid(ip::QAsnGetPortIpReq), &typeid(ip::QAsnGetPortIpRsp), 16},
      {11536371, typeid(ip::QAsnReleasePortIpReq), &typeid(qcommon::QAsnErrInfoReturn), 16},
      {11537212, typeid(ip::QAsnSynUsedIPReq), nullptr, 16},
      {11537564, typeid(ip::QAsnOccupyIPReq), &typeid(ip::QAsnOccupyIPRsp), 16},
      {11537907, typeid(ip::QAsnPushUsedIPReq), &typeid(ip::QAsnPushUsedIPRsp), 17},
      {11537933, typeid(ip::QAsnOccupyIPReq), &typeid(ip::QAsnOccupyIPRsp), 17},
      {11545840, typeid(ip::QAsnGetPortIpInfoReq), &typeid(ip::QAsnGetPortIpInfoRsp), 16},
      {11545934, typeid(ip::QAsnOccupyIPReq), &typeid(ip::QAsnOccupyIPRsp), 16},
      {11545996, typeid(ip::QAsnCfgIPRangeReq), &typeid(ip::QAsnCfgIPRangeRsp), 16},
      {11545997, typeid(ip::QAsnGetIPRangeReq), &typeid(ip::QAsnCfgIPRangeRsp), 16},
  };
  size_t count = 0;
  const ip::IpAllocCommand* all = ip::IpAllocCommands(&count);
  ASSERT_EQ(count, sizeof rows / sizeof rows[0]);
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].code);
    EXPECT_EQ(all[i].code, rows[i].code);
    EXPECT_EQ(all[i].taskManager, rows[i].tm);
    ASSERT_EQ(ip::FindIpAllocCommand(rows[i].code), &all[i]);
    std::unique_ptr<AsnType> req(all[i].createRequest());
    EXPECT_EQ(typeid(*req), rows[i].req);
    EXPECT_EQ(schemawalk::NotDefault(*static_cast<AsnSequence*>(req.get())), "");
    if (!rows[i].rsp) {
      EXPECT_EQ(all[i].createResponse, nullptr);
      continue;
    }
    std::unique_ptr<AsnType> rsp(all[i].createResponse());
    EXPECT_EQ(typeid(*rsp), *rows[i].rsp);
    EXPECT_EQ(schemawalk::NotDefault(*static_cast<AsnSequence*>(rsp.get())), "");
  }
  std::unique_ptr<AsnType> frame(ip::CreateSynUsedIpFrame());
  EXPECT_EQ(typeid(*frame), typeid(ip::QAsnSynUsedIPRsp));
  EXPECT_EQ(ip::FindIpAllocCommand(11537906), nullptr);  // sent by the module, not served

  struct Msg {
    unsigned long code;
    ip::IpAllocMessageKind kind;
    const std::type_info& body;
    const std::type_info* rsp;
  };
  const Msg msgs[] = {
      {65670, ip::kIpAllocEvent, typeid(qinvinterfaceop::QAsnPortDetailInfoChgRpt), nullptr},
      {69771, ip::kIpAllocEvent, typeid(qinvipcommonop::QAsnMplsInfoChangeRpt), nullptr},
      {2191369, ip::kIpAllocEvent, typeid(qinventoryne::QAsnCreateNERpt), nullptr},
      {2191377, ip::kIpAllocEvent, typeid(qinventoryne::QAsnSetNEInfoReq), nullptr},
      {2621458, ip::kIpAllocNeQuery, typeid(qinventoryne::QAsnGetNEInfoReq), &typeid(qinventoryne::QAsnGetNEInfoRsp)},
      {2622074, ip::kIpAllocNeQuery, typeid(qinventoryne::QAsnGetNeNameReq), &typeid(qinventoryne::QAsnGetNeNameRsp)},
      {11535935, ip::kIpAllocNeQuery, typeid(qinvinterfaceop::QAsnGetPortDetailInfoReq),
       &typeid(qinvinterfaceop::QAsnGetPortDetailInfoRsp)},
  };
  const ip::IpAllocMessage* ms = ip::IpAllocMessages(&count);
  ASSERT_EQ(count, sizeof msgs / sizeof msgs[0]);
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(msgs[i].code);
    ASSERT_EQ(ip::FindIpAllocMessage(msgs[i].code), &ms[i]);
    EXPECT_EQ(ms[i].kind, msgs[i].kind);
    std::unique_ptr<AsnType> body(ms[i].createBody());
    EXPECT_EQ(typeid(*body), msgs[i].body);
    if (!msgs[i].rsp) {
      EXPECT_EQ(ms[i].createResponse, nullptr);
      continue;
    }
    std::unique_ptr<AsnType> rsp(ms[i].createResponse());
    EXPECT_EQ(typeid(*rsp), *msgs[i].rsp);
  }
}

// IPv4 numbers in signed INTEGER fields: addresses from 128.0.0.0 up and
// masks travel negative and come back to the same dotted text; the conflict
// and occupation entries keep the address as text.
TEST(NmIpAllocSchemas, Ipv4NumbersTravelSigned) {
  struct Case {
    const char* addr;
    const char* mask;
    long long addrValue;
    long long maskValue;
    const char* wire;  // portIp and ipMask as encoded
  };
  const Case cases[] = {
      {"192.168.1.1", "255.255.255.252", -1062731519LL, -4,
       "0204c0a80101"
       "0201fc"},
      {"10.0.0.1", "255.0.0.0", 167772161LL, -16777216LL,
       "02040a000001"
       "0204ff000000"},
      {"128.0.0.0", "0.0.0.0", -2147483648LL, 0,
       "020480000000"
       "020100"},
      {"255.255.255.255", "255.255.255.255", -1, -1,
       "0201ff"
       "0201ff"},
      {"0.0.0.0", "127.255.255.255", 0, 2147483647LL,
       "020100"
       "02047fffffff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.addr);
    uint32_t a = 0, m = 0;
    ASSERT_TRUE(VUDO_util::TEStr2Ip(c.addr, a));
    ASSERT_TRUE(VUDO_util::TEStr2Ip(c.mask, m));
    qconcordmgripalloc::QAsnPortIpInfo port;
    port.portIndex->strFDN.Set("NE=7,Port=1");
    port.portIndex->neID = 7;
    qconcordmgripalloc::SetIpv4(port.portIp, a);
    qconcordmgripalloc::SetIpv4(port.ipMask, m);
    EXPECT_EQ(port.portIp.Value(), c.addrValue);
    EXPECT_EQ(port.ipMask.Value(), c.maskValue);
    std::string e = Enc(port);
    EXPECT_NE(Hex(e).find(c.wire), std::string::npos) << Hex(e);
    qconcordmgripalloc::QAsnPortIpInfo back;
    ASSERT_TRUE(AsnDecode(back, e));
    EXPECT_EQ(back.portIp.Value(), c.addrValue);
    EXPECT_EQ(VUDO_util::TEIP2Str(qconcordmgripalloc::Ipv4Of(back.portIp)), c.addr);
    EXPECT_EQ(VUDO_util::TEIP2Str(qconcordmgripalloc::Ipv4Of(back.ipMask)), c.mask);
  }
  // The same number form in the NM messages and the range messages.
  uint32_t a = 0;
  ASSERT_TRUE(VUDO_util::TEStr2Ip("192.168.1.1", a));
  asnverdan::AsnNMAttrib nm;
  qconcordmgripalloc::SetIpv4(nm.ipAddress, a);
  asnverdan::AsnNMAttrib nmBack;
  ASSERT_TRUE(AsnDecode(nmBack, Enc(nm)));
  EXPECT_LT(nmBack.ipAddress.Value(), 0);
  EXPECT_EQ(VUDO_util::TEIP2Str(qconcordmgripalloc::Ipv4Of(nmBack.ipAddress)), "192.168.1.1");

  asnkolnacommon::AsnIpConflictInfo conflict;
  conflict.ipaddr.Set("192.168.1.1");
  asnkolnacommon::AsnIpConflictInfo cb;
  ASSERT_TRUE(AsnDecode(cb, Enc(conflict)));
  EXPECT_EQ(cb.ipaddr.str(), "192.168.1.1");
}

// Credentials never reach a print or a trace: the secondary-authentication
// password and the device access passwords are shown masked, the other
// members as they are.
TEST(NmIpAllocSchemas, CredentialsArePrintedMasked) {
  asnkolnacommon::AsnCfgIPRangeReq req;
  req.cfgType = 2;
  req.secAuthName.reset(new AsnOcts("operator7"));
  req.secAuthPass.reset(new AsnOcts("Rsa+Cipher/Text=="));
  req.ipranges.Append()->rangeName.Set("pool1");
  const std::string secretHex = "5273612B4369706865722F546578743D3D";
  for (bool newLine : {false, true}) {
    std::string text = Printed(req, newLine);
    EXPECT_EQ(text.find("Rsa+Cipher"), std::string::npos) << text;
    EXPECT_EQ(text.find(secretHex), std::string::npos) << text;
    EXPECT_NE(text.find("secAuthPass \"******\""), std::string::npos) << text;
    EXPECT_NE(text.find("operator7"), std::string::npos) << text;
    EXPECT_NE(text.find("pool1"), std::string::npos) << text;
  }
  // The text a message trace writes.
  std::string traced = VUDO_util::toString(req);
  EXPECT_EQ(traced.find("Rsa+Cipher"), std::string::npos);
  EXPECT_NE(traced.find("******"), std::string::npos);
  VUDO_util::AsnTrace(&req, VUDO_util::GetDebugInterface("Verdan"), 3);
  // The wire carries the value unchanged.
  asnkolnacommon::AsnCfgIPRangeReq back;
  ASSERT_TRUE(AsnDecode(back, Enc(req)));
  ASSERT_TRUE(back.secAuthPass);
  EXPECT_EQ(back.secAuthPass->str(), "Rsa+Cipher/Text==");

  ::AsnEmsIfCreateDevReq dev;
  dev.oSnmp.reset(new ::AsnSnmpPara());
  dev.oSnmp->szAuthPwd.Set("authpw1");
  dev.oSnmp->szPrivPwd.Set("privpw1");
  dev.oSnmp->szGetCommunity.Set("readcom");
  dev.oMml.reset(new ::AsnMmlPara());
  dev.oMml->strUserName.Set("mmluser");
  dev.oMml->strUserPwd.Set("mmlpw1");
  dev.oXml.reset(new ::AsnXmlPara());
  dev.oXml->strUserPwd.Set("xmlpw1");
  std::string text = Printed(dev, true);
  for (const char* s : {"authpw1", "privpw1", "readcom", "mmlpw1", "xmlpw1"})
    EXPECT_EQ(text.find(s), std::string::npos) << s;
  EXPECT_NE(text.find("mmluser"), std::string::npos);
}

// Malformed input to every class of these schemas: truncated at every
// length, a length beyond the buffer, a wrong outer tag and deep nesting all
// raise CSM_Exception; nothing else escapes and nothing crashes.
TEST(NmIpAllocSchemas, MalformedInputRaisesCsmException) {
  const std::set<std::string> files = {"asnemsif",     "asnverdan",      "asnkolnadalarm",    "asncorvel",
                                       "qinventorynm", "asnkolnacommon", "qinvipcommonmodel", "qconcordmgripalloc"};
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "\x30\x80";
  int classes = 0;
  for (size_t k = 0; k < schematable::kClassCount; ++k) {
    const schematable::ClassRow& row = schematable::kClasses[k];
    if (!files.count(row.file) && std::string(row.name) != "QAsnCreateNERpt") continue;
    ++classes;
    SCOPED_TRACE(row.qname);
    schemawalk::ExpectMalformedRefused(row, deep, [](const std::string& good) {
      // The content one octet longer than the buffer holds.
      size_t hdr = (static_cast<unsigned char>(good[1]) & 0x80) ? 2 + (good[1] & 0x7f) : 2;
      size_t len = good.size() - hdr + 1;
      std::string longer("\x30\x84", 2);
      for (int sh = 24; sh >= 0; sh -= 8) longer += static_cast<char>((len >> sh) & 0xff);
      return longer + good.substr(hdr);
    });
  }
  EXPECT_GE(classes, 80);
  // The list that is an event body, cut inside an element.
  qinvipcommonop::QAsnMplsInfoChangeRpt rpt;
  rpt.Append()->poStrLsrID.reset(new AsnOcts("1.1.1.1"));
  std::string e = Enc(rpt);
  for (size_t n = 0; n < e.size(); ++n) {
    qinvipcommonop::QAsnMplsInfoChangeRpt t;
    EXPECT_NE(Decode(t, e.substr(0, n)).code, 0) << n;
  }
}
