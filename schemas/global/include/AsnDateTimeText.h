#pragma once
// The calendar date-time record as text, and filled from a broken-down time.

#include <ctime>
#include <string>

class AsnDateTimeType;

// "YYYY-MM-DD hh:mm:ss": four-digit year, the other fields two digits,
// zero-padded.
std::string AsnDateTimeToText(const AsnDateTimeType& t);

// Year with century, month 1 to 12, then day, hour, minute and second.
void AsnDateTimeFromTm(const struct tm& tm, AsnDateTimeType& out);
