// The option table and the texts both protocols build from it.
#include "protocol/options.h"

#include <algorithm>
#include <cctype>
#include <iterator>

#include "core/text.h"
#include "engine/engine.h"
#include "protocol/tokens.h"
#include "search/search.h"
#include "search/tablebase_search.h"
#include "tablebase/tablebase.h"

namespace quill {

namespace {

// The Hash row is open above, so a size beyond MaxHashMb arrives here unlowered and the engine may
// fail to set it.
const char* applyHash(OptionTarget& t, int32_t mb) {
    return t.engine.setHashSize(mb) ? nullptr : "couldn't set hash size";
}
const char* applyClearHash(OptionTarget& t, int32_t) {
    t.engine.clearHash();
    return nullptr;
}
const char* applyPonder(OptionTarget& t, int32_t on) {
    t.engine.setPonderEnabled(on != 0);
    return nullptr;
}
const char* applyOwnBook(OptionTarget& t, int32_t on) {
    t.engine.setOwnBook(on != 0);
    return nullptr;
}
const char* applyMultiPV(OptionTarget& t, int32_t lines) {
    // Kept in two places: the protocols read the settings, the search side goes by the engine's
    // own value. Both must change together.
    t.settings.multiPV = lines;
    t.engine.setMultiPV(lines);
    return nullptr;
}
const char* applyChess960(OptionTarget& t, int32_t on) {
    t.settings.chess960Castling = on != 0;
    return nullptr;
}
const char* applyThreads(OptionTarget& t, int32_t n) {
    const int32_t running = t.engine.setThreads(n);
    if (running >= n) return nullptr;
    // Fewer threads could be made than asked (no memory for more): say how many run.
    static std::string message;
    // With 8 asked and 5 running this reads "only 5 of 8 threads could be started"; the 5 stay in
    // use.
    message = "only " + std::to_string(running) + " of " + std::to_string(n) +
              " threads could be started";
    // The pointer outlives the call because the string is static, but the next shortfall
    // overwrites the text, so a caller that keeps it must copy it first.
    return message.c_str();
}
const char* applyLimitStrength(OptionTarget& t, int32_t on) {
    t.engine.setLimitStrength(on != 0);
    return nullptr;
}
const char* applyElo(OptionTarget& t, int32_t elo) {
    t.engine.setElo(elo);
    return nullptr;
}
const char* applyNullMove(OptionTarget& t, int32_t on) {
    t.engine.setNullMove(on != 0);
    return nullptr;
}
const char* applyMoveOverhead(OptionTarget& t, int32_t ms) {
    t.settings.moveOverheadMs = ms;
    return nullptr;
}

// Endgame tablebases: the folders (the prober reports what it found), and
// how the search uses them.
const char* applySyzygyPath(OptionTarget& t, const std::string& folders) {
    t.engine.setTablebasePath(folders);
    return nullptr;
}
const char* applySyzygyDepth(OptionTarget&, int32_t plies) {
    // The three probe settings are shared by the whole program rather than reached through the
    // target. Their rows don't stop a search, so a store can land while one runs; relaxed order is
    // enough because each value stands alone and announces no other data.
    tablebaseSettings.probeDepth.store(plies, std::memory_order_relaxed);
    return nullptr;
}
const char* applySyzygy50(OptionTarget&, int32_t on) {
    tablebaseSettings.rule50.store(on != 0, std::memory_order_relaxed);
    return nullptr;
}
const char* applySyzygyLimit(OptionTarget&, int32_t pieces) {
    tablebaseSettings.probeLimit.store(pieces, std::memory_order_relaxed);
    return nullptr;
}

// The evaluation network: on or off, and the file it comes from.
const char* applyUseNnue(OptionTarget& t, int32_t on) {
    t.engine.setUseNetwork(on != 0);
    return nullptr;
}
const char* applyEvalFile(OptionTarget& t, const std::string& name) {
    t.engine.setNetworkFile(name);
    return nullptr;
}

using enum OptionType;

// clang-format off
const Option Options[] = {
    // UCI name            xboard name      slot type    default        min     max               open   stops
    {"Hash",               nullptr,         2,   Spin,   DefaultHashMb, 1,      MaxHashMb,         true,  true,  applyHash},
    {"Clear Hash",         nullptr,         1,   Button, 0,             0,      0,                 false, true,  applyClearHash},
    {"Ponder",             nullptr,         0,   Check,  0,             0,      1,                 false, false, applyPonder},
    {"OwnBook",            nullptr,         4,   Check,  1,             0,      1,                 false, false, applyOwnBook},
    {"MultiPV",            nullptr,         7,   Spin,   1,             1,      MaxLines,          false, false, applyMultiPV},
    {"UCI_Chess960",       nullptr,         0,   Check,  0,             0,      1,                 false, false, applyChess960},
    {"Threads",            nullptr,         3,   Spin,   1,             1,      MaxThreads,        false, true,  applyThreads},
    {"UCI_LimitStrength",  "LimitStrength", 5,   Check,  0,             0,      1,                 false, false, applyLimitStrength},
    {"UCI_Elo",            "Elo",           6,   Spin,   MaxElo,        MinElo, MaxElo,            false, false, applyElo},
    {"NullMove",           nullptr,         8,   Check,  1,             0,      1,                 false, false, applyNullMove},
    {"Move Overhead",      nullptr,         0,   Spin,   0,             0,      MaxMoveOverheadMs, false, false, applyMoveOverhead},
    {"SyzygyPath",         nullptr,         9,   String, 0,             0,      0,                 false, true,  nullptr, applySyzygyPath, "<empty>"},
    {"SyzygyProbeDepth",   nullptr,         10,  Spin,   1,             1,      100,               false, false, applySyzygyDepth},
    {"Syzygy50MoveRule",   nullptr,         11,  Check,  1,             0,      1,                 false, false, applySyzygy50},
    {"SyzygyProbeLimit",   nullptr,         12,  Spin,   7,             0,      7,                 false, false, applySyzygyLimit},
    {"Use NNUE",           nullptr,         13,  Check,  0,             0,      1,                 false, true,  applyUseNnue},
    {"EvalFile",           nullptr,         14,  String, 0,             0,      0,                 false, true,  nullptr, applyEvalFile, "<internal>", true},
};
// clang-format on

bool sameText(const std::string& a, const char* b, bool anyCase) {
    std::string other(b);
    // Equal lengths keep both indexes in range below and rule out a match on a mere prefix.
    if (a.size() != other.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = other[i];
        if (anyCase) {
            // The cast matters for bytes above 127: where char is signed they are negative, which
            // tolower does not accept.
            x = char(std::tolower(static_cast<unsigned char>(x)));
            y = char(std::tolower(static_cast<unsigned char>(y)));
        }
        if (x != y) return false;
    }
    return true;
}

// The text without the blanks around it.
std::string trimmed(const std::string& text) {
    // The scan from the end stops at start, so a text of blanks alone gives an empty string.
    size_t start = skipBlanks(text, 0), end = text.size();
    while (end > start && isCLocaleSpace(text[end - 1])) --end;
    return text.substr(start, end - start);
}

} // namespace

int32_t Option::bounded(int32_t value) const {
    // The lower bound holds for every option, even one that is open above: a hash size of 0
    // becomes 1, while 100000 stays as it is. A SyzygyProbeLimit of 9 is lowered to 7.
    value = std::max(value, min);
    return openAbove ? value : std::min(value, max);
}

bool readOptionValue(const Option& option, const std::string& text, bool xboard, int32_t& value) {
    // A string option's text goes to its own setter.
    if (option.type == Button || option.type == String) {
        // Zero is only a filler here. String rows have no apply function, so the caller must pass
        // their text to applyText instead.
        value = 0;
        return true;
    }
    if (option.type == Check && !xboard) {
        const std::string word = trimmed(text);
        const bool on = sameText(word, "true", true);
        // In UCI " TRUE " reads as on, but "1" or "on" is refused, and value is then left
        // untouched.
        if (!on && !sameText(word, "false", true)) return false;
        value = on;
        return true;
    }
    // Read in 64 bits and clamped before narrowing: 5000000000 becomes 2147483647 and then meets
    // the option's bounds, where a plain cast would wrap it to 705032704. A check tests the wide
    // number itself, so 4294967296 still counts as on.
    int64_t n = 0;
    if (!readInteger(text, n)) return false;
    if (option.type == Check)
        value = n != 0;
    else
        value = option.bounded(int32_t(std::clamp<int64_t>(n, INT32_MIN, INT32_MAX)));
    return true;
}

const Option* optionTable(size_t& count) {
    count = std::size(Options);
    return Options;
}

const Option* findOption(const std::string& name, bool xboard) {
    for (const Option& option : Options) {
        // Rows without a slot, such as Ponder, can't be set from xboard even by their exact name.
        if (xboard && option.xboardSlot == 0) continue;
        // The name compared is the one that protocol was offered: xboard finds "Elo" but not
        // "UCI_Elo", while UCI finds "uci_elo" but not "Elo".
        if (sameText(name, option.nameIn(xboard), !xboard)) return &option;
    }
    return nullptr;
}

std::string uciOptionLine(const Option& option) {
    std::string text = std::string("option name ") + option.uciName + " type ";
    switch (option.type) {
    case Button: return text + "button";
    case Check: return text + "check default " + (option.defaultValue ? "true" : "false");
    case Spin: break;
    // Every string row needs a default text, since appending a null pointer is undefined.
    case String: return text + "string default " + option.defaultText;
    }
    // The order of the UCI document's own examples, which some clients
    // (node-uci) require.
    return text + "spin default " + std::to_string(option.defaultValue) + " min " +
           std::to_string(option.min) + " max " + std::to_string(option.max);
}

std::string xboardFeatureOptions() {
    std::string text;
    // One pass over the table for each slot number puts the options in slot order whatever their
    // row order: Clear Hash (1) comes before Hash (2). Slot 0 never matches, and a slot number
    // above the row count would be left out.
    for (uint8_t slot = 1; slot <= std::size(Options); ++slot) {
        for (const Option& option : Options) {
            if (option.xboardSlot != slot) continue;
            text += std::string(" option=\"") + option.nameIn(true);
            switch (option.type) {
            case Button: text += " -button"; break;
            // The default goes out as 0 or 1 here, where the UCI line spells it as a word.
            case Check: text += " -check " + std::to_string(option.defaultValue); break;
            case Spin:
                text += " -spin " + std::to_string(option.defaultValue) + ' ' +
                        std::to_string(option.min) + ' ' + std::to_string(option.max);
                break;
            case String:
                // EvalFile gives "-file <internal>" and SyzygyPath "-path <empty>".
                text += std::string(option.namesFile ? " -file " : " -path ") + option.defaultText;
                break;
            }
            text += '"';
        }
    }
    return text;
}

} // namespace quill
