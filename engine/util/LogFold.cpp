// LogFold: the folding of repeated lines and cycles, the bound on a line's length, and the size limit,
// over the last few lines of the log. Everything before them is settled and never rewritten.
#include "engine/util/LogFold.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>

namespace {

// "(the line above was repeated 5 more times)", or "(the 3 lines above were …)" for a cycle.
std::string Summary(std::size_t period, std::uint64_t repeats) {
    char text[128];
    const char* times = repeats == 1 ? "time" : "times";
    if (period == 1)
        std::snprintf(text, sizeof text, "(the line above was repeated %" PRIu64 " more %s)\n", repeats, times);
    else
        std::snprintf(text, sizeof text, "(the %zu lines above were repeated %" PRIu64 " more %s)\n", period, repeats,
                      times);
    return text;
}

// " (log.txt left out the 2097152 more bytes of this line)" at the end of a line that was cut.
std::string LeftOutMark(std::uint64_t bytes) {
    char text[96];
    std::snprintf(text, sizeof text, " (log.txt left out the %" PRIu64 " more bytes of this line)", bytes);
    return text;
}

std::string EndLine(std::uint64_t limit) {
    char text[128];
    std::snprintf(text, sizeof text, "(log.txt stops here: it has reached its limit of %" PRIu64 " bytes)\n", limit);
    return text;
}

}  // namespace

void LogFold::Reset() {
    settled_ = 0;
    tail_.clear();
    recent_.clear();
    fold_ = {};
    unfinished_.clear();
    leftOut_ = 0;
    full_ = false;
}

std::optional<LogFold::Change> LogFold::Add(std::string_view text) {
    if (full_ || text.empty()) return std::nullopt;
    std::string settled;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            Append(text.substr(start));
            break;
        }
        Append(text.substr(start, end - start));
        OnLine(FinishLine(), settled);
        start = end + 1;
    }
    const std::uint64_t from = settled_;
    std::string next = settled + Render();
    const std::string endLine = EndLine(limit_);
    if (from + next.size() + endLine.size() + 1 > limit_) {
        // What the file holds stays, and the line that says why nothing follows ends it.
        next = tail_;
        if (!next.empty() && next.back() != '\n') next += '\n';
        next += endLine;
        settled.clear();
        full_ = true;
    }
    const auto differ = std::mismatch(next.begin(), next.end(), tail_.begin(), tail_.end()).first;
    const std::size_t same = static_cast<std::size_t>(differ - next.begin());
    Change change{from + same, next.substr(same)};
    settled_ = from + settled.size();
    tail_ = next.substr(settled.size());
    return change;
}

LogFold::Change LogFold::Resync(std::uint64_t size) {
    settled_ = size;
    return {size, tail_};
}

void LogFold::Append(std::string_view piece) {
    const std::size_t room = leftOut_ || unfinished_.size() >= kMaxLine ? 0 : kMaxLine - unfinished_.size();
    std::size_t take = std::min(room, piece.size());
    // A cut never splits a character: it moves back to the start of the one it would split.
    if (take < piece.size())
        while (take > 0 && (static_cast<unsigned char>(piece[take]) & 0xC0) == 0x80) --take;
    unfinished_.append(piece.substr(0, take));
    leftOut_ += piece.size() - take;
}

std::string LogFold::FinishLine() {
    std::string line = std::exchange(unfinished_, {});
    if (leftOut_) line += LeftOutMark(std::exchange(leftOut_, 0));
    return line + '\n';
}

void LogFold::OnLine(std::string line, std::string& settled) {
    if (fold_.period) {
        const std::string& expected = recent_[recent_.size() - fold_.period + fold_.matched];
        if (line == expected) {
            if (++fold_.matched == fold_.period) {
                fold_.matched = 0;
                ++fold_.repeats;
            }
            return;
        }
        if (Unfold(line)) {
            Settle(2 * kMaxPeriod, settled);
            return;
        }
        // The count stays as written, and what follows starts afresh after it.
        settled += Render();
        recent_.clear();
        fold_ = {};
    }
    recent_.push_back(std::move(line));
    StartFold();
    Settle(2 * kMaxPeriod, settled);
}

bool LogFold::StartFold() {
    for (std::size_t period = 1; period <= kMaxPeriod && 2 * period <= recent_.size(); ++period) {
        const auto cycle = recent_.end() - static_cast<std::ptrdiff_t>(period);
        if (!std::equal(cycle, recent_.end(), cycle - static_cast<std::ptrdiff_t>(period))) continue;
        recent_.erase(cycle, recent_.end());
        fold_ = {period, 1, 0};
        return true;
    }
    return false;
}

bool LogFold::Unfold(const std::string& line) {
    const Fold fold = fold_;
    const std::size_t run = (fold.repeats + 1) * fold.period + fold.matched;
    const bool shown = fold.repeats >= 2;  // a count is on show
    if (shown && run > kMaxPeriod) return false;  // too long to sit inside any cycle that is folded
    const std::deque<std::string> before = recent_;
    const std::deque<std::string> pass(recent_.end() - static_cast<std::ptrdiff_t>(fold.period), recent_.end());
    for (std::uint64_t i = 0; i < fold.repeats; ++i) recent_.insert(recent_.end(), pass.begin(), pass.end());
    recent_.insert(recent_.end(), pass.begin(), pass.begin() + static_cast<std::ptrdiff_t>(fold.matched));
    recent_.push_back(line);
    fold_ = {};
    if (StartFold() || !shown) return true;
    recent_ = before;
    fold_ = fold;
    return false;
}

void LogFold::Settle(std::size_t keep, std::string& settled) {
    while (recent_.size() > keep) {
        settled += recent_.front();
        recent_.pop_front();
    }
}

std::string LogFold::Render() const {
    std::string text;
    for (const std::string& line : recent_) text += line;
    if (fold_.period) {
        const auto cycle = recent_.end() - static_cast<std::ptrdiff_t>(fold_.period);
        // Two passes read better as they are than as one and a count.
        if (fold_.repeats >= 2)
            text += Summary(fold_.period, fold_.repeats);
        else
            for (auto line = cycle; line != recent_.end(); ++line) text += *line;
        for (std::size_t i = 0; i < fold_.matched; ++i) text += cycle[static_cast<std::ptrdiff_t>(i)];
    }
    return text + unfinished_;
}
