// Where an error was raised, for the error box: the file name of the module
// that holds the code, and the code address counted from its load address.
#pragma once

#include <cstdint>
#include <string>

namespace ncreloc {

// Offset of a code address from the load address of the module holding it.
std::uint64_t ModuleRelativeAddress(const void* code_address);
// File name, without its folder, of the module holding this program's code.
std::u16string ModuleFileName();

}  // namespace ncreloc
