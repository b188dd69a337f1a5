#pragma once
/* asn1c's debug trace as an empty macro: without it asn1c calls an empty
   variadic function whose arguments are still evaluated. */
#define ASN_DEBUG(...) do {} while (0)
