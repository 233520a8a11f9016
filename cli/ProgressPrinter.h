#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

// The human progress on stderr. On a terminal each phase has one line that is rewritten in
// place (a bar, bytes, rate and time left during a transfer, the poll count while flashing);
// elsewhere each phase is one plain line and the updates are left out.
class ProgressPrinter {
public:
    ProgressPrinter(std::ostream& err, bool terminal, int columns, bool enabled);

    // A new phase: ends the line of the last one and starts this one.
    void Phase(const std::string& label);
    void Transfer(std::size_t sent, std::size_t total, double rate, std::optional<double> eta);
    void FlashPoll(int count);
    // A line of its own (a note or a result); always printed, even when progress is disabled.
    void Line(const std::string& text);
    // Ends an open phase line.
    void Finish();

private:
    void Redraw(const std::string& details, bool force);

    std::ostream& err_;
    const bool terminal_;
    const int columns_;
    const bool enabled_;
    std::string label_;
    bool open_ = false;
    std::chrono::steady_clock::time_point lastDraw_{};
};

// "1.2 MB", "340 kB", "512 B".
std::string ByteText(double bytes);
