// The console language: the scanner, and one recursive-descent interpreter that walks the grammar
// twice over the same tokens, first evaluating nothing (so grammar errors stop the whole text),
// then evaluating as it parses.
#include "scripting/Console.h"

#include "scripting/Api.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace quorlan::scripting {

namespace {

using api::Value;
using Kind = Value::Kind;

constexpr std::string_view kSymbols = "()[]{},;.:=-";
constexpr std::string_view kOperators = "+*/%^#<>~&|!";
constexpr int kMaxDepth = 200;

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isNameChar(char c) {
    return isLetter(c) || isDigit(c) || c == '_';
}

std::string operatorError(std::string_view op) {
    return "la consola no tiene operadores ('" + std::string(op) +
           "'): solo llamadas, lecturas y asignaciones";
}

bool isReservedName(std::string_view name) {
    return isKeyword(name) || name == "nil" || name == "true" || name == "false" ||
           name == "local" || name == "return";
}

// What a postfix expression denotes before it is read, called or assigned.
struct Place {
    enum class Kind { Computed, Variable, ApiName, Member, Index };
    Kind placeKind = Kind::Computed;
    Value placeValue;
    std::string placeName;
    Value placeKey;
};

std::string kindName(const Value& value) {
    if (value.kind == Kind::EngineObject) {
        return value.handle() ? std::string(value.handle()->typeName()) : std::string("?");
    }
    return std::string(api::kindWord(value.kind));
}

class ConsoleInterpreter {
public:
    ConsoleInterpreter(Api& api, ConsoleVariables& variables, std::vector<ConsoleToken> tokens)
        : api_(api), consoleVariables_(variables), tokens_(std::move(tokens)) {}

    // Both passes; the result's text or empty.
    std::string run() {
        pass(false);
        pass(true);
        return hasResult_ ? result_.toString() : std::string();
    }

    std::int32_t statementLine() const { return statementLine_; }

private:
    // --- tokens ---------------------------------------------------------------------------------
    const ConsoleToken& current() const { return at(tokenIndex_); }
    const ConsoleToken& at(std::size_t index) const {
        return index < tokens_.size() ? tokens_[index] : tokens_.back();
    }
    void advance() {
        if (tokenIndex_ < tokens_.size()) {
            ++tokenIndex_;
        }
    }
    bool isSymbol(char c) const { return isSymbolAt(tokenIndex_, c); }
    bool isSymbolAt(std::size_t index, char c) const {
        const ConsoleToken& t = at(index);
        return t.tokenKind == ConsoleTokenKind::Symbol && t.tokenText.size() == 1 &&
               t.tokenText[0] == c;
    }
    bool isName(std::string_view name) const {
        return current().tokenKind == ConsoleTokenKind::Name && current().tokenText == name;
    }
    bool atSeparatorOrEnd() const {
        const ConsoleTokenKind kind = current().tokenKind;
        return kind == ConsoleTokenKind::Newline || kind == ConsoleTokenKind::End || isSymbol(';');
    }

    [[noreturn]] void syntaxError(const std::string& message) const {
        const ConsoleToken& t = current();
        std::string near;
        switch (t.tokenKind) {
        case ConsoleTokenKind::Newline:
            near = "el salto de linea";
            break;
        case ConsoleTokenKind::End:
            near = "el final";
            break;
        case ConsoleTokenKind::Text:
            near = "'\"" + t.tokenText + "\"'";
            break;
        default:
            near = "'" + t.tokenText + "'";
            break;
        }
        throw ConsoleError(message + " cerca de " + near, t.tokenLine);
    }
    [[noreturn]] void runtimeError(const std::string& message) const {
        throw ConsoleError(message, statementLine_);
    }
    void expectSymbol(char c) {
        if (!isSymbol(c)) {
            syntaxError(std::string("se esperaba '") + c + "'");
        }
        advance();
    }
    std::string expectName() {
        if (current().tokenKind != ConsoleTokenKind::Name) {
            syntaxError("se esperaba un nombre");
        }
        std::string name = current().tokenText;
        advance();
        return name;
    }

    // --- statements -----------------------------------------------------------------------------
    void pass(bool run) {
        runPass_ = run;
        tokenIndex_ = 0;
        localVariables_.clear();
        result_ = Value();
        hasResult_ = false;
        returned_ = false;
        depth_ = 0;
        while (true) {
            while (current().tokenKind == ConsoleTokenKind::Newline || isSymbol(';')) {
                advance();
            }
            if (current().tokenKind == ConsoleTokenKind::End) {
                return;
            }
            if (returned_) {
                syntaxError("'return' tiene que ser lo ultimo");
            }
            statementLine_ = current().tokenLine;
            statement();
        }
    }

    void statement() {
        if (isName("local")) {
            advance();
            const std::string name = expectName();
            if (isReservedName(name)) {
                syntaxError("'" + name + "' no vale como nombre de variable");
            }
            expectSymbol('=');
            Value value = expression();
            if (runPass_) {
                localVariables_[name] = std::move(value);
            }
            hasResult_ = false;
            return;
        }
        if (isName("return")) {
            advance();
            hasResult_ = false;
            result_ = Value();
            if (!atSeparatorOrEnd()) {
                Value value = expression();
                if (runPass_) {
                    result_ = std::move(value);
                    hasResult_ = true;
                }
            }
            returned_ = true;
            return;
        }
        Place place = operand();
        if (isSymbol('=')) {
            advance();
            const bool assignable = place.placeKind != Place::Kind::Computed;
            if (!assignable) {
                syntaxError("no se puede asignar a esto");
            }
            Value value = expression();
            if (runPass_) {
                assign(place, value);
            }
            hasResult_ = false;
            return;
        }
        Value value = read(place);
        if (runPass_) {
            result_ = std::move(value);
            hasResult_ = true;
        }
    }

    // --- expressions ----------------------------------------------------------------------------
    Value expression() { return read(operand()); }

    Place operand() {
        if (!isSymbol('-')) {
            return postfix();
        }
        advance();
        Place inner = postfix();
        // Parsed whole first: the minus applies to the complete postfix expression.
        Place place;
        if (runPass_) {
            place.placeValue = negate(read(inner));
        } else {
            // Negation is never assignable, also in the check pass.
            (void)inner;
        }
        return place;
    }

    Value negate(const Value& value) const {
        if (value.kind == Kind::Number) {
            return Value(-value.number);
        }
        if (value.kind == Kind::Vec3) {
            Value out = value;
            out.vector.x = -value.vector.x;
            out.vector.y = -value.vector.y;
            out.vector.z = -value.vector.z;
            return out;
        }
        runtimeError("'-' solo vale con numeros y Vec3 (llego " + kindName(value) + ")");
    }

    Place postfix() {
        if (depth_ >= kMaxDepth) {
            syntaxError("demasiado anidado");
        }
        ++depth_;
        Place place = primary();
        while (true) {
            if (isSymbol('.')) {
                advance();
                const std::string name = expectName();
                if (place.placeKind == Place::Kind::ApiName) {
                    place.placeName += "." + name;
                } else {
                    Place member;
                    member.placeKind = Place::Kind::Member;
                    member.placeValue = read(place);
                    member.placeName = name;
                    place = std::move(member);
                }
            } else if (isSymbol(':')) {
                advance();
                const std::string name = expectName();
                if (!startsCallArguments()) {
                    syntaxError("se esperaba '(' despues de :" + name);
                }
                Value self = read(place);
                std::vector<Value> args = callArguments();
                place = computed(runPass_ ? callMethod(self, name, args) : Value());
            } else if (isSymbol('[')) {
                advance();
                Value key = expression();
                expectSymbol(']');
                Place index;
                index.placeKind = Place::Kind::Index;
                index.placeValue = read(place);
                index.placeKey = std::move(key);
                place = std::move(index);
            } else if (startsCallArguments()) {
                std::vector<Value> args = callArguments();
                place = computed(runPass_ ? call(place, args) : Value());
            } else {
                break;
            }
        }
        --depth_;
        return place;
    }

    static Place computed(Value value) {
        Place place;
        place.placeValue = std::move(value);
        return place;
    }

    bool startsCallArguments() const {
        return isSymbol('(') || isSymbol('{') || current().tokenKind == ConsoleTokenKind::Text;
    }

    std::vector<Value> callArguments() {
        std::vector<Value> args;
        if (current().tokenKind == ConsoleTokenKind::Text) {
            args.emplace_back(current().tokenText);
            advance();
            return args;
        }
        if (isSymbol('{')) {
            args.push_back(table());
            return args;
        }
        expectSymbol('(');
        if (isSymbol(')')) {
            advance();
            return args;
        }
        while (true) {
            args.push_back(expression());
            if (isSymbol(',')) {
                advance();
                continue;
            }
            expectSymbol(')');
            return args;
        }
    }

    Place primary() {
        const ConsoleToken& t = current();
        switch (t.tokenKind) {
        case ConsoleTokenKind::Number: {
            Value value(t.tokenValue);
            advance();
            return computed(std::move(value));
        }
        case ConsoleTokenKind::Text: {
            Value value(t.tokenText);
            advance();
            return computed(std::move(value));
        }
        case ConsoleTokenKind::Name:
            return namePrimary();
        case ConsoleTokenKind::Symbol:
            if (isSymbol('(')) {
                advance();
                Value value = expression();
                expectSymbol(')');
                return computed(std::move(value));
            }
            if (isSymbol('[')) {
                return computed(listLiteral());
            }
            if (isSymbol('{')) {
                return computed(table());
            }
            break;
        default:
            break;
        }
        syntaxError("se esperaba un valor");
    }

    Place namePrimary() {
        const std::string name = current().tokenText;
        if (name == "true" || name == "false") {
            advance();
            return computed(Value(name == "true"));
        }
        if (name == "nil") {
            advance();
            return computed(Value());
        }
        if (isKeyword(name)) {
            syntaxError("la consola no tiene '" + name +
                        "' (solo llamadas, lecturas y asignaciones)");
        }
        if (name == "local" || name == "return") {
            syntaxError("'" + name + "' solo vale al principio de una sentencia");
        }
        if ((name == "Vec3" || name == "Quat") && isSymbolAt(tokenIndex_ + 1, '(') &&
            !isVariable(name)) {
            advance();
            std::vector<Value> args = callArguments();
            return computed(runPass_ ? makeVector(name, args) : Value());
        }
        advance();
        Place place;
        place.placeKind = isVariable(name) ? Place::Kind::Variable : Place::Kind::ApiName;
        place.placeName = name;
        return place;
    }

    bool isVariable(const std::string& name) const {
        return localVariables_.count(name) != 0 || consoleVariables_.count(name) != 0;
    }

    Value listLiteral() {
        advance(); // [
        std::vector<Value> items;
        if (isSymbol(']')) {
            advance();
            return Value::makeList(std::move(items));
        }
        while (true) {
            items.push_back(expression());
            if (isSymbol(',')) {
                advance();
                if (isSymbol(']')) {
                    advance();
                    break;
                }
                continue;
            }
            if (isSymbol(']')) {
                advance();
                break;
            }
            syntaxError("se esperaba ',' o ']'");
        }
        return Value::makeList(std::move(items));
    }

    Value table() {
        advance(); // {
        Value object = Value::makeObject();
        std::vector<Value> items;
        bool hasMembers = false;
        while (!isSymbol('}')) {
            if (current().tokenKind == ConsoleTokenKind::Name && isSymbolAt(tokenIndex_ + 1, '=')) {
                const std::string key = current().tokenText;
                advance();
                advance();
                object.set(key, expression());
                hasMembers = true;
            } else {
                items.push_back(expression());
            }
            if (isSymbol(',') || isSymbol(';')) {
                advance();
                continue;
            }
            if (!isSymbol('}')) {
                syntaxError("se esperaba ',' o '}'");
            }
        }
        advance(); // }
        if (hasMembers && !items.empty()) {
            runtimeError("un {} es un objeto (clave = valor) o una lista, no las dos cosas");
        }
        return items.empty() ? object : Value::makeList(std::move(items));
    }

    Value makeVector(const std::string& name, const std::vector<Value>& args) const {
        auto allNumbers = [&] {
            for (const Value& v : args) {
                if (v.kind != Kind::Number) {
                    return false;
                }
            }
            return true;
        };
        auto f = [&](std::size_t i) { return toFloat(args[i].number); };
        if (name == "Vec3") {
            if (args.size() == 1 && args[0].kind == Kind::Vec3) {
                return args[0];
            }
            if (args.empty()) {
                return Value(core::Vec3{0, 0, 0});
            }
            if ((args.size() == 2 || args.size() == 3) && allNumbers()) {
                return Value(core::Vec3{f(0), f(1), args.size() == 3 ? f(2) : 0.0f});
            }
            runtimeError("Vec3(x, y, z): se esperaban tres numeros");
        }
        if (args.size() == 1 && args[0].kind == Kind::Quat) {
            return args[0];
        }
        if (args.empty()) {
            return Value(core::Quat{0, 0, 0, 1});
        }
        if (args.size() == 4 && allNumbers()) {
            return Value(core::Quat{f(0), f(1), f(2), f(3)});
        }
        runtimeError("Quat(x, y, z, w): se esperaban cuatro numeros");
    }

    // A double past the float range becomes an infinity rather than undefined behaviour.
    static float toFloat(double d) {
        if (std::isnan(d)) {
            return std::numeric_limits<float>::quiet_NaN();
        }
        if (d > std::numeric_limits<float>::max()) {
            return std::numeric_limits<float>::infinity();
        }
        if (d < -std::numeric_limits<float>::max()) {
            return -std::numeric_limits<float>::infinity();
        }
        return static_cast<float>(d);
    }

    // --- evaluation -----------------------------------------------------------------------------
    Value read(const Place& place) {
        if (!runPass_) {
            return Value();
        }
        switch (place.placeKind) {
        case Place::Kind::Computed:
            return place.placeValue;
        case Place::Kind::Variable:
            return variable(place.placeName);
        case Place::Kind::ApiName: {
            const std::string& name = place.placeName;
            const Api::Entry* entry = api_.find(name);
            if (name.find('.') != std::string::npos) {
                if (entry != nullptr && entry->kind == Api::Entry::Kind::Function) {
                    runtimeError(name + " es una funcion: escribe " + name + "(...)");
                }
                return api_.getProperty(name, Value::nil());
            }
            if (entry != nullptr && entry->kind == Api::Entry::Kind::Property) {
                return api_.getProperty(name, Value::nil());
            }
            unknownNameError(name);
        }
        case Place::Kind::Member:
            return readMember(place.placeValue, place.placeName);
        case Place::Kind::Index:
            return readIndex(place.placeValue, place.placeKey);
        }
        return Value();
    }

    Value variable(const std::string& name) const {
        if (auto it = localVariables_.find(name); it != localVariables_.end()) {
            return it->second;
        }
        if (auto it = consoleVariables_.find(name); it != consoleVariables_.end()) {
            return it->second;
        }
        return Value();
    }

    [[noreturn]] void unknownNameError(const std::string& name) const {
        const Api::Entry* entry = api_.find(name);
        if (entry != nullptr && entry->kind == Api::Entry::Kind::Function) {
            runtimeError(name + " es una funcion: escribe " + name + "(...)");
        }
        const std::string prefix = name + ".";
        for (const Api::Entry& e : api_.entries()) {
            const bool areaEntry = e.kind == Api::Entry::Kind::Function ||
                                   (e.kind == Api::Entry::Kind::Property && e.instance == 0);
            if (areaEntry && e.key().starts_with(prefix)) {
                runtimeError(name + " es una tabla de la API: escribe " + name +
                             ".funcion(...) o " + name + ".propiedad");
            }
        }
        runtimeError("no existe '" + name + "' (ni es una variable ni esta en la API)");
    }

    Value readIndex(const Value& container, const Value& key) {
        if (container.kind == Kind::List && key.kind == Kind::Number) {
            const double k = key.number;
            // NaN compares false both ways and would slip past the range test below.
            if (!std::isfinite(k)) {
                runtimeError("indice de lista no valido: " + key.toString());
            }
            if (k < 1 || k > static_cast<double>(container.size())) {
                return Value();
            }
            return container.at(static_cast<std::size_t>(k) - 1);
        }
        if (key.kind == Kind::Text &&
            (container.kind == Kind::Entity || container.kind == Kind::EngineObject)) {
            return readMember(container, key.text);
        }
        if (key.kind == Kind::Text && container.kind == Kind::Object) {
            return container.get(key.text);
        }
        if (container.isNil()) {
            runtimeError("se intenta indexar nil");
        }
        runtimeError("no se puede indexar un " + kindName(container) + " con un " + kindName(key));
    }

    Value readMember(const Value& value, const std::string& name) {
        switch (value.kind) {
        case Kind::Nil:
            runtimeError("se intenta leer ." + name + " de nil (no existe el objeto?)");
        case Kind::Vec3:
        case Kind::Quat: {
            const bool quat = value.kind == Kind::Quat;
            if (name == "x") {
                return Value(value.vector.x);
            }
            if (name == "y") {
                return Value(value.vector.y);
            }
            if (name == "z") {
                return Value(value.vector.z);
            }
            if (quat && name == "w") {
                return Value(value.vector.w);
            }
            runtimeError(
                std::string(quat ? "un Quat solo tiene x, y, z, w" : "un Vec3 solo tiene x, y, z") +
                " (no ." + name + ")");
        }
        case Kind::Entity:
        case Kind::EngineObject:
            return api_.getProperty(name, value);
        case Kind::Object:
            return value.get(name);
        default:
            runtimeError("un " + kindName(value) + " no tiene ." + name);
        }
    }

    Value call(const Place& place, const std::vector<Value>& args) {
        switch (place.placeKind) {
        case Place::Kind::ApiName:
            return api_.callFunction(place.placeName, args, Value::nil());
        case Place::Kind::Member: {
            const Value& self = place.placeValue;
            if (self.kind == Kind::Entity || self.kind == Kind::EngineObject) {
                return callMethod(self, place.placeName, args);
            }
            if (self.isNil()) {
                runtimeError("se intenta llamar a ." + place.placeName +
                             "() de nil (no existe el objeto?)");
            }
            runtimeError("." + place.placeName + " de un " + kindName(self) + " no es una funcion");
        }
        case Place::Kind::Variable:
            runtimeError(place.placeName + " no es una funcion (es un " +
                         kindName(variable(place.placeName)) + ")");
        case Place::Kind::Computed:
        case Place::Kind::Index:
            runtimeError("no se puede llamar a un " + kindName(read(place)));
        }
        return Value();
    }

    Value callMethod(const Value& self, const std::string& name, const std::vector<Value>& args) {
        if (self.isNil()) {
            runtimeError("se intenta llamar a :" + name + "() de nil (no existe el objeto?)");
        }
        if (self.kind == Kind::Entity || self.kind == Kind::EngineObject) {
            return api_.callFunction(name, args, self);
        }
        runtimeError("un " + kindName(self) + " no tiene metodos (:" + name + ")");
    }

    void assign(const Place& place, const Value& value) {
        switch (place.placeKind) {
        case Place::Kind::Variable:
        case Place::Kind::ApiName:
            if (place.placeKind == Place::Kind::ApiName &&
                place.placeName.find('.') != std::string::npos) {
                setApiProperty(place.placeName, value);
                return;
            }
            if (auto it = localVariables_.find(place.placeName); it != localVariables_.end()) {
                it->second = value;
            } else {
                consoleVariables_[place.placeName] = value;
            }
            return;
        case Place::Kind::Member:
            assignMember(place.placeValue, place.placeName, value);
            return;
        case Place::Kind::Index: {
            const Value& container = place.placeValue;
            if (place.placeKey.kind == Kind::Text &&
                (container.kind == Kind::Entity || container.kind == Kind::Object ||
                 container.kind == Kind::EngineObject)) {
                assignMember(container, place.placeKey.text, value);
                return;
            }
            if (container.kind == Kind::List) {
                runtimeError("los elementos de una lista no se cambian desde la consola");
            }
            runtimeError("no se puede asignar en un " + kindName(container));
        }
        case Place::Kind::Computed:
            break;
        }
    }

    void setApiProperty(const std::string& name, const Value& value) {
        try {
            api_.setProperty(name, value, Value::nil());
        } catch (const ConsoleError&) {
            throw;
        } catch (const std::exception& e) {
            const std::string text = e.what();
            runtimeError(text.find(name) == std::string::npos ? name + ": " + text : text);
        }
    }

    void assignMember(const Value& container, const std::string& name, const Value& value) {
        switch (container.kind) {
        case Kind::Nil:
            runtimeError("se intenta asignar ." + name + " de nil (no existe el objeto?)");
        case Kind::Vec3:
        case Kind::Quat:
            runtimeError("." + name + " de un " + kindName(container) +
                         " no se cambia: asigna uno nuevo");
        case Kind::Entity:
        case Kind::EngineObject:
            api_.setProperty(name, value, container);
            return;
        case Kind::Object: {
            // Members are shared between copies: the change shows through every holder.
            Value shared = container;
            shared.set(name, value);
            return;
        }
        default:
            runtimeError("un " + kindName(container) + " no tiene ." + name);
        }
    }

    Api& api_;
    ConsoleVariables& consoleVariables_;
    ConsoleVariables localVariables_;
    std::vector<ConsoleToken> tokens_;
    std::size_t tokenIndex_ = 0;
    int depth_ = 0;
    bool runPass_ = false;
    bool returned_ = false;
    std::int32_t statementLine_ = 1;
    Value result_;
    bool hasResult_ = false;
};

std::string withLinePrefix(std::string_view input, std::int32_t line, const std::string& message) {
    const std::size_t first = input.find_first_not_of(" \t\r\n");
    const std::size_t last = input.find_last_not_of(" \t\r\n");
    const bool multiLine =
        first != std::string_view::npos &&
        input.substr(first, last - first + 1).find('\n') != std::string_view::npos;
    return multiLine ? "linea " + std::to_string(line) + ": " + message : message;
}

} // namespace

bool isKeyword(std::string_view name) {
    static constexpr std::string_view kKeywords[] = {
        "do",   "if",   "in",    "or",    "and",   "end",    "for",    "not",     "else",
        "goto", "then", "break", "until", "while", "elseif", "repeat", "function"};
    for (std::string_view keyword : kKeywords) {
        if (keyword == name) {
            return true;
        }
    }
    return false;
}

std::vector<ConsoleToken> tokenize(std::string_view text) {
    std::vector<ConsoleToken> tokens;
    std::int32_t line = 1;
    int brackets = 0;
    std::size_t i = 0;
    auto push = [&](ConsoleTokenKind kind, std::string tokenText, double value, std::int32_t at) {
        tokens.push_back({kind, std::move(tokenText), value, at});
    };
    while (i < text.size()) {
        const char c = text[i];
        if (c == '\n') {
            // A line break only separates statements: none at the start and none twice, so a
            // text of blank lines and comments is the End token alone.
            if (brackets == 0 && !tokens.empty() &&
                tokens.back().tokenKind != ConsoleTokenKind::Newline) {
                push(ConsoleTokenKind::Newline, "\n", 0, line);
            }
            ++line;
            ++i;
        } else if (c == '\t' || c == '\r' || c == ' ') {
            ++i;
        } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
        } else if (isDigit(c) || (c == '.' && i + 1 < text.size() && isDigit(text[i + 1]))) {
            const std::size_t start = i;
            while (i < text.size() && (isDigit(text[i]) || text[i] == '.')) {
                ++i;
            }
            if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
                std::size_t j = i + 1;
                if (j < text.size() && (text[j] == '+' || text[j] == '-')) {
                    ++j;
                }
                if (j < text.size() && isDigit(text[j])) {
                    while (j < text.size() && isDigit(text[j])) {
                        ++j;
                    }
                    i = j;
                }
            }
            const std::string_view digits = text.substr(start, i - start);
            double value = 0;
            // Locale-free: a decimal comma in the user's locale must not change what 1.5 means.
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(),
                                                      value, std::chars_format::general);
            const bool followed = i < text.size() && isNameChar(text[i]);
            if (error != std::errc() || end != digits.data() + digits.size() || followed) {
                std::size_t stop = i;
                while (stop < text.size() && isNameChar(text[stop])) {
                    ++stop;
                }
                throw ConsoleError(
                    "numero mal escrito: " + std::string(text.substr(start, stop - start)), line);
            }
            push(ConsoleTokenKind::Number, std::string(digits), value, line);
        } else if (isLetter(c) || c == '_') {
            const std::size_t start = i;
            while (i < text.size() && isNameChar(text[i])) {
                ++i;
            }
            push(ConsoleTokenKind::Name, std::string(text.substr(start, i - start)), 0, line);
        } else if (c == '"' || c == '\'') {
            const std::int32_t startLine = line;
            std::string decoded;
            ++i;
            while (true) {
                if (i >= text.size() || text[i] == '\n') {
                    throw ConsoleError(std::string("texto sin cerrar (falta ") + c + ")", line);
                }
                const char d = text[i];
                if (d == c) {
                    ++i;
                    break;
                }
                if (d == '\\') {
                    if (i + 1 >= text.size()) {
                        throw ConsoleError(std::string("texto sin cerrar (falta ") + c + ")", line);
                    }
                    const char e = text[i + 1];
                    switch (e) {
                    case 'n':
                        decoded += '\n';
                        break;
                    case 'r':
                        decoded += '\r';
                        break;
                    case 't':
                        decoded += '\t';
                        break;
                    case '0':
                        decoded += '\0';
                        break;
                    case '\\':
                    case '"':
                    case '\'':
                        decoded += e;
                        break;
                    default:
                        throw ConsoleError(std::string("escape desconocido en un texto: \\") + e,
                                           line);
                    }
                    i += 2;
                    continue;
                }
                decoded += d;
                ++i;
            }
            push(ConsoleTokenKind::Text, std::move(decoded), 0, startLine);
        } else if (kSymbols.find(c) != std::string_view::npos) {
            if (i + 1 < text.size() &&
                ((c == '.' && text[i + 1] == '.') || (c == '=' && text[i + 1] == '='))) {
                throw ConsoleError(operatorError(text.substr(i, 2)), line);
            }
            if (c == '(' || c == '[' || c == '{') {
                ++brackets;
            } else if ((c == ')' || c == ']' || c == '}') && brackets > 0) {
                --brackets;
            }
            push(ConsoleTokenKind::Symbol, std::string(1, c), 0, line);
            ++i;
        } else if (kOperators.find(c) != std::string_view::npos) {
            throw ConsoleError(operatorError(text.substr(i, 1)), line);
        } else {
            throw ConsoleError(std::string("caracter inesperado '") + c + "'", line);
        }
    }
    push(ConsoleTokenKind::End, "", 0, line);
    return tokens;
}

bool runConsoleText(Api& api, ConsoleVariables& variables, std::string_view input,
                    std::string* output) {
    std::int32_t line = 1;
    try {
        ConsoleInterpreter interpreter(api, variables, tokenize(input));
        try {
            std::string text = interpreter.run();
            if (output != nullptr) {
                *output = std::move(text);
            }
            return true;
        } catch (const ConsoleError&) {
            throw;
        } catch (const std::exception& e) {
            line = interpreter.statementLine();
            throw ConsoleError(e.what(), line);
        }
    } catch (const ConsoleError& e) {
        if (output != nullptr) {
            *output = withLinePrefix(input, e.errorLine, e.what());
        }
        return false;
    }
}

} // namespace quorlan::scripting
