// Field registration of generated message classes.
#include "AsnReflect.h"

#include "AsnBool.h"
#include "AsnEnum.h"
#include "AsnInt.h"
#include "AsnNull.h"
#include "AsnOcts.h"
#include "AsnReal.h"
#include "AsnTinyInt.h"
#include "ReflClassInfor.h"

namespace asnrt {

void RegisterAsnFields(refl::CClassInfor& ci, refl::Enum::AccessSpecifierEnum access, const FieldDef* fields,
                       size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const FieldDef& f = fields[i];
    refl::CGnlTypeInfor& d = ci.AddAttribInfor(access, f.offset, f.name, f.index);
    if (f.basic) {
      const BasicTypeDef& bt = *f.basic;
      refl::CCustomBasicTypeInfor* cached = __atomic_load_n(bt.cache, __ATOMIC_ACQUIRE);
      if (!cached) {
        refl::CGnlTypeInfor base(bt.baseDataType);
        cached = refl::CCustomBasicTypeInfor::InitCustomAnyBasicTypeInfor(*bt.cache, bt.name, bt.size, bt.create,
                                                                          bt.destroy, base, bt.typeCode);
      }
      d.ChangeTypeTo_CustomBasicType(*cached);
    } else if (f.cls) {
      d.ChangeTypeTo_ClassType(f.cls());
    } else if (f.list) {
      d.ChangeTypeTo_CustomType(f.list->qualifiedName, f.list->size, f.list->create, f.list->destroy, 41);
    }
    if (f.holding != HOLD_VALUE) {
      d.SetHolding(f.holding & 0x3F);
      d.SetRequired((f.holding & 0x40) != 0);
    }
  }
}

void* CreateAsnInt() { return new AsnInt(0); }
void* CreateAsnTinyInt() { return new AsnTinyInt(0); }
void* CreateAsnBool() { return new AsnBool(false); }
void* CreateAsnOcts() { return new AsnOcts(); }
void* CreateAsnReal() { return new AsnReal(0); }
void* CreateAsnNull() { return new AsnNull(); }
void* CreateAsnEnum() { return new AsnEnum(0); }
void DestroyAsnType(void* p) { delete static_cast<AsnType*>(p); }

}  // namespace asnrt
