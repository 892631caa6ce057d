// The training data's records and files, and the generator that writes them.
#include <atomic>
#include <filesystem>

#include "../support/test_support.h"
#include "train/datagen.h"
#include "train/random.h"
#include "train/training_data.h"

namespace quill::train {
namespace {

using test::ScratchDir;

// The placement and side to move of a FEN: what a record keeps.
std::string placementOf(const Board& b) {
    // The inner find stops at the first space and the outer one, starting a character later, at
    // the second, so the cut keeps two fields: "8/8/8/4k3/8/8/8/4K3 b - - 0 1" becomes
    // "8/8/8/4k3/8/8/8/4K3 b".
    const std::string fen = b.fen();
    return fen.substr(0, fen.find(' ', fen.find(' ') + 1));
}

TEST(TrainingData, RecordsKeepPlacementScoreAndGameFieldsThroughBytes) {
    // Full boards, promoted pieces, both sides to move, few pieces.
    const char* const fens[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 7 40",
        "QQQ5/8/8/8/8/4k3/qq6/7K w - - 99 120",
        "8/8/8/4k3/8/8/8/4K3 b - - 0 1",
    };
    for (const char* fen : fens) {
        const Board board = test::boardFromFen(fen);
        // Both values need their full width: -1234 must keep its sign through the bytes, and 517
        // is 0x0205, which a single byte would bring back as 5.
        TrainingRecord r = packPosition(board, -1234, 517);
        r.result = WhiteWon;
        r.flags = RecordGameEnd;
        uint8_t bytes[RecordBytes];
        encodeRecord(r, bytes);
        const TrainingRecord back = decodeRecord(bytes);
        EXPECT_EQ(back.score, -1234) << fen;
        EXPECT_EQ(back.ply, 517) << fen;
        EXPECT_EQ(back.result, WhiteWon) << fen;
        EXPECT_TRUE(back.endsGame()) << fen;
        EXPECT_EQ(back.halfmoveClock, board.halfmoveClock) << fen;
        Board unpacked;
        ASSERT_TRUE(unpackPosition(back, unpacked)) << fen;
        EXPECT_EQ(placementOf(unpacked), placementOf(board));
        // Castling rights are not kept, so the expected key comes from the bare placement and not
        // from board.key, whose first two positions have rights. The clock is given as 0 even for
        // the boards at 7 and 99, so the key must not depend on it.
        EXPECT_EQ(unpacked.key, test::boardFromFen(placementOf(board) + " - - 0 1").key) << fen;
    }
}

TEST(TrainingData, RecordsThatAreNoPositionAreRefused) {
    // A valid record of two kings. Each case below spoils one field of its own copy, so a refusal
    // can only come from that field.
    TrainingRecord r = packPosition(test::boardFromFen("8/8/8/4k3/8/8/8/4K3 w - - 0 1"), 0, 0);
    Board board;
    TrainingRecord badCode = r;
    badCode.pieces[0] = 0x77; // piece code 7: no piece
    EXPECT_FALSE(unpackPosition(badCode, board));
    TrainingRecord twoWhiteKings = r;
    // A byte holds two four-bit piece codes, so this one covers both men on the board: the piece
    // count still fits the occupancy, but Black has no king.
    twoWhiteKings.pieces[0] = uint8_t(WhiteKing | WhiteKing << 4);
    EXPECT_FALSE(unpackPosition(twoWhiteKings, board));
    TrainingRecord missingKing = r;
    // Clears the lowest set bit, as 1010 becomes 1000, leaving one occupied square and so one
    // king.
    missingKing.occupancy &= missingKing.occupancy - 1;
    EXPECT_FALSE(unpackPosition(missingKing, board));
    TrainingRecord badSide = r;
    badSide.sideToMove = 2;
    EXPECT_FALSE(unpackPosition(badSide, board));
}

// Each record holds the starting position; only the score, counting up from firstScore, and the
// ply tell them apart. The end flag is not set here: writeGame has to mark the last record.
std::vector<TrainingRecord> someGame(int length, uint8_t result, int16_t firstScore) {
    std::vector<TrainingRecord> game;
    Board board;
    board.reset();
    for (int i = 0; i < length; ++i) {
        TrainingRecord r = packPosition(board, int16_t(firstScore + i), uint16_t(i));
        r.result = result;
        game.push_back(r);
    }
    return game;
}

TEST(TrainingData, AReopenedFileDropsWhatFollowsItsLastWholeGame) {
    ScratchDir dir;
    const std::string path = dir.file("games.bin");
    {
        DataWriter writer;
        ASSERT_TRUE(writer.open(path));
        ASSERT_TRUE(writer.writeGame(someGame(3, WhiteWon, 10)));
        ASSERT_TRUE(writer.writeGame(someGame(2, WhiteLost, -50)));
    }
    // A run stopped while writing: two records of a game without its end,
    // and half a record.
    {
        // The first record's place is filled below and the rest stays zero. Opened for appending,
        // the file keeps its five good records and grows to seven and a half.
        std::vector<uint8_t> tail(2 * RecordBytes + RecordBytes / 2, 0);
        uint8_t record[RecordBytes];
        encodeRecord(someGame(1, Drawn, 0)[0], record);
        std::copy(record, record + RecordBytes, tail.begin());
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(tail.data()), std::streamsize(tail.size()));
    }
    DataWriter writer;
    ASSERT_TRUE(writer.open(path));
    EXPECT_EQ(writer.recordsKept, 5u);
    EXPECT_EQ(writer.gamesKept, 2u);
    // The size is checked before anything more is written, so opening alone must have cut the tail
    // off. Otherwise the next game would land behind half a record and be read out of step.
    EXPECT_EQ(std::filesystem::file_size(path), 5u * RecordBytes);
    ASSERT_TRUE(writer.writeGame(someGame(1, Drawn, 7)));
    writer.close();

    std::vector<TrainingRecord> records;
    ASSERT_TRUE(readRecords(path, records));
    ASSERT_EQ(records.size(), 6u);
    // Games of 3, 2 and 1 records, counting up from 10, -50 and 7. Had the tail's first record
    // survived, the sixth score would be 0.
    const int16_t scores[] = {10, 11, 12, -50, -49, 7};
    const bool ends[] = {false, false, true, false, true, true};
    const uint8_t results[] = {WhiteWon, WhiteWon, WhiteWon, WhiteLost, WhiteLost, Drawn};
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].score, scores[i]) << i;
        EXPECT_EQ(records[i].endsGame(), ends[i]) << i;
        EXPECT_EQ(records[i].result, results[i]) << i;
    }
}

TEST(TrainingData, UnreadableFilesAreReported) {
    ScratchDir dir;
    std::vector<TrainingRecord> records;
    EXPECT_FALSE(readRecords(dir.file("missing.bin"), records));
    DataWriter writer;
    EXPECT_FALSE(writer.open(dir.file("no-such-folder/games.bin")));
    // A writer that failed to open must refuse the game, not lose it silently.
    EXPECT_FALSE(writer.writeGame(someGame(1, Drawn, 0)));
}

// The games argument limits one run, not the file: a run of 2 on a file of 4 ends with 6. The
// fixed seed is what lets two runs be compared byte for byte.
DatagenSettings tinyRun(const std::string& path, uint32_t threads, uint64_t games) {
    DatagenSettings s;
    s.output = path;
    s.threads = threads;
    s.nodes = 400;
    s.maxGames = games;
    s.hashMb = 1;
    s.reportSeconds = 0;
    s.seed = 7;
    return s;
}

// Every game of a generated file: whole, one result, positions that train
// (legal, side to move not in check), plies rising.
void expectWholeGames(const std::vector<TrainingRecord>& records, uint64_t games) {
    uint64_t ends = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const TrainingRecord& r = records[i];
        Board board;
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(unpackPosition(r, board)) << i;
        EXPECT_FALSE(board.inCheck) << board.fen();
        EXPECT_LE(r.result, WhiteWon);
        EXPECT_LT(std::abs(r.score), ScoreMateThreshold);
        // Result and ply are compared only within a game, as the record after an end starts a new
        // one and its ply may drop. Plies must rise but may skip, since not every position is
        // kept.
        if (i > 0 && !records[i - 1].endsGame()) {
            EXPECT_EQ(r.result, records[i - 1].result) << i;
            EXPECT_GT(r.ply, records[i - 1].ply) << i;
        }
        ends += r.endsGame();
    }
    // With the last record closing a game, the count of end flags is the count of whole games.
    EXPECT_TRUE(records.empty() || records.back().endsGame());
    EXPECT_EQ(ends, games);
}

TEST(Datagen, WritesWholeGamesResumesAndRepeatsItsGamesFromTheSeed) {
    ScratchDir dir;
    std::atomic<bool> stop{false};
    const std::string path = dir.file("a.bin");
    DatagenTotals first = generateData(tinyRun(path, 2, 4), stop);
    ASSERT_FALSE(first.failed);
    EXPECT_EQ(first.games, 4u);
    EXPECT_GT(first.positions, 40u); // about 60 plies a game at least before any end
    std::vector<TrainingRecord> records;
    ASSERT_TRUE(readRecords(path, records));
    EXPECT_EQ(records.size(), first.positions);
    expectWholeGames(records, 4);

    // Resumed: two more games appended, the first four untouched.
    const std::string before = test::readText(path);
    DatagenTotals second = generateData(tinyRun(path, 1, 2), stop);
    // The total takes in the games already in the file, 4 + 2, while gamesThisRun counts only the
    // new ones.
    EXPECT_EQ(second.games, 6u);
    EXPECT_EQ(second.gamesThisRun, 2u);
    const std::string after = test::readText(path);
    EXPECT_TRUE(after.compare(0, before.size(), before) == 0);
    records.clear();
    ASSERT_TRUE(readRecords(path, records));
    expectWholeGames(records, 6);

    // One thread plays its games in order: the same seed, the same bytes.
    const std::string again = dir.file("b.bin");
    const std::string third = dir.file("c.bin");
    generateData(tinyRun(again, 1, 2), stop);
    generateData(tinyRun(third, 1, 2), stop);
    EXPECT_TRUE(test::readText(again) == test::readText(third));
    // Two empty files would also compare equal.
    EXPECT_FALSE(test::readText(again).empty());
}

TEST(Datagen, AStopBeforeTheFirstGameLeavesAnEmptyFileAndABadPathFails) {
    ScratchDir dir;
    std::atomic<bool> stop{true};
    const std::string path = dir.file("a.bin");
    DatagenTotals t = generateData(tinyRun(path, 2, 4), stop);
    EXPECT_FALSE(t.failed);
    EXPECT_EQ(t.games, 0u);
    // Stopping early is no failure, and the output file must still have been created, with no
    // bytes in it.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    // A flag that is not set, so that the failure comes from the missing folder and not from a
    // stop.
    std::atomic<bool> go{false};
    EXPECT_TRUE(generateData(tinyRun(dir.file("none/a.bin"), 1, 1), go).failed);
}

} // namespace
} // namespace quill::train
