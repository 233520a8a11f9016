/*
 * Puts the operating-system services the program needs behind one set of functions, choosing
 * Windows or POSIX code at compile time. Paths go out as UTF-8 strings: on POSIX, environment
 * values become filesystem paths through u8string, and every path result comes back through
 * Utf8Of. The directory functions return an empty string when the needed variable or home
 * directory is unknown. Language detection reduces any locale to "de" or "en".
 */
#include "strings/SystemPlatform.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {

constexpr const char* kOrganisation = "Orbel";
constexpr const char* kApplication = "ZeltaUpdater";

#ifndef _WIN32
// Windows reads its environment wide (_wgetenv), so these two serve the POSIX side only.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

std::filesystem::path PathOf(const std::string& utf8) {
    // The bytes are taken as UTF-8, the same encoding Utf8Of produces, so a path passed in and
    // returned keeps its bytes.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
#endif

std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

void EndCurrentThread() {
#ifdef _WIN32
    ExitThread(0);
#else
    pthread_exit(nullptr);
#endif
}

bool QuerySystemVersion(int& major, int& minor) {
#ifdef _WIN32
    // RtlGetVersion reports the real version, unaffected by compatibility shims.
    using RtlGetVersionFn = LONG(WINAPI*)(PRTL_OSVERSIONINFOW);
    // ntdll is loaded in every Windows process, so it is looked up rather than loaded, and there
    // is no reference to release.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll) {
        return false;
    }
    auto rtlGetVersion = reinterpret_cast<RtlGetVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    if (!rtlGetVersion) {
        return false;
    }
    RTL_OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    // A nonzero status means failure. major and minor are written only on success, and never on
    // POSIX, so callers keep their own values otherwise.
    if (rtlGetVersion(&info) != 0) {
        return false;
    }
    major = static_cast<int>(info.dwMajorVersion);
    minor = static_cast<int>(info.dwMinorVersion);
    return true;
#else
    (void)major;
    (void)minor;
    return false;
#endif
}

std::string LanguageCodeForLocale(const std::string& localeName) {
    // The language is what comes before the first territory, code-set or modifier separator.
    std::string language;
    for (char c : localeName) {
        // For example, "de-DE.UTF-8" gives "de" and "German_Germany.1252" gives "german", which
        // maps to "de". "C" gives "c", which maps to "en".
        if (c == '_' || c == '-' || c == '.' || c == '@') {
            break;
        }
        language += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return language == "de" || language == "deu" || language == "ger" || language == "german"
               ? "de"
               : "en";
}

std::string SystemLanguageCode() {
#ifdef _WIN32
    return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_GERMAN ? "de" : "en";
#else
    // The first non-empty variable decides alone: LC_ALL="fr_FR" with LANG="de_DE" gives "en".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const std::string value = Environment(name);
        if (!value.empty()) {
            return LanguageCodeForLocale(value);
        }
    }
    return "en";
#endif
}

std::string ExecutableDirectory() {
    std::error_code ec;
#ifdef _WIN32
    // 32768 wide characters holds the longest extended path. A length equal to the buffer size
    // means the name was cut, so the result is empty.
    std::wstring buffer(32768, L'\0');
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size()) {
        return {};
    }
    buffer.resize(length);
    return Utf8Of(std::filesystem::path(buffer).parent_path());
#else
    // When /proc/self/exe cannot be read, ec is set and the result is empty rather than a guess.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return {};
    }
    return Utf8Of(self.parent_path());
#endif
}

namespace {

#ifndef _WIN32
// $name when it holds an absolute path, else $HOME/fallback; empty when neither is known.
std::filesystem::path XdgBase(const char* name, const char* fallback) {
    const std::string value = Environment(name);
    // Only absolute values are used: XDG_CONFIG_HOME="cfg" with HOME="/home/u" gives
    // "/home/u/.config".
    if (!value.empty() && value.front() == '/') {
        return PathOf(value);
    }
    const std::string home = Environment("HOME");
    if (home.empty()) {
        return {};
    }
    return PathOf(home) / fallback;
}
#else
std::filesystem::path AppDataBase() {
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (appData == nullptr || *appData == L'\0') {
        return {};
    }
    return std::filesystem::path(appData);
}
#endif

} // namespace

std::string PerUserConfigDirectory() {
#ifdef _WIN32
    const std::filesystem::path base = AppDataBase();
#else
    const std::filesystem::path base = XdgBase("XDG_CONFIG_HOME", ".config");
#endif
    // The maker's directory name is appended only to a known base, so an unknown base never yields
    // a relative path.
    return base.empty() ? std::string() : Utf8Of(base / kOrganisation);
}

std::string SystemConfigDirectory() {
#ifdef _WIN32
    return {};
#else
    // A fixed path, returned whether or not it exists.
    return "/etc/zelta";
#endif
}

// Follows the same rules as XdgBase and AppDataBase, with ".local/share" as the POSIX fallback,
// then appends the maker's and the program's names.
std::string PerUserDataDirectory() {
    std::filesystem::path base;
#ifdef _WIN32
    const wchar_t* appData = _wgetenv(L"APPDATA");
    if (appData == nullptr || *appData == L'\0') {
        return {};
    }
    base = std::filesystem::path(appData);
#else
    const std::string dataHome = Environment("XDG_DATA_HOME");
    if (!dataHome.empty() && dataHome.front() == '/') {
        base = PathOf(dataHome);
    } else {
        const std::string home = Environment("HOME");
        if (home.empty()) {
            return {};
        }
        base = PathOf(home) / ".local" / "share";
    }
#endif
    return Utf8Of(base / kOrganisation / kApplication);
}
