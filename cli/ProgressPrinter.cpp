/*
 * Draws progress on stderr: on a terminal, one line per phase that is rewritten in place with a
 * bar, byte counts, rate and ETA; elsewhere each phase label is printed once as its own line.
 * Phase opens the line, Transfer and FlashPoll redraw it (only while it is open), and Line or the
 * next Phase closes it with a newline.
 */
#include "cli/ProgressPrinter.h"

#include "cli/CliText.h"

#include <algorithm>
#include <cstdio>

namespace {

// Unforced redraws closer together than this are dropped, so frequent transfer callbacks don't
// flood the terminal.
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 24;

} // namespace

// Decimal units, e.g. 1500000 gives "1.5 MB" and 1234 gives "1 kB".
std::string ByteText(double bytes) {
    char text[32];
    if (bytes >= 1e6) {
        std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    } else if (bytes >= 1e3) {
        std::snprintf(text, sizeof text, "%.0f kB", bytes / 1e3);
    } else {
        std::snprintf(text, sizeof text, "%.0f B", bytes);
    }
    return text;
}

// Width is floored at 20 so the trim to columns_ - 1 in Redraw stays positive.
ProgressPrinter::ProgressPrinter(std::ostream& err, bool terminal, int columns, bool enabled)
    : err_(err), terminal_(terminal), columns_(std::max(columns, 20)), enabled_(enabled) {}

void ProgressPrinter::Phase(const std::string& label) {
    if (!enabled_) {
        return;
    }
    Finish();
    label_ = label;
    if (terminal_) {
        open_ = true;
        Redraw({}, true);
    } else {
        err_ << label << '\n';
        err_.flush();
    }
}

void ProgressPrinter::Transfer(std::size_t sent, std::size_t total, double rate,
                               std::optional<double> eta) {
    if (!enabled_ || !terminal_ || !open_) {
        return;
    }
    // A zero total counts as complete; e.g. 300 of 1200 bytes fills 6 of 24 cells.
    const double part = total == 0 ? 1.0 : static_cast<double>(sent) / static_cast<double>(total);
    const int filled = static_cast<int>(part * kBarWidth);
    std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                      std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "]";
    std::string details = bar + " " + ByteText(static_cast<double>(sent)) + "/" +
                          ByteText(static_cast<double>(total));
    if (rate > 0) {
        details += "  " + ByteText(rate) + "/s";
    }
    if (eta) {
        details +=
            "  " + CliText("IDS_CLI_PROGRESS_ETA", {std::to_string(static_cast<long>(*eta))});
    }
    // The last chunk forces a draw so the bar ends full despite throttling.
    Redraw(details, sent == total);
}

void ProgressPrinter::FlashPoll(int count) {
    if (!enabled_ || !terminal_ || !open_) {
        return;
    }
    Redraw(CliText("IDS_CLI_PROGRESS_POLL", {std::to_string(count)}), false);
}

void ProgressPrinter::Line(const std::string& text) {
    Finish();
    err_ << text << '\n';
    err_.flush();
}

void ProgressPrinter::Finish() {
    if (open_) {
        err_ << '\n';
        err_.flush();
        open_ = false;
    }
}

void ProgressPrinter::Redraw(const std::string& details, bool force) {
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastDraw_ < kRedrawInterval) {
        return;
    }
    lastDraw_ = now;
    std::string line = label_;
    if (!details.empty()) {
        line += "  " + details;
    }
    // One column short of the width, so the cursor never wraps to a new line.
    if (line.size() > static_cast<std::size_t>(columns_ - 1)) {
        line.resize(static_cast<std::size_t>(columns_ - 1));
    }
    // Carriage return plus erase-line rewrites the same row; the newline comes only from Finish.
    err_ << "\r\033[K" << line;
    err_.flush();
}
