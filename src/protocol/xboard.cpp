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

void XboardSession::changeSetting(std::function<bool()> change) {
    // A move that arrived since the line began is played before anything stops.
    if (!analyzing) deliverEngineMove();
    if (thinkingOnMove()) {
        deferredSettings.push_back(std::move(change));
        return;
    }
    const Move predicted = engine.isPondering() ? engine.getPonderMove() : 0;
    engine.stopSearch();
    change();
    if (predicted != 0) {
        engine.setPonderMove(predicted);
        ponderIfAllowed();
    }
}

void XboardSession::applyDeferredSettings() {
    std::vector<std::function<bool()>> changes;
    changes.swap(deferredSettings);
    for (auto& change : changes) {
        // New tables must not be swapped in under a ponder or analysis search.
        engine.stopSearch();
        change();
    }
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

// --- The commands ---

const XboardSession::Command* XboardSession::findCommand(const std::string& token) {
    using enum OnSearch;
    using X = XboardSession;
    // clang-format off
    static const Command commands[] = {
        // name         on a search  the argument's error     handler
        {"go",          Stop,        nullptr,                 &X::cmdGo},
        {"time",        Keep,        "time arg expected",     &X::cmdTime},
        {"otim",        Keep,        "otim arg expected",     &X::cmdOtim},
        {"force",       Stop,        nullptr,                 &X::cmdForce},
        {"white",       Stop,        nullptr,                 &X::cmdColour},
        {"black",       Stop,        nullptr,                 &X::cmdColour},
        {"level",       Keep,        nullptr,                 &X::cmdLevel},
        {"st",          Keep,        "st arg expected",       &X::cmdSt},
        {"sd",          Keep,        "sd arg expected",       &X::cmdSd},
        {"nps",         Keep,        "nps arg expected",      &X::cmdNps},
        {"ping",        Keep,        "ping arg expected",     &X::cmdPing},
        {"memory",      Hold,        "memory arg expected",   &X::cmdMemory},
        {"protover",    Keep,        "protover arg expected", &X::cmdProtover},
        {"variant",     Keep,        "variant arg expected",  &X::cmdVariant},
        {"easy",        Keep,        nullptr,                 &X::cmdEasy},
        {"hard",        Keep,        nullptr,                 &X::cmdHard},
        {"exit",        Stop,        nullptr,                 &X::cmdExit},
        {"cores",       Hold,        "cores arg expected",    &X::cmdCores},
        {"option",      Hold,        nullptr,                 &X::cmdOption},
        {"egtpath",     Hold,        nullptr,                 &X::cmdEgtpath},
        {"quit",        Keep,        nullptr,                 &X::cmdQuit},
        {"analyze",     Restart,     nullptr,                 &X::cmdAnalyze},
        {"new",         Stop,        nullptr,                 &X::cmdNew},
        {"undo",        Keep,        nullptr,                 &X::cmdUndo},
        {"remove",      Keep,        nullptr,                 &X::cmdRemove},
        {"playother",   Stop,        nullptr,                 &X::cmdPlayother},
        {"?",           Keep,        nullptr,                 &X::cmdMoveNow},
        {"result",      Stop,        nullptr,                 &X::cmdResult},
        {"setboard",    Keep,        nullptr,                 &X::cmdSetboard},
        {"edit",        Stop,        nullptr,                 &X::cmdEdit},
        {"xboard",      Keep,        nullptr,                 &X::cmdXboard},
        {"accepted",    Keep,        nullptr,                 &X::cmdAccepted},
        {"post",        Keep,        nullptr,                 &X::cmdPost},
        {"nopost",      Keep,        nullptr,                 &X::cmdPost},
        {"uci",         Stop,        nullptr,                 &X::cmdUci},
        // Nothing asked of this engine: answers to its features, facts about
        // the opponent and the server, the analysis status request ".", and
        // the optional "hint" and "bk".
        {"rejected",    Keep,        nullptr,                 &X::cmdIgnored},
        {"random",      Keep,        nullptr,                 &X::cmdIgnored},
        {"computer",    Keep,        nullptr,                 &X::cmdIgnored},
        {"name",        Keep,        nullptr,                 &X::cmdIgnored},
        {"rating",      Keep,        nullptr,                 &X::cmdIgnored},
        {"ics",         Keep,        nullptr,                 &X::cmdIgnored},
        {".",           Keep,        nullptr,                 &X::cmdIgnored},
        {"hint",        Keep,        nullptr,                 &X::cmdIgnored},
        {"bk",          Keep,        nullptr,                 &X::cmdIgnored},
    };
    // clang-format on
    for (const Command& command : commands)
        if (token == command.name) return &command;
    return nullptr;
}

bool XboardSession::command(const std::string& line) {
    Request request(line);
    request.token = nextToken(line, request.position);
    const std::string& token = request.token;
    Act act;
    OnSearch onSearch = OnSearch::Keep;
    // Editing takes every line but the two an interface may send at any
    // time: a "quit" must end the program, a "ping" must be answered.
    if (edit.active() && token != "quit" && token != "ping") {
        editLine(token, line);
    } else if (token.empty()) {
        act.accepted = false;
    } else if (Move candidate = parseMoveAt(engine.getInputBoard(), token.c_str())) {
        act.accepted = playOpponentMove(candidate, line);
    } else if (const Command* entry = findCommand(token)) {
        if (entry->argumentMissing) {
            request.argument = nextToken(line, request.position);
            if (request.argument.empty()) {
                reportError(entry->argumentMissing, line);
                return finishLine(false, false);
            }
        }
        act = (this->*entry->read)(request);
        onSearch = act.onSearch.value_or(entry->onSearch);
    } else if (!core.runDevCommand(*this, token, line, request.position)) {
        reportError("unknown command", line);
        act.accepted = false;
    }
    if (!act.run) return finishLine(act.accepted, false);
    switch (onSearch) {
    case OnSearch::Keep:
    case OnSearch::Restart: act.accepted = act.run(); break;
    case OnSearch::Stop:
        engine.stopSearch();
        act.accepted = act.run();
        break;
    case OnSearch::Hold:
        changeSetting(std::move(act.run));
        act.accepted = true;
        break;
    }
    return finishLine(act.accepted, onSearch == OnSearch::Hold || onSearch == OnSearch::Restart);
}

// The analysis starts again when the line changed what it searches (the
// position, a setting) or stopped it; "ping", "post", clock and level
// commands leave it running.
bool XboardSession::finishLine(bool accepted, bool changed) {
    if ((changed || !engine.isSearching()) && active() && !core.quitRequested() &&
        !game.boardInvalid && !edit.active() && analyzing) {
        SearchLimits limits;
        limits.multiPV = core.settings().multiPV;
        // Analysis lasts until the interface moves on, even where nothing is
        // left to search (a mate found, a dead draw).
        limits.infinite = true;
        engine.startSearch(limits);
    }
    return accepted;
}

// A move of the opponent, read against the position before a predicted
// reply. It is checked before anything stops a running search.
bool XboardSession::playOpponentMove(Move candidate, const std::string& line) {
    const Board& input = engine.getInputBoard();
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

XboardSession::Act XboardSession::cmdGo(Request& r) {
    if (game.boardInvalid) {
        reportError("current board state is invalid", r.line);
        return Act::refused();
    }
    // A ponder search ends first: its predicted move is not on the board.
    return Act::always([this] {
        game.forceMode = false;
        game.engineColor = engine.getBoard().sideToMove;
        think();
    });
}

XboardSession::Act XboardSession::cmdTime(Request& r) {
    return Act::always([this, centis = r.argument] {
        game.fixedTime = false;
        game.timeLeft = centisToMs(centis);
    });
}

XboardSession::Act XboardSession::cmdOtim(Request& r) {
    return Act::always([this, centis = r.argument] {
        game.fixedTime = false;
        game.opponentTime = centisToMs(centis);
    });
}

XboardSession::Act XboardSession::cmdForce(Request&) {
    return Act::always([this] { game.forceMode = true; });
}

XboardSession::Act XboardSession::cmdColour(Request& r) {
    return Act([this, token = r.token, line = r.line] {
        Color colour = token == "white" ? White : Black;
        game.engineColor = ~colour;
        if (engine.setSideToMove(colour)) return true;
        reportError("can't set stm to " + token, line);
        return false;
    });
}

XboardSession::Act XboardSession::cmdLevel(Request& r) {
    std::string moves = nextToken(r.line, r.position);
    if (moves.empty()) {
        reportError("level moves expected", r.line);
        return Act{};
    }
    std::string base = nextToken(r.line, r.position);
    if (base.empty()) {
        reportError("level time expected", r.line);
        return Act{};
    }
    std::string inc = nextToken(r.line, r.position);
    if (inc.empty()) {
        reportError("level inc expected", r.line);
        return Act{};
    }
    return Act::always([this, moves, base, inc] {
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
    });
}

XboardSession::Act XboardSession::cmdSt(Request& r) {
    const int64_t n = parseInt(r.argument);
    return Act::always([this, n] {
        game.fixedTime = true;
        game.fixedMoveTime = n < 1 ? -1 : int32_t(std::min<int64_t>(n * 1000, INT32_MAX));
    });
}

XboardSession::Act XboardSession::cmdSd(Request& r) {
    const int32_t n = parseInt(r.argument);
    return Act::always(
        [this, n] { game.depthLimit = int8_t(n < 1 ? 1 : std::min(n, MaxIterations)); });
}

XboardSession::Act XboardSession::cmdNps(Request& r) {
    return Act::always([this, n = parseUint64(r.argument)] { game.npsLimit = n; });
}

// On its own move the engine answers after the move: the interface takes
// the "pong" for a sign that everything before it is done.
XboardSession::Act XboardSession::cmdPing(Request& r) {
    return Act::always([this, number = r.argument] {
        unansweredPings.push_back(number);
        answerPings();
    });
}

bool XboardSession::readCount(const Request& r, int32_t most, int32_t& count) {
    int64_t n = 0;
    if (!readInteger(r.argument, n)) {
        reportError("bad value", r.line);
        return false;
    }
    count = int32_t(std::clamp<int64_t>(n, 1, most));
    return true;
}

XboardSession::Act XboardSession::cmdMemory(Request& r) {
    int32_t size = 0;
    if (!readCount(r, INT32_MAX, size)) return Act::refused();
    return Act::always([this, size, line = r.line] {
        if (!engine.setHashSize(size)) reportError("couldn't adjust memory", line);
    });
}

XboardSession::Act XboardSession::cmdProtover(Request&) {
    return Act::always([this] {
        printLine(std::string(FeaturesBeforeOptions) + xboardFeatureOptions() + " myname=\"" +
                  EngineName + "\" done=1");
    });
}

XboardSession::Act XboardSession::cmdVariant(Request& r) {
    if (r.argument != "normal" && r.argument != "fischerandom") {
        reportError("unsupported variant", r.line);
        return Act::refused();
    }
    return Act::always(
        [this, random = r.argument == "fischerandom"] { game.fischerandom = random; });
}

// Pondering off ends a ponder search; a search for the move or an analysis
// goes on.
XboardSession::Act XboardSession::cmdEasy(Request&) {
    if (!engine.isPonderEnabled()) return Act{};
    Act off = Act::always([this] { engine.setPonderEnabled(false); });
    if (engine.isPondering()) off.onSearch = OnSearch::Stop;
    return off;
}

XboardSession::Act XboardSession::cmdHard(Request&) {
    if (engine.isPonderEnabled()) return Act{};
    return Act::always([this] {
        engine.setPonderEnabled(true);
        ponderIfAllowed();
    });
}

XboardSession::Act XboardSession::cmdExit(Request& r) {
    if (!analyzing) {
        reportError("not analyzing", r.line);
        return Act::refused();
    }
    return Act::always([this] { analyzing = false; });
}

XboardSession::Act XboardSession::cmdCores(Request& r) {
    int32_t cores = 0;
    if (!readCount(r, MaxThreads, cores)) return Act::refused();
    return Act::always([this, cores] { engine.setMaxThreads(cores); });
}

// "option NAME=VALUE": an option that needs the search stopped holds it,
// any other restarts an analysis.
XboardSession::Act XboardSession::cmdOption(Request& r) {
    const std::string& line = r.line;
    size_t start = skipBlanks(line, r.position);
    size_t equals = line.find('=', start);
    std::string name =
        line.substr(start, equals == std::string::npos ? std::string::npos : equals - start);
    if (name.empty()) {
        reportError("option arg expected", line);
        return Act{};
    }
    const Option* option = findOption(name, true);
    if (option == nullptr) {
        reportError("uknown option", line);
        return Act{};
    }
    std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
    // A value that does not read changes nothing.
    int32_t n = 0;
    if (!readOptionValue(*option, value, true, n)) {
        reportError("bad value", line);
        return Act{};
    }
    Act set = Act::always([this, option, n, line, value] {
        OptionTarget target{engine, core.settings()};
        const char* error = option->type == OptionType::String ? option->applyText(target, value)
                                                               : option->apply(target, n);
        if (error) reportError(error, line);
    });
    set.onSearch = option->stopsSearch ? OnSearch::Hold : OnSearch::Restart;
    return set;
}

// "egtpath syzygy FOLDERS": the SyzygyPath option; other kinds are not read.
XboardSession::Act XboardSession::cmdEgtpath(Request& r) {
    if (nextToken(r.line, r.position) != "syzygy") return Act{};
    const std::string line = "option SyzygyPath=" + r.line.substr(skipBlanks(r.line, r.position));
    Request option(line, 6);
    return cmdOption(option);
}

// Nothing is started for a program that is about to end.
XboardSession::Act XboardSession::cmdQuit(Request&) {
    return Act([this] {
        core.requestQuit();
        return false;
    });
}

// The analysis itself starts as the line ends.
XboardSession::Act XboardSession::cmdAnalyze(Request& r) {
    if (game.boardInvalid) {
        reportError("current board state is invalid", r.line);
        return Act::refused();
    }
    return Act::always([this] { analyzing = true; });
}

XboardSession::Act XboardSession::cmdNew(Request&) {
    return Act::always([this] {
        game.forceMode = false;
        game.npsLimit = 0;
        game.depthLimit = 0;
        game.fixedMoveTime = 0;
        game.fixedTime = false;
        game.boardInvalid = false;
        game.fischerandom = false;
        engine.clearHash();
        engine.newGame();
        game.engineColor = Black;
    });
}

XboardSession::Act XboardSession::cmdUndo(Request& r) {
    return Act([this, line = r.line] {
        if (!game.boardInvalid && engine.undoMove()) return true;
        reportError("can't undo", line);
        return false;
    });
}

XboardSession::Act XboardSession::cmdRemove(Request& r) {
    return Act([this, line = r.line] {
        if (!game.boardInvalid && engine.undoMove() && engine.undoMove()) return true;
        reportError("can't remove", line);
        return false;
    });
}

XboardSession::Act XboardSession::cmdPlayother(Request&) {
    return Act::always([this] {
        game.forceMode = false;
        Color other = ~engine.getBoard().sideToMove;
        if (other != game.engineColor) {
            game.engineColor = other;
            std::swap(game.timeLeft, game.opponentTime);
        }
        think();
        ponderIfAllowed();
    });
}

// "?": move now. The search reports its move, which is played here, at once;
// an analysis or a ponder search has none to play.
XboardSession::Act XboardSession::cmdMoveNow(Request&) {
    if (analyzing || engine.isPondering()) return Act{};
    return Act::always([this] {
        engine.stopAndReport();
        // The last move's predicted reply is forgotten, as by every stop,
        // also when no search runs.
        engine.setPonderMove(0);
        deliverEngineMove();
    });
}

// The game is over: the engine stops thinking; an analysis goes on.
XboardSession::Act XboardSession::cmdResult(Request&) {
    if (analyzing) return Act{};
    return Act::always([] {});
}

// A position that does not read leaves the search alone; setting one stops it.
XboardSession::Act XboardSession::cmdSetboard(Request& r) {
    game.boardInvalid = false;
    Board board;
    if (board.fromFen(r.line.c_str() + r.position) == nullptr) {
        printLine("tellusererror Illegal position");
        game.boardInvalid = true;
        reportError("invalid fen", r.line);
        return Act::refused();
    }
    return Act::always([this, board] {
        engine.setPosition(board);
        game.level.startMoveNumber = board.moveNumber;
    });
}

XboardSession::Act XboardSession::cmdEdit(Request&) {
    return Act::always([this] {
        game.boardInvalid = false;
        edit.begin(engine.getBoard());
    });
}

XboardSession::Act XboardSession::cmdXboard(Request&) {
    return Act::always([this] { core.noteMissingBook(); });
}

XboardSession::Act XboardSession::cmdAccepted(Request&) { return Act{}; }

// Nothing changes, so a running analysis goes on undisturbed.
XboardSession::Act XboardSession::cmdIgnored(Request&) { return Act(nullptr, false); }

XboardSession::Act XboardSession::cmdPost(Request& r) {
    return Act::always([this, on = r.token == "post"] { post = on; });
}

// The rest of the program speaks UCI, this line first.
XboardSession::Act XboardSession::cmdUci(Request& r) {
    return Act([this, line = r.line] {
        analyzing = false;
        return core.switchToUci(line);
    });
}

// --- Edit mode ---

void XboardSession::editLine(const std::string& word, const std::string& line) {
    switch (edit.take(word)) {
    case BoardEdit::Step::Editing: return;
    case BoardEdit::Step::Unknown: return reportError("unknown command", line);
    case BoardEdit::Step::Invalid:
        printLine("tellusererror Illegal position");
        game.boardInvalid = true;
        return reportError("edit: invalid position", line);
    case BoardEdit::Step::Done: break;
    }
    Board board = edit.board();
    board.chess960 = game.fischerandom;
    engine.setPosition(board);
    game.level.startMoveNumber = board.moveNumber;
}

void BoardEdit::begin(const Board& board) {
    edited = board;
    colour = White;
    editing = true;
}

BoardEdit::Step BoardEdit::take(const std::string& word) {
    if (word == "c") {
        // Only the colour of the pieces being placed changes, not the side to move.
        colour = ~colour;
        return Step::Editing;
    }
    if (word == "#") {
        // An empty board, still with the same side to move.
        Color side = edited.sideToMove;
        uint32_t moveNumber = edited.moveNumber;
        edited.clearSquares();
        edited.sideToMove = side;
        edited.moveNumber = moveNumber;
        return Step::Editing;
    }
    if (word == ".") {
        editing = false;
        return finish() ? Step::Done : Step::Invalid;
    }
    static const std::string pieceLetters = "PNBRQKX";
    if (word.size() == 3) {
        size_t piece = pieceLetters.find(char(std::toupper(static_cast<unsigned char>(word[0]))));
        int file = std::tolower(static_cast<unsigned char>(word[1])) - 'a';
        int rank = word[2] - '1';
        if (piece != std::string::npos && file >= 0 && file < 8 && rank >= 0 && rank < 8) {
            int square = makeSquare(file, 7 - rank);
            if (pieceLetters[piece] == 'X')
                edited.squares[square] = Piece(0);
            else
                edited.putPiece(colour, int(piece) + 1, square);
            return Step::Editing;
        }
    }
    return Step::Unknown;
}

bool BoardEdit::finish() {
    // The rebuilt board would invent a missing king and drop a second one:
    // count them on the squares as they were placed.
    int kings[2] = {0, 0};
    for (Piece p : edited.squares)
        if (pieceType(p) == King) ++kings[pieceColor(p)];
    if (kings[White] != 1 || kings[Black] != 1) return false;
    edited.epSquare = 0;
    edited.halfmoveClock = 0;
    edited.kqCastleLetters = 0;
    edited.rebuildFromSquares();
    edited.castleRights[White] = homeCastleRights(edited, White);
    edited.castleRights[Black] = homeCastleRights(edited, Black);
    edited.recompute();
    return edited.isValid();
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
    if (game.forceMode || analyzing || edit.active() || game.boardInvalid) return;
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
