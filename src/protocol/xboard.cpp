// The xboard (CECP version 2) session: clocks and levels, colour control,
// the opponent's moves, pondering, analysis, position setup, options and the
// announcement of a finished game.
//
// The engine's own move is played into the game under the line mutex, on the
// command thread or on the session's service thread, never on the search
// thread: the search hands its result over and finishes. So no stop ever
// waits for a search that waits for the line mutex, and a book move found
// while a line is being handled needs no second lock.
#include "protocol/xboard.h"

#include <algorithm>
#include <cstdlib>
#include <iomanip>

#include "core/notation.h"
#include "core/undo.h"
#include "engine/engine.h"
#include "protocol/protocol.h"
#include "protocol/tokens.h"
#include "search/clock.h"
#include "search/limits.h"
#include "search/search.h"

namespace quill {

namespace {

// The feature line around its options, which come from the option table.
constexpr const char* FeaturesBeforeOptions =
    "feature name=0 san=0 usermove=0 time=1 sigint=0 sigterm=0 pause=0 reuse=1 analyze=1 "
    "colors=0 setboard=1 nps=1 smp=1 debug=0 draw=0 playother=1 "
    "variants=\"normal,fischerandom\" ics=0 memory=1 ping=1 egt=\"syzygy\"";

// A clock value in centiseconds as milliseconds; nothing left reads as -1.
int32_t centisToMs(const std::string& text) {
    int64_t n = parseInt(text);
    return n < 1 ? -1 : int32_t(std::min<int64_t>(n * 10, INT32_MAX));
}

// Commands an interface sends that ask nothing of this engine: answers to
// its features, facts about the opponent and the server, the analysis
// status request ".", and the optional "hint" and "bk".
bool isIgnoredCommand(const std::string& token) {
    static const char* const ignored[] = {"rejected", "random", "computer", "name", "rating",
                                          "ics",      ".",      "hint",     "bk"};
    return std::find(std::begin(ignored), std::end(ignored), token) != std::end(ignored);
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

XboardSession::XboardSession(Protocol& protocol) : core(protocol), engine(protocol.engine()) {}

XboardSession::~XboardSession() { stopService(); }

void XboardSession::stopService() {
    {
        MutexLock lock(pendingMutex);
        serviceQuit = true;
    }
    pendingSignal.set();
    serviceThread.stopAndJoin();
}

bool XboardSession::active() const { return core.mode() == ProtocolMode::Xboard; }

bool XboardSession::handleLine(const std::string& line) {
    // The thread that plays the engine's moves starts with the first xboard
    // line: a UCI session never needs it (nor a build with few threads to spare).
    // Without it a move found meanwhile is played when the next line comes.
    if (!serviceThread.started()) static_cast<void>(serviceThread.start());
    // A move the search found before this line arrived is played first.
    deliverEngineMove();
    bool accepted = command(line);
    // The analysis starts again only when the line changed what it searches
    // (the position, a setting) or stopped it; "ping", "post", clock and
    // level commands leave it running.
    const bool restart = restartAnalysis || !engine.isSearching();
    restartAnalysis = false;
    if (restart && active() && !core.quitRequested() && !game.boardInvalid && !game.editMode &&
        analyzing) {
        SearchLimits limits;
        limits.multiPV = core.settings().multiPV;
        // Analysis lasts until the interface moves on, even where nothing is
        // left to search (a mate found, a dead draw).
        limits.infinite = true;
        engine.startSearch(limits);
    }
    // A book move found while handling the line goes out before the next one.
    if (active()) deliverEngineMove();
    if (!thinkingOnMove()) applyDeferredSettings();
    answerPings();
    return accepted;
}

void XboardSession::answerPings() {
    if (unansweredPings.empty() || thinkingOnMove()) return;
    // A search that has just ended has handed its move over: it goes first.
    deliverEngineMove();
    // As "isready": the hash table is ready for the next search first.
    engine.waitUntilReady();
    for (const std::string& number : unansweredPings) printLine("pong " + number);
    unansweredPings.clear();
}

bool XboardSession::thinkingOnMove() const {
    return engine.isSearching() && !engine.isPondering() && !analyzing;
}

void XboardSession::changeSetting(std::function<void()> change) {
    // A move that arrived since the line began is played before anything stops.
    if (!analyzing) deliverEngineMove();
    if (thinkingOnMove()) {
        deferredSettings.push_back(std::move(change));
        return;
    }
    const Move predicted = engine.isPondering() ? engine.getPonderMove() : 0;
    change();
    restartAnalysis = true;
    if (predicted != 0) {
        engine.setPonderMove(predicted);
        ponderIfAllowed();
    }
}

void XboardSession::applyDeferredSettings() {
    std::vector<std::function<void()>> changes;
    changes.swap(deferredSettings);
    for (auto& change : changes) change();
}

void XboardSession::printLine(const std::string& text) { core.output().printLine(text); }

std::string XboardSession::moveText(const Board& board, Move move) const {
    // In Fischer random chess xboard writes castling as O-O and O-O-O.
    if (game.fischerandom && isCastling(move) && (move & MoveMask) != NullMove) {
        char buffer[8];
        return std::string(buffer, writeCoordMove(buffer, move, true));
    }
    return formatMove(board, move);
}

bool XboardSession::command(const std::string& line) {
    size_t position = 0;
    std::string token = nextToken(line, position);
    // Editing takes every line but the two an interface may send at any
    // time: a "quit" must end the program, a "ping" must be answered.
    if (game.editMode && token != "quit" && token != "ping") {
        editLine(line);
        return true;
    }
    if (token.empty()) return false;

    // A move of the opponent, read against the position before a predicted
    // reply. It is checked before anything stops a running search.
    const Board& input = engine.getInputBoard();
    Move candidate = parseMoveAt(input, token.c_str());
    if (candidate != 0) {
        Move move = findLegalMove(input, candidate);
        bool hit = false;
        if (game.boardInvalid || move == 0 || !engine.playMove(move, &hit)) {
            reportIllegalMove(candidate, line);
            return false;
        }
        if (hit) {
            game.thinkStart = clockMs();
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
        if (game.boardInvalid) {
            reportError("current board state is invalid", line);
            return false;
        }
        // A ponder search ends first: its predicted move is not on the board.
        engine.stopSearch();
        game.forceMode = false;
        game.engineColor = engine.getBoard().sideToMove;
        think();
    } else if (token == "time") {
        if (!argument("time arg expected", arg)) return false;
        game.fixedTime = false;
        game.timeLeft = centisToMs(arg);
    } else if (token == "otim") {
        if (!argument("otim arg expected", arg)) return false;
        game.fixedTime = false;
        game.opponentTime = centisToMs(arg);
    } else if (token == "force") {
        engine.stopSearch();
        game.forceMode = true;
    } else if (token == "white" || token == "black") {
        engine.stopSearch();
        Color colour = token == "white" ? White : Black;
        game.engineColor = ~colour;
        if (!engine.setSideToMove(colour)) {
            reportError("can't set stm to " + token, line);
            return false;
        }
    } else if (token == "level") {
        setLevel(line, position);
    } else if (token == "st") {
        if (!argument("st arg expected", arg)) return false;
        int64_t n = parseInt(arg);
        game.fixedTime = true;
        game.fixedMoveTime = n < 1 ? -1 : int32_t(std::min<int64_t>(n * 1000, INT32_MAX));
    } else if (token == "sd") {
        if (!argument("sd arg expected", arg)) return false;
        int32_t n = parseInt(arg);
        game.depthLimit = int8_t(n < 1 ? 1 : std::min(n, MaxIterations));
    } else if (token == "nps") {
        if (!argument("nps arg expected", arg)) return false;
        game.npsLimit = parseUint64(arg);
    } else if (token == "ping") {
        if (!argument("ping arg expected", arg)) return false;
        // On its own move the engine answers after the move: the interface
        // takes the "pong" for a sign that everything before it is done.
        unansweredPings.push_back(arg);
        answerPings();
    } else if (token == "memory") {
        if (!argument("memory arg expected", arg)) return false;
        int64_t mb = 0;
        if (!readInteger(arg, mb)) {
            reportError("bad value", line);
            return false;
        }
        const int32_t size = int32_t(std::clamp<int64_t>(mb, 1, INT32_MAX));
        changeSetting([this, size, line] {
            if (!engine.setHashSize(size)) reportError("couldn't adjust memory", line);
        });
    } else if (token == "protover") {
        if (!argument("protover arg expected", arg)) return false;
        printLine(std::string(FeaturesBeforeOptions) + xboardFeatureOptions() + " myname=\"" +
                  EngineName + "\" done=1");
    } else if (token == "variant") {
        if (!argument("variant arg expected", arg)) return false;
        if (arg != "normal" && arg != "fischerandom") {
            reportError("unsupported variant", line);
            return false;
        }
        game.fischerandom = arg == "fischerandom";
    } else if (token == "easy") {
        if (engine.isPonderEnabled()) {
            if (engine.isPondering()) engine.stopSearch();
            engine.setPonderEnabled(false);
        }
    } else if (token == "hard") {
        if (!engine.isPonderEnabled()) {
            engine.setPonderEnabled(true);
            ponderIfAllowed();
        }
    } else if (token == "exit") {
        if (!analyzing) {
            reportError("not analyzing", line);
            return false;
        }
        engine.stopSearch();
        analyzing = false;
    } else if (token == "cores") {
        if (!argument("cores arg expected", arg)) return false;
        int64_t n = 0;
        if (!readInteger(arg, n)) {
            reportError("bad value", line);
            return false;
        }
        const int32_t cores = int32_t(std::clamp<int64_t>(n, 1, MaxThreads));
        changeSetting([this, cores] { engine.setMaxThreads(cores); });
    } else if (token == "option") {
        setOption(line, position);
    } else if (token == "egtpath") {
        // "egtpath syzygy FOLDERS": the SyzygyPath option; other kinds are not read.
        if (nextToken(line, position) == "syzygy") {
            setOption("option SyzygyPath=" + line.substr(skipBlanks(line, position)), 6);
        }
    } else if (token == "quit") {
        core.requestQuit();
        // Nothing is started for a program that is about to end.
        return false;
    } else if (token == "analyze") {
        if (game.boardInvalid) {
            reportError("current board state is invalid", line);
            return false;
        }
        analyzing = true;
        restartAnalysis = true;
    } else if (token == "new") {
        game.forceMode = false;
        game.npsLimit = 0;
        game.depthLimit = 0;
        game.fixedMoveTime = 0;
        game.fixedTime = false;
        game.boardInvalid = false;
        game.fischerandom = false;
        engine.stopSearch();
        engine.clearHash();
        engine.newGame();
        game.engineColor = Black;
    } else if (token == "undo") {
        if (game.boardInvalid || !engine.undoMove()) {
            reportError("can't undo", line);
            return false;
        }
    } else if (token == "remove") {
        if (game.boardInvalid || !engine.undoMove() || !engine.undoMove()) {
            reportError("can't remove", line);
            return false;
        }
    } else if (token == "playother") {
        game.forceMode = false;
        engine.stopSearch();
        Color other = ~engine.getBoard().sideToMove;
        if (other != game.engineColor) {
            game.engineColor = other;
            std::swap(game.timeLeft, game.opponentTime);
        }
        think();
        ponderIfAllowed();
    } else if (token == "?") {
        if (!analyzing && !engine.isPondering()) {
            // The search reports its move; it is played here, at once. The
            // last move's predicted reply is forgotten, as by every stop, also
            // when no search runs.
            engine.stopAndReport();
            engine.setPonderMove(0);
            deliverEngineMove();
        }
    } else if (token == "result") {
        if (!analyzing) engine.stopSearch();
    } else if (token == "setboard") {
        setBoard(line, position);
        if (game.boardInvalid) return false;
    } else if (token == "edit") {
        engine.stopSearch();
        game.boardInvalid = false;
        game.editBoard = engine.getBoard();
        game.editColor = White;
        game.editMode = true;
    } else if (token == "xboard") {
        core.noteMissingBook();
    } else if (token == "accepted") {
        // Nothing to do.
    } else if (isIgnoredCommand(token)) {
        // Nothing changes, so a running analysis goes on undisturbed.
        return false;
    } else if (token == "post" || token == "nopost") {
        post = token == "post";
    } else if (token == "uci") {
        engine.stopSearch();
        analyzing = false;
        return core.switchToUci(line);
    } else if (!core.runDevCommand(*this, token, line, position)) {
        reportError("unknown command", line);
        return false;
    }
    return true;
}

void XboardSession::setLevel(const std::string& line, size_t position) {
    std::string moves = nextToken(line, position);
    if (moves.empty()) return reportError("level moves expected", line);
    std::string base = nextToken(line, position);
    if (base.empty()) return reportError("level time expected", line);
    std::string inc = nextToken(line, position);
    if (inc.empty()) return reportError("level inc expected", line);
    game.fixedMoveTime = 0;
    game.fixedTime = false;
    game.level.movesPerSession = uint32_t(std::max(parseInt(moves), 0));
    size_t colon = base.find(':');
    game.level.baseMinutes = std::max(parseInt(base.substr(0, colon)), 0);
    game.level.baseSeconds =
        colon == std::string::npos ? 0 : std::max(parseInt(base.substr(colon + 1)), 0);
    // Seconds with a fraction ("0.5"); nonsense and negative values read as 0.
    double seconds = std::strtod(inc.c_str(), nullptr);
    if (!(seconds > 0)) seconds = 0;
    game.level.incrementMs = uint32_t(std::min(seconds * 1000.0, double(INT32_MAX)));
    game.level.startMoveNumber = engine.getBoard().moveNumber;
}

void XboardSession::setBoard(const std::string& line, size_t position) {
    game.boardInvalid = false;
    Board board;
    if (board.fromFen(line.c_str() + position) == nullptr) {
        printLine("tellusererror Illegal position");
        game.boardInvalid = true;
        reportError("invalid fen", line);
        return;
    }
    engine.setPosition(board);
    game.level.startMoveNumber = board.moveNumber;
}

void XboardSession::setOption(const std::string& line, size_t position) {
    size_t start = skipBlanks(line, position);
    size_t equals = line.find('=', start);
    std::string name =
        line.substr(start, equals == std::string::npos ? std::string::npos : equals - start);
    if (name.empty()) return reportError("option arg expected", line);
    const Option* option = findOption(name, true);
    if (option == nullptr) return reportError("uknown option", line);
    std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    // A value that does not read changes nothing.
    int32_t n = 0;
    if (!readOptionValue(*option, value, true, n)) return reportError("bad value", line);
    auto apply = [this, option, n, line, value] {
        // New tables must not be swapped in under a ponder or analysis search.
        if (option->type == OptionType::String) engine.stopSearch();
        OptionTarget target{engine, core.settings()};
        const char* error = option->type == OptionType::String ? option->applyText(target, value)
                                                               : option->apply(target, n);
        if (error) reportError(error, line);
    };
    if (option->stopsSearch) return changeSetting(apply);
    apply();
    restartAnalysis = true;
}

void XboardSession::editLine(const std::string& line) {
    size_t position = 0;
    std::string token = nextToken(line, position);
    if (token == "c") {
        // Only the colour of the pieces being placed changes, not the side to move.
        game.editColor = ~game.editColor;
        return;
    }
    if (token == "#") {
        // An empty board, still with the same side to move.
        Color side = game.editBoard.sideToMove;
        uint32_t moveNumber = game.editBoard.moveNumber;
        game.editBoard.clearSquares();
        game.editBoard.sideToMove = side;
        game.editBoard.moveNumber = moveNumber;
        return;
    }
    if (token == ".") {
        game.editMode = false;
        // The rebuilt board would invent a missing king and drop a second
        // one: count them on the squares as they were placed.
        int kings[2] = {0, 0};
        for (Piece p : game.editBoard.squares)
            if (pieceType(p) == King) ++kings[pieceColor(p)];
        bool valid = kings[White] == 1 && kings[Black] == 1;
        if (valid) {
            game.editBoard.epSquare = 0;
            game.editBoard.halfmoveClock = 0;
            game.editBoard.kqCastleLetters = 0;
            game.editBoard.rebuildFromSquares();
            game.editBoard.castleRights[White] = homeCastleRights(game.editBoard, White);
            game.editBoard.castleRights[Black] = homeCastleRights(game.editBoard, Black);
            game.editBoard.recompute();
            valid = game.editBoard.isValid();
        }
        if (!valid) {
            printLine("tellusererror Illegal position");
            game.boardInvalid = true;
            reportError("edit: invalid position", line);
            return;
        }
        game.editBoard.chess960 = game.fischerandom;
        engine.setPosition(game.editBoard);
        game.level.startMoveNumber = game.editBoard.moveNumber;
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
                game.editBoard.squares[square] = Piece(0);
            else
                game.editBoard.putPiece(game.editColor, int(piece) + 1, square);
            return;
        }
    }
    reportError("unknown command", line);
}

void XboardSession::think() {
    if (game.forceMode || analyzing || game.boardInvalid) return;
    const Board& board = engine.getBoard();
    if (game.engineColor != board.sideToMove) return;
    // A game already over, by mate or by rule, gets its result and no move.
    if (engine.gameResult() != ResultNone) {
        engine.stopSearch();
        checkGameEnd();
        return;
    }
    game.thinkStart = clockMs();
    engine.startSearch(moveLimits());
}

SearchLimits XboardSession::moveLimits() const {
    SearchLimits limits;
    limits.multiPV = core.settings().multiPV;
    limits.depth = game.depthLimit;
    Clock clock;
    if (game.fixedMoveTime != 0) {
        clock.fixedTime = game.fixedMoveTime;
        clock.lag = game.fixedTimeLag;
        limits.fixedTime = game.fixedTime;
    } else {
        clock.timeLeft = game.timeLeft;
        clock.increment = int32_t(std::min<uint32_t>(game.level.incrementMs, INT32_MAX));
        if (game.level.movesPerSession > 0) {
            int64_t m = game.level.movesPerSession;
            int64_t played =
                int64_t(engine.getBoard().moveNumber) - int64_t(game.level.startMoveNumber);
            clock.movesToGo = int32_t(m - ((played % m) + m) % m);
        }
    }
    const TimeBudget budget = timeBudget(clock);
    limits.softTime = budget.softTime;
    limits.hardTime = budget.hardTime;
    if (game.npsLimit != 0 && limits.softTime > 0) {
        uint64_t soft = uint64_t(limits.softTime);
        limits.nodes = game.npsLimit > UINT64_MAX / soft ? UINT64_MAX : game.npsLimit * soft / 1000;
        if (limits.nodes == 0) limits.nodes = 1;
    }
    return limits;
}

void XboardSession::ponderIfAllowed() {
    if (game.forceMode || analyzing || game.editMode || game.boardInvalid) return;
    if (game.engineColor == engine.getBoard().sideToMove) return;
    if (!engine.isPonderEnabled() || engine.isPondering()) return;
    engine.startPonder(moveLimits());
}

void XboardSession::afterEngineMove() {
    if (checkGameEnd()) return;
    int64_t left = int64_t(game.timeLeft) - int64_t(clockMs() - game.thinkStart);
    game.timeLeft = int32_t(std::max<int64_t>(left, -1));
    if (game.timeLeft == 0) game.timeLeft = -1;
    ponderIfAllowed();
}

// --- The end of the game on the board ---

// The game's end as xboard announces it; the rules are the game record's.
bool XboardSession::checkGameEnd() {
    const char* result = nullptr;
    switch (engine.gameResult()) {
    case ResultNone: return false;
    case ResultFiftyMoves: result = "1/2-1/2 {Fifty move rule}"; break;
    case ResultMaterial: result = "1/2-1/2 {Insufficient material}"; break;
    case ResultThreefold: result = "1/2-1/2 {Threefold repetition}"; break;
    case ResultWhiteMates: result = "1-0 {White mates}"; break;
    case ResultBlackMates: result = "0-1 {Black mates}"; break;
    case ResultStalemate: result = "1/2-1/2 {Stalemate}"; break;
    }
    printLine(result);
    return true;
}

// --- What the engine says ---

void XboardSession::reportError(const std::string& message, const std::string& line) {
    printLine("Error (" + message + "): " + line);
}

void XboardSession::reportIllegalMove(Move move, const std::string& /*line*/) {
    printLine("Illegal move: " + formatMove(engine.getBoard(), move));
}

// The thinking line: depth, score, centiseconds, nodes, the move pondered
// on and the line in SAN. Nothing else of a report is shown in xboard.
void XboardSession::report(const SearchReport& report) {
    if (report.flags & ReportBestMove) {
        // "move" is printed where the move is played into the game.
        postEngineMove(report);
        return;
    }
    if (!(report.flags & ReportPV) || !post) return;
    int32_t depth = (report.flags & ReportDepth) ? report.depth : 0;
    int32_t centis = (report.flags & ReportTime) ? report.time / 10 : 0;
    uint64_t nodes = (report.flags & ReportNodes) ? report.nodes : 0;
    Output::Block block(core.output());
    std::ostringstream& text = block.text();
    text << std::setw(3) << depth << "  " << std::setw(5) << xboardScore(report.score) << ' '
         << std::setw(8) << centis << ' ' << std::setw(12) << nodes;
    if (engine.isPondering() && engine.getPonderMove() != 0)
        text << " (" << moveToSan(engine.getPonderBoard(), engine.getPonderMove()) << ')';
    // Every move is written from the position it is played in, and the line
    // ends before anything that is not a legal continuation.
    Board copy = engine.getBoard();
    for (int32_t i = 0; i < report.pvLength; ++i) {
        std::string san = moveToSan(copy, report.pv[i] & MoveMask);
        if (!playOnCopy(copy, report.pv[i])) break;
        text << ' ' << san;
    }
}

// --- The engine's move: from the search to the game ---

void XboardSession::postEngineMove(const SearchReport& report) {
    {
        MutexLock lock(pendingMutex);
        pendingMove.bestMove = report.bestMove;
        pendingMove.ponderMove = (report.flags & ReportPonder) ? report.ponderMove : 0;
        pendingMove.key = engine.getBoard().key;
        pendingMove.stops = engine.stopsSoFar();
        movePending = true;
    }
    pendingSignal.set();
}

// Runs with the line mutex held.
void XboardSession::deliverEngineMove() {
    PendingMove move;
    {
        MutexLock lock(pendingMutex);
        if (!movePending) return;
        move = pendingMove;
        movePending = false;
    }
    // A search stopped after it had reported (it ended just as the stop
    // came) has no move; nor has one made while analysing.
    bool stopped = engine.stopsSoFar() != move.stops;
    // The search that made the move is over or about to be: wait for it.
    engine.stopSearch();
    const Board& board = engine.getBoard();
    if (stopped || !active() || analyzing || board.key != move.key) return;
    Move legal = findLegalMove(board, move.bestMove);
    if (legal == 0) {
        checkGameEnd();
        return;
    }
    printLine("move " + moveText(board, legal));
    if (game.fixedMoveTime > 0) {
        // How late the move came beyond its budget: kept back from later ones.
        Clock clock;
        clock.fixedTime = game.fixedMoveTime;
        clock.lag = game.fixedTimeLag;
        int64_t late = int64_t(clockMs() - game.thinkStart) - int64_t(timeBudget(clock).softTime);
        if (late > game.fixedTimeLag)
            game.fixedTimeLag = int32_t(std::min<int64_t>(late, game.fixedMoveTime / 4));
    }
    if (!engine.playMove(legal, nullptr)) return;
    engine.setPonderMove(move.ponderMove);
    // Settings changed while the engine thought apply from its next search on.
    applyDeferredSettings();
    afterEngineMove();
}

void XboardSession::serviceLoop() {
    for (;;) {
        pendingSignal.wait();
        {
            MutexLock lock(pendingMutex);
            if (serviceQuit) return;
            // Played already by the command thread.
            if (!movePending) continue;
        }
        MutexLock lock(core.lineMutex());
        deliverEngineMove();
        answerPings();
    }
}

} // namespace quill
