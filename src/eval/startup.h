// The global tables every program builds once at start, before any other
// thread exists, and frees at its end. They live in core (bit tables and
// attack tables, Zobrist keys, the piece-square table) and in the
// evaluation (the sorted endgame recognisers); this is the lowest layer
// that sees both, so core stays below the evaluation.
#pragma once

namespace quill {

// Builds them in dependency order: initTables, initSlidingTables,
// initZobrist, initPsqTable, initRecognisers. False when the sliding
// attack tables cannot be had; nothing is then left to free.
[[nodiscard]] bool initGlobalTables();

// Frees what initGlobalTables allocated (the sliding attack tables); the
// other tables are fixed arrays. Call it after the last thread that reads
// them has ended.
void freeGlobalTables();

} // namespace quill
