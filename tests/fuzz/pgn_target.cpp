// PGN games: whatever the reader makes of the bytes, it writes one line per
// position, the result label and a valid position; it reads the same from a
// stream that delivers a few bytes at a time; and the file filter writes the
// same positions, naming the game and line where the reader gave up.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <streambuf>

#include "fuzz_targets.h"
#include "tools/pgn.h"

namespace quill::fuzz {

namespace {

// A stream buffer that hands out its text a few bytes at a time, so every
// read may end at a buffer boundary.
class TrickleBuffer : public std::streambuf {
  public:
    TrickleBuffer(const std::string& source, size_t piece) : text(source), step(piece) {}

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (at >= text.size()) return traits_type::eof();
        size_t n = std::min(step, text.size() - at);
        char* begin = const_cast<char*>(text.data()) + at;
        setg(begin, begin, begin + n);
        at += n;
        return traits_type::to_int_type(*gptr());
    }

  private:
    const std::string& text;
    size_t step;
    size_t at = 0;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Lines as the reader counts them: ended by a line feed, a carriage
// return, or both.
uint64_t lineCount(const std::string& text) {
    uint64_t lines = 1;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            ++lines;
    return lines;
}

} // namespace

int fuzzPgn(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    std::ostringstream out;
    uint64_t positions = 0;
    bool ok = readPgn(in, &out, &positions);

    std::string written = out.str();
    uint64_t lines = 0;
    for (size_t at = 0; at < written.size(); ++lines) {
        size_t end = written.find('\n', at);
        FUZZ_CHECK(end != std::string::npos, "last output line without a line end");
        std::string line = written.substr(at, end - at);
        at = end + 1;
        size_t blank = line.find(' ');
        std::string label = line.substr(0, blank);
        FUZZ_CHECK(label == "1" || label == "0.5" || label == "0", "result label: " + line);
        std::string fen = blank == std::string::npos ? "" : line.substr(blank + 1);
        Board board;
        FUZZ_CHECK(board.fromFen(fen.c_str()) != nullptr && board.isValid() && board.fen() == fen,
                   "not a position written in full: " + line);
    }
    FUZZ_CHECK(lines == positions, "position count differs from the lines written");

    // Reading in small pieces changes nothing.
    TrickleBuffer trickle(text, size % 7 + 1);
    std::istream pieces(&trickle);
    std::ostringstream piecesOut;
    uint64_t piecesPositions = 0;
    FUZZ_CHECK(readPgn(pieces, &piecesOut, &piecesPositions) == ok && piecesOut.str() == written &&
                   piecesPositions == positions,
               "reading in pieces gives another result");

    // The filter: the output is replaced by the positions of the games read
    // in full, also when a later game could not be read.
    std::string input = scratchFile("games.pgn"), output = scratchFile("positions.fen");
    {
        std::ofstream file(input, std::ios::binary | std::ios::trunc);
        file.write(text.data(), std::streamsize(text.size()));
        std::ofstream previous(output, std::ios::binary | std::ios::trunc);
        previous << "previous\n";
        FUZZ_CHECK(file.good() && previous.good(), "cannot write the scratch files");
    }
    FilterResult filtered = filterPgn(input, output);
    std::string result = readFile(output);
    std::remove(input.c_str());
    std::remove(output.c_str());
    FUZZ_CHECK(filtered.opened && filtered.written && result == written &&
                   filtered.positions == positions && filtered.ok() == ok,
               "the filter wrote something else than the reader");
    FUZZ_CHECK(ok == (filtered.fault.game == 0) &&
                   (ok || (filtered.fault.game > filtered.games && filtered.fault.line >= 1 &&
                           filtered.fault.line <= lineCount(text))),
               "the filter's fault is no game and line of the text");
    return 0;
}

} // namespace quill::fuzz
