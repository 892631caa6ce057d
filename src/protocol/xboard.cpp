// The xboard (CECP version 2) handler: clocks and levels, colour control,
// the opponent's moves, pondering, analysis, position setup, options and the
// announcement of a finished game.
//
// The engine's own move is played into the game under the line mutex, on the
// command thread or on the protocol's service thread, never on the search
// thread: the search hands its result over and finishes. So no stop ever
// waits for a search that waits for the line mutex, and a book move found
// while a line is being handled needs no second lock.
#include <algorithm>
#include <cstdlib>

#include "core/movepicker.h"
#include "core/notation.h"
#include "engine/engine.h"
#include "protocol/protocol.h"
#include "search/limits.h"
#include "search/search.h"

namespace quill {

namespace {

// The thread counts the feature line announces.
constexpr int32_t MaxThreads = 64;

constexpr const char* FeatureLine =
    "feature name=0 san=0 usermove=0 time=1 sigint=0 sigterm=0 pause=0 reuse=1 analyze=1 "
    "colors=0 setboard=1 nps=1 smp=1 debug=0 draw=0 playother=1 "
    "variants=\"normal,fischerandom\" ics=0 memory=1 ping=0 option=\"Clear Hash -button\" "
    "option=\"Hash -spin 4 1 1024\" option=\"Threads -spin 1 1 64\" option=\"OwnBook -check 1\" "
    "option=\"LimitStrength -check 0\" option=\"Elo -spin 2500 800 2500\" "
    "option=\"MultiPV -spin 1 1 256\" option=\"NullMove -check 1\" myname=\"";

bool hasLegalMove(const Board& board) {
    MoveGen gen(board);
    return gen.next() != 0;
}

// A clock value in centiseconds as milliseconds; nothing left reads as -1.
int32_t centisToMs(const std::string& text) {
    int64_t n = parseInt(text);
    return n < 1 ? -1 : int32_t(std::min<int64_t>(n * 10, INT32_MAX));
}

// The search's share of a fixed time per move. The interface flags a move
// that reaches it after the time, so the engine's own delays are kept back:
// a few milliseconds, a small share of the time, and the most that a move
// was seen to arrive after its search budget (a slow or loaded machine).
int32_t fixedTimeBudget(int32_t moveTime, int32_t lag) {
    if (moveTime <= 0) return moveTime;
    int64_t reserve = 10 + moveTime / 32 + lag;
    return int32_t(std::max<int64_t>(int64_t(moveTime) - reserve, 1));
}

// Commands an interface sends that ask nothing of this engine: answers to
// its features, facts about the opponent and the server, the analysis
// status request ".", and the optional "hint" and "bk".
bool isIgnoredCommand(const std::string& token) {
    static const char* const ignored[] = {"rejected", "random", "computer", "name", "rating",
                                          "ics",      ".",      "hint",     "bk"};
    return std::find(std::begin(ignored), std::end(ignored), token) != std::end(ignored);
}

// Squares a8, c8, ... : the colour of a8.
Bitboard lightSquares() {
    Bitboard set = 0;
    for (int s = 0; s < 64; ++s)
        if ((fileOf(Square(s)) + rowOf(Square(s))) % 2 == 0) set |= squareBit[s];
    return set;
}

// No side can ever mate: bare kings, a single knight, or bishops that all
// stand on squares of one colour.
bool insufficientMaterial(const Board& board) {
    for (PieceType t : {Pawn, Rook, Queen})
        if (board.pieces(t, White) | board.pieces(t, Black)) return false;
    Bitboard knights = board.pieces(Knight, White) | board.pieces(Knight, Black);
    Bitboard bishops = board.pieces(Bishop, White) | board.pieces(Bishop, Black);
    if (knights == 0 && bishops == 0) return true;
    if (bishops == 0) return popCount(knights) == 1;
    if (knights != 0) return false;
    static const Bitboard light = lightSquares();
    return (bishops & light) == bishops || (bishops & ~light) == bishops;
}

// Castling rights that an edited position keeps: a king and a rook on their
// home squares.
uint8_t homeCastleRights(const Board& board, Color c) {
    Square king = c == White ? SqE1 : SqE8;
    if (board.pieceOn(king) != makePiece(King, c)) return 0;
    Square kingRook = c == White ? SqH1 : SqH8, queenRook = c == White ? SqA1 : SqA8;
    uint8_t rights = 0;
    if (board.pieceOn(kingRook) == makePiece(Rook, c)) rights |= 0x08;
    if (board.pieceOn(queenRook) == makePiece(Rook, c)) rights |= 0x10;
    return rights;
}

} // namespace

bool Protocol::parseXboard(const std::string& line) {
    // A move the search found before this line arrived is played first.
    deliverEngineMove();
    bool accepted = handleXboardLine(line);
    if (accepted && mode == ProtocolMode::Xboard && !boardInvalid && !editMode && analyzing) {
        SearchLimits limits;
        limits.reset();
        limits.multiPV = multiPV;
        // Analysis lasts until the interface moves on, even where nothing is
        // left to search (a mate found, a dead draw).
        limits.infinite = true;
        engine->startSearch(limits);
    }
    // A book move found while handling the line goes out before the next one.
    if (mode == ProtocolMode::Xboard) deliverEngineMove();
    return accepted;
}

void Protocol::xboardLine(const std::string& text) {
    beginOutput(OutputNoPrefix);
    writeText(text);
    endOutput();
}

std::string Protocol::xboardMoveText(const Board& board, Move move) const {
    // In Fischer random chess xboard writes castling as O-O and O-O-O.
    if (fischerandom && isCastling(move) && (move & MoveMask) != NullMove) {
        char buffer[8];
        return std::string(buffer, writeCoordMove(buffer, move, true));
    }
    return moveText(board, move);
}

bool Protocol::handleXboardLine(const std::string& line) {
    size_t position = 0;
    std::string token = nextToken(line, position);
    // Editing takes every line but the two an interface may send at any
    // time: a "quit" must end the program, a "ping" must be answered.
    if (editMode && token != "quit" && token != "ping") {
        xboardEditLine(line);
        return true;
    }
    if (token.empty()) return false;

    // A move of the opponent, read against the position before a predicted
    // reply. It is checked before anything stops a running search.
    const Board& input = engine->getInputBoard();
    Move candidate = parseMoveAt(input, token.c_str());
    if (candidate != 0) {
        Move move = findLegalMove(input, candidate);
        bool hit = false;
        if (boardInvalid || move == 0 || !engine->playMove(move, &hit)) {
            reportIllegalMove(candidate, line);
            return false;
        }
        if (hit) {
            thinkStart = clockMs();
            return true;
        }
        if (!analyzing && !checkGameEnd()) think();
        return true;
    }

    // Reads the argument of the command; reports its error when there is none.
    auto argument = [&](const char* message, std::string& out) {
        out = nextToken(line, position);
        if (!out.empty()) return true;
        reportError(message, line);
        return false;
    };
    std::string arg;
    if (token == "go") {
        if (boardInvalid) {
            reportError("current board state is invalid", line);
            return false;
        }
        // A ponder search ends first: its predicted move is not on the board.
        engine->stopSearch();
        forceMode = false;
        engineColor = engine->getBoard().sideToMove;
        think();
    } else if (token == "time") {
        if (!argument("time arg expected", arg)) return false;
        fixedTime = false;
        timeLeft = centisToMs(arg);
    } else if (token == "otim") {
        if (!argument("otim arg expected", arg)) return false;
        fixedTime = false;
        opponentTime = centisToMs(arg);
    } else if (token == "force") {
        engine->stopSearch();
        forceMode = true;
    } else if (token == "white" || token == "black") {
        engine->stopSearch();
        Color colour = token == "white" ? White : Black;
        engineColor = ~colour;
        if (!engine->setSideToMove(colour)) {
            reportError("can't set stm to " + token, line);
            return false;
        }
    } else if (token == "level") {
        xboardLevel(line, position);
    } else if (token == "st") {
        if (!argument("st arg expected", arg)) return false;
        int64_t n = parseInt(arg);
        fixedTime = true;
        fixedMoveTime = n < 1 ? -1 : int32_t(std::min<int64_t>(n * 1000, INT32_MAX));
    } else if (token == "sd") {
        if (!argument("sd arg expected", arg)) return false;
        int32_t n = parseInt(arg);
        depthLimit = int8_t(n < 1 ? 1 : std::min(n, 120));
    } else if (token == "nps") {
        if (!argument("nps arg expected", arg)) return false;
        npsLimit = parseUint64(arg);
    } else if (token == "ping") {
        if (!argument("ping arg expected", arg)) return false;
        xboardLine("pong " + arg);
    } else if (token == "memory") {
        if (!argument("memory arg expected", arg)) return false;
        if (!engine->setHashSize(std::max(parseInt(arg), 1))) {
            reportError("couldn't adjust memory", line);
            return false;
        }
    } else if (token == "protover") {
        if (!argument("protover arg expected", arg)) return false;
        xboardLine(std::string(FeatureLine) + EngineName + "\" done=1");
    } else if (token == "variant") {
        if (!argument("variant arg expected", arg)) return false;
        if (arg != "normal" && arg != "fischerandom") {
            reportError("unsupported variant", line);
            return false;
        }
        fischerandom = arg == "fischerandom";
    } else if (token == "easy") {
        if (engine->isPonderEnabled()) {
            if (engine->isPondering()) engine->stopSearch();
            engine->setPonderEnabled(false);
        }
    } else if (token == "hard") {
        if (!engine->isPonderEnabled()) {
            engine->setPonderEnabled(true);
            ponderIfAllowed(false);
        }
    } else if (token == "exit") {
        if (!analyzing) {
            reportError("not analyzing", line);
            return false;
        }
        engine->stopSearch();
        analyzing = false;
    } else if (token == "cores") {
        if (!argument("cores arg expected", arg)) return false;
        engine->setMaxThreads(std::clamp(parseInt(arg), 1, MaxThreads));
    } else if (token == "option") {
        xboardOption(line, position);
    } else if (token == "quit") {
        quitRequested_ = true;
        // Nothing is started for a program that is about to end.
        return false;
    } else if (token == "analyze") {
        if (boardInvalid) {
            reportError("current board state is invalid", line);
            return false;
        }
        analyzing = true;
    } else if (token == "new") {
        forceMode = false;
        npsLimit = 0;
        depthLimit = 0;
        fixedMoveTime = 0;
        fixedTime = false;
        boardInvalid = false;
        fischerandom = false;
        engine->stopSearch();
        engine->clearHash();
        engine->newGame();
        engineColor = Black;
    } else if (token == "undo") {
        if (boardInvalid || !engine->undoMove()) {
            reportError("can't undo", line);
            return false;
        }
    } else if (token == "remove") {
        if (boardInvalid || !engine->undoMove() || !engine->undoMove()) {
            reportError("can't remove", line);
            return false;
        }
    } else if (token == "playother") {
        forceMode = false;
        engine->stopSearch();
        Color other = ~engine->getBoard().sideToMove;
        if (other != engineColor) {
            engineColor = other;
            std::swap(timeLeft, opponentTime);
        }
        think();
        ponderIfAllowed(false);
    } else if (token == "?") {
        if (!analyzing && !engine->isPondering()) {
            // The search reports its move; it is played here, at once.
            engine->stopAndReport();
            deliverEngineMove();
        }
    } else if (token == "result") {
        if (!analyzing) engine->stopSearch();
    } else if (token == "setboard") {
        xboardSetboard(line, position);
        if (boardInvalid) return false;
    } else if (token == "edit") {
        engine->stopSearch();
        boardInvalid = false;
        editBoard = engine->getBoard();
        editColor = White;
        editMode = true;
    } else if (token == "accepted" || token == "xboard") {
        // Nothing to do.
    } else if (isIgnoredCommand(token)) {
        // Nothing changes, so a running analysis goes on undisturbed.
        return false;
    } else if (token == "post" || token == "nopost") {
        post = token == "post";
    } else if (token == "uci") {
        engine->stopSearch();
        analyzing = false;
        mode = ProtocolMode::Uci;
        return parseUci(line);
    } else if (!runDevCommand(token, line, position)) {
        reportError("unknown command", line);
        return false;
    }
    return true;
}

void Protocol::xboardLevel(const std::string& line, size_t position) {
    std::string moves = nextToken(line, position);
    if (moves.empty()) return reportError("level moves expected", line);
    std::string base = nextToken(line, position);
    if (base.empty()) return reportError("level time expected", line);
    std::string inc = nextToken(line, position);
    if (inc.empty()) return reportError("level inc expected", line);
    fixedMoveTime = 0;
    fixedTime = false;
    level.movesPerSession = uint32_t(std::max(parseInt(moves), 0));
    size_t colon = base.find(':');
    level.baseMinutes = std::max(parseInt(base.substr(0, colon)), 0);
    level.baseSeconds =
        colon == std::string::npos ? 0 : std::max(parseInt(base.substr(colon + 1)), 0);
    // Seconds with a fraction ("0.5"); nonsense and negative values read as 0.
    double seconds = std::strtod(inc.c_str(), nullptr);
    if (!(seconds > 0)) seconds = 0;
    level.incrementMs = uint32_t(std::min(seconds * 1000.0, double(INT32_MAX)));
    level.startMoveNumber = engine->getBoard().moveNumber;
}

void Protocol::xboardSetboard(const std::string& line, size_t position) {
    boardInvalid = false;
    Board board;
    if (board.fromFen(line.c_str() + position) == nullptr) {
        xboardLine("tellusererror Illegal position");
        boardInvalid = true;
        reportError("invalid fen", line);
        return;
    }
    engine->setPosition(board);
    level.startMoveNumber = board.moveNumber;
}

void Protocol::xboardOption(const std::string& line, size_t position) {
    size_t start = skipBlanks(line, position);
    size_t equals = line.find('=', start);
    std::string name =
        line.substr(start, equals == std::string::npos ? std::string::npos : equals - start);
    if (name.empty()) return reportError("option arg expected", line);
    std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    int32_t n = parseInt(value);
    if (name == "Clear Hash") {
        engine->clearHash();
    } else if (name == "Hash") {
        if (!engine->setHashSize(std::max(n, 1))) reportError("couldn't set hash size", line);
    } else if (name == "Threads") {
        engine->setThreads(std::clamp(n, 1, MaxThreads));
    } else if (name == "MultiPV") {
        multiPV = std::clamp(n, 1, 256);
        engine->setMultiPV(multiPV);
    } else if (name == "OwnBook") {
        engine->setOwnBook(n != 0);
    } else if (name == "NullMove") {
        engine->setNullMove(n != 0);
    } else if (name == "LimitStrength") {
        engine->setLimitStrength(n != 0);
    } else if (name == "Elo") {
        engine->setElo(std::clamp(n, 800, 2500));
    } else {
        reportError("uknown option", line);
    }
}

void Protocol::xboardEditLine(const std::string& line) {
    size_t position = 0;
    std::string token = nextToken(line, position);
    if (token == "c") {
        // Only the colour of the pieces being placed changes, not the side to move.
        editColor = ~editColor;
        return;
    }
    if (token == "#") {
        // An empty board, still with the same side to move.
        Color side = editBoard.sideToMove;
        uint32_t moveNumber = editBoard.moveNumber;
        editBoard.clearSquares();
        editBoard.sideToMove = side;
        editBoard.moveNumber = moveNumber;
        return;
    }
    if (token == ".") {
        editMode = false;
        // The rebuilt board would invent a missing king and drop a second
        // one: count them on the squares as they were placed.
        int kings[2] = {0, 0};
        for (Piece p : editBoard.squares)
            if (pieceType(p) == King) ++kings[pieceColor(p)];
        bool valid = kings[White] == 1 && kings[Black] == 1;
        if (valid) {
            editBoard.epSquare = 0;
            editBoard.halfmoveClock = 0;
            editBoard.kqCastleLetters = 0;
            editBoard.rebuildFromSquares();
            editBoard.castleRights[White] = homeCastleRights(editBoard, White);
            editBoard.castleRights[Black] = homeCastleRights(editBoard, Black);
            editBoard.recompute();
            valid = editBoard.isValid();
        }
        if (!valid) {
            xboardLine("tellusererror Illegal position");
            boardInvalid = true;
            reportError("edit: invalid position", line);
            return;
        }
        editBoard.chess960 = fischerandom;
        engine->setPosition(editBoard);
        level.startMoveNumber = editBoard.moveNumber;
        return;
    }
    static const std::string pieceLetters = "PNBRQKX";
    if (token.size() == 3) {
        size_t piece = pieceLetters.find(char(std::toupper(static_cast<unsigned char>(token[0]))));
        int file = std::tolower(static_cast<unsigned char>(token[1])) - 'a';
        int rank = token[2] - '1';
        if (piece != std::string::npos && file >= 0 && file < 8 && rank >= 0 && rank < 8) {
            int square = makeSquare(file, 7 - rank);
            if (pieceLetters[piece] == 'X')
                editBoard.squares[square] = Piece(0);
            else
                editBoard.putPiece(editColor, int(piece) + 1, square);
            return;
        }
    }
    reportError("unknown command", line);
}

void Protocol::think() {
    if (forceMode || analyzing || boardInvalid) return;
    const Board& board = engine->getBoard();
    if (engineColor != board.sideToMove) return;
    // Without a legal move there is nothing to play: the game is over.
    if (!hasLegalMove(board)) {
        engine->stopSearch();
        checkGameEnd();
        return;
    }
    thinkStart = clockMs();
    SearchLimits limits;
    xboardLimits(limits);
    engine->startSearch(limits);
}

void Protocol::xboardLimits(SearchLimits& limits) {
    limits.reset();
    limits.multiPV = multiPV;
    limits.depth = depthLimit;
    if (fixedMoveTime != 0) {
        limits.softTime = limits.hardTime = fixedTimeBudget(fixedMoveTime, fixedTimeLag);
        limits.fixedTime = fixedTime;
    } else {
        int32_t movesToGo = 0;
        if (level.movesPerSession > 0) {
            int64_t m = level.movesPerSession;
            int64_t played =
                int64_t(engine->getBoard().moveNumber) - int64_t(level.startMoveNumber);
            movesToGo = int32_t(m - ((played % m) + m) % m);
        }
        int32_t inc = int32_t(std::min<uint32_t>(level.incrementMs, INT32_MAX));
        allocateTime(timeLeft, inc, opponentTime, inc, movesToGo, limits);
    }
    if (npsLimit != 0 && limits.softTime > 0) {
        uint64_t soft = uint64_t(limits.softTime);
        limits.nodes = npsLimit > UINT64_MAX / soft ? UINT64_MAX : npsLimit * soft / 1000;
        if (limits.nodes == 0) limits.nodes = 1;
    }
}

void Protocol::ponderIfAllowed(bool searchStopped) {
    if (forceMode || analyzing || editMode || boardInvalid) return;
    if (engineColor == engine->getBoard().sideToMove) return;
    if (!engine->isPonderEnabled() || engine->isPondering()) return;
    SearchLimits limits;
    xboardLimits(limits);
    engine->startPonder(limits);
}

void Protocol::afterEngineMove() {
    if (checkGameEnd()) return;
    int64_t left = int64_t(timeLeft) - int64_t(clockMs() - thinkStart);
    timeLeft = int32_t(std::max<int64_t>(left, -1));
    if (timeLeft == 0) timeLeft = -1;
    ponderIfAllowed(true);
}

bool Protocol::checkGameEnd() {
    const Board& board = engine->getBoard();
    bool canMove = hasLegalMove(board);
    const char* result = nullptr;
    if (board.halfmoveClock >= 100 && canMove)
        result = "1/2-1/2 {Fifty move rule}";
    else if (insufficientMaterial(board))
        result = "1/2-1/2 {Insufficient material}";
    else if (canMove)
        result = engine->isThreefold() ? "1/2-1/2 {Threefold repetition}" : nullptr;
    else if (board.inCheck)
        result = board.sideToMove == Black ? "1-0 {White mates}" : "0-1 {Black mates}";
    else
        result = "1/2-1/2 {Stalemate}";
    if (result == nullptr) return false;
    xboardLine(result);
    return true;
}

// --- The engine's move: from the search to the game ---

void Protocol::postEngineMove(const SearchReport& report) {
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        pendingMove.bestMove = report.bestMove;
        pendingMove.ponderMove = (report.flags & ReportPonder) ? report.ponderMove : 0;
        pendingMove.key = engine->getBoard().key;
        pendingMove.stops = engine->stopsSoFar();
        movePending = true;
    }
    pendingSignal.notify_all();
}

// Runs with the line mutex held.
void Protocol::deliverEngineMove() {
    PendingMove move;
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        if (!movePending) return;
        move = pendingMove;
        movePending = false;
    }
    // A search stopped after it had reported (it ended just as the stop
    // came) has no move; nor has one made while analysing.
    bool stopped = engine->stopsSoFar() != move.stops;
    // The search that made the move is over or about to be: wait for it.
    engine->stopSearch();
    const Board& board = engine->getBoard();
    if (stopped || mode != ProtocolMode::Xboard || analyzing || board.key != move.key) return;
    Move legal = findLegalMove(board, move.bestMove);
    if (legal == 0) {
        checkGameEnd();
        return;
    }
    xboardLine("move " + xboardMoveText(board, legal));
    if (fixedMoveTime > 0) {
        // How late the move came beyond its budget: kept back from later ones.
        int64_t late =
            int64_t(clockMs() - thinkStart) - int64_t(fixedTimeBudget(fixedMoveTime, fixedTimeLag));
        if (late > fixedTimeLag) fixedTimeLag = int32_t(std::min<int64_t>(late, fixedMoveTime / 4));
    }
    engine->playMove(legal, nullptr);
    engine->setPonderMove(move.ponderMove);
    afterEngineMove();
}

void Protocol::serviceLoop() {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(pendingMutex);
            pendingSignal.wait(lock, [this] { return serviceQuit || movePending; });
            if (serviceQuit) return;
        }
        MutexLock lock(protocolMutex);
        deliverEngineMove();
    }
}

} // namespace quill
