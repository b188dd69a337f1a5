#pragma once
// Trims a zero-terminated text in place: blanks, tabs, carriage returns and
// line feeds at both ends are removed. A null text is left alone.

char* ZetoTrim(char* text);

// The platform's trim of leading and trailing blanks, in place: the same
// characters as ZetoTrim.
char* EmfTrimString(char* text);
