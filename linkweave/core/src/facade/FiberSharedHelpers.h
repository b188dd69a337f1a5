#pragma once
// Small helpers the fibre module's import, request and log code share.

#include <pthread.h>

#include <cstddef>
#include <string>

#include "HostInvRecords.h"

// The key by which the script import names an end port: NE id, port text,
// FDN text, domain; ordered in that sequence (texts byte-wise).
typedef TNScriptPortKey ScriptPortKey;

// One integer read from the text in the classic locale (leading blanks
// skipped, reading stops at the first character that cannot continue it):
// "12ab" gives 12; no number, or one that does not fit 32 bits, gives 0.
int Str2Int(const std::string& text);

// Where a comma-separated text that reaches `limit` characters is cut into
// pieces: after the comma of the last whole field that keeps the piece
// shorter than `limit`. A text shorter than `limit` gives limit - 1. When even
// the first field does not fit, the piece is cut hard at limit - 1, so that
// a writer of pieces always makes progress.
size_t GetCommaCutPos(const std::string& text, size_t limit);

// Releases a read/write lock: 0, or -1 with errno set.
int RwLockRelease(pthread_rwlock_t* lock);
