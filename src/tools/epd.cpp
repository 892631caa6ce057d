// EPD suites: the opcode scan and the suite run.
#include "tools/epd.h"

#include <algorithm>
#include <memory>

#include "core/board.h"
#include "core/files.h"
#include "core/notation.h"
#include "search/search.h"

namespace quill {

namespace {

constexpr size_t EpdTableBytes = 4 * 1024 * 1024;

// One line of the file, NUL-terminated on its own so that the readers of
// FEN and SAN, which skip any blank including a line feed, stay on it.
struct EpdLine {
    std::string text;
    const char* p;

    bool atEnd() const { return *p == 0; }
    // Codes 1..32.
    void skipBlanks() {
        while (*p >= 1 && *p <= 32) ++p;
    }
    bool startsOpcode(const char* name) const {
        return p[0] == name[0] && p[1] == name[1] && uint8_t(p[2]) <= 32;
    }
    // One word of an opcode that is not read: a quoted string to its closing
    // quote, or a run of characters up to a blank or ';'. Always moves on.
    void skipWord() {
        if (*p == '"') {
            ++p;
            while (*p && *p != '"') ++p;
            if (*p == '"') ++p;
            return;
        }
        const char* start = p;
        while (uint8_t(*p) > 32 && *p != ';') ++p;
        if (p == start) ++p;
    }
};

// Reads the moves of one "bm" or "am" opcode, up to the first word that is
// not a legal move here.
void readMoves(EpdLine& line, const Board& board, std::vector<Move>& moves) {
    line.p += 2;
    for (;;) {
        line.skipBlanks();
        if (line.atEnd() || *line.p == ';') return;
        const char* cursor = line.p;
        Move m = parseSan(board, cursor);
        // A move must end its word: "e4x" is not e4.
        if (m != 0 && (uint8_t(*cursor) <= 32 || *cursor == ';')) {
            moves.push_back(m);
            line.p = cursor;
            continue;
        }
        // Back to the scan, which reads another opcode here or skips the word.
        return;
    }
}

// One record: a FEN, then the opcodes up to the first ';'. False when the
// FEN does not read.
bool parseEpdLine(EpdLine& line, EpdEntry& entry) {
    line.p = line.text.c_str();
    line.skipBlanks();
    Board board;
    board.reset();
    const char* after = line.atEnd() ? nullptr : board.fromFen(line.p);
    if (after == nullptr) return false;
    line.p = after;
    entry.fen = board.fen();
    for (;;) {
        line.skipBlanks();
        if (line.atEnd() || *line.p == ';') return true;
        if (line.startsOpcode("bm"))
            readMoves(line, board, entry.bestMoves);
        else if (line.startsOpcode("am"))
            readMoves(line, board, entry.avoidMoves);
        else
            line.skipWord();
    }
}

} // namespace

bool parseEpd(std::vector<EpdEntry>& suite, const std::string& text) {
    // Lines end at a line feed, a carriage return, or both; a NUL inside a
    // line ends what the readers see of it.
    EpdLine line;
    size_t at = 0;
    while (at < text.size()) {
        size_t stop = text.find_first_of("\r\n", at);
        if (stop == std::string::npos) stop = text.size();
        line.text.assign(text, at, stop - at);
        at = stop;
        if (at < text.size() && text[at] == '\r') ++at;
        if (at < text.size() && text[at] == '\n' && (at == stop || text[stop] == '\r')) ++at;
        EpdEntry entry;
        if (parseEpdLine(line, entry)) suite.push_back(std::move(entry));
    }
    return true;
}

bool loadEpd(std::vector<EpdEntry>& suite, const std::string& text) {
    suite.clear();
    size_t start = 0;
    while (start < text.size() && text[start] >= 1 && text[start] <= 32 && text[start] != '\r' &&
           text[start] != '\n')
        ++start;
    std::string path = text.substr(start);
    if (!path.empty() && path.back() == '\r') path.pop_back();
    std::string contents;
    if (path.empty() || !readWholeFile(path, contents)) return false;
    return parseEpd(suite, contents);
}

bool epdPasses(const EpdEntry& entry, Move best) {
    auto contains = [best](const std::vector<Move>& moves) {
        return std::find(moves.begin(), moves.end(), best) != moves.end();
    };
    if (best == 0 || contains(entry.avoidMoves)) return false;
    if (!entry.bestMoves.empty()) return contains(entry.bestMoves);
    return !entry.avoidMoves.empty();
}

uint32_t runEpd(const std::vector<EpdEntry>& suite, const EpdLimit& limit) {
    auto search = std::make_unique<Search>();
    auto table = std::make_unique<TransTable>();
    table->resize(EpdTableBytes);
    search->tt = table.get();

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
        table->clear();
        search->clearLearned();
        Board board;
        board.reset();
        if (!board.fromFen(entry.fen)) continue;
        search->gameKeys.clearKeys();
        search->gameKeys.pushKey(board.key, true);
        search->iterate(board, limits, true);
        if (epdPasses(entry, search->bestMove)) ++passed;
    }
    return passed;
}

} // namespace quill
