// The global preferences over any bytes, with the empty host venue (as
// the init-data reader passes it) or a named one; then written, and what
// was written read back.
#include <string>

#include "common/error_codes.h"
#include "fuzz/fuzz_support.h"
#include "records/global_prefs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz_support::check;
    // The first byte chooses the venue.
    const char* venue = size > 0 && (data[0] & 1) ? "home" : "";
    TEXT_STREAM in;
    in.bind_memory(reinterpret_cast<const char*>(data), size);
    XML_READER reader(in);
    GLOBAL_PREFS prefs;
    bool found_venue = false;
    if (!reader.next_tag()) {
        int retval = prefs.parse_xml(reader, venue, found_venue);
        check(retval == 0 || retval == ERR_XML_SYNTAX, "parse_xml's result");
    }
    std::string text;
    TEXT_STREAM out;
    out.bind_string(&text);
    check(prefs.write_xml(out) == 0, "write_xml's result");
    check(text.compare(0, 20, "<global_preferences>") == 0, "written element");
    // What was written reads back.
    TEXT_STREAM back;
    back.bind_memory(text.data(), text.size());
    XML_READER reread(back);
    GLOBAL_PREFS again;
    check(!reread.next_tag() && again.parse_xml(reread, "", found_venue) == 0,
          "the written element reads back", text);
    return 0;
}
