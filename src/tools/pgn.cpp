// PGN games to labelled positions.
#include "tools/pgn.h"

#include <cstdio>
#include <fstream>

#include "core/files.h"
#include "core/notation.h"
#include "core/text.h"

namespace quill {

namespace {

// Longest comment head, tag value and move token kept: a move, a FEN and the
// comments that matter are far shorter, and a run of text without a break
// must not grow without bound.
constexpr size_t MaxKept = 255;

bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isLineEnd(int c) { return c == '\n' || c == '\r'; }
// Characters that end a move token and start something of their own.
bool isDelimiter(int c) {
    return c == '{' || c == '}' || c == '(' || c == ')' || c == '[' || c == ']' || c == ';' ||
           c == '"';
}

std::string trimmed(const std::string& text) {
    size_t first = 0, last = text.size();
    while (first < last && isCLocaleSpace(uint8_t(text[first]))) ++first;
    while (last > first && isCLocaleSpace(uint8_t(text[last - 1]))) --last;
    return text.substr(first, last - first);
}

// A mate score as engines and testers write it: an optional sign, "M" or
// "m", a digit (+M5, -M12/30, M3).
bool isMateScore(const std::string& text) {
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    return i + 1 < text.size() && (text[i] == 'M' || text[i] == 'm') && isDigit(text[i + 1]);
}

} // namespace

void writeLabelled(std::ostream& out, const std::vector<LabelledPosition>& positions) {
    for (const LabelledPosition& p : positions) {
        // The three results as the stream writes them, without its float formatting.
        if (p.result == 1)
            out << "1 ";
        else if (p.result == 0.5f)
            out << "0.5 ";
        else if (p.result == 0)
            out << "0 ";
        else
            out << p.result << ' ';
        out << p.fen << '\n';
    }
}

PgnReader::PgnReader(std::istream& in, std::ostream* output) : source(in.rdbuf()), out(output) {
    resetGame();
}

void PgnReader::resetGame() {
    game.record = Game();
    game.positions.clear();
    game.result = -1;
    game.stopped = false;
    game.lastDroppable = false;
}

void PgnReader::finishGame() {
    if (game.result < 0 || game.positions.empty()) return;
    if (out) writeLabelled(*out, game.positions);
    positionCount += game.positions.size();
    ++gameCount;
}

bool PgnReader::fail(uint64_t line, const char* what) {
    failure = {gameNumber, line, what};
    return false;
}

bool PgnReader::read() {
    if (!source) return false;
    bool movesSeen = false;
    // A byte-order mark at the start is no part of the games; bytes that
    // only begin like one begin the first word.
    std::string start;
    while (start.size() < ByteOrderMark.size() && peek() == uint8_t(ByteOrderMark[start.size()]))
        start += char(get());
    if (!start.empty() && start != ByteOrderMark) {
        readToken(start);
        movesSeen = true;
        playToken(start);
    }
    for (;;) {
        int c = peek();
        if (c == EOF) break;
        if (c == '%' && lineStart) {
            skipRestOfLine();
            continue;
        }
        if (isCLocaleSpace(c)) {
            get();
            lineStart = isLineEnd(c);
            continue;
        }
        lineStart = false;
        const uint64_t line = lineNumber;
        if (c == '[') {
            if (movesSeen) {
                finishGame();
                resetGame();
                ++gameNumber;
            }
            if (!readTag()) return fail(line, "malformed tag");
            movesSeen = false;
            continue;
        }
        movesSeen = true;
        if (c == '{') {
            std::string head;
            if (!readComment(head)) return fail(line, "comment not closed");
            applyComment(head);
        } else if (c == '(') {
            if (!skipVariation()) return fail(line, "variation not closed");
        } else if (c == ';') {
            skipRestOfLine();
        } else if (isDelimiter(c)) {
            get(); // a stray closing bracket or quote
        } else {
            std::string token;
            readToken(token);
            playToken(token);
        }
    }
    finishGame();
    return true;
}

bool PgnReader::readTag() {
    get(); // '['
    std::string name, value;
    bool named = false, valued = false;
    for (;;) {
        int c = peek();
        if (c == EOF) return false;
        if (isCLocaleSpace(c)) {
            get();
        } else if (c == ']') {
            get();
            break;
        } else if (isLetter(c) || c == '_') {
            std::string word;
            while (isLetter(c) || isDigit(c) || c == '_') {
                if (word.size() < MaxKept) word += char(c);
                get();
                c = peek();
            }
            if (!named) name = word;
            named = true;
        } else if (c == '"') {
            get();
            std::string text;
            for (;;) {
                c = get();
                if (c == EOF) return false;
                if (c == '"') break;
                if (c == '\\') {
                    int next = get();
                    if (next == EOF) return false;
                    if (next != '"' && next != '\\' && text.size() < MaxKept) text += '\\';
                    c = next;
                }
                if (text.size() < MaxKept) text += char(c);
            }
            if (!valued) value = text;
            valued = true;
        } else {
            return false;
        }
    }
    if (name == "Result") {
        game.result = value == "1/2-1/2" ? 0.5f
                      : value == "1-0"   ? 1.0f
                      : value == "0-1"   ? 0.0f
                                         : -1;
    } else if (name == "FEN") {
        // The game starts from this position; one that does not read cannot
        // be followed.
        Board start;
        start.reset();
        if (start.fromFen(value))
            game.record.reset(start);
        else
            game.stopped = true;
    }
    return true;
}

bool PgnReader::readComment(std::string& head) {
    get(); // '{'
    for (;;) {
        int c = get();
        if (c == EOF) return false;
        if (c == '}') return true;
        // One character beyond the kept length tells a long comment from "book".
        if (head.size() <= MaxKept) head += char(c);
    }
}

void PgnReader::applyComment(const std::string& head) {
    std::string text = trimmed(head);
    // Only the position after the move the comment follows can go, and only once.
    if ((text == "book" || isMateScore(text)) && game.lastDroppable && !game.positions.empty()) {
        game.positions.pop_back();
        game.lastDroppable = false;
    }
}

bool PgnReader::skipVariation() {
    get(); // '('
    int depth = 1;
    std::string ignored;
    for (;;) {
        int c = peek();
        if (c == EOF) return false;
        if (c == '%' && lineStart) {
            skipRestOfLine();
            continue;
        }
        lineStart = isLineEnd(c);
        if (c == '{') {
            ignored.clear();
            if (!readComment(ignored)) return false;
            continue;
        }
        if (c == ';') {
            skipRestOfLine();
            continue;
        }
        get();
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return true;
    }
}

void PgnReader::skipRestOfLine() {
    for (int c = peek(); c != EOF && !isLineEnd(c); c = peek()) get();
}

void PgnReader::readToken(std::string& token) {
    bool tooLong = false;
    for (int c = peek(); c != EOF && !isCLocaleSpace(c) && !isDelimiter(c); c = peek()) {
        if (token.size() < MaxKept)
            token += char(c);
        else
            tooLong = true;
        get();
    }
    if (tooLong) {
        token.clear();
        token.push_back('?'); // no move is this long
    }
}

void PgnReader::playToken(const std::string& token) {
    // A move number ("12.", "12...") may stand glued to its move ("1.e4").
    size_t i = 0;
    while (i < token.size() && isDigit(uint8_t(token[i]))) ++i;
    if (i > 0 && i < token.size() && token[i] == '.') {
        while (i < token.size() && token[i] == '.') ++i;
    } else {
        i = 0;
    }
    std::string text = token.substr(i);
    if (text.empty() || text[0] == '$') return; // a move number or an annotation glyph
    if (text == "1-0" || text == "0-1" || text == "1/2-1/2" || text == "*") {
        game.stopped = true; // the game's end: nothing behind it is a move of it
        return;
    }
    // Castling written with zeros.
    if (text.rfind("0-0", 0) == 0) {
        for (size_t k = 0; k < text.size() && (text[k] == '0' || text[k] == '-'); ++k)
            if (text[k] == '0') text[k] = 'O';
    }
    if (!isLetter(uint8_t(text[0]))) return; // "!?", "--" and other marks
    if (text == "e.p." || text == "ep") return;
    // A game without a known result contributes nothing: its moves need not be followed.
    if (game.stopped || game.result < 0) return;

    const char* cursor = text.c_str();
    Move m = parseSan(game.record.board(), cursor);
    while (*cursor == '!' || *cursor == '?') ++cursor;
    if (m == 0 || *cursor != 0 || !game.record.play(m)) {
        // A corrupt game, or one this reader cannot follow: its later
        // positions would come from a wrong board.
        game.stopped = true;
        return;
    }
    game.positions.push_back({game.record.board().fen(), game.result});
    game.lastDroppable = true;
}

bool readPgn(std::istream& in, std::ostream* out, uint64_t* positions) {
    PgnReader reader(in, out);
    bool ok = reader.read();
    if (positions) *positions = reader.positions();
    return ok && !in.bad();
}

FilterResult filterPgn(const std::string& inputPath, const std::string& outputPath) {
    FilterResult result;
    uint64_t size = 0;
    if (!regularFileSize(inputPath, size)) return result;
    std::vector<char> buffer(1 << 16);
    std::ifstream in;
    in.rdbuf()->pubsetbuf(buffer.data(), std::streamsize(buffer.size()));
    in.open(inputPath, std::ios::binary);
    if (!in) return result;
    result.opened = true;

    const std::string temp = outputPath + ".tmp";
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    const bool writable = bool(file);
    // Without an output the games are still read, so that a bad input is
    // reported too.
    PgnReader reader(in, writable ? &file : nullptr);
    if (!reader.read()) result.fault = reader.fault();
    if (!writable) return result;
    file.close();
    if (!file || !replaceFile(temp, outputPath)) {
        std::remove(temp.c_str());
        return result;
    }
    result.written = true;
    result.games = reader.games();
    result.positions = reader.positions();
    return result;
}

} // namespace quill
