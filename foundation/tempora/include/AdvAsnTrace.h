#pragma once
// Configurable trace of one ASN.1 message. Modes: 1 the host's standard trace,
// 2 the type name only ("AATS>>> <name>"), 3 and 4 a compacted text (comments
// and indentation removed) in numbered sections of at most 4000 characters,
// at most 11 lines a message. The configured level is "AdvanceAsnTrace" of
// "etc/oss_cfg/e2e/nml_common/common.cfg" under the installation root.

class AsnType;

namespace NSTN_util {

// 1..4 sets the level; anything else re-reads it from the file.
void RefreshAdvAsnTraceSwitch(int level);
// level -1: dump only when the configured level is 3; 0: the configured
// level; else that mode. The third argument is not used.
void AdvAsnTrace(const AsnType* msg, int level, int unused = 0);

// The current configured level and explicit-trace value.
int GetAdvAsnTraceLevel();
int GetExplicitTraceValue();

}  // namespace NSTN_util
