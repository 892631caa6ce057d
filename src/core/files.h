// Named input files of the tools: only regular files are read, and a file is
// read whole only when its size fits in memory on this platform. A directory
// opens like a file on Linux and reports a size near 2^63 when sought to its
// end; a 4 GB file does not fit a 32-bit size_t.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

namespace quill {

// True when `path` names a regular file (symbolic links followed); its size
// in bytes goes to `size`.
bool regularFileSize(const std::string& path, uint64_t& size);

// Opens a regular file for binary reading; false for anything else.
[[nodiscard]] bool openRegularFile(const std::string& path, std::ifstream& in);

// The UTF-8 byte-order mark that some editors write at the start of a text
// file. Every text file the tools read may begin with one; it is no part of
// the text.
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

// Removes a byte-order mark from the start of the first line of a text.
inline void dropByteOrderMark(std::string& text) {
    if (text.starts_with(ByteOrderMark)) text.erase(0, ByteOrderMark.size());
}

// Reads a whole regular file into `text`. False when it is no regular file,
// cannot be read, or is too large to hold (`text` is then empty).
[[nodiscard]] bool readWholeFile(const std::string& path, std::string& text);

// Renames `from` to `to`, replacing a file of that name: std::rename does
// that on POSIX systems but fails on Windows when `to` exists.
bool replaceFile(const std::string& from, const std::string& to);

// What separates the folders of a list of them (PATH, SyzygyPath): ';' on
// Windows, where a drive letter ends in ':', and ':' elsewhere.
#if defined(_WIN32)
constexpr char PathListSeparator = ';';
#else
constexpr char PathListSeparator = ':';
#endif

} // namespace quill
