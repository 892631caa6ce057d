// What the running executable was built with: compiler, language standard,
// target, the optimisation and checking the compiler was told of, the
// instruction-set extensions it may use and which form of the bit
// operations the build chose. Printed by the "compiler" command.
#pragma once

#include <string>
#include <vector>

namespace quill {

// The compiler and its version ("GCC 12.2.0"), and the processor and
// system built for ("x86-64 Linux").
std::string compilerDescription();
std::string targetDescription();

std::vector<std::string> buildInfo();

} // namespace quill
