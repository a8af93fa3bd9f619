// Building the context, and the start-up thread it is built on.
#include "context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace brevane {
namespace {

// The exit status of both fatal paths of create_app_context.
constexpr int kFatalExit = 101;
// Linux keeps thread names to 15 bytes.
static_assert(kContextThreadName.size() <= 15);
constexpr std::string_view kAuthors = "Kestrow";
constexpr std::string_view kDescription = "Brevane \u2014 email to PDF, converted locally, by Kestrow.";
constexpr std::string_view kShortName = "brevane";

void write_line(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
}

[[noreturn]] void end_process() {
    // _Exit skips the flushing that exit would do, so buffered output is flushed by hand first.
    std::fflush(stdout);
    std::fflush(stderr);
    // Start-up may already have threads of the toolkit running: no static destructors.
    std::_Exit(kFatalExit);
}

// The fatal-failure report: the thread, the place and the message.
void report_failure(std::string_view thread, std::string_view place, std::string_view message) {
    // For example: "thread 'main' failed at create_app_context: <reason>".
    std::string line = "thread '";
    line.append(thread).append("' failed at ").append(place).append(": ").append(message);
    write_line(line);
}

// Shared by the creating thread and the start-up thread: the builder's result is written into
// context, which stays empty if the builder throws, and the creator reads it only after joining.
struct ContextJob {
    AssetStore store;
    ContextBuilder builder = nullptr;
    std::optional<AppContext> context;
};

void* run_context_job(void* argument) {
    auto& job = *static_cast<ContextJob*>(argument);
    pthread_setname_np(pthread_self(), kContextThreadName.data());
    // An exception must not leave the thread: that would end the process without the report.
    try {
        // On success context is set; on any exception it stays empty, and the report below is the
        // only trace of the cause.
        job.context.emplace(job.builder(job.store));
    } catch (const std::exception& failure) {
        report_failure(kContextThreadName, "build_app_context", failure.what());
    } catch (...) {
        report_failure(kContextThreadName, "build_app_context", "unknown exception");
    }
    return nullptr;
}

}  // namespace

AppContext build_app_context(AssetStore store) {
    AppConfig config = make_app_config();
    // The context keeps its own read-only copy of the store on the heap.
    auto assets = std::make_unique<const AssetStore>(store);
    auto version = parse_semantic_version(kVersionText);
    // Thrown here, this reaches run_context_job, which reports it when the build runs on the
    // start-up thread.
    if (!version) throw std::logic_error("the compiled-in version text does not parse");
    PackageDetails package_details{.product_name = std::string(kProductName),
                                   .version = std::move(*version),
                                   .authors = kAuthors,
                                   .description = kDescription,
                                   .short_name = kShortName};
    PermissionCatalogue catalogue = build_permission_catalogue();
    // This runs before the move below because it reads the catalogue that the authority then takes
    // over.
    WindowPermissions window = derive_window_permissions(catalogue);
    // Designated initializers must follow the declaration order of AppContext's members.
    return AppContext{.config = std::move(config),
                      .package_details = std::move(package_details),
                      .app_icon = std::nullopt,
                      .default_window_icon = default_window_icon(),
                      .permission_authority = PermissionAuthority(std::move(catalogue), std::move(window)),
                      .assets = std::move(assets),
                      .global_scripts = std::nullopt};
}

AppContext create_app_context(AssetStore store, ContextBuilder builder) {
    ContextJob job{.store = store, .builder = builder, .context = std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // If the stack size is refused, no thread is created and the same error path reports the
    // failure.
    int error = pthread_attr_setstacksize(&attributes, kContextThreadStackBytes);
    pthread_t thread{};
    if (error == 0) error = pthread_create(&thread, &attributes, run_context_job, &job);
    // The attributes are only read during creation, so they can be released while the thread still
    // runs.
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        report_failure("main", "create_app_context",
                       std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
        end_process();
    }
    // Blocks until the builder has run; the join also makes the thread's write to job.context
    // visible here.
    pthread_join(thread, nullptr);
    // An empty context means the builder threw; its report was already written on the start-up
    // thread.
    if (!job.context) {
        write_line("brevane: the generated context panicked during its creation");
        end_process();
    }
    return std::move(*job.context);
}

}  // namespace brevane
