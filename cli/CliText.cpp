/*
 * Turns string-table identifiers into finished text. LoadCliStrings loads the tables once per
 * process and picks the language, CliText looks a text up, and FormatText fills in its
 * placeholders.
 */
#include "cli/CliText.h"

#include "strings/CTevnoTools.h"
#include "strings/StringManager.h"

#include <cstdlib>
#include <mutex>

std::string FormatText(const std::string& format, std::initializer_list<std::string> args) {
    std::string text;
    text.reserve(format.size());
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // Only "%1" to "%9" count as placeholders, and only when that argument exists; "%0", "%%",
        // a trailing '%' and "%4" with three arguments are copied as written. Example: "%2 of %1"
        // with {"a","b"} gives "b of a".
        if (c == '%' && i + 1 < format.size() && format[i + 1] >= '1' && format[i + 1] <= '9') {
            const std::size_t index = static_cast<std::size_t>(format[i + 1] - '1');
            if (index < args.size()) {
                text += *(args.begin() + index);
                ++i;
                continue;
            }
        }
        text += c;
    }
    return text;
}

std::string CliText(const std::string& identifier, std::initializer_list<std::string> args) {
    return FormatText(GetString(identifier), args);
}

void LoadCliStrings(const std::string& language) {
    static std::once_flag loaded;
    // call_once loads the tables only on the first call, even when several threads call at once;
    // later calls only switch the language.
    std::call_once(loaded, [] {
        CTevnoTools::Initialize(0);
        StringManager& strings = StringManager::Instance();
        strings.LoadStringTable(136);
        strings.AddStringTable(2055);
        strings.AddStringTable(2056);
    });
    SetLanguage(language == "de" ? "de" : "en");
}

std::string EnvironmentLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') {
            const std::string locale(value);
            // Only a locale starting with "de" gives German, so "de_DE.UTF-8" gives "de" and "C"
            // gives "en". The first variable that is set and non-empty decides, even when a later
            // one names German.
            return locale.rfind("de", 0) == 0 ? "de" : "en";
        }
    }
    return "en";
}
