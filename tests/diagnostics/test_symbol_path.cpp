/*
 * Checks how the symbol search path is put together and how a program's folder is cut from its
 * path. The path tests take a filled structure from input(), change single fields where a case
 * needs it, and compare the whole string that path_of returns, so the order of entries, the
 * separators and repeated servers all count.
 */
#include <gtest/gtest.h>

#include <string>

#include "diagnostics/symbol_path_private.h"

namespace {

const char* const VENDOR = "https://symbols.vendor.example/download/symbols";
const char* const MAKER = "https://symbols.maker.example/symstore";

std::string path_of(DIAG_SYMBOL_PATH_INPUT in) {
    char out[8192];
    // out starts uninitialised, so the builder has to terminate it even when there is nothing to
    // write, as in the case with no folders and no servers.
    diagnostics_build_symbol_path(in, out, sizeof out);
    return out;
}

DIAG_SYMBOL_PATH_INPUT input(bool client_app, const char* symstore) {
    DIAG_SYMBOL_PATH_INPUT in = {};
    in.current_dir = "C:\\slots\\3";
    in.program_dir = "C:\\projects\\p";
    in.client_app = client_app;
    in.symstore = symstore;
    in.vendor_server = VENDOR;
    in.maker_server = MAKER;
    return in;
}

TEST(SymbolPath, TheRuleOfEntries) {
    struct CASE {
        const char* what;
        DIAG_SYMBOL_PATH_INPUT in;
        std::string path;
    } cases[] = {
        {"client app without a store: the two folders only", input(true, ""),
         "C:\\slots\\3;C:\\projects\\p"},
        {"client app with a store: vendor, then project store, below the program's folder",
         input(true, "https://store.project.example"),
         std::string("C:\\slots\\3;C:\\projects\\p;srv*C:\\projects\\p\\symbols*") + VENDOR +
             ";srv*C:\\projects\\p\\symbols*https://store.project.example"},
        {"not a client app: vendor and maker, below the current folder", input(false, ""),
         std::string("C:\\slots\\3;C:\\projects\\p;srv*C:\\slots\\3\\symbols*") + VENDOR +
             ";srv*C:\\slots\\3\\symbols*" + MAKER},
    };
    for (const CASE& c : cases) EXPECT_EQ(path_of(c.in), c.path) << c.what;
}

TEST(SymbolPath, EnvironmentPathsComeAfterTheFoldersAndServersAreNotRepeated) {
    DIAG_SYMBOL_PATH_INPUT in = input(true, "https://store.project.example");
    // The vendor's server already stands here with a cache folder of its own. The usual vendor
    // entry must then drop out although its folder differs (C:\projects\p\symbols), while the
    // project store, not named yet, is still added.
    std::string nt = std::string("srv*C:\\cache*") + VENDOR;
    in.nt_symbol_path = nt.c_str();
    in.nt_alt_symbol_path = "D:\\alt";
    EXPECT_EQ(path_of(in), "C:\\slots\\3;C:\\projects\\p;" + nt +
                               ";D:\\alt;srv*C:\\projects\\p\\symbols*https://store.project.example");
}

TEST(SymbolPath, EmptyServerSettingsAddNoEntries) {
    DIAG_SYMBOL_PATH_INPUT in = input(false, "");
    in.vendor_server = "";
    in.maker_server = "";
    EXPECT_EQ(path_of(in), "C:\\slots\\3;C:\\projects\\p");
    in.current_dir = "";
    in.program_dir = "";
    // Nothing at all gives an empty string, without a lone semicolon.
    EXPECT_EQ(path_of(in), "");
}

TEST(SymbolPath, ProgramDirectory) {
    struct CASE {
        const char* path;
        const char* dir;
    } cases[] = {{"C:\\projects\\p\\wrapper.exe", "C:\\projects\\p"},
                 {"/opt/p/wrapper", "/opt/p"},
                 {"C:/mixed\\dir/wrapper.exe", "C:/mixed\\dir"},
                 {"C:wrapper.exe", "C:"},
                 {"wrapper.exe", ""}};
    // The cut falls at the last separator of either kind, which is dropped; a drive's colon is
    // kept, and a bare name gives an empty folder.
    for (const CASE& c : cases) {
        char out[256];
        diagnostics_program_dir(c.path, out, sizeof out);
        EXPECT_STREQ(out, c.dir) << c.path;
    }
}

}  // namespace
