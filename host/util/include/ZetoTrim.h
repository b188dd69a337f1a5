#pragma once
// Trims a zero-terminated text in place: blanks, tabs, carriage returns and
// line feeds at both ends are removed. A null text is left alone.

char* ZetoTrim(char* text);
