/*
 * Reads, opens and renames files given by path, with every failure turned into a false return.
 * Both openers ask regularFileSize first, so a directory or a missing path is refused before a
 * stream touches it. The filesystem calls report through error codes.
 */
#include "core/files.h"

#include <filesystem>
#include <limits>
#include <new>
#include <stdexcept>

namespace quill {

bool regularFileSize(const std::string& path, uint64_t& size) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error) || error) return false;
    std::uintmax_t bytes = std::filesystem::file_size(path, error);
    if (error) return false;
    size = uint64_t(bytes);
    return true;
}

bool openRegularFile(const std::string& path, std::ifstream& in) {
    uint64_t size = 0;
    if (!regularFileSize(path, size)) return false;
    in.open(path, std::ios::binary);
    return bool(in);
}

bool readWholeFile(const std::string& path, std::string& text) {
    text.clear();
    uint64_t size = 0;
    if (!regularFileSize(path, size)) return false;
    // One byte is kept free for the terminating NUL of c_str().
    if (size >= uint64_t(std::numeric_limits<size_t>::max()) || size >= text.max_size() ||
        size > uint64_t(std::numeric_limits<std::streamsize>::max()))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    try {
        text.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    // An empty file skips the read. If the file has shrunk since its size was taken, the read
    // comes up short and the half-filled buffer is cleared, so no partial text gets out.
    if (size != 0 && !in.read(text.data(), std::streamsize(size))) {
        text.clear();
        text.shrink_to_fit();
        return false;
    }
    return true;
}

bool replaceFile(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::rename(from, to, error);
    return !error;
}

} // namespace quill
