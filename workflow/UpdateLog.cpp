/*
 * Writes the run's diagnostic log and decides where it lives. UpdateLog keeps one stream and its
 * path under a mutex. Each writer builds a whole line and hands it to WriteRaw, which appends CR
 * LF and flushes under the lock, so lines from different threads never interleave. KeepPrevious
 * moves an old log aside before OpenLogFile truncates that name, and ChooseLogDirectory tests
 * whether a directory is writable by creating a probe file.
 */
#include "workflow/UpdateLog.h"

#include "workflow/Utf8Path.h"

#include "strings/SystemPlatform.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>
#else
#include <process.h>
#endif

LogTime LogTime::Now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Milliseconds within the current second, 0 to 999. For example, an epoch time of 1234567 ms
    // gives 567.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    std::tm local{};
#ifdef _WIN32
    // Uses the thread-safe localtime variants, which take their arguments in opposite order on the
    // two platforms.
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    // Only the time of day is kept; a log time carries no date.
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms)};
}

UpdateLog::~UpdateLog() {
    Close();
}

bool UpdateLog::OpenLog(const std::string& directory) {
    return OpenLogFile(Utf8FromPath(PathFromUtf8(directory) / kFileName));
}

bool UpdateLog::OpenLogFile(const std::string& file) {
    std::lock_guard lock(mutex_);
    // Reopening closes the old file first. clear() resets fail bits left by an earlier failed open
    // or write, which would otherwise make WriteRaw drop every line.
    if (stream_.is_open()) {
        stream_.close();
    }
    stream_.clear();
    const std::filesystem::path path = PathFromUtf8(file);
    // path_ is set before the open, so Path and RemoveFile know the name even when the file could
    // not be created.
    path_ = file;
    stream_.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    return stream_.is_open();
}

void UpdateLog::Close() {
    std::lock_guard lock(mutex_);
    if (stream_.is_open()) {
        stream_.close();
    }
}

bool UpdateLog::IsOpen() const {
    std::lock_guard lock(mutex_);
    return stream_.is_open();
}

std::string UpdateLog::Path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

void UpdateLog::RemoveFile() {
    std::lock_guard lock(mutex_);
    if (stream_.is_open()) {
        stream_.close();
    }
    // path_ is empty until a log was opened. Errors, such as a file that is already gone, are
    // ignored.
    if (!path_.empty()) {
        std::error_code error;
        std::filesystem::remove(PathFromUtf8(path_), error);
    }
}

std::string UpdateLog::KeepPrevious(const std::string& file) {
    const std::filesystem::path path = PathFromUtf8(file);
    std::error_code error;
    // Nothing is kept for an empty path, a missing or non-regular file, an empty file or any file
    // system error.
    if (file.empty() || !std::filesystem::is_regular_file(path, error) ||
        std::filesystem::file_size(path, error) == 0 || error) {
        return {};
    }
    const auto written = std::filesystem::last_write_time(path, error);
    // When the modification time cannot be read, the current time names the copy instead.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(
        error ? std::chrono::system_clock::now()
              : std::chrono::time_point_cast<std::chrono::system_clock::duration>(
                    std::chrono::file_clock::to_sys(written)));
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &seconds);
#else
    localtime_r(&seconds, &local);
#endif
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &local);
    // The stamp goes between the stem and the extension. For example, log.txt becomes
    // log-<stamp>.txt, and then log-<stamp>-2.txt when that name is taken.
    const std::string stem = Utf8FromPath(path.stem()) + "-" + stamp;
    const std::string extension = Utf8FromPath(path.extension());
    // Up to 99 names are tried: the plain stamp for n = 1, then -2 to -99. When all of them exist,
    // the file stays in place and empty is returned.
    for (int n = 1; n < 100; ++n) {
        const std::filesystem::path target =
            path.parent_path() /
            PathFromUtf8(stem + (n > 1 ? "-" + std::to_string(n) : std::string()) + extension);
        // A failed existence check returns false, so the rename is attempted and its own error
        // decides.
        if (std::filesystem::exists(target, error)) {
            continue;
        }
        std::filesystem::rename(path, target, error);
        // A failed rename ends the search; no further names are tried.
        return error ? std::string() : Utf8FromPath(target);
    }
    return {};
}

void UpdateLog::WriteLine(std::string_view text) {
    WriteRaw(std::string(text));
}

void UpdateLog::WriteErrorLine(std::string_view text, const LogTime& time) {
    WriteRaw(FormatTime(time) + " " + std::string(text));
}

void UpdateLog::WriteFrameLine(const std::uint8_t* bytes, std::size_t length,
                               FrameDirection direction, const LogTime& time) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line = FormatTime(time);
    line += direction == FrameDirection::Sent ? " -> " : " <- ";
    // Each byte needs at most three characters: two hex digits and a comma.
    line.reserve(line.size() + length * 3);
    for (std::size_t i = 0; i < length; ++i) {
        if (i > 0) {
            line += ',';
        }
        // High nibble first. For example, the bytes 0x01 0xFF give "01,FF".
        line += kHex[bytes[i] >> 4];
        line += kHex[bytes[i] & 0x0F];
    }
    WriteRaw(line);
}

std::string UpdateLog::FormatTime(const LogTime& time) {
    char text[32];
    // Every field is zero-padded. For example, 9:05:03 with 7 ms gives "[09:05:03.007]".
    std::snprintf(text, sizeof text, "[%02d:%02d:%02d.%03d]", time.hour, time.minute, time.second,
                  time.millisecond);
    return text;
}

void UpdateLog::WriteRaw(const std::string& line) {
    std::lock_guard lock(mutex_);
    // A closed log or a stream in a failed state drops the line, and the caller learns nothing of
    // it.
    if (!stream_.is_open() || !stream_.good()) {
        return;
    }
    stream_.write(line.data(), static_cast<std::streamsize>(line.size()));
    stream_.write("\r\n", 2);
    // Flushing each line keeps the file complete up to its last line if the program ends abruptly.
    stream_.flush();
}

std::string ChooseLogDirectory(const std::string& programDirectory,
                               const std::string& fallbackDirectory) {
    // Probing with a real file is the only check that holds for every platform's permissions.
    if (!programDirectory.empty()) {
        // The pid and a per-process counter give each probe a name that differs between processes
        // and between calls.
        static std::atomic<unsigned> counter{0};
#ifdef _WIN32
        const int pid = _getpid();
#else
        const int pid = static_cast<int>(getpid());
#endif
        const std::filesystem::path probe =
            PathFromUtf8(programDirectory) /
            ("logprobe-" + std::to_string(pid) + "-" + std::to_string(counter++));
        std::error_code ec;
        // When a file of that name already exists, it is left alone, the directory counts as
        // unusable and the fallback is taken.
        if (!std::filesystem::exists(probe, ec)) {
            bool created = false;
            {
                // The stream closes at the end of this block, before the remove; Windows does not
                // remove a file that is still open.
                std::ofstream file(probe, std::ios::binary);
                created = file.is_open();
            }
            if (created) {
                std::filesystem::remove(probe, ec);
                return programDirectory;
            }
        }
    }
    std::error_code ec;
    // Errors are ignored. The fallback is returned even if it could not be created, and opening
    // the log there then fails, so its lines are dropped.
    std::filesystem::create_directories(PathFromUtf8(fallbackDirectory), ec);
    return fallbackDirectory;
}
