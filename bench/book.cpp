// Opening-book costs on the default book: opening it, probing a position in
// the book (binary search on disk) and one outside it (the filter alone).
// Run from the directory that holds quill2015.cb.
#include <chrono>
#include <cstdio>

#include "book/book.h"
#include "core/bitboard.h"
#include "core/board.h"
#include "eval/startup.h"

namespace {

// Reads the clock before anything else, then divides the wall time since `start` by `repeats`,
// which must not be zero: 20 opens in 3000 us give 150 us each.
double microsecondsSince(std::chrono::steady_clock::time_point start, int repeats) {
    auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration<double, std::micro>(elapsed).count() / repeats;
}

} // namespace

int main() {
    if (!quill::initGlobalTables()) return 1;

    quill::Book book;
    auto t0 = std::chrono::steady_clock::now();
    const int opens = 20;
    // Every round reopens the same object, and the last one leaves the book open for the probes
    // below.
    for (int i = 0; i < opens; ++i)
        if (!book.open(quill::BookFileName)) {
            std::printf("%s not found in the working directory\n", quill::BookFileName);
            return 1;
        }
    double openUs = microsecondsSince(t0, opens);

    quill::Board inBook, outOfBook;
    inBook.reset();
    // A bare king and pawn ending serves as the position outside the book.
    if (!outOfBook.fromFen("8/8/4k3/8/8/4K3/4P3/8 w - - 0 1")) return 1;
    const int probes = 20000;
    quill::BookMoves moves;
    uint64_t found = 0;
    // The clock restarts here so that setting up the boards is not counted.
    t0 = std::chrono::steady_clock::now();
    // Adds 1 for each call that yields a move; a count below `probes` means some picks came back
    // empty.
    for (int i = 0; i < probes; ++i) found += book.pickMove(inBook) != quill::MoveNone;
    double inUs = microsecondsSince(t0, probes);
    t0 = std::chrono::steady_clock::now();
    uint64_t outTotal = 0;
    // Summing the results gives the loop a printed outcome, which shows whether the probes really
    // came back empty.
    for (int i = 0; i < probes; ++i)
        outTotal += book.probe(outOfBook, quill::BookCandidates, moves);
    double outUs = microsecondsSince(t0, probes);

    std::printf("entries %u\nopen %.1f us\n", book.entryCount, openUs);
    std::printf("pick in book %.2f us (%llu of %d found a move)\n", inUs, (unsigned long long)found,
                probes);
    std::printf("probe out of book %.3f us (total count %llu)\n", outUs,
                (unsigned long long)outTotal);
    quill::freeGlobalTables();
    return 0;
}
