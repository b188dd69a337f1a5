#pragma once
// The NE manager's commands sent by a test process as a server process of
// the install sends them, with requests and answers as JSON of their
// classes.

#include <dlfcn.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "AsnClassRegistry.h"
#include "AsnInt.h"
#include "AsnList.h"
#include "AsnOcts.h"
#include "AsnSequence.h"
#include "CAsnCmd.h"
#include "CProcID.h"
#include "ReflClassInfor.h"
#include "ReflTypeInfor.h"
#include "TestSupport.h"

namespace nemgr_test {

inline bool Fail(std::string& why, const std::string& text) {
  why = text;
  return false;
}

// A message from JSON through its class description: an object for a
// SEQUENCE, numbers for INTEGER, texts for OCTET STRING, arrays for lists.
// False with the reason when the JSON does not fit.
inline bool FromJson(const Json::Value& j, AsnType& v, std::string& why) {
  if (auto* s = dynamic_cast<AsnSequence*>(&v)) {
    if (!j.isObject()) return Fail(why, "an object expected");
    for (const std::string& name : j.getMemberNames()) {
      const refl::CAttribInfor* a = s->ClassInfor().FindAttrib(name.c_str());
      if (a == nullptr) return Fail(why, "no member " + name);
      void* m = a->MemberOf(static_cast<void*>(s));
      AsnType* field = static_cast<AsnType*>(m);
      if (a->GetType().IsPointer()) {
        AsnType*& p = *static_cast<AsnType**>(m);
        if (p == nullptr) p = static_cast<AsnType*>(a->GetType().CreateObject());
        field = p;
      }
      if (field == nullptr || !FromJson(j[name], *field, why)) return Fail(why, name + ": " + why);
    }
    return true;
  }
  if (auto* l = dynamic_cast<AsnListBase*>(&v)) {
    if (!j.isArray()) return Fail(why, "an array expected");
    l->Clear();
    for (const Json::Value& e : j) {
      AsnType* elem = l->AppendDefault();
      if (elem == nullptr || !FromJson(e, *elem, why)) return false;
    }
    return true;
  }
  if (auto* i = dynamic_cast<AsnInt*>(&v)) {
    if (!j.isIntegral()) return Fail(why, "an integer expected");
    i->Set(j.asInt64());
    return true;
  }
  if (auto* o = dynamic_cast<AsnOcts*>(&v)) {
    if (!j.isString()) return Fail(why, "a text expected");
    o->Set(j.asString());
    return true;
  }
  return Fail(why, std::string("no JSON for ") + v.typeName());
}

inline Json::Value ToJson(const AsnType& v) {
  if (auto* s = dynamic_cast<const AsnSequence*>(&v)) {
    Json::Value out(Json::objectValue);
    const refl::CClassInfor& ci = s->ClassInfor();
    for (size_t k = 0; k < ci.GetAttribCount(); ++k) {
      const refl::CAttribInfor& a = ci.GetAttrib(k);
      const void* m = a.MemberOf(static_cast<const void*>(s));
      const AsnType* field =
          a.GetType().IsPointer() ? *static_cast<AsnType* const*>(m) : static_cast<const AsnType*>(m);
      if (field != nullptr) out[a.GetName()] = ToJson(*field);
    }
    return out;
  }
  if (auto* l = dynamic_cast<const AsnListBase*>(&v)) {
    Json::Value out(Json::arrayValue);
    for (AsnListNode* n = l->FirstNode(); n != nullptr; n = n->next)
      out.append(n->data != nullptr ? ToJson(*n->data) : Json::Value());
    return out;
  }
  if (auto* i = dynamic_cast<const AsnInt*>(&v)) return Json::Value(static_cast<Json::Int64>(i->Value()));
  if (auto* o = dynamic_cast<const AsnOcts*>(&v)) return Json::Value(o->str());
  return Json::Value(v.typeName());
}

// Sends a command to instance 0 of process `proc` (task manager 1) from this
// process, which has joined the transport: a server process of the install,
// so the command carries its service token and no user token, as the NE
// manager's table and road commands require. The request is JSON of its
// class; the answer is printed as tolva-call prints it:
// {"errorCode": N, "answer": {...}}. The classes come from schema libraries
// already loaded or from `schemaLib` (a file of the library folder).
inline std::string SendAsServer(uint16_t proc, unsigned long code, const std::string& reqClass,
                                const std::string& json, const std::string& rspClass, int timeoutSec,
                                const std::string& schemaLib = "") {
  if (!schemaLib.empty()) dlopen((tolva_test::LibraryDir() + "/" + schemaLib).c_str(), RTLD_NOW | RTLD_GLOBAL);
  std::unique_ptr<AsnType> req(asnrt::CreateAsnByName(reqClass)), rsp(asnrt::CreateAsnByName(rspClass));
  if (!req || !rsp) return "no message class " + (req ? rspClass : reqClass);
  Json::Value j;
  Json::CharReaderBuilder b;
  std::string why;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  if (!r->parse(json.data(), json.data() + json.size(), &j, &why)) return "the request is not JSON: " + why;
  if (!FromJson(j, *req, why)) return "the request does not fit " + reqClass + ": " + why;
  const int rc = CAsnPhyCmd::Exec(code, *req, *rsp, CProcID(proc, 0), timeoutSec, 1, 0);
  Json::Value out(Json::objectValue);
  out["errorCode"] = rc;
  if (rc == 0) out["answer"] = ToJson(*rsp);
  return Json::writeString(Json::StreamWriterBuilder(), out);
}

}  // namespace nemgr_test
