// ZIP extraction of any bytes as an archive, into a target directory inside
// the sandbox: whatever the archive holds, nothing is created outside the
// target and no symbolic link inside it.
#include <set>
#include <string>
#include <system_error>

#include "fuzz/fuzz_support.h"
#include "zip/zip_engine.h"

namespace fs = std::filesystem;

namespace {

// The names in dir, or a failed check when it cannot be listed.
std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        names.insert(it->path().filename().string());
    }
    fuzz_support::check(!ec, "list a directory", dir.string());
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz_support::check;
    // sandbox/slot/target, with the archive in slot: a member that climbed
    // out of target or of slot would show in slot or in the sandbox. The
    // engine is given relative names, as the wrapper gives them, from slot.
    static const fs::path slot = fuzz_support::sandbox() / "slot";
    static const bool made = fs::create_directories(slot / "target");
    (void)made;
    fuzz_support::write_input((slot / "input.zip").string(), data, size);
    int status;
    {
        fs::path saved = fs::current_path();
        fs::current_path(slot);
        ZIP_EXTRACT_OPTIONS options;
        options.target = "target";
        options.quiet = true;
        options.threads = 1;
        status = zip_extract_archive("input.zip", options);
        fs::current_path(saved);
    }
    check(status >= 0, "a status, not a negative number");

    check(names_in(slot) == std::set<std::string>{"input.zip", "target"}, "nothing beside the target");
    check(names_in(fuzz_support::sandbox()) == std::set<std::string>{"slot"}, "nothing beside the slot");
    std::error_code ec;
    for (fs::recursive_directory_iterator it(slot / "target", ec), end; !ec && it != end; it.increment(ec)) {
        check(!it->is_symlink(), "no symbolic link extracted", it->path().string());
    }
    check(!ec, "walk the target");
    fs::remove_all(slot / "target", ec);
    fs::create_directory(slot / "target", ec);
    check(!ec, "empty the target again");
    return 0;
}
