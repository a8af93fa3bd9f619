// Decoding the path members of a command's argument object, with the bridge's rejection
// texts.
#include "tasks.h"

namespace brevane::commands_internal {
namespace {

// Builds the full rejection text; for example key "files", command "convert" and the detail from
// `missing_key` give "invalid args `files` for command `convert`: command convert missing required
// key files".
std::string invalid_args(std::string_view key, std::string_view command, std::string_view detail) {
    std::string text = "invalid args `";
    text.append(key).append("` for command `").append(command).append("`: ").append(detail);
    return text;
}

std::string missing_key(std::string_view command, std::string_view key) {
    std::string detail = "command ";
    detail.append(command).append(" missing required key ").append(key);
    return detail;
}

// Uses nlohmann's type name of the value found, so a number where a string belongs gives "invalid
// type: number, expected a string", and a null member gives "invalid type: null, expected a
// string".
std::string mismatch(std::string_view expected, const nlohmann::json& found) {
    std::string detail = "invalid type: ";
    detail.append(found.type_name()).append(", expected ").append(expected);
    return detail;
}

// The member named `key`, or the rejection text. A member that is present but null is
// there (and mistyped), not missing.
[[nodiscard]] std::expected<const nlohmann::json*, std::string> find_member(const nlohmann::json& arguments,
                                                                            std::string_view key,
                                                                            std::string_view command) {
    // A payload that is not an object is rejected under the key being looked up, so the first
    // member a caller decodes is the one the rejection names.
    if (!arguments.is_object()) {
        return std::unexpected(invalid_args(key, command, mismatch("an object of arguments", arguments)));
    }
    const auto member = arguments.find(key);
    if (member == arguments.end()) return std::unexpected(invalid_args(key, command, missing_key(command, key)));
    // The pointer refers into `arguments` and stays valid only while that JSON value lives
    // unchanged.
    return &*member;
}

// The system ends a path at its first NUL, so the rest would name another file.
[[nodiscard]] std::expected<std::string, std::string> checked_path(const nlohmann::json& text, std::string_view key,
                                                                   std::string_view command) {
    // Precondition: `text` must already be a string, as both callers check, since `get_ref` throws
    // for any other type.
    const std::string& path = text.get_ref<const std::string&>();
    // A NUL anywhere in the text, even at the very end, rejects the path.
    if (path.find('\0') != std::string::npos) {
        return std::unexpected(invalid_args(key, command, "a path cannot hold the character U+0000"));
    }
    return path;
}

}  // namespace

std::expected<std::vector<std::string>, std::string> decode_path_list(const nlohmann::json& arguments,
                                                                      std::string_view key, std::string_view command) {
    const auto member = find_member(arguments, key, command);
    if (!member) return std::unexpected(member.error());
    const nlohmann::json& list = **member;
    // An empty array passes here and yields an empty list; refusing an empty selection is left to
    // the caller.
    if (!list.is_array()) return std::unexpected(invalid_args(key, command, mismatch("a sequence", list)));
    std::vector<std::string> texts;
    texts.reserve(list.size());
    for (const nlohmann::json& element : list) {
        // The first element that is not a string, or that holds a NUL, rejects the whole list; no
        // partial list is returned.
        if (!element.is_string()) {
            return std::unexpected(invalid_args(key, command, mismatch("a string in the sequence", element)));
        }
        auto path = checked_path(element, key, command);
        if (!path) return std::unexpected(std::move(path.error()));
        texts.push_back(std::move(*path));
    }
    return texts;
}

std::expected<std::string, std::string> decode_path(const nlohmann::json& arguments, std::string_view key,
                                                    std::string_view command) {
    const auto member = find_member(arguments, key, command);
    if (!member) return std::unexpected(member.error());
    const nlohmann::json& text = **member;
    if (!text.is_string()) return std::unexpected(invalid_args(key, command, mismatch("a string", text)));
    return checked_path(text, key, command);
}

}  // namespace brevane::commands_internal
