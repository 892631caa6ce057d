// The engine's options, each written once: the UCI "option" lines, the
// option part of the xboard feature line and both protocols' setters are
// read from one table.
#pragma once

#include <cstdint>
#include <string>

#include "search/sync.h"

namespace quill {

class Engine;

// Bounds the engine itself works with.
constexpr int32_t DefaultHashMb = 4;
// The advertised hash limit: 64 GB where pointers have 64 bits, 1 GB on a
// 32-bit machine (where more is still tried when asked).
constexpr int32_t MaxHashMb = sizeof(void*) >= 8 ? 65536 : 1024;
constexpr int32_t MaxThreads = int32_t(MaxSearchThreads);
constexpr int32_t MinElo = 800;
constexpr int32_t MaxElo = 2500;
constexpr int32_t MaxMoveOverheadMs = 5000;

// Settings that belong to the protocols rather than to the engine, shared by
// both sessions (an xboard session may hand over to UCI).
struct Settings {
    int32_t multiPV = 1;
    // The UCI interface asked for Chess960: castling is written king takes rook.
    bool chess960Castling = false;
    int32_t moveOverheadMs = 0;
};

enum class OptionType : uint8_t { Button, Check, Spin, String };

// What an option's apply function acts on.
struct OptionTarget {
    Engine& engine;
    Settings& settings;
};

struct Option {
    const char* uciName;
    const char* xboardName; // nullptr: the UCI name
    // Place in the xboard feature line, from 1; 0: not offered to xboard.
    uint8_t xboardSlot;
    OptionType type;
    int32_t defaultValue; // a check's default is 0 or 1
    int32_t min, max;
    // A value above max is still tried (the hash size: the bound is advice).
    bool openAbove;
    // UCI answers a running search with its move before the change.
    bool stopsSearch;
    // Takes the value within the bounds; returns an error text or nullptr.
    const char* (*apply)(OptionTarget& target, int32_t value);
    // A string option's setter and default text (other types: none).
    const char* (*applyText)(OptionTarget& target, const std::string& text) = nullptr;
    const char* defaultText = nullptr;
    // A string option that names a file (xboard offers a file chooser), not folders.
    bool namesFile = false;

    const char* nameIn(bool xboard) const { return xboard && xboardName ? xboardName : uciName; }
    // A spin value as the option takes it: raised to min, lowered to max
    // unless openAbove.
    int32_t bounded(int32_t value) const;
};

// The rows in the order "uci" lists them; `count` receives their number.
const Option* optionTable(size_t& count);

// The value text of a setting as the option takes it: a spin's integer
// within its bounds; a check's "true" or "false" in any case (UCI) or an
// integer, non-zero for on (xboard); a button takes any text. False for a
// text that does not read.
bool readOptionValue(const Option& option, const std::string& text, bool xboard, int32_t& value);

// The row named `name`: in UCI without regard to case, in xboard exactly.
const Option* findOption(const std::string& name, bool xboard);

// "option name Hash type spin default 4 min 1 max 1024"
std::string uciOptionLine(const Option& option);
// The feature line's option part: ` option="Hash -spin 4 1 1024"` for every
// option offered to xboard, in feature-line order.
std::string xboardFeatureOptions();

} // namespace quill
