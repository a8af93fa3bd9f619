// The bridge under load: a real window whose page calls every kind of command through
// the bridge, round after round, with the dialogs answered here, conversions run by the
// real dispatcher and engine, reveals, refused calls and arguments that are no JSON; then
// the same road through the page's own buttons.
// Every call must be answered exactly once with what its kind expects; a crash or a
// sanitizer report ends the run. Prints the figures at the end.
//   shell_stress [--rounds N] [--hold-every K]
// Every K-th round keeps its folder dialog open past the ten seconds after which WebKit
// releases the JavaScript context that the dialog's call arrived in (0: never).
#include "harness.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace brevane::shell::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// WebKit releases the context a message arrived in ten seconds after its last use.
constexpr auto kPastContextRelease = 12s;

// A round's calls, made by the page through its own `invoke`. Each settles into
// {ok, v} or {ok: false, e}; the dialogs go first because their answers feed the rest.
constexpr const char* kRound = R"js(
const { invoke } = await import('./vendor/core.js');
const settle = (p) => p.then((v) => ({ ok: true, v }), (e) => ({ ok: false, e: String(e) }));
const files = await settle(invoke('plugin:dialog|open',
    { options: { multiple: true, filters: [{ name: 'Email', extensions: ['eml', 'mbox'] }] } }));
const outDir = held ? await globalThis.heldDialog
                    : await settle(invoke('plugin:dialog|open', { options: { directory: true } }));
const outFile = await settle(invoke('plugin:dialog|save', { options: { defaultPath: outDir.v + '/Both.pdf' } }));
const cancelled = await settle(invoke('plugin:dialog|open', { options: {} }));
const cycle = {}; cycle.self = cycle;
const deep = JSON.parse('['.repeat(400) + ']'.repeat(400));
const calls = await Promise.all([
  settle(invoke('convert', { files: files.v, outDir: outDir.v })),
  settle(invoke('combine', { files: files.v, outFile: outFile.v })),
  settle(invoke('plugin:opener|reveal_item_in_dir', { paths: [outDir.v] })),
  settle(invoke('plugin:opener|reveal_item_in_dir', { paths: ['not/absolute'] })),
  settle(invoke('plugin:dialog|open', { options: 5 })),
  settle(invoke('Convert', {})),
  settle(invoke('plugin:opener|open_path', { path: '/tmp' })),
  settle(invoke('convert', { files: ['\ud800'], outDir: outDir.v })),
  settle(invoke('combine', { files: [cycle], outFile: 'x.pdf' })),
  settle(invoke('convert', { files: [1n], outDir: '/' })),
  settle(invoke('convert', deep)),
  settle(invoke('combine', { files: [], outFile: outFile.v })),
  window.webkit.messageHandlers.brevane.postMessage({ key: 'guess', cmd: 'convert', args: {} })
    .then((v) => ({ ok: v === undefined })),
]);
return { files, outDir, outFile, cancelled, calls };
)js";

// The same road as a person: the page's own buttons, with the dialogs they open answered
// from the queue. Returns what the page shows after each step.
constexpr const char* kPageFlow = R"js(
const $ = (id) => document.getElementById(id);
const until = async (done) => {
  const end = performance.now() + patienceMs;
  while (!done() && performance.now() < end) await new Promise((resolve) => setTimeout(resolve, 5));
  return done();
};
$('pickFiles').click();
const picked = await until(() => document.querySelectorAll('#files li').length === 2);
$('pickOutDir').click();
const folder = await until(() => $('outDirLabel').textContent === 'Output folder: ' + outDir && !$('convertBtn').disabled);
$('convertBtn').click();
const converted = await until(() => document.querySelectorAll('#log .result.ok').length === 2);
$('combineBtn').click();
const combined = await until(() => document.querySelectorAll('#log .result.ok').length === 1 &&
                                   $('log').textContent.includes('Both.pdf'));
$('revealBtn').click();
return { picked, folder, converted, combined, log: $('log').textContent };
)js";

// What each of `calls` must settle with: the kind it counts as, and the rejection text's
// beginning (empty for a call that must succeed).
struct Expected {
    // The label the call is counted under in the figures; several calls share one label.
    const char* kind;
    bool ok;
    // Matched with starts_with, so an empty start accepts any text; it is only looked at when ok
    // is false.
    const char* rejection_start;
};
// Must stay in the same order and count as the calls array in kRound: run_round pairs them by
// index and rejects a reply whose length differs.
constexpr Expected kCalls[] = {
    {"convert", true, ""},
    {"combine", true, ""},
    {"reveal", true, ""},
    {"reveal refused", false, "Cannot show not/absolute in the file manager"},
    {"dialog refused", false, "invalid dialog options"},
    {"unknown command", false, "Command Convert not found"},
    {"refused by the tables", false, "Command plugin:opener|open_path not allowed by ACL"},
    {"unreadable JSON", false, "the arguments of convert are not readable JSON: "},
    {"unreadable JSON", false, "the arguments of combine are not readable JSON: "},
    {"BigInt, handed over as undefined", false, "invalid args `files` for command `convert`: "},
    {"arguments of the wrong type", false, "invalid args `files` for command `convert`: "},
    {"empty selection", false, "Choose at least one email file."},
    {"keyless, dropped", true, ""},
};

// Counts per label across all rounds, plus every failed check.
struct Figures {
    std::map<std::string, long> calls;
    long failures = 0;
};

// The replace handler turns invalid UTF-8, such as the lone surrogate sent by one call, into
// replacement characters instead of throwing while a failure is being reported.
std::string describe(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

bool check(bool holds, Figures& figures, int round, const std::string& what) {
    if (!holds) {
        ++figures.failures;
        std::fprintf(stderr, "round %d: %s\n", round, what.c_str());
    }
    return holds;
}

std::size_t count_pdfs(const fs::path& folder) {
    std::size_t count = 0;
    // Adds one for each entry ending in .pdf; subfolders are not searched.
    for (const auto& entry : fs::directory_iterator(folder)) count += entry.path().extension() == ".pdf";
    return count;
}

// Holds the folder dialog of this round open past WebKit's context release, with another
// call answered in between, then answers it.
bool start_held_dialog(OpenApp& window, FakeDialogs& dialogs) {
    // Makes the fake keep the next dialog request instead of answering it, so it waits in
    // dialogs.held.
    dialogs.hold_next = true;
    // Returns 0 at once without awaiting, so the dialog call stays pending in the page while the
    // test goes on spinning the loop.
    window.eval("globalThis.heldDialog = (async () => { const { invoke } = await import('./vendor/core.js'); "
                "return invoke('plugin:dialog|open', { options: { directory: true } })"
                ".then((v) => ({ ok: true, v }), (e) => ({ ok: false, e: String(e) })); })(); return 0;");
    if (!spin_until([&] { return !dialogs.held.empty(); })) return false;
    // Spins the main loop rather than sleeping, so the window keeps serving the bridge while the
    // dialog stays open.
    spin_for(kPastContextRelease);
    // A call made in a fresh eval during the hold must still get its own rejection, which shows
    // the bridge keeps answering while the dialog is held.
    return window.eval("const { invoke } = await import('./vendor/core.js'); "
                       "return await invoke('Convert', {}).catch((e) => e);") == js_string("Command Convert not found");
}

void run_round(OpenApp& window, FakeDialogs& dialogs, const Scratch& scratch, const std::vector<std::string>& emails,
               int round, bool hold, Figures& figures) {
    // Each round writes into its own folder, which is removed at the end, so count_pdfs sees only
    // this round's output.
    const fs::path out = scratch.path() / ("round-" + std::to_string(round));
    fs::create_directory(out);
    // Answers are queued in the order kRound opens its dialogs: files, folder (unless held), save,
    // then nullopt, which the page must see as a cancel with a null value.
    dialogs.answers.push_back(emails);
    if (hold) {
        check(start_held_dialog(window, dialogs), figures, round, "the held dialog or the call made meanwhile");
        // The held folder dialog is answered before kRound runs, so kRound's await on heldDialog
        // gets an already settled value.
        for (DialogDone& done : dialogs.held) done(std::vector<std::string>{out.string()});
        dialogs.held.clear();
        ++figures.calls["dialog held past the context release"];
    } else {
        dialogs.answers.push_back(std::vector<std::string>{out.string()});
    }
    dialogs.answers.push_back(std::vector<std::string>{(out / "Both.pdf").string()});
    dialogs.answers.push_back(std::nullopt);

    // kRound reads held, which is declared ahead of the script in the same evaluated text.
    const std::string result = window.eval(std::string("const held = ") + (hold ? "true" : "false") + ";\n" + kRound);
    json settled = json::parse(result, nullptr, false);
    // If the reply is not an object, the round stops here: its dialog and call checks would only
    // add noise.
    if (!check(settled.is_object(), figures, round, "the round did not finish: " + result)) return;
    check(settled["files"]["ok"] == true && settled["files"]["v"] == json(emails), figures, round,
          "files dialog: " + describe(settled["files"]));
    check(settled["outDir"]["v"] == out.string(), figures, round, "folder dialog: " + describe(settled["outDir"]));
    check(settled["outFile"]["v"] == (out / "Both.pdf").string(), figures, round,
          "save dialog: " + describe(settled["outFile"]));
    check(settled["cancelled"]["ok"] == true && settled["cancelled"]["v"].is_null(), figures, round,
          "cancelled dialog: " + describe(settled["cancelled"]));
    // Counted even when the checks above failed, so the figures show calls made, not calls that
    // passed.
    figures.calls["dialog answered"] += 3;
    figures.calls["dialog cancelled"] += 1;

    json& calls = settled["calls"];
    if (!check(calls.is_array() && calls.size() == std::size(kCalls), figures, round, "calls: " + describe(calls))) {
        return;
    }
    for (std::size_t i = 0; i < std::size(kCalls); ++i) {
        const Expected& expected = kCalls[i];
        json& call = calls[i];
        // A call passes when its ok flag matches and, for a rejection, its text is a string
        // beginning with the expected start.
        const bool ok = call["ok"] == expected.ok &&
                        (expected.ok ||
                         (call["e"].is_string() && call["e"].get<std::string>().starts_with(expected.rejection_start)));
        check(ok, figures, round, std::string(expected.kind) + ": " + describe(call));
        ++figures.calls[expected.kind];
    }
    // The convert reply must carry one result for each of the two emails, and both must be ok.
    check(calls[0]["v"]["results"].size() == 2 && calls[0]["v"]["results"][0]["ok"] == true &&
              calls[0]["v"]["results"][1]["ok"] == true,
          figures, round, "convert reply: " + describe(calls[0]));
    check(calls[1]["v"]["ok"] == true, figures, round, "combine reply: " + describe(calls[1]));
    // Three PDFs are expected: one for each converted email plus Both.pdf from combine.
    check(count_pdfs(out) == 3, figures, round, "PDFs written: " + std::to_string(count_pdfs(out)));
    fs::remove_all(out);
}

void run_page_flow(OpenApp& window, FakeDialogs& dialogs, const std::vector<std::string>& launched,
                   const Scratch& scratch, const std::vector<std::string>& emails, int round, Figures& figures) {
    const fs::path out = scratch.path() / ("page-" + std::to_string(round));
    fs::create_directory(out);
    dialogs.answers.push_back(emails);
    dialogs.answers.push_back(std::vector<std::string>{out.string()});
    dialogs.answers.push_back(std::vector<std::string>{(out / "Both.pdf").string()});
    // The launcher's count before this flow; the reveal button should add exactly one more entry
    // through the recording opener.
    const std::size_t reveals = launched.size();
    // kPageFlow reads outDir and patienceMs, which are declared ahead of it in the same evaluated
    // text, so the page waits as long as the harness would.
    const std::string result = window.eval("const outDir = " + js_string(out.string()) + ";\nconst patienceMs = " +
                                           std::to_string(kPatience.count()) + ";\n" + kPageFlow);
    json shown = json::parse(result, nullptr, false);
    check(shown.is_object() && shown["picked"] == true && shown["folder"] == true && shown["converted"] == true &&
              shown["combined"] == true,
          figures, round, "page flow: " + result);
    // The reveal is not awaited in the page, so the loop is spun here until the launcher sees it.
    check(spin_until([&] { return launched.size() > reveals; }), figures, round, "page flow: no reveal");
    check(count_pdfs(out) == 3, figures, round, "page flow, PDFs written: " + std::to_string(count_pdfs(out)));
    figures.calls["page: dialog answered"] += 3;
    ++figures.calls["page: convert"];
    ++figures.calls["page: combine"];
    ++figures.calls["page: reveal"];
    fs::remove_all(out);
}

// The peak resident size of this process and of its children (WebKit's web and network
// processes) in KiB, from /proc.
long peak_kib(const std::string& status) {
    // Reads a status file such as /proc/self/status; a "VmHWM:   5120 kB" line gives 5120, since
    // strtol skips the blanks after the six-character tag and stops at " kB". If the line is
    // missing or the file cannot be read, the result is 0.
    std::ifstream in(status);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

std::vector<std::pair<std::string, long>> children_peaks() {
    std::vector<std::pair<std::string, long>> peaks;
    // Only direct children match: their status holds a PPid line equal to this process's id,
    // exactly as written with its tab.
    const std::string parent = "PPid:\t" + std::to_string(::getpid());
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string status = (entry.path() / "status").string();
        std::ifstream in(status);
        std::string line, name;
        bool child = false;
        // The whole file is read because Name and PPid are separate lines; a process that is gone
        // by now yields no lines and is skipped.
        while (std::getline(in, line)) {
            if (line.starts_with("Name:\t")) name = line.substr(6);
            if (line == parent) child = true;
        }
        if (child) peaks.emplace_back(name, peak_kib(status));
    }
    return peaks;
}

int run_stress(int rounds, int hold_every) {
    const auto dialogs = std::make_shared<FakeDialogs>();
    const auto launched = std::make_shared<std::vector<std::string>>();
    Builder builder;
    builder.dialog = fake_dialog_facility(dialogs);
    builder.opener = recording_opener(launched);
    builder.handler = &dispatch_command;
    const Scratch scratch("stress");
    const std::vector<std::string> emails = {
        write_email(scratch.path() / "first.eml", "First", "Tue, 2 Jan 2024 10:00:00 +0000"),
        write_email(scratch.path() / "second.eml", "Second ü ✓", "Wed, 3 Jan 2024 10:00:00 +0000")};

    // Started before the window is built, so the printed duration includes the page load.
    const auto start = std::chrono::steady_clock::now();
    OpenApp window(std::move(builder), build_app_context(embedded_asset_store()));
    if (!window.loaded()) {
        std::fprintf(stderr, "the page did not load\n");
        return 1;
    }
    Figures figures;
    for (int round = 1; round <= rounds; ++round) {
        // With the defaults of 2000 rounds and a hold every 200, rounds 200, 400 up to 2000 hold,
        // ten in all; hold_every 0 turns holding off.
        const bool hold = hold_every > 0 && round % hold_every == 0;
        try {
            run_round(window, *dialogs, scratch, emails, round, hold, figures);
            run_page_flow(window, *dialogs, *launched, scratch, emails, round, figures);
        } catch (const json::exception& error) {
            check(false, figures, round, std::string("a reply of an unexpected shape: ") + error.what());
        }
        if (round % 100 == 0) std::fprintf(stderr, "%d rounds, %ld failures\n", round, figures.failures);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    long total = 0;
    // The total is the sum over all labels, page-flow counts included.
    for (const auto& [kind, count] : figures.calls) total += count;
    std::printf("rounds: %d\nduration: %.1f s\ncalls made: %ld\n", rounds, seconds, total);
    for (const auto& [kind, count] : figures.calls) std::printf("  %s: %ld\n", kind.c_str(), count);
    std::printf("reveals handed to the launcher: %zu\n", launched->size());
    std::printf("failures: %ld\n", figures.failures);
    std::printf("peak RSS: %ld KiB (this process)\n", peak_kib("/proc/self/status"));
    for (const auto& [name, kib] : children_peaks()) std::printf("peak RSS: %ld KiB (%s)\n", kib, name.c_str());
    // Any failed check makes the exit status 1.
    return figures.failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace brevane::shell::testing

int main(int argc, char** argv) {
    int rounds = 2000;
    int hold_every = 200;
    // Options are read in name-value pairs; a trailing name without a value is ignored, and a
    // value that is not a number becomes 0 through atoi.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (option == "--rounds") {
            rounds = value;
        } else if (option == "--hold-every") {
            hold_every = value;
        } else {
            std::fprintf(stderr, "usage: shell_stress [--rounds N] [--hold-every K]\n");
            return 2;
        }
    }
    // Arguments are checked before GTK starts, so a usage error exits with 2 even when no display
    // is present.
    if (!gtk_init_check(nullptr, nullptr)) {
        std::fprintf(stderr, "shell_stress: no display; run it under xvfb-run\n");
        return 1;
    }
    return brevane::shell::testing::run_stress(rounds, hold_every);
}
