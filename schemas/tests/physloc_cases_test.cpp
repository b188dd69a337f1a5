// The physical-location, slide-window, equipment-tree, subrack and shelf
// report messages: their particular cases as one table, the command tables,
// and malformed input over every class of these schemas.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AsnBuf.h"
#include "AsnCodec.h"
#include "AsnInvSlideWindowCommands.h"
#include "AsnInventoryMgrCommands.h"
#include "CSM_Exception.h"
#include "QInventoryEquipmentTreeCommands.h"
#include "QInventorySubrackCommands.h"
#include "ReflClassInfor.h"
#include "SchemaMalformed.h"
#include "SchemaTable.h"
#include "SchemaWalk.h"
#include "TestSupport.h"
#include "asnglobal.h"
#include "asninv_slidewindow.h"
#include "asninventorymgr.h"
#include "qinventoryequipmenttree.h"
#include "qinventoryshelf.h"
#include "qinventorysubrack.h"

using schemawalk::Decode;
using schemawalk::Outcome;
using tolva_test::Hex;

namespace {

// Checks the BER bytes and reflection data of the message classes by encoding objects, comparing
// the hex or the member tags, decoding again and looking at which optional members came back. The
// named cases are lambdas in a static table that one test runs in turn, each under its own trace;
// the helpers ahead of them turn encoding failure into a marker string, parse hex and repeat the
// encode and decode trip. A second test holds the four command tables against expected rows in
// table order. A third walks the class table, picks the rows of these schemas and hands each to
// the shared malformed-input check.
std::string Enc(const AsnType& v) {
  std::string s;
  if (!AsnEncode(v, s, 1 << 24)) return "<encode failed>";
  return s;
}

// Takes two hex digits at a time. Testing p[0] before p[1] keeps the read inside the terminator,
// so an empty string gives no bytes and a lone last digit is dropped. A pair that does not start
// as a hex number makes std::stoi throw.
std::string Bytes(const char* hex) {
  std::string out;
  for (const char* p = hex; p[0] && p[1]; p += 2) out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
  return out;
}

// The tags of the members of an encoded SEQUENCE (one-byte tags, short or
// long definite lengths).
std::vector<int> MemberTags(const std::string& enc) {
  // The input must be one complete encoding with definite lengths. For 30 03 02 01 03 the outer
  // length 3 is read at index 1, the content runs from 2 to 5, and the single member yields the
  // tag 0x02.
  std::vector<int> tags;
  // Takes the index by reference and leaves it on the first content byte. Below 0x80 the byte is
  // the length itself; otherwise its low seven bits count the big-endian length bytes that follow,
  // so 82 01 00 gives 256.
  auto len = [&](size_t& i) {
    unsigned char l = static_cast<unsigned char>(enc[i++]);
    if (l < 0x80) return static_cast<size_t>(l);
    size_t n = 0;
    for (int k = 0; k < (l & 0x7f); ++k) n = (n << 8) | static_cast<unsigned char>(enc[i++]);
    return n;
  };
  // Starts past the one-byte outer tag. The length is stored first and the index added in a
  // separate statement, because len moves i and the end must be counted from the moved value.
  size_t i = 1;
  size_t end = len(i);
  end += i;
  while (i < end) {
    // The cast to unsigned char keeps tags such as 0x81 and 0xa0 positive, so that they compare
    // equal to the int literals in the cases.
    tags.push_back(static_cast<unsigned char>(enc[i++]));
    i += len(i);
  }
  return tags;
}

// The lookup is by exact spelling, case included; the cases on mission and user fields depend on
// that.
bool HasAttrib(const refl::CClassInfor& ci, const char* name) { return ci.FindAttrib(name) != nullptr; }

// Decodes the encoding of v into a new T and requires the second encoding to match byte for byte.
// EXPECT is used because the ASSERT macros cannot return from a function with a result. The
// pointer is therefore non-null even after a failed decode, and callers may dereference it but may
// find default values.
template <class T>
std::unique_ptr<T> RoundTrip(const T& v) {
  std::unique_ptr<T> back(new T());
  EXPECT_TRUE(AsnDecode(*back, Enc(v)));
  EXPECT_EQ(Hex(Enc(*back)), Hex(Enc(v)));
  return back;
}

// One row of the table: the name becomes the trace text of a failure, and check holds its own
// gtest assertions. A fatal assertion leaves only that lambda, so the rows after it still run.
struct Case {
  const char* name;
  std::function<void()> check;
};

// The table is built on the first call and kept for the life of the program. The lambdas capture
// nothing and create their own messages, so rows do not depend on their order and a new one can go
// anywhere.
const std::vector<Case>& Cases() {
  using namespace asninventorymgr;
  using namespace asninv_slidewindow;
  using namespace qinventoryequipmenttree;
  static const std::vector<Case> cases = {
      {"site template with strSiteName alone marks the name whatever its value",
       [] {
         for (long long flag : {0LL, 7LL, -1LL}) {
           AsnInventorySiteTemplate t;
           // Arrow access on an absent optional member creates it, while get() only looks and
           // returns null when it is absent. Checks for absence must therefore use get(), or they
           // would add the member they are looking for.
           t.strSiteName->Set(flag);
           std::string e = Enc(t);
           // 0x81 is context tag [1] in primitive form. The tag list stays the same for 0, 7 and
           // -1, so presence alone marks the field and a flag of 0 is not dropped as a default.
           EXPECT_EQ(MemberTags(e), std::vector<int>{0x81});
           AsnInventorySiteTemplate back;
           ASSERT_TRUE(AsnDecode(back, e));
           const refl::CClassInfor& ci = back.ClassInfor();
           for (size_t i = 0; i < ci.GetAttribCount(); ++i)
             EXPECT_EQ(schemawalk::ValueOf(back, ci.GetAttrib(i)) != nullptr, i == 1) << ci.GetAttrib(i).GetName();
         }
         // With no member marked, the template is an empty SEQUENCE: tag 30 and length 0.
         EXPECT_EQ(Hex(Enc(AsnInventorySiteTemplate())), "3000");
       }},
      {"rack template with strParentId [16] alone; the rack itself orders its members otherwise",
       [] {
         AsnInventoryRackTemplate t;
         t.strParentId->Set(0);
         // 0x90 is 0x80 plus 16, the context tag [16] in one byte, followed by length 1 and the
         // value 0. Tag numbers up to 30 fit this one-byte form, which MemberTags also relies on.
         EXPECT_EQ(Hex(Enc(t)), "3003900100");
         AsnInventoryRackTemplate back;
         ASSERT_TRUE(AsnDecode(back, Enc(t)));
         EXPECT_TRUE(back.strParentId.get());
         EXPECT_FALSE(back.iRackId.get());
         EXPECT_FALSE(back.strMemo.get());
         const refl::CClassInfor& tci = back.ClassInfor();
         // In the template the reflected index equals the context tag number, so moving a member
         // would change both.
         EXPECT_EQ(tci.FindAttribIndex("strParentId"), 16);
         EXPECT_FALSE(HasAttrib(tci, "strSiteNm"));
         const refl::CClassInfor& rci = AsnInventoryRack::ReflClassInfor();
         EXPECT_EQ(rci.FindAttribIndex("strSiteNm"), 0);
         // In the rack record strParentId stands directly before strMemo, so an index taken from
         // the template must not be used on the record.
         EXPECT_EQ(rci.FindAttribIndex("strParentId") + 1, rci.FindAttribIndex("strMemo"));
       }},
      {"modify requests: four members without strUserMarkerNm, five with it, the last an untagged OCTET STRING",
       [] {
         AsnInventorySiteModifyReq s;
         // Two INTEGERs (0x02) surround two SEQUENCEs (0x30). The absent marker leaves no trace in
         // the bytes; once set it follows as 0x04, the universal OCTET STRING tag.
         EXPECT_EQ(MemberTags(Enc(s)), (std::vector<int>{0x02, 0x30, 0x30, 0x02}));
         s.strUserMarkerNm->Set("mark");
         EXPECT_EQ(MemberTags(Enc(s)), (std::vector<int>{0x02, 0x30, 0x30, 0x02, 0x04}));
         // Wrapping one side in std::string makes this a comparison of text, not of pointers. The
         // temporary message returned by RoundTrip lives until the end of the full expression, so
         // the character pointer is still valid here.
         EXPECT_EQ(RoundTrip(s)->strUserMarkerNm.get()->c_str(), std::string("mark"));
         AsnInventoryRackModifyReq r;
         EXPECT_EQ(MemberTags(Enc(r)).size(), 4u);
         r.strUserMarkerNm->Set("");
         // An empty string that was set is still written, as 04 00, and comes back as present.
         // Absence is a separate state, checked on a new request below.
         EXPECT_EQ(MemberTags(Enc(r)), (std::vector<int>{0x02, 0x30, 0x30, 0x02, 0x04}));
         EXPECT_TRUE(RoundTrip(r)->strUserMarkerNm.get());
         EXPECT_FALSE(RoundTrip(AsnInventoryRackModifyReq())->strUserMarkerNm.get());
       }},
      {"AsnShelfName: six members without strShelfObjNm, seven with it",
       [] {
         AsnShelfName n;
         EXPECT_EQ(MemberTags(Enc(n)).size(), 6u);
         n.strShelfObjNm->Set("obj");
         EXPECT_EQ(MemberTags(Enc(n)).back(), 0x04);
         EXPECT_EQ(MemberTags(Enc(n)).size(), 7u);
         EXPECT_STREQ(RoundTrip(n)->strShelfObjNm.get()->c_str(), "obj");
       }},
      {"untagged OPTIONAL of the slide window decoded by its universal tag",
       [] {
         AsnDmfCommonRowObject r;
         r.iRowNumber = 3;
         EXPECT_EQ(Hex(Enc(r)), "3003020103");
         r.optStrContent->Set("x");
         // The content grows from three bytes to six: 02 01 03 for the row number and 04 01 78 for
         // "x". With no context tag, the decoder has only the universal tag 04 to recognise the
         // optional member by.
         EXPECT_EQ(Hex(Enc(r)),
                   "30060201030401"
                   "78");
         EXPECT_STREQ(RoundTrip(r)->optStrContent.get()->c_str(), "x");
         AsnDmfSlideTableResultSet s;
         EXPECT_FALSE(RoundTrip(s)->optStrOtherData.get());
       }},
      {"mission and user fields spelled per message; reflected names exactly",
       [] {
         // These spellings differ between messages and are part of the reflected interface. Making
         // them uniform would leave the encoded bytes alone but break lookups by name.
         EXPECT_TRUE(HasAttrib(AsnInventorySiteDelReq::ReflClassInfor(), "iMissionID"));
         EXPECT_FALSE(HasAttrib(AsnInventorySiteDelReq::ReflClassInfor(), "iMissionId"));
         EXPECT_TRUE(HasAttrib(AsnInventorySiteNewReq::ReflClassInfor(), "iMissionId"));
         EXPECT_FALSE(HasAttrib(AsnInventorySiteNewReq::ReflClassInfor(), "iMissionID"));
         EXPECT_TRUE(HasAttrib(AsnModifyRackPosDesReq::ReflClassInfor(), "iUserId"));
         EXPECT_TRUE(HasAttrib(AsnGetSiteInfoReq::ReflClassInfor(), "userID"));
         EXPECT_TRUE(HasAttrib(AsnInventorySite::ReflClassInfor(), "iFoorHeight"));
         EXPECT_TRUE(HasAttrib(QAsnCabinetInfo::ReflClassInfor(), "powerVoltag"));
         const refl::CClassInfor& fc = AsnDmfCommonFilterCondition::ReflClassInfor();
         EXPECT_STREQ(fc.FindAttrib("iOper")->GetType().GetTypeName(), "asninv_slidewindow::AsnDmfOperConditon");
         EXPECT_STREQ(AsnDmfSortCondition::ReflClassInfor().FindAttrib("sortType")->GetType().GetTypeName(),
                      "asninv_slidewindow::AsnDmfSortType");
         EXPECT_STREQ(AsnGetSiteInfoReq::ReflClassInfor().FindAttrib("neIDList")->GetType().GetTypeName(),
                      "AsnIntList");
         EXPECT_STREQ(
             AsnInventorySiteQueryReq::ReflClassInfor().FindAttrib("oAsnFilterCondlst")->GetType().GetTypeName(),
             "asninv_slidewindow::AsnDmfCommonFilterConditionList");
       }},
      {"AsnQueryRackTypeRsp carries its type list before erroResult",
       [] {
         AsnQueryRackTypeRsp r;
         // The content is 30 00 for the empty type list and then 30 02 30 00 for the result, six
         // bytes in all. The order matters because both members carry the same tag 30 and only
         // position tells them apart.
         EXPECT_EQ(Hex(Enc(r)), "3006300030023000");
         r.oAsnRackTypeList.Append()->Set("a");
         // The list now holds 04 01 61, which makes it five bytes with its header; with the four
         // bytes of the result the outer length is 9.
         EXPECT_EQ(Hex(Enc(r)), "3009300304016130023000");
         EXPECT_EQ(RoundTrip(r)->oAsnRackTypeList.Count(), 1u);
         EXPECT_EQ(Hex(Enc(AsnRackTypeList())), "3000");
       }},
      {"default responses encode their default results",
       [] {
         EXPECT_EQ(Hex(Enc(AsnInventoryRackNewRsp())),
                   "30043002"
                   "3000");
         // The first member is a SEQUENCE holding 01 01 00, a BOOLEAN false, and the second is an
         // empty list: five bytes and two, hence the outer length 7.
         EXPECT_EQ(Hex(Enc(AsnGetSiteInfoRsp())),
                   "3007300301010030"
                   "00");
         EXPECT_EQ(Hex(Enc(AsnModifyRackPosDesRsp())),
                   "300630023000"
                   "3000");
         EXPECT_EQ(Hex(Enc(qinventorysubrack::QAsnGetSubRackInfoRsp())), "300430003000");
       }},
      {"AsnInventoryAddShelfReq and AsnInventoryDelShelfReq: equal bytes, different descriptions",
       [] {
         AsnInventoryAddShelfReq a;
         AsnInventoryDelShelfReq d;
         a.iUserID = d.iUserID = 4;
         a.iRackID = d.iRackID = 9;
         a.strRackName.Set("r");
         d.strRackName.Set("r");
         a.oAsnShelfNameList.Append()->iShelfNo = 2;
         d.oAsnShelfNameLst.Append()->iShelfNo = 2;
         // Member names are not part of the encoding, so two classes with the same member types in
         // the same order and equal values give equal bytes. Only the reflected name of member 4
         // tells them apart.
         EXPECT_EQ(Hex(Enc(a)), Hex(Enc(d)));
         EXPECT_STREQ(a.ClassInfor().GetAttrib(4).GetName(), "oAsnShelfNameList");
         EXPECT_STREQ(d.ClassInfor().GetAttrib(4).GetName(), "oAsnShelfNameLst");
         AsnInventoryDelShelfReq fromAdd;
         // Decoding one class from the bytes of the other succeeds, so the receiver must know from
         // elsewhere, such as the command code, which request it holds.
         ASSERT_TRUE(AsnDecode(fromAdd, Enc(a)));
         EXPECT_EQ(fromAdd.oAsnShelfNameLst.First()->iShelfNo, 2);
       }},
      {"position codes outside 0 to 3 travel unchanged",
       [] {
         // The fields are plain integers with no range check in the codec. The values cover both
         // ends of the usual range, the first code past it, a negative number and the largest
         // signed 32-bit value.
         for (long long code : {0LL, 3LL, 4LL, 99LL, -1LL, 2147483647LL}) {
           AsnShelfPos p;
           p.iShelfPhyLocDes = code;
           EXPECT_EQ(static_cast<long long>(RoundTrip(p)->iShelfPhyLocDes), code);
           AsnShelfPosIndexAndDes d;
           d.iShelfPosDes = code;
           EXPECT_EQ(static_cast<long long>(RoundTrip(d)->iShelfPosDes), code);
         }
         AsnShelfPos empty;
         EXPECT_EQ(RoundTrip(empty)->oAsnShelfNameList.Count(), 0u);
       }},
      {"AsnErrInfoReturn: result 0 present against result absent",
       [] {
         AsnErrInfoReturn absent;
         // The error list is written even when empty, as 30 00, while the absent result adds
         // nothing.
         EXPECT_EQ(Hex(Enc(absent)), "30023000");
         EXPECT_FALSE(RoundTrip(absent)->result.get());
         AsnErrInfoReturn zero;
         zero.result->Set(0);
         // Three more bytes appear, 80 01 00: context tag [0], length 1, value 0. A reader can
         // thus tell a reported result of 0 from no result.
         EXPECT_EQ(Hex(Enc(zero)), "30053000800100");
         std::unique_ptr<AsnErrInfoReturn> back = RoundTrip(zero);
         ASSERT_TRUE(back->result.get());
         EXPECT_EQ(static_cast<long long>(*back->result.get()), 0);
       }},
      {"common return types as they were defined for the other schemas",
       [] {
         AsnSingleReturn s;
         s.isSuccess = true;
         // TRUE is written as ff, and the absent reason takes no bytes. When set, reason appears
         // under context tag [1], which is the 0x81 expected below.
         EXPECT_EQ(Hex(Enc(s)), "30030101ff");
         AsnSingleReturn r;
         r.reason->Set("no");
         EXPECT_EQ(MemberTags(Enc(r)), (std::vector<int>{0x01, 0x81}));
         AsnErrInfo e;
         // Empty string, integer 0, empty string: two, three and two bytes make the length 7. None
         // of the three is optional, so defaults are written out.
         EXPECT_EQ(Hex(Enc(e)),
                   "3007040002010004"
                   "00");
         AsnErrInfoReturn three;
         for (int i = 0; i < 3; ++i) three.errList.Append()->errCode = i;
         three.result->Set(5);
         std::unique_ptr<AsnErrInfoReturn> copy(three.Clone());
         // Changing the copy must leave the source alone, both in the list elements and in the
         // optional result. A clone that shared either would show "changed" or 6 in the source.
         copy->errList.First()->strObjName.Set("changed");
         copy->result->Set(6);
         EXPECT_EQ(three.errList.First()->strObjName.Len(), 0u);
         EXPECT_EQ(static_cast<long long>(*three.result.get()), 5);
         // Some lists report a name of their own while others report the generic "AsnSeqOf<T>", so
         // typeName cannot identify the element type of the latter.
         EXPECT_STREQ(AsnErrInfoList().typeName(), "AsnErrInfoList");
         EXPECT_STREQ(AsnIntList().typeName(), "AsnIntList");
         std::unique_ptr<AsnType> lc(AsnIntList().Clone());
         // Cloning through the base pointer must give the derived list class back, not a general
         // sequence type.
         EXPECT_NE(dynamic_cast<AsnIntList*>(lc.get()), nullptr);
         EXPECT_STREQ(AsnInventorySiteList().typeName(), "AsnSeqOf<T>");
         EXPECT_STREQ(AsnDmfSelectedRows().typeName(), "AsnSeqOf<T>");
       }},
      {"QAsnShelfInfo decoded from [4] alone",
       [] {
         // neID 1, shelfID 2, shelfName "n", shelfType 3, memo [4] "m"
         std::string in = Bytes(
             "300f02010102010204016e020103840"
             "16d");
         // The five members take three bytes each, 15 in all, which is the 0f in the header.
         // Adjacent literals are joined before Bytes parses them, so the split inside a byte does
         // no harm. 0x84 is context tag [4]; the optional members with other tags must be passed
         // over and stay null.
         qinventoryshelf::QAsnShelfInfo s;
         ASSERT_TRUE(AsnDecode(s, in));
         ASSERT_TRUE(s.memo.get());
         EXPECT_STREQ(s.memo.get()->c_str(), "m");
         EXPECT_FALSE(s.shelfLocation.get() || s.version.get() || s.userLabel.get() || s.owner.get() ||
                      s.exAttribList.get() || s.serviceType.get());
         EXPECT_EQ(Hex(Enc(s)), Hex(in));
         qinventoryshelf::QAsnShelfInfo none;
         EXPECT_EQ(MemberTags(Enc(none)), (std::vector<int>{0x02, 0x02, 0x04, 0x02}));
         qinventoryshelf::QAsnDelShelfRpt rpt;
         EXPECT_EQ(RoundTrip(rpt)->shelfInfoList.Count(), 0u);
         rpt.shelfInfoList.Append()->shelfName.Set("a");
         std::unique_ptr<qinventoryshelf::QAsnDelShelfRpt> copy(rpt.Clone());
         copy->shelfInfoList.First()->shelfName.Set("b");
         EXPECT_STREQ(rpt.shelfInfoList.First()->shelfName.c_str(), "a");
         EXPECT_STREQ(rpt.shelfInfoList.typeName(), "QAsnShelfInfoList");
       }},
      {"QAsnCabinetInfo with height alone adds exactly [1]",
       [] {
         QAsnCabinetInfo c;
         EXPECT_EQ(MemberTags(Enc(c)), (std::vector<int>{0x04, 0x04, 0x30}));
         c.height->Set(5);
         EXPECT_EQ(MemberTags(Enc(c)), (std::vector<int>{0x04, 0x04, 0x30, 0x81}));
         QAsnGetAllCabinetRsp rsp;
         std::unique_ptr<QAsnGetAllCabinetRsp> back = RoundTrip(rsp);
         // The list stays absent after the trip and does not turn into an empty one; the response
         // then holds only one SEQUENCE member.
         EXPECT_FALSE(back->cabinetInfoList.get());
         EXPECT_EQ(MemberTags(Enc(rsp)), std::vector<int>{0x30});
       }},
      {"templates: rooms and cabinets without emname, subshelves as many members as the record",
       [] {
         // The template has one member fewer than its record, so indexes cannot be assumed to
         // match between the two. For subshelves the counts are equal.
         EXPECT_EQ(QAsnEquipmentRoomInfoTemplate::ReflClassInfor().GetAttribCount() + 1,
                   QAsnEquipmentRoomInfo::ReflClassInfor().GetAttribCount());
         EXPECT_EQ(QAsnCabinetInfoTemplate::ReflClassInfor().GetAttribCount() + 1,
                   QAsnCabinetInfo::ReflClassInfor().GetAttribCount());
         EXPECT_EQ(QAsnSubshelfInfoTemplate::ReflClassInfor().GetAttribCount(),
                   QAsnSubshelfInfo::ReflClassInfor().GetAttribCount());
         QAsnSetSubshelfInfoReq req;
         req.subshelfInfo->neName.Set("ne");
         req.attrTemplate->neName->strCondition.Set("c");
         std::unique_ptr<QAsnSetSubshelfInfoReq> copy(req.Clone());
         ASSERT_TRUE(copy->attrTemplate.get());
         ASSERT_TRUE(copy->attrTemplate.get()->neName.get());
         // The pointers must differ while the text agrees, which shows that the clone reaches
         // optional members nested inside an optional member.
         EXPECT_NE(copy->attrTemplate.get()->neName.get(), req.attrTemplate.get()->neName.get());
         EXPECT_STREQ(copy->attrTemplate.get()->neName.get()->strCondition.c_str(), "c");
         EXPECT_STREQ(copy->subshelfInfo->neName.c_str(), "ne");
       }},
      {"AsnSubRackInfo: exAttribList absent against present and empty",
       [] {
         qinventorysubrack::AsnSubRackInfo r;
         std::vector<int> tags = MemberTags(Enc(r));
         EXPECT_EQ(tags.size(), 10u);
         // Creates the list without adding an element, giving the state of present but empty. It
         // is written as a0 00, where 0xa0 is context tag [0] in constructed form.
         r.exAttribList.GetOrCreate();
         std::string e = Enc(r);
         EXPECT_EQ(MemberTags(e).back(), 0xa0);
         EXPECT_EQ(Hex(e.substr(e.size() - 2)), "a000");
         std::unique_ptr<qinventorysubrack::AsnSubRackInfo> back = RoundTrip(r);
         ASSERT_TRUE(back->exAttribList.get());
         EXPECT_EQ(back->exAttribList.get()->Count(), 0u);
         EXPECT_STREQ(qinventorysubrack::AsnSubRackInfoList().typeName(), "AsnSubRackInfoList");
       }},
      {"AsnDmfQueryCommon: explicit tags, decoded from [2] alone",
       [] {
         AsnDmfQueryCommon q;
         EXPECT_EQ(Hex(Enc(q)),
                   "300b020100020100300001"
                   "0100");
         // [2] EXPLICIT around an empty condition list
         std::string in = Bytes("300f0201000201003000010100a2023000");
         // The mandatory members still take 11 bytes, and a2 02 30 00 adds four, giving 0f. An
         // explicit tag wraps the list's own 30 00 instead of replacing its tag, so both layers
         // must be in the input.
         AsnDmfQueryCommon d;
         ASSERT_TRUE(AsnDecode(d, in));
         EXPECT_TRUE(d.optLstFilterCondition.get());
         EXPECT_FALSE(d.optSortCondition.get());
         EXPECT_FALSE(d.lstFilterId.get());
         EXPECT_EQ(Hex(Enc(d)), Hex(in));
       }},
      {"AsnDmfUnionParaValue unchosen, chosen, re-chosen",
       [] {
         AsnDmfUnionParaValue v;
         EXPECT_EQ(v.choiceId, -1);
         EXPECT_EQ(v.Chosen(), nullptr);
         EXPECT_STREQ(v.ChoiceName(), "NoChoice");
         // "NoChoice" is a known name with id -1, while an unknown name gives -2, so callers can
         // tell the two apart.
         EXPECT_EQ(v.ChoiceIdOf("NoChoice"), -1);
         EXPECT_EQ(v.ChoiceIdOf("strIVal"), 3);
         EXPECT_EQ(v.ChoiceIdOf("nothing"), -2);
         // A CHOICE has no encoding until an alternative is picked, so a message that contains one
         // must select it before encoding.
         EXPECT_EQ(Enc(v), "<encode failed>");
         v.Select_intVal()->Set(5);
         EXPECT_EQ(v.choiceId, AsnDmfUnionParaValue::intValCid);
         // The CHOICE adds no tag or length of its own: the bytes are those of the chosen INTEGER
         // alone. Choosing again replaces the alternative, and the next encoding is a plain OCTET
         // STRING.
         EXPECT_EQ(Hex(Enc(v)), "020105");
         v.Select_strIVal()->Set("ab");
         EXPECT_EQ(v.choiceId, 3);
         EXPECT_STREQ(v.ChoiceName(), "strIVal");
         EXPECT_EQ(Hex(Enc(v)), "04026162");
         std::unique_ptr<AsnDmfUnionParaValue> copy(v.Clone());
         // The clone owns its own alternative. With a shared pointer the write of "zz" through the
         // copy would change v as well.
         EXPECT_NE(copy->strIVal, v.strIVal);
         EXPECT_TRUE(copy->IsEqual(v));
         copy->strIVal->Set("zz");
         EXPECT_STREQ(v.strIVal->c_str(), "ab");
         v.Select(AsnChoice::kNoChoice);
         EXPECT_EQ(v.choiceId, -1);
         EXPECT_EQ(v.Chosen(), nullptr);
         // The alternatives have ids 0 to 3. Index 4 is where reflection lists "NoChoice", but it
         // is not a selectable id, so the call gives null and the value stays unchosen.
         EXPECT_EQ(v.Select(4), nullptr);
         EXPECT_EQ(v.choiceId, -1);
         *copy = v;
         // Assigning an unchosen value must also clear the string the copy held before.
         EXPECT_EQ(copy->choiceId, -1);
         const refl::CClassInfor& ci = v.ClassInfor();
         EXPECT_STREQ(ci.GetName(), "AsnDmfUnionParaValue");
         EXPECT_STREQ(v.typeName(), "AsnDmfUnionParaValue");
         const char* names[] = {"intVal", "realVal", "boolVal", "strIVal", "NoChoice"};
         const char* types[] = {"AsnInt", "AsnReal", "AsnBool", "AsnOcts"};
         ASSERT_EQ(ci.GetAttribCount(), 5u);
         for (size_t i = 0; i < 5; ++i) {
           EXPECT_STREQ(ci.GetAttrib(i).GetName(), names[i]);
           EXPECT_EQ(ci.GetAttrib(i).GetIndex(), -1);
           // types has four entries against five names because "NoChoice" has no type to check
           // here; without this guard the loop would read past the array.
           if (i < 4) {
             EXPECT_STREQ(ci.GetAttrib(i).GetType().GetTypeName(), types[i]);
             EXPECT_TRUE(ci.GetAttrib(i).GetType().MayBeNull());
           }
         }
       }},
      {"each alternative decoded by its universal tag; any other tag refused",
       [] {
         // The REAL row 09 03 80 00 01 is binary form with base 2, exponent 0 and mantissa 1, so
         // the value 1. The last row shows that an empty string still selects alternative 3.
         struct {
           const char* hex;
           int id;
         } rows[] = {{"020105", 0}, {"0903800001", 1}, {"0101ff", 2}, {"040161", 3}, {"0400", 3}};
         for (const auto& r : rows) {
           AsnDmfUnionParaValue v;
           // Another alternative is selected beforehand so that the decode has to replace it, not
           // just fill an empty value.
           v.Select_boolVal();
           std::string in = Bytes(r.hex);
           EXPECT_EQ(Decode(v, in).code, 0) << r.hex;
           EXPECT_EQ(v.choiceId, r.id) << r.hex;
           EXPECT_EQ(Hex(Enc(v)), Hex(in));
         }
         AsnDmfUnionParaValue v;
         EXPECT_DOUBLE_EQ(static_cast<AsnDmfUnionParaValue*>(&v)->Select_realVal()->Value(), 0);
         // The inputs are a NULL, an ENUMERATED, a SEQUENCE, an INTEGER inside context tag [1],
         // and nothing at all. The fourth shows that a wrapped alternative is not accepted in
         // place of the bare one.
         for (const char* bad : {"0500", "0a0101", "3000",
                                 "a1030201"
                                 "05",
                                 ""}) {
           AsnDmfUnionParaValue w;
           Outcome o = Decode(w, Bytes(bad));
           EXPECT_NE(o.code, 0) << bad;
           EXPECT_EQ(w.choiceId, -1) << bad;
         }
         AsnDmfUnionParaValue u;
         Outcome o = Decode(u, Bytes("0500"));
         EXPECT_EQ(o.code, -1);
         EXPECT_EQ(o.text, "Unexpected Tag");
         // A condition with values of every kind, through its list.
         AsnDmfCommonFilterCondition c;
         // The list mixes all four alternatives, so each element must be recognised by its own tag
         // and keep its place in the order.
         c.strField.Set("f");
         c.iOper.Set(AsnDmfOperConditon::like);
         c.plstValue.Append()->Select_intVal()->Set(-3);
         c.plstValue.Append()->Select_realVal()->Set(2.5);
         c.plstValue.Append()->Select_boolVal()->Set(true);
         c.plstValue.Append()->Select_strIVal()->Set("x%");
         std::unique_ptr<AsnDmfCommonFilterCondition> back = RoundTrip(c);
         ASSERT_EQ(back->plstValue.Count(), 4u);
         EXPECT_EQ(back->plstValue.At(1)->choiceId, 1);
         EXPECT_DOUBLE_EQ(back->plstValue.At(1)->realVal->Value(), 2.5);
         EXPECT_EQ(static_cast<long long>(*back->plstValue.At(0)->intVal), -3);
       }},
      {"0xb0013b and 0xb00135 decode the same bytes alike; 0xb0013e and 0xb00146 too",
       [] {
         for (auto pair : {std::make_pair(0xb00135UL, 0xb0013bUL), std::make_pair(0xb0013eUL, 0xb00146UL)}) {
           const AsnInventoryMgrCommand* a = FindAsnInventoryMgrCommand(pair.first);
           const AsnInventoryMgrCommand* b = FindAsnInventoryMgrCommand(pair.second);
           ASSERT_TRUE(a && b);
           std::unique_ptr<AsnType> ra(a->createRequest()), rb(b->createRequest());
           // typeid on the dereferenced pointers compares the dynamic classes; the pointers
           // themselves are both AsnType.
           EXPECT_EQ(typeid(*ra), typeid(*rb));
           // The bytes come from a third request, so both decoded objects start empty. The cast is
           // needed to fill it as a sequence and holds only while these commands create
           // AsnSequence requests.
           std::unique_ptr<AsnSequence> src(static_cast<AsnSequence*>(a->createRequest()));
           schemawalk::Filler f;
           f.Fill(*src);
           std::string bytes = Enc(*src);
           ASSERT_TRUE(AsnDecode(*ra, bytes));
           ASSERT_TRUE(AsnDecode(*rb, bytes));
           EXPECT_EQ(Enc(*ra), bytes);
           EXPECT_EQ(Enc(*rb), bytes);
           std::unique_ptr<AsnType> pa(a->createResponse()), pb(b->createResponse());
           EXPECT_EQ(typeid(*pa), typeid(*pb));
         }
       }},
  };
  return cases;
}

}  // namespace

TEST(PhysicalLocationSchemas, Cases) {
  for (const Case& c : Cases()) {
    // The trace lasts for one pass of the loop, so a failure inside a shared helper such as
    // RoundTrip still names its case.
    SCOPED_TRACE(c.name);
    c.check();
  }
}

// The command tables: exactly these codes, with their request and response
// classes and task managers.
TEST(PhysicalLocationSchemas, CommandTables) {
  // The names are compared with typeName() of the objects the factories create, so they carry no
  // namespace.
  struct Want {
    unsigned long code;
    const char* request;
    const char* response;
    int taskManager;
  };
  // Rows must stand in the order of the library's table, since they are compared index by index.
  // The gap after 0xb0013e is real: 0xb0013f belongs to the slide-window table and 0xb00140 to
  // none of the four.
  const Want mgr[] = {
      {0xb00133, "AsnInventorySiteNewReq", "AsnInventorySiteNewRsp", 1},
      {0xb00134, "AsnInventorySiteDelReq", "AsnInventorySiteDelRsp", 1},
      {0xb00135, "AsnInventorySiteModifyReq", "AsnInventorySiteModifyRsp", 1},
      {0xb00136, "AsnInventorySiteQueryReq", "AsnInventorySiteQueryRsp", 1},
      {0xb00137, "AsnInventoryAddRackReq", "AsnInventoryAddRackRsp", 1},
      {0xb00138, "AsnInventoryDelRackReq", "AsnInventoryDelRackRsp", 1},
      {0xb00139, "AsnInventoryQueryRackListReq", "AsnInventoryQueryRackListRsp", 1},
      {0xb0013a, "AsnQueryRackListNotInSiteReq", "AsnQueryRackListNotInSiteRsp", 1},
      {0xb0013b, "AsnInventorySiteModifyReq", "AsnInventorySiteModifyRsp", 1},
      {0xb0013c, "AsnInventoryRackNewReq", "AsnInventoryRackNewRsp", 1},
      {0xb0013d, "AsnInventoryRackDelReq", "AsnInventoryRackDelRsp", 1},
      {0xb0013e, "AsnInventoryRackModifyReq", "AsnInventoryRackModifyRsp", 1},
      {0xb00141, "AsnQueryRackTypeReq", "AsnQueryRackTypeRsp", 1},
      {0xb00142, "AsnInventoryAddShelfReq", "AsnInventoryAddShelfRsp", 1},
      {0xb00143, "AsnInventoryDelShelfReq", "AsnInventoryDelShelfRsp", 1},
      {0xb00144, "AsnInvQueryShelfPosReq", "AsnInvQueryShelfPosRsp", 1},
      {0xb00145, "AsnQueryUninstallShelfReq", "AsnQueryUninstallShelfRsp", 1},
      {0xb00146, "AsnInventoryRackModifyReq", "AsnInventoryRackModifyRsp", 1},
      {0xb0015d, "AsnGetSiteInfoReq", "AsnGetSiteInfoRsp", 1},
      {0xb0016f, "AsnModifyRackPosDesReq", "AsnModifyRackPosDesRsp", 1},
  };
  const Want slide[] = {{0xb0013f, "AsnDmfSlideTableQueryReq", "AsnDmfSlideTableQueryResp", 1}};
  const Want tree[] = {
      {0x280065, "QAsnGetPhysicalLocationInfoReq", "QAsnGetPhysicalLocationInfoRsp", 243},
      {0xb00167, "QAsnGetRoomNameReq", "QAsnGetRoomNameRsp", 1},
      {0xb00168, "QAsnImportRoomNameReq", "QAsnImportRoomNameRsp", 1},
      {0xb00507, "QAsnCreateEqRoomReq", "QAsnCreateEqRoomRsp", 243},
      {0xb00508, "QAsnGetAllEquipmentRoomReq", "QAsnGetAllEquipmentRoomRsp", 1},
      {0xb00509, "QAsnGetSubshelfInfoReq", "QAsnGetSubshelfInfoRsp", 1},
      {0xb0050a, "QAsnSetSubshelfInfoReq", "QAsnSetSubshelfInfoRsp", 1},
      {0xb0050b, "QAsnCreateCabinetReq", "QAsnCreateCabinetRsp", 243},
      {0xb0050c, "QAsnGetAllCabinetReq", "QAsnGetAllCabinetRsp", 1},
  };
  const Want subrack[] = {{0xb00ff7, "QAsnGetSubRackInfoReq", "QAsnGetSubRackInfoRsp", 1}};

  // One table per library, read through its own types.
  auto check = [](const char* lib, const Want* want, size_t n, size_t count, auto table, auto find) {
    SCOPED_TRACE(lib);
    // Must be fatal and come first: with a shorter table the loop would index past its end.
    ASSERT_EQ(count, n);
    for (size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(want[i].request);
      EXPECT_EQ(table[i].code, want[i].code);
      auto* found = find(want[i].code);
      // Comparing addresses requires the lookup to return the table's own row, and with it shows
      // that no earlier row has the same code.
      ASSERT_EQ(found, &table[i]);
      std::unique_ptr<AsnType> rq(found->createRequest()), rs(found->createResponse());
      EXPECT_STREQ(rq->typeName(), want[i].request);
      EXPECT_STREQ(rs->typeName(), want[i].response);
      EXPECT_EQ(found->taskManager, want[i].taskManager);
      // A new message encodes at once.
      EXPECT_NE(Enc(*rq), "<encode failed>");
      EXPECT_NE(Enc(*rs), "<encode failed>");
    }
    // Codes that no table holds must give null. 0xb00140 lies in the middle of the used range, so
    // it would expose a lookup that picks the nearest row.
    EXPECT_EQ(find(0), nullptr);
    EXPECT_EQ(find(0xb00140), nullptr);
  };
  // One counter serves all four tables. Each Commands call overwrites it, so the check for a table
  // must run before the next table is fetched.
  size_t c = 0;
  auto* t1 = asninventorymgr::AsnInventoryMgrCommands(&c);
  check("asninventorymgr", mgr, sizeof mgr / sizeof mgr[0], c, t1, asninventorymgr::FindAsnInventoryMgrCommand);
  auto* t2 = asninv_slidewindow::AsnInvSlideWindowCommands(&c);
  check("asninv_slidewindow", slide, 1, c, t2, asninv_slidewindow::FindAsnInvSlideWindowCommand);
  auto* t3 = qinventoryequipmenttree::QInventoryEquipmentTreeCommands(&c);
  check("qinventoryequipmenttree", tree, sizeof tree / sizeof tree[0], c, t3,
        qinventoryequipmenttree::FindQInventoryEquipmentTreeCommand);
  auto* t4 = qinventorysubrack::QInventorySubrackCommands(&c);
  check("qinventorysubrack", subrack, 1, c, t4, qinventorysubrack::FindQInventorySubrackCommand);
}

// Malformed input to every class of these schemas: truncated at every
// length, a length beyond the buffer, a wrong outer tag and deep nesting all
// raise CSM_Exception; nothing else escapes and nothing crashes.
TEST(PhysicalLocationSchemas, MalformedInputRaisesCsmException) {
  const std::set<std::string> files = {"asninventorymgr", "asninv_slidewindow", "qinventoryequipmenttree",
                                       "qinventorysubrack", "qinventoryshelf"};
  std::string deep;
  // Builds 400 bytes, 200 times a SEQUENCE header with the indefinite length 80, nested and never
  // closed. Neither byte is zero, so appending it as a C string loses nothing.
  for (int i = 0; i < 200; ++i) deep += "\x30\x80";
  int classes = 0;
  for (size_t k = 0; k < schematable::kClassCount; ++k) {
    const schematable::ClassRow& row = schematable::kClasses[k];
    // Rows of other schemas are passed over; the names here must match the file column exactly.
    if (!files.count(row.file)) continue;
    ++classes;
    SCOPED_TRACE(row.qname);
    schemawalk::ExpectMalformedRefused(row, deep, [](const std::string& good) {
      std::string longer = good;
      // Byte 1 is the outer length behind a one-byte tag. Setting it to 7f claims 127 content
      // bytes, more than a short message holds; a filled encoding with 127 or more bytes after the
      // header would need another value.
      longer[1] = static_cast<char>(0x7f);  // beyond the buffer (short form)
      return longer;
    });
  }
  // Guards against a test that passes without testing: if the file names stopped matching, the
  // loop would skip every row and report no failure.
  EXPECT_GE(classes, 60);
  // A list of CHOICE values cut inside a value.
  asninv_slidewindow::AsnDmfUnionParaValueList l;
  l.Append()->Select_strIVal()->Set("abc");
  std::string e = Enc(l);
  // The encoding is 30 05 04 03 61 62 63, seven bytes. The cuts run from 0 to 6, so the complete
  // message is left out; at 4, for example, the string header is there but its content is gone.
  for (size_t n = 0; n < e.size(); ++n) {
    asninv_slidewindow::AsnDmfUnionParaValueList t;
    EXPECT_NE(Decode(t, e.substr(0, n)).code, 0) << n;
  }
}
