/*
 * Records the simulator's session lines, each stamped with milliseconds since construction, into a
 * bounded in-memory deque and, when a file is open, into that file as well. One mutex covers the
 * deque, the file and its line count, so any thread may log while tests read. Lines returns
 * copies, so callers never hold the lock. HexBytes formats byte buffers for those lines.
 */
#include "sim/SimTrace.h"

#include "base/Utf8Path.h"

SimTrace::SimTrace() : start_(std::chrono::steady_clock::now()) {}

SimTrace::~SimTrace() {
    if (file_ != nullptr) {
        std::fclose(file_);
    }
}

bool SimTrace::OpenFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_ != nullptr) {
        std::fclose(file_);
    }
    // Any earlier file is closed first and the count restarts, so the file cap applies per file.
    // On failure file_ stays null and Line keeps writing to memory only.
    file_ = OpenFileUtf8(path, "w");
    fileLines_ = 0;
    return file_ != nullptr;
}

void SimTrace::Line(const std::string& text) {
    // The stamp is taken before locking, so it marks the call rather than the moment the lock is
    // won.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start_)
                        .count();
    std::lock_guard<std::mutex> lock(mutex_);
    // Memory keeps at most kMemoryLines (20000) lines, dropping the oldest first, so tests see the
    // most recent part of a long session.
    if (lines_.size() >= kMemoryLines) {
        lines_.pop_front();
    }
    lines_.push_back(text);
    if (file_ != nullptr) {
        // After kFileLines lines, one "truncated" marker is written, then nothing more. fileLines_
        // keeps counting so the marker appears only once.
        if (fileLines_ < kFileLines) {
            std::fprintf(file_, "%lld %s\n", static_cast<long long>(ms), text.c_str());
        } else if (fileLines_ == kFileLines) {
            std::fprintf(file_, "%lld truncated\n", static_cast<long long>(ms));
        }
        ++fileLines_;
        // Flushing each line keeps the file current while the simulator is still running.
        std::fflush(file_);
    }
}

std::vector<std::string> SimTrace::Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

std::vector<std::string> SimTrace::Lines(const std::string& event) const {
    std::vector<std::string> out;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : lines_) {
        // The event must be a whole first word: "chunk" matches "chunk" and "chunk 12 ..." but not
        // "chunked".
        if (line.compare(0, event.size(), event) == 0 &&
            (line.size() == event.size() || line[event.size()] == ' ')) {
            out.push_back(line);
        }
    }
    return out;
}

std::string HexBytes(const uint8_t* data, size_t size) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(size * 3);
    for (size_t i = 0; i < size; ++i) {
        if (i > 0) {
            out += ' ';
        }
        // High nibble first, then low: the bytes 0x3A, 0x0F give "3A 0F".
        out += digits[data[i] >> 4];
        out += digits[data[i] & 0x0F];
    }
    return out;
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
    return HexBytes(bytes.data(), bytes.size());
}
