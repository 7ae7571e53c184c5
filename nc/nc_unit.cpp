// Placeholder until the relocation lands: processes nothing.
#include "nc/nc_unit.h"

namespace NC_Unit {
int RelocateSubroutines(LineList&, Dialogs&) { return 0; }
}  // namespace NC_Unit
