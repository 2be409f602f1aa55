// The end of the log file as it should stand: a line or a short cycle of lines that repeats is kept
// once with a count after it, a line too long to read is cut with a mark, and the file stops at a fixed
// size with a last line that says so. Only the last few lines are held; each change is given as the
// bytes to write from an offset on.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

class LogFold {
public:
    // The longest cycle of lines that is folded.
    static constexpr std::size_t kMaxPeriod = 8;
    // The most of one line's text that is kept; the rest of a longer line is left out and counted in a
    // mark at its end, so that one line never takes the room of the lines after it.
    static constexpr std::size_t kMaxLine = 4096;

    explicit LogFold(std::uint64_t limit) : limit_(limit) {}

    // What the file must become: cut at offset, then these bytes written there.
    struct Change {
        std::uint64_t offset = 0;
        std::string bytes;
    };

    // Starts over on an empty file.
    void Reset();
    // Adds the text of one write (any number of lines, the last perhaps unfinished); nothing when the
    // file does not change (it is full, or the text is empty).
    std::optional<Change> Add(std::string_view text);
    // The file's size as this fold has made it.
    std::uint64_t Size() const { return settled_ + tail_.size(); }
    // The file turned out to hold only size bytes (writes were lost, or it was cut or removed from
    // outside): the held end goes after what is there. The change that puts it there.
    Change Resync(std::uint64_t size);

private:
    struct Fold {
        std::size_t period = 0;    // the cycle is the last `period` lines of recent_
        std::uint64_t repeats = 0;  // times the cycle came again after its first time
        std::size_t matched = 0;   // lines of the next pass seen so far
    };

    // Adds a piece of the unfinished line, as much of it as the line's bound leaves room for.
    void Append(std::string_view piece);
    // The unfinished line ended: its text, with the mark of what was left out, and its '\n'.
    std::string FinishLine();
    // Files a finished line; bytes that leave the held end are added to settled.
    void OnLine(std::string line, std::string& settled);
    // Starts a fold when the newest lines end with one cycle twice; true when it did.
    bool StartFold();
    // On a line that breaks the fold's cycle: the fold goes back to plain lines followed by the line
    // when they were on show as plain lines anyway, or when a longer cycle holding them is found
    // there (true); otherwise the fold stays as it is (false).
    bool Unfold(const std::string& line);
    // Moves the oldest held lines to settled until keep lines are left.
    void Settle(std::size_t keep, std::string& settled);
    std::string Render() const;

    std::uint64_t limit_;
    std::uint64_t settled_ = 0;  // bytes of the file before tail_, never changed again
    std::string tail_;           // the file's end as last written
    std::deque<std::string> recent_;  // the newest finished lines, '\n' included; a fold's cycle last
    Fold fold_;                        // period 0: no fold
    std::string unfinished_;           // the last line's text so far
    std::uint64_t leftOut_ = 0;        // bytes of it beyond the bound
    bool full_ = false;
};
