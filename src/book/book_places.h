// Where the engine looks for its opening book. An interface starts the
// engine in a working folder of its choosing, and an install, an unpacked
// zip or a package puts the book beside the executable or in a data folder
// relative to it, so the engine looks in each of these in turn.
#pragma once

#include <string>
#include <vector>

namespace quill {

// The folder that holds the running executable, from the system where it can
// tell (Linux, Windows, macOS, FreeBSD), else from the program name the
// engine was started with (a path, or a name looked up on PATH). Empty when
// neither says.
std::string executableFolder(const char* programName);

// The book files to try, first found first taken: the book in the working
// folder (as a relative name), beside the executable, then (except on
// Windows, where everything is in one folder) in the data folders of the
// install layouts relative to it, as the build installs them
// (cmake/project.mk): ../share/quill4 (an install) and ../share/games/quill4
// (the Debian layout, with the engine in games/). Only the first without an
// executable folder.
std::vector<std::string> bookPlaces(const std::string& exeFolder);

// The note that says which book the engine opened (`opened` empty: that it
// found none, and where it looked), to go out as the protocol writes notes.
std::string bookNote(const std::string& opened, const std::vector<std::string>& places);

} // namespace quill
