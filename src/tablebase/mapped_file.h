// A file mapped read-only into memory: mmap on POSIX systems, a file mapping
// on Windows. The mapping lives as long as the object; moving hands it over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quill::tablebase {

class MappedFile {
  public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    ~MappedFile() { close(); }

    // Maps the whole file; false (and nothing mapped) when it is missing,
    // empty, no regular file, too large for the address space or cannot be
    // mapped. `error` then says why.
    [[nodiscard]] bool open(const std::string& path, std::string& error);
    void close();

    const uint8_t* data() const { return base; }
    size_t size() const { return length; }

  private:
    const uint8_t* base = nullptr;
    size_t length = 0;
#ifdef _WIN32
    void* mapping = nullptr;
#endif
};

} // namespace quill::tablebase
