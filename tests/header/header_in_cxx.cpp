// The header as a C++ compiler of an older standard reads it, pedantically:
// it only has to compile.
#include "velt.h"

VeltFunction velt_header_entry = HH;
const char* velt_header_symbol = VELT_SYMBOL("HH");
