// Field registration of generated message classes.
#include "AsnReflect.h"

#include "AsnBool.h"
#include "AsnChoice.h"
#include "AsnEnum.h"
#include "AsnInt.h"
#include "AsnNull.h"
#include "AsnOcts.h"
#include "AsnReal.h"
#include "AsnTinyInt.h"
#include "ReflClassInfor.h"

namespace asnrt {

// Fills the class description in array order, which is also the order in which the sequence coder
// writes and expects the members. The offset must be that of the member within the object the
// description is used with, since the coders add it to the base address.
void RegisterAsnFields(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access, const FieldDef* fields,
                       size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const FieldDef& f = fields[i];
    refl::CGnlTypeInfor& d = ci.AddAttribInfor(access, f.offset, f.name, f.index);
    if (f.basic) {
      CaptureBasicType(d, *f.basic);
    } else if (f.cls) {
      d.ChangeTypeTo_ClassType(f.cls());
    } else if (f.list) {
      // Type code 41 marks a list: the tag lookup, the copy and the clear recognise it by this
      // number before casting to AsnListBase.
      d.ChangeTypeTo_CustomType(f.list->qualifiedName, f.list->size, f.list->create, f.list->destroy, 41);
    }
    if (f.holding != HOLD_VALUE) {
      // One value packs three things: the low six bits are the holding, 0x40 means required, and
      // HOLD_SECRET makes Print mask the member. For example, 0x41 gives holding 1 and required.
      d.SetHolding(f.holding & 0x3F);
      d.SetRequired((f.holding & 0x40) != 0);
      d.SetSecret((f.holding & HOLD_SECRET) != 0);
    }
  }
}

void RegisterAsnChoice(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access, const FieldDef* fields,
                       size_t count, size_t choiceIdOffset) {
  RegisterAsnFields(ci, access, fields, count);
  // The pseudo-field must stay last and keep no type, because IsChoiceClass looks at the final
  // entry alone; a field added after it would make the class be coded as a SEQUENCE.
  ci.AddAttribInfor(access, static_cast<unsigned short>(choiceIdOffset), AsnChoice::kNoChoiceName, -1);
}

void* CreateAsnInt() { return new AsnInt(0); }
void* CreateAsnTinyInt() { return new AsnTinyInt(0); }
void* CreateAsnBool() { return new AsnBool(false); }
void* CreateAsnOcts() { return new AsnOcts(); }
void* CreateAsnReal() { return new AsnReal(0); }
void* CreateAsnNull() { return new AsnNull(); }
void* CreateAsnEnum() { return new AsnEnum(0); }
// The void pointer is read back as an AsnType, so each class created above must have its AsnType
// base at the start of the object.
void DestroyAsnType(void* p) { delete static_cast<AsnType*>(p); }

namespace {
// The runtime's own descriptors, for members described by hand.
refl::CCustomBasicTypeInfor* g_basic[7];
// ReflCaptureType picks rows by fixed index, so the row order must match those functions at the
// end of the file, and each row needs a cache slot of its own.
const BasicTypeDef kRuntimeBasic[7] = {
    {"AsnInt", sizeof(AsnInt), &CreateAsnInt, &DestroyAsnType, refl::Enum::DT_Int, 2, &g_basic[0]},
    {"AsnTinyInt", sizeof(AsnTinyInt), &CreateAsnTinyInt, &DestroyAsnType, refl::Enum::DT_Int, 40, &g_basic[1]},
    {"AsnBool", sizeof(AsnBool), &CreateAsnBool, &DestroyAsnType, refl::Enum::DT_Bool, 1, &g_basic[2]},
    {"AsnOcts", sizeof(AsnOcts), &CreateAsnOcts, &DestroyAsnType, refl::Enum::DT_Binary, 4, &g_basic[3]},
    {"AsnReal", sizeof(AsnReal), &CreateAsnReal, &DestroyAsnType, refl::Enum::DT_Double, 9, &g_basic[4]},
    {"AsnNull", sizeof(AsnNull), &CreateAsnNull, &DestroyAsnType, refl::Enum::DT_None, 5, &g_basic[5]},
    {"AsnEnum", sizeof(AsnEnum), &CreateAsnEnum, &DestroyAsnType, refl::Enum::DT_Int, 10, &g_basic[6]},
};
}  // namespace

void CaptureBasicType(refl::CGnlTypeInfor& d, const BasicTypeDef& bt) {
  // Later calls reuse the descriptor found in the cache slot; the acquire load ensures that a
  // thread seeing the pointer also sees what was written before its release.
  refl::CCustomBasicTypeInfor* cached = __atomic_load_n(bt.cache, __ATOMIC_ACQUIRE);
  if (!cached) {
    refl::CGnlTypeInfor base(bt.baseDataType);
    cached = refl::CCustomBasicTypeInfor::InitCustomAnyBasicTypeInfor(*bt.cache, bt.name, bt.size, bt.create,
                                                                      bt.destroy, base, bt.typeCode);
  }
  d.ChangeTypeTo_CustomBasicType(*cached);
}

}  // namespace asnrt

void AsnInt::ReflCaptureType(refl::CGnlTypeInfor& d) { asnrt::CaptureBasicType(d, asnrt::kRuntimeBasic[0]); }
void AsnTinyInt::ReflCaptureType(refl::CGnlTypeInfor& d) { asnrt::CaptureBasicType(d, asnrt::kRuntimeBasic[1]); }
void AsnBool::ReflCaptureType(refl::CGnlTypeInfor& d) { asnrt::CaptureBasicType(d, asnrt::kRuntimeBasic[2]); }
void AsnOcts::ReflCaptureType(refl::CGnlTypeInfor& d) { asnrt::CaptureBasicType(d, asnrt::kRuntimeBasic[3]); }
void AsnReal::ReflCaptureType(refl::CGnlTypeInfor& d) { asnrt::CaptureBasicType(d, asnrt::kRuntimeBasic[4]); }
void AsnNull::ReflCaptureType(refl::CGnlTypeInfor& d) { asnrt::CaptureBasicType(d, asnrt::kRuntimeBasic[5]); }
void AsnEnum::ReflCaptureType(refl::CGnlTypeInfor& d) { asnrt::CaptureBasicType(d, asnrt::kRuntimeBasic[6]); }
