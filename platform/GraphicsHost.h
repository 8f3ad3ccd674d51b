// The interface through which the graphics script API reads and changes the player's graphics
// settings: named options with a kind, a Spanish help text and, for names, their choices; quick
// quality presets; the monitor's display modes; saving.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quorlan::scripting {

class GraphicsHost {
public:
    // A bool, a number or a text.
    using OptionValue = std::variant<bool, double, std::string>;

    struct Option {
        std::string key;
        OptionValue value;
        bool writable = false;
        std::string description;
        std::vector<std::string> choices; // empty unless the value is one of a set of names
    };

    virtual ~GraphicsHost() = default;

    // Every option with its current value, in a fixed order.
    virtual std::vector<Option> settings() const = 0;
    // False, with the reason in `error` and nothing changed, when the change is refused.
    virtual bool set(std::string_view key, const OptionValue& value, std::string& error) = 0;
    virtual const std::vector<std::string>& qualityLevels() const = 0;
    virtual bool setQuality(std::string_view name, std::string& error) = 0;
    virtual std::string currentQuality() const = 0;
    // (width, height) pairs ordered by width, then height.
    virtual std::vector<std::pair<int, int>> displayModes() const = 0;
    virtual bool save(std::string& error) = 0;
};

} // namespace quorlan::scripting
