// The training data's records and files.
#include "train/training_data.h"

#include <filesystem>
#include <system_error>

#include "core/files.h"

namespace quill::train {

// Walks the occupied squares from the lowest bit up, so the n-th code belongs to the n-th set bit
// and no square numbers are stored. Result and flags keep their defaults.
TrainingRecord packPosition(const Board& board, int16_t whiteScore, uint16_t ply) {
    TrainingRecord r;
    r.occupancy = board.occupancy();
    int n = 0;
    for (Bitboard b = r.occupancy; b;) {
        const Square s = popLsb(b);
        // Two codes share a byte: n = 0 goes in the low nibble of byte 0, n = 3 in the high nibble
        // of byte 1.
        r.pieces[n >> 1] = uint8_t(r.pieces[n >> 1] | board.pieceOn(s) << ((n & 1) * 4));
        ++n;
    }
    r.score = whiteScore;
    r.sideToMove = board.sideToMove;
    r.halfmoveClock = board.halfmoveClock;
    r.ply = ply;
    return r;
}

bool unpackPosition(const TrainingRecord& record, Board& board) {
    // Sixteen bytes hold 32 codes; a higher count would make pieceAt read past the array.
    if (popCount(record.occupancy) > 32 || record.sideToMove > 1) return false;
    // From here on a false return leaves the board partly filled, so callers must not use it then.
    board.clearSquares();
    int kings[2] = {0, 0};
    int n = 0;
    for (Bitboard b = record.occupancy; b; ++n) {
        const Square s = popLsb(b);
        const Piece p = record.pieceAt(n);
        const PieceType t = pieceType(p);
        if (t == NoPiece || t > King) return false;
        if (t == King) ++kings[pieceColor(p)];
        if (!board.putPiece(pieceColor(p), t, s)) return false;
    }
    if (kings[White] != 1 || kings[Black] != 1) return false;
    board.setSideToMove(Color(record.sideToMove));
    board.halfmoveClock = record.halfmoveClock;
    board.rebuildFromSquares();
    return true;
}

namespace {

void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

} // namespace

void encodeRecord(const TrainingRecord& record, uint8_t out[RecordBytes]) {
    for (int i = 0; i < 8; ++i) out[i] = uint8_t(record.occupancy >> (8 * i));
    for (int i = 0; i < 16; ++i) out[8 + i] = record.pieces[i];
    // A negative score travels as its two's complement: -100 is 0xFF9C, stored as 9C FF, and
    // decodeRecord casts it back.
    put16(out + 24, uint16_t(record.score));
    out[26] = record.result;
    out[27] = record.sideToMove;
    out[28] = record.halfmoveClock;
    out[29] = record.flags;
    put16(out + 30, record.ply);
}

TrainingRecord decodeRecord(const uint8_t in[RecordBytes]) {
    TrainingRecord r;
    // Widened before the shift, since shifting a plain int by 32 or more is undefined.
    for (int i = 0; i < 8; ++i) r.occupancy |= Bitboard(in[i]) << (8 * i);
    for (int i = 0; i < 16; ++i) r.pieces[i] = in[8 + i];
    r.score = int16_t(get16(in + 24));
    r.result = in[26];
    r.sideToMove = in[27];
    r.halfmoveClock = in[28];
    r.flags = in[29];
    r.ply = get16(in + 30);
    return r;
}

bool DataWriter::open(const std::string& path) {
    close();
    recordsKept = gamesKept = 0;
    std::error_code error;
    if (std::filesystem::exists(path, error)) {
        // Keep the records up to the last game end; drop the rest.
        std::vector<TrainingRecord> records;
        if (!readRecords(path, records)) return false;
        uint64_t keep = 0;
        for (uint64_t i = 0; i < records.size(); ++i)
            if (records[i].endsGame()) {
                // One past the flagged record. With 100 records and 10 stray bytes, a last flag at
                // index 96 keeps 97 records, and the file shrinks from 3210 to 3104 bytes.
                keep = i + 1;
                ++gamesKept;
            }
        recordsKept = keep;
        const uint64_t bytes = keep * RecordBytes;
        if (std::filesystem::file_size(path, error) != bytes) {
            std::filesystem::resize_file(path, bytes, error);
            if (error) return false;
        }
    }
    // Append mode creates an absent file and puts new games after the kept ones.
    file = std::fopen(path.c_str(), "ab");
    return file != nullptr;
}

void DataWriter::close() {
    if (file) std::fclose(file);
    file = nullptr;
}

bool DataWriter::writeGame(const std::vector<TrainingRecord>& game) {
    if (!file) return false;
    if (game.empty()) return true;
    std::vector<uint8_t> bytes(game.size() * RecordBytes);
    for (size_t i = 0; i < game.size(); ++i) {
        TrainingRecord r = game[i];
        // Works on a copy: the end flag is cleared on all but the last record, whatever the caller
        // set, and other flag bits pass through.
        r.flags = uint8_t((r.flags & ~RecordGameEnd) | (i + 1 == game.size() ? RecordGameEnd : 0));
        encodeRecord(r, bytes.data() + i * RecordBytes);
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return false;
    // The counters grow only after a successful flush.
    if (std::fflush(file) != 0) return false;
    recordsKept += game.size();
    ++gamesKept;
    return true;
}

bool replaceFileContents(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = path + ".tmp";
    std::FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write; it can
    // also report a failure of buffered bytes.
    if (std::fclose(f) != 0 || !written) {
        std::remove(temporary.c_str());
        return false;
    }
    return replaceFile(temporary, path);
}

// Appends to `out` without clearing it; records read before a failure stay there.
bool readRecords(const std::string& path, std::vector<TrainingRecord>& out) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    // A whole number of records, so a full read never splits one.
    uint8_t buffer[RecordBytes * 1024];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, in);
        for (size_t i = 0; i + RecordBytes <= got; i += RecordBytes)
            out.push_back(decodeRecord(buffer + i));
        // A short read means the end or an error, which ferror tells apart before the file is
        // closed.
        if (got < sizeof buffer) break;
    }
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    return !failed;
}

} // namespace quill::train
