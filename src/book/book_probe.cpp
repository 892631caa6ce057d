// Book probing: the moves of a position, the weighted choice and the listing
// of the "book" command.
#include <string>

#include "book/book.h"
#include "book/polyglot.h"
#include "core/notation.h"
#include "search/movepicker.h"

namespace quill {

namespace {

// A real position has far fewer book moves; a longer run of one key is a
// corrupt file, and the rest of it is ignored.
constexpr int MaxPositionEntries = MaxMoves;

// The identity of a decoded book move: from, to, promotion and the castling
// flag. The flag keeps a Chess960 king's step and its castling onto the
// same square apart.
constexpr Move BookMoveIdentity = 0xFFFF;

} // namespace

uint32_t Book::probe(const Board& board, BookProbeMode mode, BookMoves& out) {
    out.size = 0;
    uint64_t key = polyglotKey(board);
    if (!filterHas(key)) return 0;
    uint32_t first = findFirst(key);
    if (first >= entryCount) return 0;

    BookEntry entries[MaxPositionEntries];
    int n = 0;
    uint32_t total = 0;
    for (uint32_t i = first; i < entryCount && n < MaxPositionEntries; ++i) {
        BookEntry e;
        if (!readEntry(i, e) || e.key != key) break;
        entries[n++] = e;
        total += e.count;
    }
    if (mode == BookCandidates && total == 0) return 0;

    Move legal[MaxMoves];
    int legalCount = 0;
    MoveGen gen(board);
    for (Move m; (m = gen.next()) != MoveNone && legalCount < MaxMoves;) legal[legalCount++] = m;

    uint32_t sum = 0;
    for (int j = 0; j < n; ++j) {
        const BookEntry& e = entries[j];
        bool rejected =
            total == 0 || e.count == 0 || uint32_t(e.count) * 100 / total < BookMinSharePercent;
        if (rejected != (mode == BookRejected)) continue;
        Move m = decodeBookMove(board, e.move);
        if (m == MoveNone) continue;
        for (int i = 0; i < legalCount; ++i) {
            if ((legal[i] & BookMoveIdentity) != (m & BookMoveIdentity)) continue;
            if (out.size < MaxMoves) {
                out.moves[out.size] = legal[i];
                out.counts[out.size] = e.count;
                ++out.size;
                sum += e.count;
            }
            break;
        }
    }
    return sum;
}

Move Book::pickMove(const Board& board) {
    BookMoves candidates;
    uint32_t total = probe(board, BookCandidates, candidates);
    if (total == 0 || candidates.size == 0) return MoveNone;
    uint32_t r = random.next() % total;
    // Walk back from the last candidate until the counts passed exceed r.
    int i = candidates.size - 1;
    uint32_t sum = candidates.counts[i];
    while (sum <= r) {
        if (i == 0) return MoveNone;
        --i;
        sum += candidates.counts[i];
    }
    return candidates.moves[i];
}

std::vector<std::string> bookListing(Book& book, const Board& board) {
    std::vector<std::string> lines;
    BookMoves moves;
    uint32_t total = book.probe(board, BookCandidates, moves);
    if (total == 0) total = 1;
    for (int i = 0; i < moves.size; ++i)
        lines.push_back(moveToSan(board, moves.moves[i]) + " count " +
                        std::to_string(moves.counts[i]) + " score " +
                        std::to_string(uint64_t(moves.counts[i]) * 100 / total));
    book.probe(board, BookRejected, moves);
    if (moves.size > 0) {
        lines.push_back("avoid moves:");
        for (int i = 0; i < moves.size; ++i)
            lines.push_back(moveToSan(board, moves.moves[i]) + " count " +
                            std::to_string(moves.counts[i]));
    }
    return lines;
}

} // namespace quill
