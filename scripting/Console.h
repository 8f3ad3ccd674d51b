// The developer console's small language: calls, reads and assignments against the native API
// table, with variables of its own kept between texts. A text is split into tokens, checked by a
// pass that runs nothing, then run; so a token or grammar error anywhere stops every statement.
#pragma once

#include "scripting/Value.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quorlan::scripting {

class Api;

enum class ConsoleTokenKind : std::uint8_t { End, Newline, Name, Number, Text, Symbol };

struct ConsoleToken {
    ConsoleTokenKind tokenKind = ConsoleTokenKind::End;
    std::string tokenText;
    double tokenValue = 0;
    std::int32_t tokenLine = 1;
};

// Every error of the language, with the line to report.
class ConsoleError : public std::runtime_error {
public:
    ConsoleError(const std::string& message, std::int32_t line)
        : std::runtime_error(message), errorLine(line) {}
    std::int32_t errorLine;
};

using ConsoleVariables = std::unordered_map<std::string, api::Value>;

// The tokens of a whole text, ending with one End token.
std::vector<ConsoleToken> tokenize(std::string_view text);
// One of the 17 words the console refuses wherever a value is expected.
bool isKeyword(std::string_view name);

// Runs one console text against `api`; true with the result's text (or empty) in `output`, or
// false with the error text. `output` may be null.
bool runConsoleText(Api& api, ConsoleVariables& variables, std::string_view input,
                    std::string* output);

} // namespace quorlan::scripting
