#pragma once
// The built-in interpreters. "sd_interpreter" gives meaning to the
// framework's own elements: "macro_desc" (each attribute a macro),
// "include" (another file, by "path" and "file") and "include_ex" (the files
// of a folder whose names start with "wildcard"). "sd_common_interpreter"
// hands every child of the root to the parse function registered for
// ("SDXMLCommonInterpreter", "sd_common_interpreter", child name).

#include "XMLInterpreter.h"

class SDXMLInterpreter : public XMLInterpreter {
 public:
  int InterpretXMLTag(const XMLTag& tag) override;
  ~SDXMLInterpreter() override = default;
};

class SDXMLCommonInterpreter : public SDXMLInterpreter {
 public:
  int InterpretXMLTag(const XMLTag& tag) override;
  ~SDXMLCommonInterpreter() override = default;
};
