#pragma once

#include <initializer_list>
#include <string>

// The text of a string-table identifier in the current language, with "%1", "%2", ... replaced
// by the arguments in turn (a placeholder without an argument stays as written).
std::string CliText(const std::string& identifier, std::initializer_list<std::string> args = {});

// The same for a text already looked up.
std::string FormatText(const std::string& format, std::initializer_list<std::string> args);

// Loads the embedded string tables (once per process) and selects the language: "de" or "en",
// anything else gives English.
void LoadCliStrings(const std::string& language);

// The language the environment asks for (LC_ALL, LC_MESSAGES, LANG): "de" for a German locale,
// else "en".
std::string EnvironmentLanguage();
