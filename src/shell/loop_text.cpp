// The window's text once restarts loop: nothing restarts the view any more, so the text
// says to close Brevane, or while conversions still run, where they write and to wait,
// and once the last has ended, what each wrote, which inputs an error stopped and why, and
// which inputs it could not convert.
#include "running_app.h"

#include <functional>

#include "ascii.h"
#include "utf8.h"

namespace brevane::shell {
namespace {

constexpr std::string_view kRestartLoopText = "The view failed again right after a restart, so it was not restarted.";
constexpr std::string_view kStartAgainText = "Close Brevane and start it again.";
// Bounds as the report's lines have them: a name shows its start and its end within
// this many bytes, and a run names this many of the inputs that stopped, and of those it
// could not convert, then how many more there were.
constexpr std::size_t kMaxShownNameBytes = 1024;
constexpr std::size_t kMaxInputsNamed = 8;

constexpr std::string_view kIsolateStart = "\u2068";  // FIRST STRONG ISOLATE
constexpr std::string_view kIsolateEnd = "\u2069";    // POP DIRECTIONAL ISOLATE
constexpr std::string_view kCutMark = "\u2026";

bool is_line_end(char32_t c) { return c == '\n' || c == '\r'; }
bool is_other_break_or_control(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}
bool is_embedding_or_override(char32_t c) { return c >= 0x202A && c <= 0x202E; }
bool is_isolate_control(char32_t c) { return c >= 0x2066 && c <= 0x2069; }

// `name` as one isolated run of text, so that no direction control in it reorders it or
// the text around it, and spelled as the page shows a name: each embedding or override
// in it is isolated on its own; a line end becomes a blank, as in the page's lists; an
// isolate control, which here would pair with ours, is left out (the page isolates it on
// its own, where it shows nothing); any other control or line break becomes U+FFFD. A
// long name keeps its start and its end.
std::string isolated(std::string_view name) {
    std::string text = decode_utf8_lossy(name);
    if (text.size() > kMaxShownNameBytes) {
        const std::size_t half = (kMaxShownNameBytes - kCutMark.size()) / 2;
        text = std::string(utf8_prefix_within(text, half)) + std::string(kCutMark) +
               std::string(utf8_suffix_within(text, half));
    }
    std::string shown(kIsolateStart);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        const char32_t c = next_code_point(text, at);
        if (is_line_end(c)) {
            shown.push_back(' ');
        } else if (is_isolate_control(c)) {
            continue;
        } else if (is_other_break_or_control(c)) {
            append_utf8(shown, kReplacementChar);
        } else if (is_embedding_or_override(c)) {
            shown += std::string(kIsolateStart) + text.substr(start, at - start) + std::string(kIsolateEnd);
        } else {
            shown += text.substr(start, at - start);
        }
    }
    return shown + std::string(kIsolateEnd);
}

// "1 PDF", "2 PDFs".
std::string counted(std::uint64_t count, std::string_view one, std::string_view several) {
    return to_decimal(count) + " " + std::string(count == 1 ? one : several);
}

// The first of `count` items (kMaxInputsNamed at most), each as `shown` gives it by its
// index, separated by ", ".
std::string first_named(std::size_t count, const std::function<std::string(std::size_t)>& shown) {
    std::string text;
    for (std::size_t i = 0; i < std::min(count, kMaxInputsNamed); ++i) text += (i > 0 ? ", " : "") + shown(i);
    return text;
}

// "could not convert <a>, <b> and 3 more files": the first inputs by name, then how many
// more there were, the files inside converted inputs included.
std::string not_converted(const RunTally& tally) {
    const std::vector<std::string>& inputs = tally.failed_inputs;
    const std::uint64_t more = inputs.size() - std::min(inputs.size(), kMaxInputsNamed) + tally.unread_files;
    std::string text =
        "could not convert " + first_named(inputs.size(), [&](std::size_t i) { return isolated(inputs[i]); });
    if (more == 0) return text;
    if (!inputs.empty()) return text + " and " + counted(more, "more file", "more files");
    return text + counted(more, "file", "files");
}

// The cause that an error gives: its text after the last ": " ("No space left on
// device"), or all of it.
std::string_view error_cause(std::string_view error) {
    const std::size_t last = error.rfind(": ");
    return last == std::string_view::npos ? error : error.substr(last + 2);
}

// Stopped input `i` by name, with its error unless the cause is that of the one before.
std::string stopped_input(const std::vector<StoppedInput>& stopped, std::size_t i) {
    const bool same_cause = i > 0 && error_cause(stopped[i].error) == error_cause(stopped[i - 1].error);
    return isolated(stopped[i].input) + (same_cause ? "" : " (" + isolated(stopped[i].error) + ")");
}

// "<a> stopped: <error>; any PDFs it wrote before that are in this folder" for one input;
// for several "3 files stopped: <a> (<error>), <b>, <c> (<error>) and 1 more; any PDFs
// they wrote ...", the first inputs by name (stopped_input). No count of the PDFs: the
// stop left it unknown.
std::string stopped_text(const std::vector<StoppedInput>& stopped) {
    if (stopped.size() == 1) {
        return isolated(stopped[0].input) + " stopped: " + isolated(stopped[0].error) +
               "; any PDFs it wrote before that are in this folder";
    }
    std::string text = counted(stopped.size(), "file", "files") + " stopped: " +
                       first_named(stopped.size(), [&](std::size_t i) { return stopped_input(stopped, i); });
    if (stopped.size() > kMaxInputsNamed) text += " and " + to_decimal(stopped.size() - kMaxInputsNamed) + " more";
    return text + "; any PDFs they wrote before that are in this folder";
}

// One line per ended run: its folder, the PDFs it wrote, what stopped and what it could
// not convert. Where an input stopped, the count is of the others: a lower bound, or
// nothing when it is 0.
std::string ended_run_line(const EndedRun& run) {
    const std::string head = isolated(run.folder) + ": ";
    if (!run.tally) return head + "the run did not say what it wrote.";
    const RunTally& tally = *run.tally;
    std::vector<std::string> parts;
    const std::string written = counted(tally.pdfs_written, "PDF", "PDFs") + " written";
    if (tally.stopped.empty()) {
        parts.push_back(written);
    } else if (tally.pdfs_written > 0) {
        parts.push_back("at least " + written);
    }
    if (!tally.stopped.empty()) parts.push_back(stopped_text(tally.stopped));
    if (!tally.failed_inputs.empty() || tally.unread_files > 0) parts.push_back(not_converted(tally));
    std::string line = head;
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i > 0 ? "; " : "") + parts[i];
    return line + ".";
}

std::string still_writing_text(const App& app) {
    const std::size_t runs = app.writing_folders.size();
    std::string text = runs == 1 ? "A conversion that was still running goes on and writes its PDFs into:"
                                 : to_decimal(runs) + " conversions that were still running go on and write their "
                                                      "PDFs into:";
    for (const std::string& folder : distinct_writing_folders(app)) text += "\n" + isolated(folder);
    text += runs == 1 ? "\nLeave Brevane open: this text will say when it has ended."
                      : "\nLeave Brevane open: this text will say when they have ended.";
    return text;
}

std::string ended_text(const App& app) {
    const std::size_t runs = app.ended_runs.size();
    std::string text = runs == 1 ? "The conversion that was still running has ended:"
                                 : "The " + to_decimal(runs) + " conversions that were still running have ended:";
    for (const EndedRun& run : app.ended_runs) text += "\n" + ended_run_line(run);
    return text + "\n" + std::string(kStartAgainText);
}

}  // namespace

std::vector<std::string> distinct_writing_folders(const App& app) {
    std::vector<std::string> folders;
    for (const std::string& folder : app.writing_folders) {
        if (folders.empty() || folders.back() != folder) folders.push_back(folder);
    }
    return folders;
}

std::string restart_loop_text(const App& app) {
    const std::string head = std::string(kRestartLoopText) + " ";
    if (!app.writing_folders.empty()) return head + still_writing_text(app);
    if (!app.ended_runs.empty()) return head + ended_text(app);
    return head + std::string(kStartAgainText);
}

}  // namespace brevane::shell
