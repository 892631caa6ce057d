#include "book/book_places.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "book/book.h"
#include "core/files.h"

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#include <stdint.h>
#elif defined(__FreeBSD__)
#include <sys/sysctl.h>
#include <sys/types.h>
#elif defined(__linux__) || defined(__CYGWIN__)
#include <unistd.h>
#endif

namespace quill {

namespace fs = std::filesystem;

namespace {

// The executable's own path as the system reports it; empty where it cannot.
std::string systemExecutablePath() {
#if defined(_WIN32)
    // The ANSI form: what the narrow file streams open. A folder name outside
    // the code page does not survive, and the book is then not found there.
    char buffer[32768];
    const DWORD size = GetModuleFileNameA(nullptr, buffer, DWORD(sizeof buffer));
    // A path too long for the buffer is cut and reported with the buffer's full size, so that size
    // counts as failure.
    if (size == 0 || size >= sizeof buffer) return {};
    return std::string(buffer, size);
#elif defined(__APPLE__)
    char buffer[4096];
    uint32_t size = sizeof buffer;
    if (_NSGetExecutablePath(buffer, &size) != 0) return {};
    return std::string(buffer);
#elif defined(__FreeBSD__)
    // The -1 asks for the calling process.
    int name[4] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
    char buffer[4096];
    size_t size = sizeof buffer;
    if (sysctl(name, 4, buffer, &size, nullptr, 0) != 0 || size == 0) return {};
    return std::string(buffer);
#elif defined(__linux__) || defined(__CYGWIN__)
    char buffer[4096];
    const ssize_t size = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink adds no terminator and cuts a long target without an error, so a completely filled
    // buffer is taken as cut.
    if (size <= 0 || size_t(size) >= sizeof buffer) return {};
    return std::string(buffer, size_t(size));
#else
    return {};
#endif
}

bool isFile(const fs::path& path) {
    // The error_code overload reports an unreadable path as false instead of throwing.
    std::error_code error;
    return fs::is_regular_file(path, error) && !error;
}

// The program name made a path: as given when it names a folder, else the
// first file of that name on PATH.
fs::path pathOfProgramName(const std::string& name) {
    const fs::path given(name);
    if (given.has_parent_path()) return given;
    const char* list = std::getenv("PATH");
    if (list == nullptr) return {};
    const std::string folders(list);
    size_t start = 0;
    while (start <= folders.size()) {
        size_t end = folders.find(PathListSeparator, start);
        if (end == std::string::npos) end = folders.size();
        // Empty PATH items are skipped: in "/usr/bin::/bin" the second item has start 9 and end 9,
        // and the search goes on at 10.
        if (end > start) {
            const fs::path candidate = fs::path(folders.substr(start, end - start)) / given;
            if (isFile(candidate)) return candidate;
        }
        start = end + 1;
    }
    return {};
}

} // namespace

std::string executableFolder(const char* programName) {
    fs::path exe(systemExecutablePath());
    if (exe.empty() && programName != nullptr && *programName != '\0') {
        exe = pathOfProgramName(programName);
        if (exe.empty()) return {};
        std::error_code error;
        // Following symbolic links gives the folder of the real file, not of a link to it; on an
        // error the unresolved path is kept.
        const fs::path resolved = fs::weakly_canonical(exe, error);
        if (!error) exe = resolved;
    }
    if (exe.empty()) return {};
    std::error_code error;
    const fs::path absolute = fs::absolute(exe, error);
    if (!error) exe = absolute;
    return exe.parent_path().string();
}

std::vector<std::string> bookPlaces(const std::string& exeFolder) {
    std::vector<std::string> places{BookFileName};
    if (exeFolder.empty()) return places;
    const fs::path folder(exeFolder);
#if defined(_WIN32)
    // The zip and a Windows install keep everything in the executable's
    // folder: there are no data folders beside it to try.
    const fs::path relatives[] = {fs::path()};
#else
    // The data folders of the install layouts the build names (the usual one,
    // then Debian's), as each lies relative to that layout's programs' folder:
    // ../share/quill4 and ../share/games/quill4.
    const fs::path relatives[] = {
        fs::path(), fs::path(QUILL_DATA_DIR).lexically_relative(QUILL_BIN_DIR),
        fs::path(QUILL_DEBIAN_DATA_DIR).lexically_relative(QUILL_DEBIAN_BIN_DIR)};
#endif
    for (const fs::path& relative : relatives)
        places.push_back((folder / relative / BookFileName).lexically_normal().string());
    return places;
}

std::string bookNote(const std::string& opened, const std::vector<std::string>& places) {
    // A relative name is the one in the working folder.
    auto where = [](const std::string& place) {
        return fs::path(place).is_relative() ? place + " in the working folder" : place;
    };
    if (!opened.empty()) return "book " + where(opened);
    std::string note = "no book found";
    for (size_t i = 0; i < places.size(); ++i) note += (i == 0 ? ": " : ", ") + where(places[i]);
    return note;
}

} // namespace quill
