// The facility "opener": shows an item in the file manager and opens addresses within
// the opener's scope with the default program. It never opens or runs the item itself,
// and nothing goes through a shell.
#include "running_app.h"

#include <algorithm>
#include <memory>

namespace brevane::shell {
namespace {

using nlohmann::json;

// Copies GIO's URI into a std::string before g_autofree releases the C string at the return.
std::string uri_of(GFile* file) {
    g_autofree char* uri = g_file_get_uri(file);
    return uri;
}

// What one reveal request resolves to: every item's URI in the order given, and the URIs of their
// containing folders.
struct RevealTarget {
    std::vector<std::string> item_uris;
    std::vector<std::string> folder_uris;  // each once, in the items' order
};

// Only an existing item with a containing folder can be shown selected in it.
[[nodiscard]] std::expected<RevealTarget, std::string> reveal_target(const json& args) {
    // An empty list is refused too, so a reveal always has at least one item and one folder.
    if (!args.is_object() || !args.contains("paths") || !args["paths"].is_array() || args["paths"].empty()) {
        return std::unexpected(std::string("invalid args for reveal_item_in_dir: `paths` must be a list of paths"));
    }
    RevealTarget target;
    for (const json& entry : args["paths"]) {
        if (!entry.is_string()) {
            return std::unexpected(std::string("invalid args for reveal_item_in_dir: a path is not a text"));
        }
        const std::string& path = entry.get_ref<const std::string&>();
        // GIO takes C strings: a NUL would cut the path short and name another item.
        if (path.find('\0') != std::string::npos) {
            return std::unexpected(
                std::string("invalid args for reveal_item_in_dir: a path cannot hold the character U+0000"));
        }
        // Checked first because GFile would take a relative path against the process's working
        // folder and name some other item.
        if (!g_path_is_absolute(path.c_str())) {
            return std::unexpected("Cannot show " + path + " in the file manager: it is not an absolute path.");
        }
        // GFile drops "." and "..", repeated and trailing separators.
        g_autoptr(GFile) item = g_file_new_for_path(path.c_str());
        g_autoptr(GFile) folder = g_file_get_parent(item);
        // Only the root folder has no parent, so "/" is refused here.
        if (folder == nullptr)
            return std::unexpected("Cannot show " + path + " in the file manager: it has no containing folder.");
        if (!g_file_query_exists(item, nullptr)) {
            return std::unexpected("Cannot show " + path + " in the file manager: it does not exist.");
        }
        target.item_uris.push_back(uri_of(item));
        std::string folder_uri = uri_of(folder);
        // A linear search keeps the folder list free of repeats: /a/x and /a/y give one folder
        // URI, opened once by the fallback.
        if (std::find(target.folder_uris.begin(), target.folder_uris.end(), folder_uri) == target.folder_uris.end()) {
            target.folder_uris.push_back(std::move(folder_uri));
        }
    }
    return target;
}

// Heap state of one reveal that travels as raw user data through the bus lookup and the D-Bus
// call. Each callback takes it back into a unique_ptr, so it is freed once, on whichever path
// answers the reply.
struct Reveal {
    RevealTarget target;
    ReplyHandle reply;
    UriLauncher launch;
};

// Without a file manager that shows items, the containing folders are opened instead.
void open_containing_folders(std::unique_ptr<Reveal> reveal) {
    for (const std::string& folder : reveal->target.folder_uris) {
        // The first launch failure rejects the whole reveal. Folders opened before it stay open,
        // and the rest are skipped.
        if (auto launched = reveal->launch(folder); !launched) {
            reveal->reply.reject("Could not open the file manager: " + launched.error());
            return;
        }
    }
    reveal->reply.resolve("null");
}

void on_show_items(GObject* bus, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
    g_autoptr(GVariant) answer = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
    // Any failed call, such as no file manager owning the name or the method failing, takes the
    // fallback. The error itself is dropped.
    if (answer == nullptr) {
        open_containing_folders(std::move(reveal));
        return;
    }
    reveal->reply.resolve("null");
}

void on_session_bus(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
    g_autoptr(GDBusConnection) bus = g_bus_get_finish(result, nullptr);
    if (bus == nullptr) {
        open_containing_folders(std::move(reveal));
        return;
    }
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    // Builds the string array that forms the first member of the "(ass)" argument tuple.
    for (const std::string& uri : reveal->target.item_uris) g_variant_builder_add(&uris, "s", uri.c_str());
    // Ownership of the Reveal passes to on_show_items through release(). The timeout of -1 leaves
    // the bus's default in force.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &on_show_items, reveal.release());
}

}  // namespace

std::expected<void, std::string> launch_default_for_uri(const std::string& uri) {
    g_autoptr(GError) error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return {};
    // The GError is set whenever the launch returns false, and g_autoptr frees it once its message
    // has been copied.
    return std::unexpected(std::string(error->message));
}

std::expected<void, std::string> open_in_scope(App& app, const std::string& uri) {
    // The scope check comes before any launch, so a URI outside the opener's scope never reaches
    // the default program.
    if (!app.context.permission_authority.url_in_scope("opener", uri)) {
        return std::unexpected("Not allowed to open url " + uri);
    }
    return app.builder.opener->launch(uri);
}

void reveal_item_in_dir(App& app, const json& args, ReplyHandle reply) {
    auto target = reveal_target(args);
    if (!target) {
        reply.reject(target.error());
        return;
    }
    // Arguments are checked synchronously, so a bad request is rejected at once. From here on the
    // reply is answered only from the asynchronous callbacks.
    auto reveal = std::make_unique<Reveal>(Reveal{std::move(*target), std::move(reply), app.builder.opener->launch});
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, &on_session_bus, reveal.release());
}

void open_url(App& app, const json& args, ReplyHandle reply) {
    if (!args.is_object() || !args.contains("url") || !args["url"].is_string()) {
        reply.reject("invalid args for open_url: `url` must be a text");
        return;
    }
    // Both a scope refusal and a launch failure reject the call with their own text.
    if (auto opened = open_in_scope(app, args["url"].get<std::string>()); !opened) {
        reply.reject(opened.error());
        return;
    }
    reply.resolve("null");
}

}  // namespace brevane::shell
