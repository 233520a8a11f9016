#pragma once

#include <string>

// The few operating-system services that the start-up checks, the string manager and the
// engine need, for Windows and for POSIX systems.

// Ends the calling thread at once, without returning to the caller.
[[noreturn]] void EndCurrentThread();

// Reads the running system's major and minor version. Returns false on systems whose versions
// are not numbered that way (everything but Windows).
bool QuerySystemVersion(int& major, int& minor);

// "de" when the language of the given locale (for example "de_AT", "de-DE.UTF-8" or
// "German_Germany.1252") is German, else "en".
std::string LanguageCodeForLocale(const std::string& localeName);
// The same for the system's default locale: the user's UI language on Windows, else LC_ALL,
// LC_MESSAGES and LANG in that order.
std::string SystemLanguageCode();

// The directory of the running executable (UTF-8); empty when it cannot be found.
std::string ExecutableDirectory();

// The program's per-user data directory (UTF-8): %APPDATA%\Orbel\ZeltaUpdater on Windows,
// $XDG_DATA_HOME/Orbel/ZeltaUpdater (or ~/.local/share/...) elsewhere; empty when neither the
// variable nor a home directory is known.
std::string PerUserDataDirectory();

// The per-user configuration directory of the maker's programs (UTF-8): %APPDATA%\Orbel on
// Windows, $XDG_CONFIG_HOME/Orbel (or ~/.config/Orbel) elsewhere; empty when neither the
// variable nor a home directory is known.
std::string PerUserConfigDirectory();

// The system-wide configuration directory of the programs: /etc/zelta on POSIX systems; empty
// on Windows, which has none.
std::string SystemConfigDirectory();
