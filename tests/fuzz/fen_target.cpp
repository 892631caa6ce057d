// FEN reader: whatever it accepts is a consistent, playable position, and
// whatever it rejects leaves the board as it was, with a reason.
#include <cstring>

#include "core/board.h"
#include "fuzz_targets.h"

namespace quill::fuzz {

int fuzzFen(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const char* start = text.c_str();
    Board board;
    board.reset();
    const FenResult result = board.fromFen(start);
    const char* end = result;
    if (end == nullptr) {
        FUZZ_CHECK(result.error != FenError::None, "a rejection without a reason");
        Board untouched;
        untouched.reset();
        FUZZ_CHECK(board.fen() == untouched.fen() && board.key == untouched.key,
                   "a rejected FEN changed the board");
        return 0;
    }
    FUZZ_CHECK(result.error == FenError::None, "an accepted FEN with an error");
    // The reader hands back where it stopped, for the EPD operations behind.
    FUZZ_CHECK(end >= start && end <= start + std::strlen(start), "end pointer outside the text");
    checkPosition(board);
    return 0;
}

} // namespace quill::fuzz
