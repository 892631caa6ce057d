#include "tablebase/tablebase.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/files.h"
#include "search/sync.h"
#include "tablebase/mapped_file.h"
#include "tablebase/table.h"

namespace quill::tablebase {

namespace {

// One file of an ending, opened on its first probe. `state` is written once
// under `lock` (release) and read on every probe without it (acquire), so a
// thread that sees "ready" also sees the decoded header.
struct LazyTable {
    enum : uint8_t { Untried, Ready, Absent };
    std::string path;
    std::atomic<uint8_t> state{Untried};
    Mutex lock;
    MappedFile file;
    TableFile table;
};

struct Ending {
    const Tablebases::Registry* registry; // the one that found it: lookups, messages
    std::string name;
    Material material;
    uint64_t key[2] = {}; // material keys: as named, and colours swapped
    LazyTable wdl, dtz;
};

} // namespace

struct Tablebases::Registry {
    std::vector<std::unique_ptr<Ending>> endings;
    std::unordered_map<uint64_t, Ending*> byKey;
    int largest = 0;
    void (*messageHandler)(void*, const std::string&) = nullptr;
    void* messageContext = nullptr;

    void report(const std::string& text) const {
        if (messageHandler) messageHandler(messageContext, text);
    }
};

namespace {

using Registry = Tablebases::Registry;

// Sums one unit per piece, leaving out the kings. The result has to equal the key Board keeps for
// the same material, since byKey is searched with that one. With `swapped`, White's counts are
// added as Black's units and the other way round.
uint64_t materialKeyOf(const Material& m, bool swapped) {
    uint64_t key = 0;
    for (int c = 0; c < 2; ++c)
        for (int t = Pawn; t <= Queen; ++t)
            key += m.count[c][t] * materialUnit(PieceType(t), Color(swapped ? c ^ 1 : c));
    return key;
}

const TableFile* opened(LazyTable& lazy, TableKind kind, const Ending& ending) {
    uint8_t state = lazy.state.load(std::memory_order_acquire);
    if (state == LazyTable::Ready) return &lazy.table;
    if (state == LazyTable::Absent) return nullptr;
    MutexLock guard(lazy.lock);
    state = lazy.state.load(std::memory_order_relaxed);
    if (state == LazyTable::Untried) {
        std::string error;
        bool ok = !lazy.path.empty() && lazy.file.open(lazy.path, error) &&
                  lazy.table.read(lazy.file.data(), lazy.file.size(), kind, ending.material, error);
        if (!ok) {
            lazy.file.close();
            if (!lazy.path.empty())
                ending.registry->report("tablebase file " + lazy.path + " " + error +
                                        "; its ending is left out");
        }
        state = ok ? LazyTable::Ready : LazyTable::Absent;
        lazy.state.store(state, std::memory_order_release);
    }
    return state == LazyTable::Ready ? &lazy.table : nullptr;
}

// The table of a board's material, if any.
Ending* endingOf(const Registry& registry, const Board& board) {
    if (board.castleRights[White] || board.castleRights[Black]) return nullptr;
    if (popCount(board.occupancy()) > registry.largest) return nullptr;
    auto it = registry.byKey.find(board.materialKey);
    return it == registry.byKey.end() ? nullptr : it->second;
}

// OtherSide is not an error: the distance file keeps one side to move, and the caller can reach
// the answer through a one-ply search.
enum class Lookup : uint8_t { Found, Failed, OtherSide };

// The one place where the board's squares meet the tables': the board counts
// from a8 (a8 = 0 .. h1 = 63), the files and table.h from a1 (a1 = 0 .. h8 =
// 63), so a square turns over its ranks. Seeing the board with colours
// swapped mirrors the ranks as well, and the two cancel.
uint8_t tableSquare(Square s, bool coloursSwapped) { return uint8_t(coloursSwapped ? s : s ^ 56); }

// Looks a position up in one table: the raw win/draw/loss (-2..2) or the
// distance value for result `wdl`.
Lookup lookUp(const Board& board, Ending& ending, TableKind kind, int wdl, int& out) {
    LazyTable& lazy = kind == TableKind::Wdl ? ending.wdl : ending.dtz;
    const TableFile* table = opened(lazy, kind, ending);
    if (!table) return Lookup::Failed;
    const Material& m = ending.material;

    // The files hold the ending with its first-named side as White; a
    // symmetric ending only with White to move.
    bool swap = board.materialKey != ending.key[0] || (m.symmetric() && board.sideToMove == Black);
    int side = int(swap) ^ int(board.sideToMove);
    int colourFlip = swap ? 8 : 0;

    uint8_t squares[MaxTablePieces], pieces[MaxTablePieces];
    int count = 0, leadPawns = 0, file = 0;
    Bitboard leadSet = 0;
    if (m.hasPawns) {
        Color leadColour = Color(m.leadColor ^ int(swap));
        leadSet = board.pieces(Pawn, leadColour);
        for (Bitboard b = leadSet; b && count < MaxTablePieces;) {
            Square s = popLsb(b);
            squares[count] = tableSquare(s, swap);
            pieces[count++] = uint8_t(board.pieceOn(s) ^ colourFlip);
        }
        leadPawns = count;
        file = leadingPawnFile(squares, leadPawns);
    }
    const SubTable& sub = table->part(kind == TableKind::Wdl ? side : 0, file);
    if (kind == TableKind::Dtz && (sub.flags & TableStoresBlackToMove) != side &&
        !(m.symmetric() && !m.hasPawns))
        return Lookup::OtherSide;
    for (Bitboard b = board.occupancy() & ~leadSet; b;) {
        Square s = popLsb(b);
        if (count == MaxTablePieces) return Lookup::Failed;
        squares[count] = tableSquare(s, swap);
        pieces[count++] = uint8_t(board.pieceOn(s) ^ colourFlip);
    }
    if (count != m.pieces) return Lookup::Failed;
    uint64_t index;
    int stored;
    if (!positionIndex(sub, m, leadPawns, squares, pieces, count, index)) return Lookup::Failed;
    if (!table->value(sub, index, stored)) return Lookup::Failed;
    if (kind == TableKind::Wdl) {
        if (stored > 4) return Lookup::Failed;
        out = stored - 2;
        return Lookup::Found;
    }
    return table->mapDtz(sub, wdl, stored, out) ? Lookup::Found : Lookup::Failed;
}

bool isZeroing(const Board& board, Move m) {
    return isCapture(m) || pieceType(board.pieceOn(moveFrom(m))) == Pawn;
}

// Win/draw/loss with the captures (and, with `pawnMoves`, the pawn moves)
// searched as well: the tables may store any value for a position whose
// best move is a winning capture, and hold no en-passant rights. `zeroingBest`
// tells that a zeroing move reaches the result, so that the distance table,
// which does not store such positions reliably, must not be read.
bool searchWdl(Board& board, Ending& ending, bool pawnMoves, int& result, bool& zeroingBest) {
    Move moves[MaxMoves];
    int total = board.genLegal(moves), tried = 0;
    int best = WdlLoss;
    zeroingBest = false;
    for (int i = 0; i < total; ++i) {
        Move m = moves[i] & MoveMask;
        if (!isCapture(m) && !(pawnMoves && pieceType(board.pieceOn(moveFrom(m))) == Pawn))
            continue;
        ++tried;
        UndoInfo undo;
        board.play(m, undo);
        int value;
        bool childZeroing;
        Ending* child = endingOf(*ending.registry, board);
        bool ok = false;
        if (popCount(board.occupancy()) == 2) {
            value = WdlDraw; // two kings
            ok = true;
        } else if (child) {
            ok = searchWdl(board, *child, false, value, childZeroing);
        }
        board.unmakeMove(undo);
        if (!ok) return false;
        value = -value;
        if (value > best) {
            best = value;
            if (value >= WdlWin) {
                result = value;
                zeroingBest = true;
                return true;
            }
        }
    }
    int stored;
    bool allTried = tried > 0 && tried == total;
    if (allTried) {
        stored = best;
    } else if (lookUp(board, ending, TableKind::Wdl, 0, stored) != Lookup::Found) {
        return false;
    }
    if (tried > 0 && best >= stored) {
        result = best;
        zeroingBest = best > WdlDraw || allTried;
        return true;
    }
    result = stored;
    return true;
}

// The distance of a result reached by a zeroing move, seen before the move.
int zeroingDistance(int wdl) {
    // Indexed by wdl + 2: a win (2) gives 1, a cursed win (1) gives 101, a blessed loss (-1) gives
    // -101. The extra 100 marks results that the fifty-move rule turns into draws.
    static constexpr int Distance[5] = {-1, -101, 0, 101, 1};
    return Distance[wdl + 2];
}

bool dtzOf(Board& board, Ending& ending, int depth, int& dtz) {
    int wdl;
    bool zeroingBest;
    if (!searchWdl(board, ending, true, wdl, zeroingBest)) return false;
    if (wdl == WdlDraw) {
        dtz = 0;
        return true;
    }
    if (zeroingBest) {
        dtz = zeroingDistance(wdl);
        return true;
    }
    int stored;
    Lookup found = lookUp(board, ending, TableKind::Dtz, wdl, stored);
    if (found == Lookup::Failed) return false;
    if (found == Lookup::Found) {
        int value = stored + (wdl == WdlCursedWin || wdl == WdlBlessedLoss ? 100 : 0);
        dtz = wdl > 0 ? value : -value;
        return true;
    }
    // The distance file holds the other side to move: one ply of search.
    if (depth > 1) return false;
    Move moves[MaxMoves];
    int total = board.genLegal(moves);
    int bestDtz = 0xFFFF;
    for (int i = 0; i < total; ++i) {
        Move m = moves[i] & MoveMask;
        bool zeroing = isZeroing(board, m);
        UndoInfo undo;
        board.play(m, undo);
        int value = 0;
        bool ok = true;
        if (zeroing) {
            int childWdl = WdlDraw;
            bool childZeroing;
            Ending* child = endingOf(*ending.registry, board);
            if (popCount(board.occupancy()) > 2)
                ok = child && searchWdl(board, *child, false, childWdl, childZeroing);
            value = -zeroingDistance(childWdl);
        } else {
            Ending* child = endingOf(*ending.registry, board);
            ok = child && dtzOf(board, *child, depth + 1, value);
            value = -value;
            if (value == 1 && board.inCheck) {
                Move replies[MaxMoves];
                if (board.genLegal(replies) == 0) bestDtz = 1; // the move mates
            }
            if (value) value += value > 0 ? 1 : -1;
        }
        board.unmakeMove(undo);
        if (!ok) return false;
        if (value != 0 && (value > 0) == (wdl > 0) && value < bestDtz) bestDtz = value;
    }
    dtz = bestDtz == 0xFFFF ? -1 : bestDtz;
    return true;
}

std::vector<std::string> splitFolders(const std::string& text) {
    std::vector<std::string> folders;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(PathListSeparator, start);
        if (end == std::string::npos) end = text.size();
        std::string folder = text.substr(start, end - start);
        while (!folder.empty() && (folder.back() == ' ' || folder.back() == '\r'))
            folder.pop_back();
        size_t first = folder.find_first_not_of(' ');
        if (first != std::string::npos && !folder.empty()) folders.push_back(folder.substr(first));
        start = end + 1;
    }
    return folders;
}

} // namespace

Tablebases::Tablebases() : registry(std::make_unique<Registry>()) {}
Tablebases::~Tablebases() = default;

void Tablebases::setMessageHandler(void (*handler)(void*, const std::string&), void* context) {
    registry->messageHandler = handler;
    registry->messageContext = context;
}

int Tablebases::largestTable() const { return registry->largest; }

PathReport Tablebases::setPath(const std::string& text) {
    initIndexTables();
    Registry& r = *registry;
    r.byKey.clear();
    r.endings.clear();
    r.largest = 0;
    PathReport result;
    if (text.empty() || text == "<empty>") return result;

    std::unordered_map<std::string, Ending*> byName;
    std::error_code error;
    for (const std::string& folder : splitFolders(text)) {
        namespace fs = std::filesystem;
        if (!fs::is_directory(folder, error)) {
            r.report("tablebase folder " + folder + " does not exist");
            continue;
        }
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            const fs::path& path = it->path();
            std::string extension = path.extension().string();
            if (extension != ".rtbw" && extension != ".rtbz") continue;
            std::string name = path.stem().string();
            Material material;
            if (!material.fromName(name)) continue;
            Ending*& ending = byName[name];
            if (!ending) {
                r.endings.push_back(std::make_unique<Ending>());
                ending = r.endings.back().get();
                ending->registry = &r;
                ending->name = name;
                ending->material = material;
                ending->key[0] = materialKeyOf(material, false);
                ending->key[1] = materialKeyOf(material, true);
            }
            // The first folder that has a file keeps it.
            std::string& slot = extension == ".rtbw" ? ending->wdl.path : ending->dtz.path;
            if (slot.empty()) slot = path.string();
        }
        error.clear();
    }
    for (auto& ending : r.endings) {
        if (ending->wdl.path.empty()) continue;
        ++result.tables;
        result.largest = std::max(result.largest, ending->material.pieces);
        r.byKey[ending->key[0]] = ending.get();
        r.byKey[ending->key[1]] = ending.get();
    }
    r.largest = result.largest;
    std::string summary = "Syzygy tablebases: " + std::to_string(result.tables) + " found";
    if (result.tables) summary += ", the largest of " + std::to_string(result.largest) + " pieces";
    r.report(summary);
    return result;
}

bool Tablebases::probeWdl(const Board& board, Wdl& result) const {
    Ending* ending = endingOf(*registry, board);
    if (!ending) return false;
    Board copy = board;
    int wdl;
    bool zeroingBest;
    if (!searchWdl(copy, *ending, false, wdl, zeroingBest)) return false;
    result = Wdl(wdl);
    return true;
}

bool Tablebases::probeDtz(const Board& board, int& dtz) const {
    Ending* ending = endingOf(*registry, board);
    if (!ending) return false;
    Board copy = board;
    return dtzOf(copy, *ending, 0, dtz);
}

bool Tablebases::rankRootMoves(const Board& board, const Move* moves, int count, bool useDtz,
                               int* ranks, int* dtz) const {
    Ending* root = endingOf(*registry, board);
    if (!root) return false;
    Board copy = board;
    int clock = board.halfmoveClock;
    for (int i = 0; i < count; ++i) {
        Move m = moves[i] & MoveMask;
        bool zeroing = isZeroing(copy, m);
        UndoInfo undo;
        copy.play(m, undo);
        int d = 0;
        bool ok = true;
        Ending* child = endingOf(*registry, copy);
        bool bare = popCount(copy.occupancy()) == 2;
        if (zeroing || !useDtz) {
            int wdl = WdlDraw;
            bool zeroingBest;
            if (!bare) ok = child && searchWdl(copy, *child, false, wdl, zeroingBest);
            d = -zeroingDistance(wdl);
        } else if (!bare) {
            ok = child && dtzOf(copy, *child, 0, d);
            d = -d;
            if (d) d += d > 0 ? 1 : -1;
            if (d == 2 && copy.inCheck) {
                Move replies[MaxMoves];
                if (copy.genLegal(replies) == 0) d = 1;
            }
        }
        copy.unmakeMove(undo);
        if (!ok) return false;
        // Does the result come before the fifty-move rule ends the game? A
        // zeroing move starts the count again; with win/draw/loss only, a
        // win or loss is taken to be one ply away.
        int distance = d > 0 ? d : -d;
        bool inTime = zeroing || !useDtz ? distance <= 1 : distance + clock <= 100;
        int rank = 0;
        if (d > 0) rank = (inTime ? RankWin : RankCursed) - distance;
        if (d < 0) rank = (inTime ? -RankWin : -RankCursed) + distance;
        ranks[i] = rank;
        dtz[i] = d;
    }
    return true;
}

} // namespace quill::tablebase
