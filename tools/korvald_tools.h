// Module KorvaldTools: the number text and the address-word routines that the
// subroutine relocation uses on every line it changes.  No state between
// calls, no locale: "." is the decimal separator on every machine.
#pragma once

#include "tools/address_word.h"
#include "tools/number_text.h"
#include "tools/xy_shift.h"
