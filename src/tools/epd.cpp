// EPD suites: the opcode scan and the suite run.
#include "tools/epd.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/board.h"
#include "core/files.h"
#include "core/notation.h"
#include "search/private_search.h"
#include "search/search.h"

namespace quill {

namespace {

constexpr size_t EpdTableBytes = 4 * 1024 * 1024;

// One line of the file, NUL-terminated on its own so that the readers of
// FEN and SAN, which skip any blank including a line feed, stay on it.
struct EpdLine {
    std::string text;
    const char* p;
    uint64_t number = 0;
    std::vector<EpdNote>* notes = nullptr;

    bool atEnd() const { return *p == 0; }
    // Codes 1..32.
    void skipBlanks() {
        while (*p >= 1 && *p <= 32) ++p;
    }
    bool startsOpcode(const char* name) const {
        return p[0] == name[0] && p[1] == name[1] && uint8_t(p[2]) <= 32;
    }
    // An opcode this reader takes. It also ends the operation before it
    // where a ';' is missing ("bm e4 am d4;").
    bool atReadOpcode() const {
        return startsOpcode("bm") || startsOpcode("am") || startsOpcode("dm");
    }
    bool atOperationEnd() const { return atEnd() || *p == ';' || atReadOpcode(); }
    // One word: a quoted string to its closing quote, or a run of characters
    // up to a blank or ';'. Always moves on.
    std::string word() {
        const char* start = p;
        if (*p == '"') {
            ++p;
            while (*p && *p != '"') ++p;
            if (*p == '"') ++p;
        } else {
            while (uint8_t(*p) > 32 && *p != ';') ++p;
            if (p == start) ++p;
        }
        return std::string(start, p);
    }
    void note(const char* opcode, std::string word, const char* what) {
        if (!notes) return;
        // A line of garbage must not make a note of a megabyte.
        constexpr size_t MaxShown = 40;
        if (word.size() > MaxShown) word = word.substr(0, MaxShown) + "...";
        std::string said = opcode;
        if (!word.empty()) said += " " + word;
        notes->push_back({number, said + " " + what});
    }
};

// The moves of one "bm" or "am" operation, up to its ';'; a word that is not
// a legal move here is left out with a note.
void readMoves(EpdLine& line, const Board& board, std::vector<Move>& moves) {
    const char opcode[] = {line.p[0], line.p[1], 0};
    line.p += 2;
    for (;;) {
        line.skipBlanks();
        if (line.atOperationEnd()) return;
        std::string word = line.word();
        const char* cursor = word.c_str();
        Move m = parseSan(board, cursor);
        // A move must be the whole word: "e4x" is not e4.
        if (m != 0 && *cursor == 0)
            moves.push_back(m);
        else
            line.note(opcode, word, "is not a legal move here; skipped");
    }
}

// "dm N": the number of moves of a mate. The rest of the operation is skipped.
void readMate(EpdLine& line, EpdEntry& entry) {
    line.p += 2;
    line.skipBlanks();
    if (line.atOperationEnd()) {
        line.note("dm", "", "without a number of moves; skipped");
        return;
    }
    std::string word = line.word();
    const bool digits =
        std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
    int64_t n = 0;
    if (digits)
        for (char c : word) n = std::min<int64_t>(n * 10 + (c - '0'), INT32_MAX);
    if (n > 0)
        entry.mateIn = int32_t(n);
    else
        line.note("dm", word, "is not a number of moves; skipped");
}

// An operation this reader does not take ("id", "c0", "acd", ...): its
// opcode and operands.
void skipOperation(EpdLine& line) {
    line.word();
    for (;;) {
        line.skipBlanks();
        if (line.atOperationEnd()) return;
        line.word();
    }
}

// One record: a FEN, then the operations, each ended by ';'. False when the
// FEN does not read.
bool parseEpdLine(EpdLine& line, EpdEntry& entry) {
    line.p = line.text.c_str();
    line.skipBlanks();
    Board board;
    board.reset();
    const char* after = line.atEnd() ? nullptr : board.fromFen(line.p).end;
    if (after == nullptr) return false;
    line.p = after;
    entry.fen = board.fen();
    for (;;) {
        line.skipBlanks();
        if (line.atEnd()) return true;
        if (*line.p == ';')
            ++line.p;
        else if (line.startsOpcode("bm"))
            readMoves(line, board, entry.bestMoves);
        else if (line.startsOpcode("am"))
            readMoves(line, board, entry.avoidMoves);
        else if (line.startsOpcode("dm"))
            readMate(line, entry);
        else
            skipOperation(line);
    }
}

// A mate in at most `moves` moves for the side to move.
bool matesWithin(Score score, int32_t moves) {
    return score > ScoreMateThreshold && (ScoreInfinity - score) / 2 + 1 <= moves;
}

} // namespace

bool parseEpd(std::vector<EpdEntry>& suite, const std::string& text, std::vector<EpdNote>* notes) {
    // Lines end at a line feed, a carriage return, or both; a NUL inside a
    // line ends what the readers see of it.
    EpdLine line;
    line.notes = notes;
    size_t at = text.starts_with(ByteOrderMark) ? ByteOrderMark.size() : 0;
    while (at < text.size()) {
        size_t stop = text.find_first_of("\r\n", at);
        if (stop == std::string::npos) stop = text.size();
        line.text.assign(text, at, stop - at);
        ++line.number;
        at = stop;
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n' && (at == stop || text[stop] == '\r')) ++at;
        EpdEntry entry;
        if (parseEpdLine(line, entry)) suite.push_back(std::move(entry));
    }
    return true;
}

bool loadEpd(std::vector<EpdEntry>& suite, const std::string& text, std::vector<EpdNote>* notes) {
    suite.clear();
    size_t start = 0;
    while (start < text.size() && text[start] >= 1 && text[start] <= 32 && text[start] != '\r' &&
           text[start] != '\n')
        ++start;
    std::string path = text.substr(start);
    if (!path.empty() && path.back() == '\r') path.pop_back();
    std::string contents;
    if (path.empty() || !readWholeFile(path, contents)) return false;
    return parseEpd(suite, contents, notes);
}

bool epdPasses(const EpdEntry& entry, Move best, Score score) {
    auto contains = [best](const std::vector<Move>& moves) {
        return std::find(moves.begin(), moves.end(), best) != moves.end();
    };
    if (best == 0 || contains(entry.avoidMoves)) return false;
    if (!entry.bestMoves.empty() && !contains(entry.bestMoves)) return false;
    if (entry.mateIn > 0 && !matesWithin(score, entry.mateIn)) return false;
    return !entry.bestMoves.empty() || !entry.avoidMoves.empty() || entry.mateIn > 0;
}

uint32_t runEpd(const std::vector<EpdEntry>& suite, const EpdLimit& limit) {
    // Without its table nothing is searched, and so nothing passes.
    PrivateSearch own(EpdTableBytes);
    if (!own.ready()) return 0;

    SearchLimits limits;
    if (limit.moveTime > 0) {
        limits.softTime = limits.hardTime = limit.moveTime;
        limits.fixedTime = true;
    } else if (limit.nodes > 0) {
        limits.nodes = limit.nodes;
    } else {
        limits.depth = int8_t(std::clamp(limit.depth, 1, MaxIterations));
    }

    uint32_t passed = 0;
    for (const EpdEntry& entry : suite) {
        own.clear();
        Board board;
        board.reset();
        if (!board.fromFen(entry.fen)) continue;
        Score score = own.run(board, limits);
        if (epdPasses(entry, own.search().result().bestMove, score)) ++passed;
    }
    return passed;
}

} // namespace quill
