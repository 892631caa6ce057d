/*
 * Two builds of one pair of methods, chosen by _WIN32. open drops any earlier mapping, checks the
 * file step by step and sets the members only once the view exists, so a failed call leaves the
 * object empty with the reason in `error`. close releases what the members name and clears them,
 * which makes a second close do nothing.
 */
#include "tablebase/mapped_file.h"

#include <cstdint>
#include <limits>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quill::tablebase {

#ifdef _WIN32

bool MappedFile::open(const std::string& path, std::string& error) {
    close();
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot be opened";
        return false;
    }
    LARGE_INTEGER fileSize;
    // A file of zero bytes cannot be mapped, so it is turned away here; a failed size query ends
    // in the same message.
    if (!GetFileSizeEx(file, &fileSize) || fileSize.QuadPart <= 0) {
        CloseHandle(file);
        error = "is empty";
        return false;
    }
    if (uint64_t(fileSize.QuadPart) > std::numeric_limits<size_t>::max()) {
        CloseHandle(file);
        error = "is too large to map on this machine";
        return false;
    }
    HANDLE map = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    // The mapping object keeps the file open by itself, so the handle is finished with here,
    // whether the mapping succeeded or not.
    CloseHandle(file);
    if (!map) {
        error = "cannot be mapped";
        return false;
    }
    void* view = MapViewOfFile(map, FILE_MAP_READ, 0, 0, 0);
    if (!view) {
        CloseHandle(map);
        error = "cannot be mapped (no room in the address space)";
        return false;
    }
    mapping = map;
    base = static_cast<const uint8_t*>(view);
    length = size_t(fileSize.QuadPart);
    return true;
}

void MappedFile::close() {
    if (base) UnmapViewOfFile(base);
    if (mapping) CloseHandle(mapping);
    base = nullptr;
    mapping = nullptr;
    length = 0;
}

#else

bool MappedFile::open(const std::string& path, std::string& error) {
    close();
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        error = "cannot be opened";
        return false;
    }
    struct stat info;
    // Opening a directory read-only succeeds on POSIX systems, so the file type needs a check of
    // its own.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = "is no regular file";
        return false;
    }
    if (info.st_size <= 0) {
        ::close(fd);
        error = "is empty";
        return false;
    }
    if (uint64_t(info.st_size) > std::numeric_limits<size_t>::max()) {
        ::close(fd);
        error = "is too large to map on this machine";
        return false;
    }
    size_t bytes = size_t(info.st_size);
    void* view = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (view == MAP_FAILED) {
        error = "cannot be mapped (no room in the address space)";
        return false;
    }
    base = static_cast<const uint8_t*>(view);
    length = bytes;
    return true;
}

void MappedFile::close() {
    // munmap needs the length of the view, so length is cleared only afterwards.
    if (base) munmap(const_cast<uint8_t*>(base), length);
    base = nullptr;
    length = 0;
}

#endif

} // namespace quill::tablebase
