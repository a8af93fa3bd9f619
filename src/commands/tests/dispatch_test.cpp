// The dispatcher and the commands through `dispatch_command_on`, with a fake engine.
#include "command_harness.h"

namespace brevane::testing {
namespace {

using nlohmann::json;

// Dispatches one call on a fresh run time and returns its one answer.
CommandAnswer answer_of(const std::string& command, json payload, FakeEngine& engine) {
    // The log is declared outside the runtime's scope because each handle it gives out captures
    // the log itself, so it must outlive every task that may still answer.
    AnswerLog log;
    // The engine calls capture `engine` by reference and must outlive the call's task, as
    // `dispatch_command_on` requires.
    const EngineCalls calls = engine.calls();
    {
        // A fresh two-worker runtime per call; leaving this block runs its destructor, which waits
        // for every task and job to end, so nothing touches `log` or `calls` after it.
        TaskRuntime runtime(2);
        // True means the name was taken as a command; the answer itself arrives later, from the
        // task.
        EXPECT_TRUE(dispatch_command_on(CommandCall{command, std::move(payload), log.handle("call")}, runtime, calls));
        // Waits up to kPatience for the single answer; the runtime's destructor would also wait,
        // but this bounds a hang.
        EXPECT_TRUE(log.wait_for(1));
    }
    // Fails the test unless exactly one answer was labelled "call"; otherwise it returns a failed
    // answer reading "<no answer>".
    return log.only("call");
}

// Only the two exact names are taken: case, surrounding blanks, length and an embedded NUL all
// count, and plugin commands are left to the shell.
TEST(DispatchCommand, TakesOnlyTheNamesOfCommands) {
    const struct {
        std::string name;
        bool taken;
        const char* why;
    } cases[] = {
        {"convert", true, "the convert command"},
        {"combine", true, "the combine command"},
        {"CONVERT", false, "capitals"},
        {"Convert", false, "one capital"},
        {" convert", false, "blank before"},
        {"convert ", false, "blank after"},
        {"conver", false, "short of its last letter"},
        {"converts", false, "one letter more"},
        {"", false, "empty name"},
        {"convers", false, "another 7-byte name"},
        {std::string("convert\0", 8), false, "a NUL after the name"},
        {"plugin:dialog|open", false, "a plugin command"},
    };
    // One engine serves every case; no case's arguments get far enough to reach it.
    FakeEngine engine;
    const EngineCalls calls = engine.calls();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        AnswerLog log;
        // The shell's own copy of the handle, kept to see whether the task answered through
        // another copy.
        const ReplyHandle shell_copy = log.handle("call");
        {
            // One worker is enough; the block's end waits for the taken call's task, so the entry
            // count below is final.
            TaskRuntime runtime(1);
            EXPECT_EQ(dispatch_command_on(CommandCall{c.name, json::object(), shell_copy}, runtime, calls), c.taken);
        }
        // A taken call is answered by its task (here: the arguments are missing); a
        // declined one is left to the shell, which still holds its copy of the handle.
        EXPECT_EQ(log.entries().size(), c.taken ? 1U : 0U);
        // A taken call's empty argument object is rejected by its task, so the shared handle reads
        // as answered; a declined one stays unanswered.
        EXPECT_EQ(shell_copy.answered(), c.taken);
        if (!c.taken) {
            // A declined call can still be rejected once by the shell, through its copy.
            EXPECT_TRUE(shell_copy.reject("Command " + c.name + " not found"));
        }
    }
    // Argument rejection happens before any job, so the engine is never called.
    EXPECT_TRUE(engine.recorded().empty());
}

// The shell names, after a crash of the web process, the folders that calls still write
// into; it learns them here alone.
TEST(CommandOutputFolder, FromThePathMemberAsTheTaskReadsIt) {
    // For combine the folder is the part of `outFile` before its last slash, with repeated slashes
    // before the name dropped, "." when there is none and "/" for the root; a backslash counts as
    // a name character. No folder comes back when the member is missing, mistyped, holds U+0000 or
    // belongs to another command.
    const struct {
        const char* command;
        const char* payload;
        std::optional<std::string> folder;
        const char* why;
    } cases[] = {
        {"convert", R"({"files":["a.eml"],"outDir":"/home/u/out"})", "/home/u/out", "the folder named"},
        {"convert", R"({"files":[],"outDir":"out/"})", "out/", "the folder as written, whatever the files"},
        {"combine", R"({"files":["a.eml"],"outFile":"/home/u/all.pdf"})", "/home/u", "the folder of the file"},
        {"combine", R"({"outFile":"all"})", ".", "a bare name: the current folder"},
        {"combine", R"({"outFile":"/all.pdf"})", "/", "a file in the root"},
        {"combine", R"({"outFile":"/a//b///c.pdf"})", "/a//b", "the separators before the name dropped"},
        {"combine", R"({"outFile":"a/b/"})", "a/b", "a trailing separator"},
        {"combine", R"({"outFile":"a\\b.pdf"})", ".", "a backslash is part of the name"},
        {"combine", R"({"outFile":""})", ".", "the empty path"},
        {"convert", R"({"files":["a.eml"]})", std::nullopt, "no path member"},
        {"convert", R"({"outDir":7})", std::nullopt, "a path member that is no text"},
        {"convert", R"({"outDir":"o\u0000ut"})", std::nullopt, "a path the task refuses"},
        {"combine", R"({"outDir":"o"})", std::nullopt, "another command's member"},
        {"combine", R"(["all.pdf"])", std::nullopt, "arguments that are no object"},
        {"Convert", R"({"outDir":"o"})", std::nullopt, "a name that no command has"},
        {"plugin:dialog|save", R"({"outFile":"all.pdf"})", std::nullopt, "a plugin command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        // Called directly, with no runtime or engine: the shell asks this before any task runs.
        EXPECT_EQ(command_output_folder(c.command, json::parse(c.payload)), c.folder);
    }
}

// `files` is decoded and named first, then the path member, and only after both decode is an empty
// list refused with the fixed text; a present null counts as mistyped, not missing.
TEST(DispatchCommand, RefusesArgumentsBeforeAnyJob) {
    const struct {
        const char* command;
        const char* payload;
        const char* rejection;
        const char* why;
    } cases[] = {
        {"convert", R"({})", "invalid args `files` for command `convert`: command convert missing required key files",
         "empty argument object"},
        {"convert", R"({"files":["a.eml"]})",
         "invalid args `outDir` for command `convert`: command convert missing required key outDir", "no outDir"},
        {"convert", R"({"files":["a.eml",7],"outDir":"o"})",
         "invalid args `files` for command `convert`: invalid type: number, expected a string in the sequence",
         "a number among the texts"},
        {"convert", R"({"files":"a.eml","outDir":"o"})",
         "invalid args `files` for command `convert`: invalid type: string, expected a sequence", "files not a list"},
        {"convert", R"({"files":["a.eml"],"outDir":null})",
         "invalid args `outDir` for command `convert`: invalid type: null, expected a string",
         "null is present, so mistyped rather than missing"},
        {"convert", R"({"files":{},"outDir":3})",
         "invalid args `files` for command `convert`: invalid type: object, expected a sequence",
         "both wrong: the first is named"},
        {"convert", R"(["a.eml"])",
         "invalid args `files` for command `convert`: invalid type: array, expected an object of arguments",
         "arguments not an object"},
        {"convert", R"({"files":[],"outDir":"o"})", "Choose at least one email file.", "empty list"},
        {"convert", R"({"files":[],"outDir":"o","extra":[1,2]})", "Choose at least one email file.",
         "extra members change nothing"},
        {"combine", R"({})", "invalid args `files` for command `combine`: command combine missing required key files",
         "both missing: only files is named"},
        {"combine", R"({"files":[]})",
         "invalid args `outFile` for command `combine`: command combine missing required key outFile",
         "both members are decoded before the list is tested"},
        {"combine", R"({"Files":["a.eml"],"outFile":"x"})",
         "invalid args `files` for command `combine`: command combine missing required key files",
         "keys are matched exactly"},
        {"combine", R"({"files":["a.eml"],"out_file":"x","OutFile":"y"})",
         "invalid args `outFile` for command `combine`: command combine missing required key outFile",
         "the reply's spelling is not the argument's"},
        {"combine", R"({"files":["a.eml"],"outFile":false})",
         "invalid args `outFile` for command `combine`: invalid type: boolean, expected a string", "outFile mistyped"},
        {"combine", R"({"files":[],"outFile":""})", "Choose at least one email file.",
         "empty list with an empty but valid outFile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FakeEngine engine;
        // Each case gets a fresh engine, so `recorded()` shows only this case's calls.
        const CommandAnswer answer = answer_of(c.command, json::parse(c.payload), engine);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text, c.rejection);
        // A rejected call never starts the engine.
        EXPECT_TRUE(engine.recorded().empty());
    }
}

TEST(ConvertCommand, RepliesWithOneResultPerInputInOrder) {
    // Convert looks up outcomes by input path. Reports are trimmed of Unicode white space and
    // invalid UTF-8 becomes U+FFFD; NothingWritten keeps the report and adds its message on the
    // next line; Failed drops the report behind the stop prefix; a fatal throw gives the fixed
    // message.
    FakeEngine engine({
        {"C:\\in\\ok.eml", {"\xE3\x80\x80 ok.eml: -> \"A\".pdf\n\tSUMMARY: 1\n\xC2\xA0\n", {}, false}},
        {"none.eml",
         {"SUMMARY: 0 read\n", ConvertError{ConvertErrorKind::NothingWritten, "Nothing was written: x"}, false}},
        {"fail.mbox",
         {"first.pdf written\n", ConvertError{ConvertErrorKind::Failed, "o/b.pdf: cannot write the PDF: full"}, false}},
        {"boom.msg", {"half a line\n", {}, true}},
        {"bad.eml", {"\xE3\x80\x80\xE2\x82 caf\xC3\xA9 \xFF\xC2\xA0\n", {}, false}},
    });
    // "bad.eml" is listed twice: each listed input is converted and answered on its own,
    // duplicates included.
    const json payload = {{"outDir", "C:/out/"},
                          {"files", {"C:\\in\\ok.eml", "none.eml", "fail.mbox", "boom.msg", "bad.eml", "bad.eml"}}};
    const CommandAnswer answer = answer_of("convert", payload, engine);
    EXPECT_TRUE(answer.ok);
    // `out_dir` echoes `outDir` exactly as given, trailing slash included, and results follow the
    // list's order.
    EXPECT_EQ(
        answer.text,
        R"({"results":[)"
        R"({"input":"C:\\in\\ok.eml","ok":true,"message":"ok.eml: -> \"A\".pdf\n\tSUMMARY: 1"},)"
        R"({"input":"none.eml","ok":false,"message":"SUMMARY: 0 read\nNothing was written: x"},)"
        R"({"input":"fail.mbox","ok":false,"message":"Could not convert this file. o/b.pdf: cannot write the PDF: full"},)"
        R"({"input":"boom.msg","ok":false,"message":"That file defeated the conversion engine. Your original is untouched, and nothing was written."},)"
        "{\"input\":\"bad.eml\",\"ok\":true,\"message\":\"\xEF\xBF\xBD caf\xC3\xA9 \xEF\xBF\xBD\"},"
        "{\"input\":\"bad.eml\",\"ok\":true,\"message\":\"\xEF\xBF\xBD caf\xC3\xA9 \xEF\xBF\xBD\"}"
        R"(],"out_dir":"C:/out/"})");
    // The engine saw each listed input once, in order, each with the unchanged output folder.
    std::vector<std::string> inputs;
    for (const FakeEngine::Call& call : engine.recorded()) {
        inputs.push_back(call.inputs.at(0));
        EXPECT_EQ(call.output, "C:/out/");
    }
    EXPECT_EQ(inputs, payload["files"].get<std::vector<std::string>>());
}

TEST(CombineCommand, RepliesWithTheOutcomeAndThePathWritten) {
    // The engine's key is the requested path after ".pdf" was added to "C:\\out\\Binder". Only a
    // success reports the path the engine says it wrote; a Failed error drops the report behind
    // the combine prefix, another kind passes its message unchanged, and a fatal throw gives a
    // fixed message.
    const struct {
        FakeOutcome outcome;
        const char* reply;
        const char* why;
    } cases[] = {
        {{"\n a.eml -> section 1\nCOMBINED: 1 message(s) -> C:\\out\\Binder (2).pdf (9 bytes)\nSUMMARY: 1\n",
          {},
          false},
         R"({"ok":true,"message":"a.eml -> section 1\nCOMBINED: 1 message(s) -> C:\\out\\Binder (2).pdf (9 bytes)\nSUMMARY: 1","out_file":"C:\\out\\Binder (2).pdf"})",
         "success: the report, line breaks escaped and backslashes doubled; the path the engine wrote"},
        {{"a.eml: cannot read: gone\n",
          ConvertError{ConvertErrorKind::Failed,
                       "none of the chosen files could be read as an email — nothing was written"},
          false},
         R"({"ok":false,"message":"Could not combine these files. none of the chosen files could be read as an email — nothing was written","out_file":"C:\\out\\Binder.pdf"})",
         "Failed: the report is dropped"},
        {{"SUMMARY\n", ConvertError{ConvertErrorKind::NothingWritten, "Nothing was written: odd"}, false},
         R"({"ok":false,"message":"Nothing was written: odd","out_file":"C:\\out\\Binder.pdf"})",
         "another kind: the message unchanged"},
        {{"", ConvertError{ConvertErrorKind::Failed, "C:\\out\\Binder.pdf: cannot write the combined PDF: \xC3(\xFF"},
          false},
         "{\"ok\":false,\"message\":\"Could not combine these files. C:\\\\out\\\\Binder.pdf: cannot write the combined PDF: "
         "\xEF\xBF\xBD(\xEF\xBF\xBD\",\"out_file\":\"C:\\\\out\\\\Binder.pdf\"}",
         "an engine message that is not UTF-8 is written with replacement characters"},
        {{"half\n", {}, true},
         R"({"ok":false,"message":"One of these files defeated the conversion engine. Your originals are untouched, and nothing was written.","out_file":"C:\\out\\Binder.pdf"})",
         "a fatal failure gives a reply, not a rejection"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        FakeEngine engine({{"C:\\out\\Binder.pdf", c.outcome}});
        // Makes the written path differ from the requested one, so the reply shows which of the
        // two each outcome names.
        engine.combine_writes = "C:\\out\\Binder (2).pdf";  // failures name the requested path
        const json payload = {{"files", {"a.eml", "b.msg", "a.eml"}}, {"outFile", "C:\\out\\Binder"}, {"extra", 1}};
        const CommandAnswer answer = answer_of("combine", payload, engine);
        // Every outcome, a fatal one included, is a reply with `ok` false inside, never a
        // rejection of the call.
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.text, c.reply);
        const auto recorded = engine.recorded();
        ASSERT_EQ(recorded.size(), 1U);
        // Combine passes the whole list to one engine call, duplicates and order kept.
        EXPECT_EQ(recorded[0].inputs, (std::vector<std::string>{"a.eml", "b.msg", "a.eml"}));
        EXPECT_EQ(recorded[0].output, "C:\\out\\Binder.pdf");
    }
}

TEST(AnswerEnvelope, WrapsTheReplyOrEscapesTheRejection) {
    EXPECT_EQ(write_answer_envelope({true, R"({"ok":true})"}), R"({"ok":true,"value":{"ok":true}})");
    EXPECT_EQ(write_answer_envelope({false, "Command \"x\\y\"\x01\xFF not found"}),
              "{\"ok\":false,\"error\":\"Command \\\"x\\\\y\\\"\\u0001\xEF\xBF\xBD not found\"}");
}

}  // namespace
}  // namespace brevane::testing
