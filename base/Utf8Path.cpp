/*
 * Converts between UTF-8 strings and filesystem paths by copying the bytes through std::u8string,
 * and opens files by their UTF-8 name.
 */
#include "base/Utf8Path.h"

std::filesystem::path PathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::FILE* OpenFileUtf8(const std::string& path, const char* mode) {
    if (mode == nullptr)
        return nullptr;
#ifdef _WIN32
    // Widens each mode byte on its own, so the mode must be plain ASCII such as "rb".
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));
    return _wfopen(PathFromUtf8(path).c_str(), wideMode.c_str());
#else
    return std::fopen(path.c_str(), mode);
#endif
}
