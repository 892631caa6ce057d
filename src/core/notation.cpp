#include "core/notation.h"

namespace quill {

namespace {

bool isFile(char c) { return c >= 'a' && c <= 'h'; }
bool isRank(char c) { return c >= '1' && c <= '8'; }
bool isO(char c) { return c == 'O' || c == 'o'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Promotion letter (either case) to its piece type, or NoPiece.
PieceType promotionOf(char c) {
    switch (lower(c)) {
    case 'n': return Knight;
    case 'b': return Bishop;
    case 'r': return Rook;
    case 'q': return Queen;
    default: return NoPiece;
    }
}

char* writeSquare(char* out, Square s) {
    *out++ = char('a' + fileOf(s));
    *out++ = char('8' - rowOf(s));
    return out;
}

// The castling move of the side to move towards one wing, if it has the right.
Move castlingMove(const Board& b, bool kingSide) {
    Color us = b.sideToMove;
    int nibble = kingSide ? b.castleRights[us] & 15 : b.castleRights[us] >> 4;
    if (!nibble) return 0;
    Square k = b.kingSquare[us];
    return makeMove(k, makeSquare(kingSide ? 6 : 2, rowOf(k)), MoveCastling);
}

// The rook square of a castling move, from the rights of the side to move;
// SqNone without the right.
Square castlingRook(const Board& b, Move m) {
    int rights = b.castleRights[b.sideToMove];
    int nibble = fileOf(moveTo(m)) >= 4 ? rights & 15 : rights >> 4;
    return nibble ? makeSquare(nibble - 1, rowOf(moveTo(m))) : SqNone;
}

// After "O": an optional '-' and a second O. Returns the position after it,
// or null.
const char* readSecondO(const char* p) {
    if (*p == '-') ++p;
    return isO(*p) ? p + 1 : nullptr;
}

// Optional check marks: '+', then a second '+' or a '#'.
const char* skipCheckMarks(const char* p) {
    if (*p == '+') ++p;
    if (*p == '+' || *p == '#') ++p;
    return p;
}

} // namespace

Move parseCoordMove(const char*& cursor) {
    const char* p = cursor;
    if (!p) return 0;
    // Each character is tested before the next one is read.
    if (!isFile(p[0]) || !isRank(p[1]) || !isFile(p[2]) || !isRank(p[3])) return 0;
    Square from = makeSquare(p[0] - 'a', '8' - p[1]);
    Square to = makeSquare(p[2] - 'a', '8' - p[3]);
    p += 4;
    Move m = makeMove(from, to);
    if (PieceType promo = promotionOf(*p)) {
        m |= Move(promo) << 12;
        ++p;
    }
    // a8a8 encodes as 0, "no move": a failure, so the cursor stays.
    if (m == MoveNone) return 0;
    cursor = p;
    return m;
}

Move parseMove(const Board& b, const char*& cursor) {
    const char* p = cursor;
    if (!p || !*p) return 0;
    Color us = b.sideToMove;
    if (isO(*p)) {
        p = readSecondO(p + 1);
        if (!p) return 0;
        bool queenSide = false;
        if (*p == '-') ++p; // a trailing '-' is consumed
        if (isO(*p)) {
            queenSide = true;
            ++p;
        }
        Move m = castlingMove(b, !queenSide);
        if (m) cursor = p;
        return m;
    }

    Move m = parseCoordMove(p);
    if (!m) return 0;
    Square from = moveFrom(m), to = moveTo(m);
    Piece piece = b.pieceOn(from), target = b.pieceOn(to);
    if (pieceType(piece) != King) {
        if (target != NoPieceCode)
            m |= MoveCapture;
        else if (pieceType(piece) == Pawn && b.epSquare && to == b.epSquare)
            m = (m & ~Move(0x7000)) | MoveEnPassant;
        cursor = p;
        return m;
    }
    // Castling as a king move: two files or more along the king's row, or
    // onto the very rook a castling right names (Chess960). Other king moves,
    // onto an own rook or not, keep their squares.
    int rights = pieceColor(piece) == us ? b.castleRights[us] : 0;
    int wing = -1; // 0 king side, 1 queen side
    if (rowOf(from) == rowOf(to)) {
        int fileDistance =
            fileOf(from) > fileOf(to) ? fileOf(from) - fileOf(to) : fileOf(to) - fileOf(from);
        bool ontoOwnRook = target == makePiece(Rook, us) && rowOf(to) == backRow(us);
        if (ontoOwnRook && (rights & 15) == fileOf(to) + 1)
            wing = 0;
        else if (ontoOwnRook && (rights >> 4) == fileOf(to) + 1)
            wing = 1;
        else if (fileDistance >= 2)
            wing = fileOf(to) > fileOf(from) ? 0 : 1;
    }
    if (wing >= 0) {
        int nibble = wing == 0 ? rights & 15 : rights >> 4;
        if (!nibble) return 0;
        cursor = p;
        return makeMove(from, makeSquare(wing == 0 ? 6 : 2, rowOf(from)), MoveCastling);
    }
    if (target != NoPieceCode) m |= MoveCapture;
    cursor = p;
    return m;
}

Move parseMoveAt(const Board& b, const char* text) { return parseMove(b, text); }

char* writeCoordMove(char* out, Move m, bool castleAsOO) {
    m &= MoveMask;
    if (m == 0 || m == NullMove) {
        for (int i = 0; i < 4; ++i) *out++ = '0';
        return out;
    }
    if (castleAsOO && isCastling(m)) {
        const char* text = fileOf(moveTo(m)) > 3 ? "O-O" : "O-O-O";
        while (*text) *out++ = *text++;
        return out;
    }
    out = writeSquare(out, moveFrom(m));
    out = writeSquare(out, moveTo(m));
    PieceType promo = movePromo(m);
    if (promo >= Knight && promo <= Queen) *out++ = "  nbrq"[promo];
    return out;
}

std::string formatCoordMove(const Board& b, Move m, bool kingTakesRook) {
    char buffer[8];
    m &= MoveMask;
    if (kingTakesRook && isCastling(m) && m != NullMove) {
        Square rook = castlingRook(b, m);
        if (rook != SqNone) m = makeMove(moveFrom(m), rook);
    }
    return std::string(buffer, writeCoordMove(buffer, m, false));
}

std::string formatMove(const Board& b, Move m) {
    m &= MoveMask;
    if (b.chess960 && b.kqCastleLetters && isCastling(m) && m != NullMove) {
        char buffer[8];
        return std::string(buffer, writeCoordMove(buffer, m, true));
    }
    // In Chess960 the king takes its own rook.
    return formatCoordMove(b, m, b.chess960);
}

std::string moveToSan(const Board& b, Move m) {
    m &= MoveMask;
    if (m == NullMove) return "...";
    // Only a legal move has a SAN; anything else is written in coordinates.
    if (!b.isValidMove(m)) {
        char buffer[8];
        return std::string(buffer, writeCoordMove(buffer, m, false));
    }
    Bitboard discoverers = b.discoveredCandidates(b.sideToMove, b.kingSquare[~b.sideToMove]);
    bool check = b.givesCheck(m, discoverers);
    std::string san;
    Square from = moveFrom(m), to = moveTo(m);
    if (isCastling(m)) {
        san = fileOf(to) < 4 ? "O-O-O" : "O-O";
    } else {
        PieceType type = pieceType(b.pieceOn(from));
        if (type != Pawn) san += "  NBRQK"[type];
        // Other pieces of the same type that can go to the same square.
        int fileOthers = 0, rankOthers = 0;
        bool sharesFile = false;
        Move legal[MaxMoves];
        const int count = b.genLegal(legal);
        for (int i = 0; i < count; ++i) {
            const Move other = legal[i];
            if (other == m || moveTo(other) != to || isCastling(other)) continue;
            if (pieceType(b.pieceOn(moveFrom(other))) != type) continue;
            if (movePromo(m) && movePromo(other) && movePromo(other) != movePromo(m)) continue;
            if (moveFrom(other) == from) continue; // the same piece, another promotion
            if (fileOf(moveFrom(other)) != fileOf(from))
                ++fileOthers;
            else
                sharesFile = true;
            if (rowOf(moveFrom(other)) != rowOf(from)) ++rankOthers;
        }
        bool capture = isCapture(m);
        bool writeFile = (type == Pawn && capture) || fileOthers != 0;
        // The rank is left out when the file alone tells the pieces apart.
        bool writeRank = rankOthers != 0 && !(writeFile && rankOthers == 1 && !sharesFile);
        if (writeFile) san += char('a' + fileOf(from));
        if (writeRank) san += char('8' - rowOf(from));
        if (capture) san += 'x';
        san += char('a' + fileOf(to));
        san += char('8' - rowOf(to));
        if (PieceType promo = movePromo(m)) {
            san += '=';
            san += "  NBRQ "[promo <= Queen ? promo : 6];
        }
    }
    if (check) {
        Board after = b;
        UndoInfo undo;
        after.makeMove(m, undo, true);
        san += after.countLegalMoves() > 0 ? '+' : '#';
    }
    return san;
}

Move parseSan(const Board& b, const char*& cursor) {
    const char* start = cursor;
    if (!start) return 0;
    const char* p = start;
    Color us = b.sideToMove;

    if (isO(*p)) {
        p = readSecondO(p + 1);
        if (!p) return 0;
        bool queenSide = false;
        if (isO(*p)) {
            queenSide = true;
            ++p;
        } else if (p[0] == '-' && isO(p[1])) {
            queenSide = true;
            p += 2;
        }
        Square k = b.kingSquare[us];
        Move m = makeMove(k, makeSquare(queenSide ? 2 : 6, rowOf(k)), MoveCastling);
        if (!b.isValidMove(m)) return 0;
        cursor = skipCheckMarks(p);
        return m;
    }

    PieceType type = Pawn;
    switch (*p) {
    case 'N': type = Knight; break;
    case 'B': type = Bishop; break;
    case 'R': type = Rook; break;
    case 'Q': type = Queen; break;
    case 'K': type = King; break;
    case 'P': type = Pawn; break;
    default: type = NoPiece; break;
    }
    if (type == NoPiece) {
        type = Pawn;
    } else if (!*++p) {
        return 0;
    }

    // Two square parts, each an optional file and an optional rank, with an
    // optional separator between them.
    int file1 = -1, row1 = -1, file2 = -1, row2 = -1;
    if (isFile(lower(*p))) file1 = lower(*p++) - 'a';
    if (isRank(*p)) row1 = '8' - *p++;
    if (*p == '-' || *p == 'x' || *p == ':') ++p;
    if (isFile(lower(*p))) file2 = lower(*p++) - 'a';
    if (isRank(*p)) row2 = '8' - *p++;

    int fromFile = -1, fromRow = -1, toFile, toRow;
    if (file1 >= 0 && row1 >= 0 && (file2 >= 0 || row2 >= 0)) {
        // Long algebraic: the first part is the source square.
        Piece piece = b.pieceOn(makeSquare(file1, row1));
        if (piece == NoPieceCode || pieceColor(piece) != us) return 0;
        type = pieceType(piece);
        fromFile = file1, fromRow = row1, toFile = file2, toRow = row2;
    } else if (file1 >= 0 && row1 >= 0) {
        toFile = file1, toRow = row1;
    } else if (file2 < 0) {
        if (row2 >= 0 || file1 < 0) return 0;
        toFile = file1, toRow = row1;
    } else {
        fromFile = file1, fromRow = row1, toFile = file2, toRow = row2;
    }
    if (toFile < 0 || toRow < 0) return 0;

    PieceType promo = NoPiece;
    if (type == Pawn) {
        if (*p == '=') ++p;
        if ((promo = promotionOf(*p)) != NoPiece) ++p;
    }
    p = skipCheckMarks(p);

    // Candidates: the legal moves, castling also as the king's move onto its
    // rook and as the rook's move onto the king. A plain move that fits wins
    // over those castling forms (a Chess960 king step can share the squares
    // of the castling move).
    Move found = 0, foundCastle = 0;
    int plainMatches = 0, castleMatches = 0;
    auto fits = [&](Square from, Square to, PieceType moverType, PieceType movePromoType) {
        return moverType == type && movePromoType == promo && fileOf(to) == toFile &&
               rowOf(to) == toRow && (fromFile < 0 || fileOf(from) == fromFile) &&
               (fromRow < 0 || rowOf(from) == fromRow);
    };
    Move legal[MaxMoves];
    const int count = b.genLegal(legal);
    for (int i = 0; i < count; ++i) {
        const Move m = legal[i];
        Square from = moveFrom(m), to = moveTo(m);
        if (!isCastling(m)) {
            if (fits(from, to, pieceType(b.pieceOn(from)), movePromo(m))) {
                found = m;
                ++plainMatches;
            }
            continue;
        }
        Square rook = castlingRook(b, m);
        if (fits(from, to, King, NoPiece) || (rook != SqNone && fits(from, rook, King, NoPiece)) ||
            (rook != SqNone && fits(rook, from, Rook, NoPiece))) {
            foundCastle = m;
            ++castleMatches;
        }
    }
    Move result = plainMatches == 1                         ? found
                  : plainMatches == 0 && castleMatches == 1 ? foundCastle
                                                            : 0;
    if (result) cursor = p;
    return result;
}

std::string boardDrawing(const Board& b) {
    static const char Letters[] = " PNBRQK  pnbrqk";
    std::string text;
    for (int row = 0; row < 8; ++row) {
        for (int part = 0; part < 3; ++part) {
            for (int file = 0; file < 8; ++file) {
                bool light = (file + row) % 2 == 0;
                Piece p = b.pieceOn(makeSquare(file, row));
                char letter = p < 15 ? Letters[p] : ' ';
                char edge = light ? '#' : ' ';
                if (part == 1) {
                    text += {edge, ' ', letter, ' ', edge};
                } else {
                    text.append(5, edge);
                }
            }
            text += '\n';
        }
    }
    return text + "fen: " + b.fen() + "\n";
}

} // namespace quill
