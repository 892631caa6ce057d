// One table file decoded: the header of a win/draw/loss (.rtbw) or
// distance-to-zeroing (.rtbz) file, the index of a position within it and the
// value stored at an index. Every count and offset the header gives is
// checked against the file's size before it is used, and every read of the
// compressed data stays inside the file, so a damaged file is refused or
// answers "no value", never reads out of bounds.
//
// Squares here are numbered a1 = 0 .. h8 = 63 (file = sq & 7, rank = sq >> 3),
// as the files' index functions are defined, not from a8 as the board's are:
// tableSquare in tablebase.cpp turns a board square into one of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quill::tablebase {

constexpr int MaxTablePieces = 7;

enum class TableKind : uint8_t { Wdl, Dtz };

// The material of an ending as its name gives it ("KRPvKR": White is the
// side named first). Piece codes are type | colour << 3 (1..6 White pawn to
// king, 9..14 Black), as in the board and in the files.
struct Material {
    uint8_t count[2][7] = {}; // [colour][piece type]
    int pieces = 0;
    bool hasPawns = false;
    // Some side has a piece other than the king exactly once: the first three
    // pieces are then encoded together, else only the two kings.
    bool uniquePieces = false;
    // The colour whose pawns lead the index (fewer pawns, White on a tie
    // when both have them), and the other side's pawn count.
    int leadColor = 0;
    int otherPawns = 0;

    // Reads a name such as "KRPvKR"; false when it is none.
    bool fromName(const std::string& name);
    bool symmetric() const;
};

// The positions of one side to move and, in pawn tables, one file (a..d) of
// the leading pawn, with the compressed values that belong to them.
struct SubTable {
    uint8_t pieces[MaxTablePieces] = {};
    uint8_t groupLen[MaxTablePieces + 1] = {};
    uint64_t groupFactor[MaxTablePieces + 1] = {};
    uint64_t indexCount = 0;

    uint8_t flags = 0;
    uint8_t singleValue = 0;
    uint64_t blockSize = 0;
    uint64_t span = 0;
    uint64_t sparseCount = 0;
    uint64_t blockCount = 0;
    uint64_t blockLengthCount = 0;
    int minLen = 0, maxLen = 0;
    size_t lowestSym = 0; // file offsets
    size_t tree = 0;
    size_t sparse = 0;
    size_t blockLengths = 0;
    size_t blocks = 0;
    std::vector<uint64_t> codeBase;
    std::vector<uint32_t> symbolLength; // values a symbol expands to, less one

    // Distance-to-zeroing tables: where the value lists of the four results
    // start (win, loss, cursed win, blessed loss order as stored) and their
    // lengths.
    size_t mapStart[4] = {};
    uint32_t mapCount[4] = {};
};

// Flags of a sub-table.
constexpr uint8_t TableStoresBlackToMove = 1;
constexpr uint8_t TableMapped = 2;
constexpr uint8_t TableWinPlies = 4;
constexpr uint8_t TableLossPlies = 8;
constexpr uint8_t TableWideMap = 16;
constexpr uint8_t TableSingleValue = 128;

class TableFile {
  public:
    // Reads the header of a mapped file of `bytes` bytes holding the ending
    // `material`; false, with the reason in `error`, when the header is
    // damaged or does not belong to the ending.
    bool read(const uint8_t* data, size_t bytes, TableKind kind, const Material& material,
              std::string& error);

    const SubTable& part(int side, int file) const { return parts[side][file]; }
    int sides() const { return sideCount; }

    // The stored value at `index`; false when the data is damaged there.
    bool value(const SubTable& sub, uint64_t index, int& out) const;
    // A distance-to-zeroing value mapped through the table's lists for the
    // result `wdl` (-2..2); false when out of range.
    bool mapDtz(const SubTable& sub, int wdl, int stored, int& out) const;

  private:
    bool readGroups(SubTable& sub, const uint8_t order[2], int file, const Material& material);
    bool readSizes(SubTable& sub, size_t& at, std::string& error);
    bool readSymbols(SubTable& sub, std::string& error);

    const uint8_t* base = nullptr;
    size_t length = 0;
    TableKind type = TableKind::Wdl;
    int sideCount = 1;
    SubTable parts[2][4];
};

// The index of a position in a sub-table. `squares` and `pieces` hold the
// position's pieces, the leading pawns first (their count in `leadPawns`),
// with colours and ranks already turned so that the ending's first side is
// White; they are reordered and mirrored in place. False for a placement the
// table cannot hold (such as adjacent kings).
bool positionIndex(const SubTable& sub, const Material& material, int leadPawns, uint8_t* squares,
                   uint8_t* pieces, int count, uint64_t& index);

// The file (0..3, a..d after mirroring) whose sub-table holds a position
// with these leading pawns; moves the leading one to squares[0].
int leadingPawnFile(uint8_t* squares, int leadPawns);

// Builds the index tables before the first table is read; the calls after
// the first, from any thread, wait for it and do nothing.
void initIndexTables();

} // namespace quill::tablebase
