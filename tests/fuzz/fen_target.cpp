// FEN reader: whatever it accepts is a consistent, playable position.
#include <cstring>

#include "core/board.h"
#include "fuzz_targets.h"

namespace quill::fuzz {

int fuzzFen(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* start = text.c_str();
    Board board;
    const char* end = board.fromFen(start);
    if (end == nullptr) return 0;
    // The reader hands back where it stopped, for the EPD operations behind.
    FUZZ_CHECK(end >= start && end <= start + std::strlen(start), "end pointer outside the text");
    checkPosition(board);
    return 0;
}

} // namespace quill::fuzz
