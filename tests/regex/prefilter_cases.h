// Patterns and subjects that the prefilter tests search with and without
// the search hints, and with POSIX regexec. Every pattern here means the
// same in POSIX extended syntax, so the two engines agree on whether and
// where a match starts. The subjects are file names that pass or fail each
// prefilter in a different way: the literal present but no match, a match
// only at offset 0, only at the end, after a false start.
#pragma once

namespace prefilter_cases {

const char* const patterns[] = {
    "\\.out$",           "^res",          "_[0-9]+\\.dat$",     "result",
    "^(std|out).*\\.txt$", "[0-9]+\\.[0-9]+", "(^|_)config",      "^[a-z]+_[a-z]+\\.py$",
    "\\.(c|h|cpp|hpp)$", "[A-Z][a-z]+[A-Z]", "lib[a-z]+\\.so",    "(ab|cd)+e",
    "x?y",               "a*b",           "[^a-z]x",            "(a|b*)c",
    "$",                 "a|^b",          "(abc)+d",            "(x|^)y*z",
    ".*\\.tar\\.gz$",    "[._-]v?[0-9]+$", "(a|b)(c|d)",        "q+$",
    "a*$",               "x$|y",          "[0-9]*x",            "(ab)*c$",
    "^$",                "(c|dd*)$",      "[a-c]+[^a-c]$",      "x(y|z$)",
};

const char* const subjects[] = {
    "",
    "a.out",
    "b.out.txt",
    "result_12.dat",
    "res",
    "my_result",
    "stdout.txt",
    "outfile.txt",
    "in_std.txt",
    "v1.2.3",
    "1.",
    ".5",
    "config",
    "my_config.ini",
    "myconfig",
    "x_config",
    "foo_bar.py",
    "foo_bar.pyc",
    "Foo_bar.py",
    "main.cpp",
    "main.cc",
    "a.h",
    "CamelCase",
    "Camelcase",
    "libfoo.so.1",
    "lib.so",
    "ababcde",
    "cdcd",
    "abe",
    "y",
    "xxy",
    "b",
    "ab",
    "cb",
    "aaac",
    "1x",
    "ax",
    "x",
    "abcabcd",
    "abcd",
    "zz",
    "yyz",
    "xz",
    "file.tar.gz",
    "file.tar.gz.bak",
    "tool-v12",
    "tool_3",
    "tool3",
    "bd",
    "qqq",
    "aq",
    "q_",
    "xy",
    "x_z",
    "ddd",
    "abcc",
    "abcabc",
    "c",
};

}  // namespace prefilter_cases
