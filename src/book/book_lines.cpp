// Book writer input: opening lines in SAN, one game start per text line.
#include <cassert>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "book/book_writer.h"
#include "book/polyglot.h"
#include "core/files.h"
#include "core/game.h"
#include "core/notation.h"
#include "core/text.h"

namespace quill {

// Parsed moves wait in a staging list and reach the writer only after the whole file has been
// read, so a bad line anywhere adds nothing from this file.
bool BookWriter::addLines(const std::string& path, std::string& error) {
    std::ifstream in;
    if (!openRegularFile(path, in)) {
        error = path + ": cannot open (not a readable file)";
        return false;
    }
    std::vector<std::pair<uint64_t, uint16_t>> staged;
    std::string line;
    for (uint64_t lineNumber = 1; std::getline(in, line); ++lineNumber) {
        if (lineNumber == 1) dropByteOrderMark(line);
        std::string where = path + ": line " + std::to_string(lineNumber);
        // The scan below works on a C string and would end at a NUL, silently dropping the rest of
        // the line.
        if (line.find('\0') != std::string::npos) {
            error = where + ": not text";
            return false;
        }
        Game game;
        const char* p = line.c_str();
        for (int ply = 1;; ++ply) {
            while (isCLocaleSpace(*p)) ++p;
            if (!*p) break;
            const char* end = p;
            while (*end && !isCLocaleSpace(*end)) ++end;
            std::string token(p, end);
            p = end;
            const char* cursor = token.c_str();
            const Board& board = game.board();
            Move m = parseSan(board, cursor);
            // The cursor must stand at the token's end: a legal move followed by leftover
            // characters is refused too.
            if (m == MoveNone || *cursor) {
                error = where + ", move " + std::to_string(ply) + " '" + token +
                        "': not a legal move in SAN after the moves before it";
                return false;
            }
            // This has to come before the move is played, because board refers to the game's own
            // board and the entry needs the position the move is made from.
            staged.emplace_back(polyglotKey(board), encodeBookMove(board, m));
            [[maybe_unused]] const bool played = game.play(m);
            assert(played); // parseSan returned a legal move
        }
    }
    // getline ends the loop alike at end of file and on a read error; only bad() tells them apart.
    if (in.bad()) {
        error = path + ": read failed";
        return false;
    }
    for (const auto& [key, move] : staged) add(key, move, 1);
    return true;
}

} // namespace quill
