#pragma once
// Resource strings: texts looked up by key among the loaded resource files.
// A resource file has the registry format (see ZetoReg.h). Files added later
// override keys of earlier ones. Returned pointers stay valid for the life of
// the process, also after the key is overridden.

// Prepares the store; may be called any number of times. Returns 1.
int ZetoInitResMgr();
// Loads one resource file by its absolute path: 1 when loaded, 0 when it
// cannot be read (the store is unchanged then).
int ZetoAddResFileWithAbsolute(const char* path);
// The text of a key, or null when no loaded file has it.
const char* ZetoGetResString(const char* key);
// As above; `defaultText` is what the caller will use when the result is null.
const char* ZetoGetResString(const char* key, const char* defaultText);
// Forgets every loaded file (tests only).
void ZetoResetResMgr();
