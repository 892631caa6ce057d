// The engine's command line. An interface starts the engine without
// arguments and speaks to it on standard input; the arguments are for a
// person at a terminal and for test frameworks.
#pragma once

#include <string>
#include <vector>

namespace quill {

enum class CommandLineAction { Run, RunBench, Exit };

// Reads the arguments: "--help" and "--version" print their text to
// standard output and give Exit; "bench" as the first gives RunBench (the
// bench command with the arguments after it, then the end: how test
// frameworks such as OpenBench take an engine's signature and speed); every
// other argument is named on standard error as ignored. `bookFiles` are the places the book is
// looked for, for the help text.
CommandLineAction readCommandLine(int argc, const char* const* argv,
                                  const std::vector<std::string>& bookFiles);

// "quill4 0.38", then the compiler and the target the build was made with.
std::string versionText();

} // namespace quill
