// The XML stream, the pull reader and its element readers, the line
// helpers and escaping. Inputs come from memory streams; the stream tests
// show that a file and memory read the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/error_codes.h"
#include "common/xml.h"
#include "tests/test_support.h"

namespace {

// A reader over a memory stream holding the given bytes (zero bytes too).
struct XML_INPUT {
    // The stream is given the address of these bytes, so they must live as long as it and must not
    // change while it is read.
    std::string bytes;
    TEXT_STREAM stream;
    XML_READER reader;

    // The reader is handed the stream before the stream has any input, which works because nothing
    // is read until the body has bound it.
    explicit XML_INPUT(const std::string& b) : bytes(b), reader(stream) {
        stream.bind_memory(bytes.data(), bytes.size());
    }
    // A copy's stream would still have been given the address of the first record's bytes, so
    // copying is ruled out.
    XML_INPUT(const XML_INPUT&) = delete;
    XML_INPUT& operator=(const XML_INPUT&) = delete;
    // The next tag read by next_tag, or "(stop)".
    std::string next() {
        // A true result means that reading must stop, at the end of the input or on overflow. Any
        // other item, text and CDATA included, comes back through tag_buf, so a caller who cares
        // about the kind has to look at at_tag.
        if (reader.next_tag()) return "(stop)";
        return reader.tag_buf;
    }
};

std::string printable(const std::string& s) {
    std::string out;
    // Taken as unsigned, or a byte such as 0xE9 could be negative and print as more than two
    // hexadecimal digits. The loop goes by the string's size, so zero bytes are shown too.
    for (unsigned char c : s) {
        if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += (char)c;
        }
    }
    return out;
}

// ---- TEXT_STREAM ----

// The same reads on a stream over bytes, whatever its source.
void expect_stream_reads(TEXT_STREAM& stream) {
    // The calls fit one input exactly: an a, the byte 0xFF, a newline, then "line two" and a
    // newline.
    EXPECT_EQ(stream.read_byte(), 'a');
    // Bytes come back as 0 to 255, which keeps 0xFF apart from the -1 that marks the end.
    EXPECT_EQ(stream.read_byte(), 0xFF);
    stream.unread_byte(0xFF);
    EXPECT_EQ(stream.read_byte(), 0xFF);
    // Five bytes hold four characters and the zero, so the nine bytes of "line two" and its
    // newline arrive in three pieces: "line", " two" and the newline.
    char line[5];
    EXPECT_STREQ(stream.read_line(line, sizeof line), "\n");
    EXPECT_STREQ(stream.read_line(line, sizeof line), "line");
    EXPECT_STREQ(stream.read_line(line, sizeof line), " two");
    EXPECT_STREQ(stream.read_line(line, sizeof line), "\n");
    EXPECT_EQ(stream.read_line(line, sizeof line), nullptr);
    EXPECT_EQ(stream.read_byte(), -1);
}

TEST(TextStream, FileAndMemoryReadTheSame) {
    const std::string bytes = "a\xff\nline two\n";
    FILE* f = test_support::file_with(bytes);
    ASSERT_NE(f, nullptr);
    TEXT_STREAM from_file;
    from_file.bind_file(f);
    expect_stream_reads(from_file);
    fclose(f);

    TEXT_STREAM from_memory;
    from_memory.bind_memory(bytes.data(), bytes.size());
    expect_stream_reads(from_memory);
}

TEST(TextStream, PrintsToAFileOrAString) {
    FILE* f = test_support::open_temp_file();
    ASSERT_NE(f, nullptr);
    TEXT_STREAM to_file;
    to_file.bind_file(f);
    to_file.print("<%s>%d</%s>\n", "n", 42, "n");
    // Going from writing to reading on one FILE needs a reposition in between, which also brings
    // the read back to the start.
    rewind(f);
    char line[5];
    // Four characters and the zero fill the buffer, so the line is seen up to the first digit of
    // 42.
    EXPECT_STREQ(fgets(line, sizeof line, f), "<n>4");
    fclose(f);

    // Longer than one line buffer, to show nothing is cut.
    std::string text, big(5000, 'b');
    TEXT_STREAM to_string;
    to_string.bind_string(&text);
    to_string.print("<%s>%d</%s>\n", "n", 42, "n");
    to_string.print("%s", big.c_str());
    // Each print adds to the end of the bound string, so the first line stays in front of the long
    // text.
    EXPECT_EQ(text, "<n>42</n>\n" + big);
}

TEST(TextStream, OffsetAndEndAreTheReadersView) {
    // A zero byte ends the input for the reader, and a pushed-back byte
    // counts as not read.
    const std::string bytes = std::string("ab", 2) + '\0' + "c";
    FILE* f = test_support::file_with(bytes);
    ASSERT_NE(f, nullptr);
    TEXT_STREAM from_file, from_memory;
    from_file.bind_file(f);
    from_memory.bind_memory(bytes.data(), bytes.size());
    for (TEXT_STREAM* s : {&from_file, &from_memory}) {
        EXPECT_EQ(s->offset(), 0);
        EXPECT_FALSE(s->at_end());
        // Asking for the end must not count as reading: the offset is still 0 after the question.
        EXPECT_EQ(s->offset(), 0);
        EXPECT_EQ(s->read_byte(), 'a');
        EXPECT_EQ(s->read_byte(), 'b');
        s->unread_byte('b');
        // Two bytes read less one pushed back leave 1.
        EXPECT_EQ(s->offset(), 1);
        EXPECT_EQ(s->read_byte(), 'b');
        EXPECT_TRUE(s->at_end());  // the zero byte
        EXPECT_EQ(s->offset(), 2);
        // read_byte hands out the zero like any other byte and can go on past it; at_end is what
        // treats it as the end.
        EXPECT_EQ(s->read_byte(), 0);
        EXPECT_EQ(s->read_byte(), 'c');
        EXPECT_TRUE(s->at_end());
        EXPECT_EQ(s->read_byte(), -1);
    }
    fclose(f);
}

// ---- next_item ----

struct ITEM {
    XML_ITEM kind;
    std::string text;
    // Compared for tags only, so it stays empty in the rows of other kinds.
    std::string attrs;
};

struct ITEM_CASE {
    std::string input;
    std::vector<ITEM> items;  // up to and including ITEM_END
};

TEST(NextItem, ItemsOfEveryKind) {
    // A slash among the attributes is taken out of them and put at the end of the name, wherever
    // it stood: href="x/y" on a tag named a gives "a/" and href="xy". A slash inside the name
    // itself stays in place. Text is given out once a less-than sign follows it, so text that runs
    // to the end of the input yields ITEM_END and no item.
    const ITEM_CASE cases[] = {
        {"<task>", {{ITEM_TAG, "task", ""}, {ITEM_END, "", ""}}},
        {"</task>", {{ITEM_TAG, "/task", ""}, {ITEM_END, "", ""}}},
        {"<daemon/>", {{ITEM_TAG, "daemon/", ""}, {ITEM_END, "", ""}}},
        {"<daemon />", {{ITEM_TAG, "daemon/", ""}, {ITEM_END, "", ""}}},
        {"<a/b>", {{ITEM_TAG, "a/b", ""}}},
        {"<a href=\"x/y\">", {{ITEM_TAG, "a/", "href=\"xy\""}}},
        {"<venue name=\"home\">", {{ITEM_TAG, "venue", "name=\"home\""}}},
        // The first white space is dropped, later ones are kept.
        {"<a  b = \"c\"\td>", {{ITEM_TAG, "a", " b = \"c\"\td"}}},
        {"<?xml version=\"1.0\"?>", {{ITEM_TAG, "?xml", "version=\"1.0\"?"}}},
        {"<a>b</a>", {{ITEM_TAG, "a", ""}, {ITEM_TEXT, "b", ""}, {ITEM_TAG, "/a", ""}, {ITEM_END, "", ""}}},
        {"  hello  world \n<x>", {{ITEM_TEXT, "hello  world", ""}, {ITEM_TAG, "x", ""}}},
        {"a>b<x>", {{ITEM_TEXT, "a>b", ""}, {ITEM_TAG, "x", ""}}},
        {"text that never ends", {{ITEM_END, "", ""}}},
        {"<unclosed", {{ITEM_END, "", ""}}},
        {"", {{ITEM_END, "", ""}}},
        {" \t\r\n", {{ITEM_END, "", ""}}},
        // Comments are skipped; the first "-->" ends one.
        {"<!-- c --><x>", {{ITEM_TAG, "x", ""}}},
        {"<!----><x>", {{ITEM_TAG, "x", ""}}},
        {"<!-- <a> -- - > --><x>", {{ITEM_TAG, "x", ""}}},
        {"<!-- a --> b --><x>", {{ITEM_TEXT, "b -->", ""}, {ITEM_TAG, "x", ""}}},
        {"<!--> still inside --><x>", {{ITEM_TAG, "x", ""}}},
        {"<!-- one --> <!-- two --> <x>", {{ITEM_TAG, "x", ""}}},
        {"<!-- unterminated <x>", {{ITEM_END, "", ""}}},
        {"<! -- not a comment>", {{ITEM_TAG, "!", "-- not a comment"}}},
        // CDATA contents are trimmed and otherwise taken as they are.
        {"<![CDATA[ a <b> & ]]>", {{ITEM_CDATA, "a <b> &", ""}, {ITEM_END, "", ""}}},
        {"<![CDATA[]]><x>", {{ITEM_CDATA, "", ""}, {ITEM_TAG, "x", ""}}},
        {"<![CDATA[x]]]>", {{ITEM_CDATA, "x]", ""}}},
        {"<![CDATA[a]]b]>c]]>", {{ITEM_CDATA, "a]]b]>c", ""}}},
        {"<![CDATA[never ends <x>", {{ITEM_END, "", ""}}},
        {"<![CDATA>", {{ITEM_TAG, "![CDATA", ""}}},
        // Bytes 0x80..0xFF are ordinary bytes, never white space.
        {"\xa0\xe9t\xe9\xff\xa0<t\xa0x\xff>",
         {{ITEM_TEXT, "\xa0\xe9t\xe9\xff\xa0", ""}, {ITEM_TAG, "t\xa0x\xff", ""}}},
        {"<![CDATA[\x80\xff]]>", {{ITEM_CDATA, "\x80\xff", ""}}},
        // A zero byte is the end of the input, for good.
        {std::string("<a>\0<b>", 7), {{ITEM_TAG, "a", ""}, {ITEM_END, "", ""}, {ITEM_END, "", ""}}},
        {std::string("<a>x\0y<b>", 9), {{ITEM_TAG, "a", ""}, {ITEM_END, "", ""}, {ITEM_END, "", ""}}},
        {std::string("<a\0b>", 5), {{ITEM_END, "", ""}}},
        {std::string("<!-- \0 --><x>", 13), {{ITEM_END, "", ""}, {ITEM_END, "", ""}}},
        {std::string("<![CDATA[\0]]>", 13), {{ITEM_END, "", ""}}},
    };
    for (const ITEM_CASE& c : cases) {
        XML_INPUT in(c.input);
        // Rows with two ends ask again after the first one, to show that the reader does not start
        // up again on the bytes behind a zero byte.
        for (size_t i = 0; i < c.items.size(); i++) {
            char buf[256], attrs[256];
            XML_ITEM kind = in.reader.next_item(buf, sizeof buf, attrs, sizeof attrs);
            const ITEM& want = c.items[i];
            ASSERT_EQ(kind, want.kind) << "input [" << printable(c.input) << "] item " << i;
            // At the end the buffers hold nothing that is promised, so their contents are not
            // compared.
            if (kind == ITEM_END) continue;
            EXPECT_EQ(std::string(buf), want.text) << "input [" << printable(c.input) << "] item " << i;
            if (kind == ITEM_TAG) {
                EXPECT_EQ(std::string(attrs), want.attrs) << "input [" << printable(c.input) << "]";
            }
        }
    }
}

TEST(NextItem, AttributeTextIsDroppedWithoutABufferAndCutWithASmallOne) {
    XML_INPUT in("<venue name=\"home\"><a xyzwv>");
    char buf[64];
    // The attribute text is read past even when nobody wants it, or the next call would not find
    // the next tag.
    EXPECT_EQ(in.reader.next_item(buf, sizeof buf), ITEM_TAG);
    EXPECT_STREQ(buf, "venue");
    // Four bytes keep "xyz" of "xyzwv". A cut attribute text is no overflow: the call still
    // reports a tag.
    char attrs[4];
    EXPECT_EQ(in.reader.next_item(buf, sizeof buf, attrs, sizeof attrs), ITEM_TAG);
    EXPECT_STREQ(buf, "a");
    EXPECT_STREQ(attrs, "xyz");
}

TEST(NextItem, CommentEndsWhereverTheWindowStands) {
    // "-->" at every offset, with dashes and near misses before it.
    for (int pad = 0; pad < 80; pad++) {
        // None of these fills can form the end mark by itself, so the first mark in the input is
        // the one appended. The single dash is the hardest: in a long run of dashes just the last
        // two belong to the mark.
        for (const char* fill : {"x", "-", "->", "- >"}) {
            std::string body;
            while ((int)body.size() < pad) body += fill;
            // Cuts the last repeat to the exact length, so a body may end in the middle of a fill:
            // three bytes of "->" give "->-".
            body.resize(pad);
            std::string input = "<!--" + body + "--><x>";
            XML_INPUT in(input);
            char buf[64];
            ASSERT_EQ(in.reader.next_item(buf, sizeof buf), ITEM_TAG) << input;
            EXPECT_STREQ(buf, "x") << input;
        }
    }
}

TEST(NextItem, TextLimitIsTheBufferLessOne) {
    // 4095 characters and the zero fill the 4096 bytes exactly; 4094 is the case one below the
    // limit.
    for (int len : {4094, 4095}) {
        XML_INPUT in(std::string(len, 'a') + "<x>");
        char buf[4096];
        ASSERT_EQ(in.reader.next_item(buf, sizeof buf), ITEM_TEXT) << len;
        EXPECT_EQ(strlen(buf), (size_t)len);
    }
    XML_INPUT over(std::string(4100, 'a') + "<x>");
    char buf[4096];
    EXPECT_EQ(over.reader.next_item(buf, sizeof buf), ITEM_OVERFLOW);
    // The rest of the item stays in the stream.
    EXPECT_EQ(over.stream.read_byte(), 'a');
}

TEST(NextItem, TagNameLimitIsTheBufferLessOne) {
    char buf[8];
    XML_INPUT fits("<abcdefg>");
    EXPECT_EQ(fits.reader.next_item(buf, sizeof buf), ITEM_TAG);
    EXPECT_STREQ(buf, "abcdefg");
    XML_INPUT over("<abcdefgh>");
    EXPECT_EQ(over.reader.next_item(buf, sizeof buf), ITEM_OVERFLOW);
    // After an overflow the buffer still holds a terminated text, the first seven characters of
    // the name.
    EXPECT_EQ(strlen(buf), 7u);
    // White space and attributes do not count toward the name.
    XML_INPUT attrs("<abc defghijklmnop>");
    EXPECT_EQ(attrs.reader.next_item(buf, sizeof buf), ITEM_TAG);
    EXPECT_STREQ(buf, "abc");
}

TEST(NextItem, CdataThatDoesNotFitNeverEnds) {
    // A 20-byte buffer keeps 11 bytes: 8 of contents and the "]]>".
    char buf[20];
    XML_INPUT fits("<![CDATA[12345678]]><x>");
    EXPECT_EQ(fits.reader.next_item(buf, sizeof buf), ITEM_CDATA);
    EXPECT_STREQ(buf, "12345678");
    XML_INPUT over("<![CDATA[123456789]]><x>]]><y>");
    // Nine bytes of contents and the end mark make 12, one more than is kept, so the mark is not
    // recognised. The second mark further on does not help either, and the reader runs through to
    // the end of the input.
    EXPECT_EQ(over.reader.next_item(buf, sizeof buf), ITEM_END);
}

// ---- next_tag ----

TEST(NextTag, SetsAtTagAndCutsTo246) {
    // The input strings together every length that matters: short items, runs of 300 that must be
    // cut, and texts of 246 and 247 bytes on both sides of the limit.
    XML_INPUT in("<task>text<![CDATA[cd]]>" + std::string(300, 't') + "<" + std::string(300, 'n') + ">" +
                 std::string(246, 'e') + "<x>" + std::string(247, 'f') + "<y>");
    EXPECT_FALSE(in.reader.next_tag());
    EXPECT_TRUE(in.reader.at_tag);
    EXPECT_TRUE(in.reader.tag_is("task"));
    EXPECT_FALSE(in.reader.next_tag());
    // False for text and for CDATA alike, so at_tag does not tell these two apart.
    EXPECT_FALSE(in.reader.at_tag);
    EXPECT_STREQ(in.reader.tag_buf, "text");
    EXPECT_FALSE(in.reader.next_tag());
    EXPECT_FALSE(in.reader.at_tag);
    EXPECT_STREQ(in.reader.tag_buf, "cd");
    EXPECT_FALSE(in.reader.next_tag());
    // The 54 characters beyond the cut are dropped, not left in the stream, so the next call finds
    // the long tag and not the rest of the text.
    EXPECT_EQ(std::string(in.reader.tag_buf), std::string(246, 't'));
    EXPECT_FALSE(in.reader.next_tag());
    EXPECT_TRUE(in.reader.at_tag);
    EXPECT_EQ(std::string(in.reader.tag_buf), std::string(246, 'n'));
    EXPECT_FALSE(in.reader.next_tag());
    EXPECT_EQ(strlen(in.reader.tag_buf), 246u);
    EXPECT_EQ(in.next(), "x");
    EXPECT_FALSE(in.reader.next_tag());
    EXPECT_EQ(strlen(in.reader.tag_buf), 246u);
    // The text of 247 bytes lost its last one, and the tag behind it still arrives whole.
    EXPECT_EQ(in.next(), "y");
    EXPECT_TRUE(in.reader.next_tag());
}

TEST(NextTag, StopsOnOverflowOfText4096OrMore) {
    // 4096 characters need 4097 bytes with the zero, so this is the shortest text that overflows.
    // Longer than 246 alone is merely cut; here reading stops.
    for (size_t len : {4096u, 5000u}) {
        XML_INPUT in("<a>" + std::string(len, 'v') + "</a>");
        EXPECT_EQ(in.next(), "a");
        EXPECT_TRUE(in.reader.next_tag()) << len;
    }
    XML_INPUT name("<" + std::string(4096, 'n') + ">");
    EXPECT_TRUE(name.reader.next_tag());
}

TEST(NextTag, PassesAttributesWhenAsked) {
    XML_INPUT in("<venue name=\"home\">");
    char attrs[256];
    // False here means that an item was read, the opposite sense of the element readers below.
    EXPECT_FALSE(in.reader.next_tag(attrs, sizeof attrs));
    EXPECT_STREQ(in.reader.tag_buf, "venue");
    char value[32];
    attr_value(attrs, "name", value, sizeof value);
    EXPECT_STREQ(value, "home");
}

// ---- expect_root ----

TEST(ExpectRoot, DeclarationAndCommentsBeforeTheRoot) {
    // One declaration may stand before the root, and comments may stand before it or between the
    // two. Text, CDATA, a second declaration, another name or a self-closing root refuse the
    // document. The byte-order mark counts just once and just at the very first byte: behind a
    // space, doubled or incomplete it is ordinary text, which is refused.
    const std::pair<const char*, bool> cases[] = {
        {"<?xml version=\"1.0\"?>\n<job_desc>", true},
        {"<job_desc>", true},
        {"<!-- c -->\n<job_desc>", true},
        {"<?xml version=\"1.0\"?><!-- c --><job_desc>", true},
        {"<job_desc version=\"2\">", true},
        {"  \n<job_desc>", true},
        {"<other>", false},
        {"<job_desc/>", false},
        {"text<job_desc>", false},
        {"", false},
        {"<?xml version=\"1.0\"?>", false},
        {"<?xml version=\"1.0\"?>text<job_desc>", false},
        {"<?xml version=\"1.0\"?><?xml?><job_desc>", false},
        {"<![CDATA[job_desc]]>", false},
        // A UTF-8 byte-order mark, as editors on Windows write it, is no part of the document.
        {"\xEF\xBB\xBF<job_desc>", true},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<job_desc>", true},
        {"\xEF\xBB<job_desc>", false},
        {"\xEF\xBB\xBF\xEF\xBB\xBF<job_desc>", false},
        {" \xEF\xBB\xBF<job_desc>", false},
    };
    for (const auto& c : cases) {
        XML_INPUT in(c.first);
        // A marker to show that the search for the root leaves the caller's view of the current
        // tag as it was.
        strcpy(in.reader.tag_buf, "before");
        EXPECT_EQ(in.reader.expect_root("job_desc"), c.second) << c.first;
        EXPECT_STREQ(in.reader.tag_buf, "before");
        if (c.second) {
            // Unlike tag_buf this is set, as after a next_tag that read the root.
            EXPECT_TRUE(in.reader.at_tag);
        }
    }
}

TEST(ExpectRoot, RecordFollowsTheRoot) {
    XML_INPUT in("<?xml version=\"1.0\"?>\n<job_desc>\n<task>");
    ASSERT_TRUE(in.reader.expect_root("job_desc"));
    // Reading goes on directly behind the root's start tag, so a record loop can follow at once.
    EXPECT_EQ(in.next(), "task");
}

// ---- read_text / read_string ----

struct TEXT_CASE {
    std::string input;  // begins with the element's start tag
    bool ok;
    std::string value;
    // Shows how much a reader consumed, on success and on failure.
    std::string after;  // the next tag once the reader is done
};

TEST(ReadText, AcceptedAndRefusedForms) {
    // References are decoded in text but kept as they are in CDATA. Trimming comes before
    // decoding, so a newline written as a reference survives at the end of the value. A comment
    // may stand beside the value but not inside it, where it makes two texts: the second is read
    // in place of the end tag, and so "/a" comes next. A wrong end tag is consumed as well.
    const TEXT_CASE cases[] = {
        {"<a>x</a><n>", true, "x", "n"},
        {"<a/><n>", true, "", "n"},
        {"<a></a><n>", true, "", "n"},
        {"<a>  padded value \n</a><n>", true, "padded value", "n"},
        {"<a>a &amp;&lt; b</a><n>", true, "a &< b", "n"},
        {"<a><![CDATA[ a &amp; b ]]></a><n>", true, "a &amp; b", "n"},
        {"<a><![CDATA[<x>y</x>]]></a><n>", true, "<x>y</x>", "n"},
        {"<a>x<!-- c --></a><n>", true, "x", "n"},
        {"<a><!-- c -->x</a><n>", true, "x", "n"},
        {"<a>\xe9\xff\x80</a><n>", true, "\xe9\xff\x80", "n"},
        {"<a>&#233;&#10;</a><n>", true, "\xe9\n", "n"},
        {"<a>x</a ><n>", true, "x", "n"},
        {"<a>x<!-- c -->y</a><n>", false, "", "/a"},
        {"<a>x</b><n>", false, "", "n"},
        {"<a><b>x</b></a><n>", false, "", "x"},
        {"<a>x", false, "", "(stop)"},
        {"<a>", false, "", "(stop)"},
        {"<a><![CDATA[x", false, "", "(stop)"},
        // Another element: nothing is consumed.
        {"<b>x</b><n>", false, "", "x"},
        {"<ab>x</ab><n>", false, "", "x"},
        {"<a//><n>", false, "", "n"},
    };
    for (const TEXT_CASE& c : cases) {
        XML_INPUT in(c.input);
        // The reader works on the tag read last, so the start tag has to be read before it is
        // called.
        ASSERT_FALSE(in.reader.next_tag());
        char buf[64];
        EXPECT_EQ(in.reader.read_text("a", buf, sizeof buf), c.ok) << printable(c.input);
        // After a failure the buffer's contents are not promised, and it may never have been
        // written.
        if (c.ok) {
            EXPECT_EQ(std::string(buf), c.value) << printable(c.input);
        }
        EXPECT_EQ(in.next(), c.after) << printable(c.input);
    }
}

TEST(ReadText, ValueLongerThan246ArrivesWhole) {
    // Longer than the 246 bytes that tag_buf holds, so the value has to reach the caller's buffer
    // without passing through it.
    std::string value(300, 'v');
    XML_INPUT in("<command_line>" + value + "</command_line>");
    in.next();
    char buf[8192];
    ASSERT_TRUE(in.reader.read_text("command_line", buf, sizeof buf));
    EXPECT_EQ(std::string(buf), value);
}

TEST(ReadText, ValueThatDoesNotFitFails) {
    // Sixteen characters and the zero need 17 bytes, one more than the buffer has. A value is
    // refused in that case, not cut.
    XML_INPUT in("<a>" + std::string(16, 'v') + "</a>");
    in.next();
    char buf[16];
    EXPECT_FALSE(in.reader.read_text("a", buf, sizeof buf));
}

TEST(ReadString, AssignsOnlyOnSuccess) {
    const TEXT_CASE cases[] = {
        {"<s>a &quot;b&quot;</s><n>", true, "a \"b\"", "n"},
        {"<s/><n>", true, "", "n"},
        {"<s></s><n>", true, "", "n"},
        {"<s><![CDATA[&lt;]]></s><n>", true, "&lt;", "n"},
        {"<s>x</t><n>", false, "unchanged", "n"},
        {"<t>x</t><n>", false, "unchanged", "x"},
    };
    for (const TEXT_CASE& c : cases) {
        XML_INPUT in(c.input);
        in.next();
        // The rows that fail expect this same word back: the string is assigned once the whole
        // element has been read, its end tag included.
        std::string value = "unchanged";
        EXPECT_EQ(in.reader.read_string("s", value), c.ok) << c.input;
        EXPECT_EQ(value, c.value) << c.input;
        EXPECT_EQ(in.next(), c.after) << c.input;
    }
}

TEST(ReadString, HoldsUpTo262143Bytes) {
    // This is 256 * 1024 - 1. One byte more makes the call fail, and the string keeps its old
    // value.
    std::string big(262143, 'b');
    XML_INPUT in("<s>" + big + "</s>");
    in.next();
    std::string value;
    ASSERT_TRUE(in.reader.read_string("s", value));
    EXPECT_EQ(value.size(), big.size());

    XML_INPUT over("<s>" + big + "b</s>");
    over.next();
    value = "unchanged";
    EXPECT_FALSE(over.reader.read_string("s", value));
    EXPECT_EQ(value, "unchanged");
}

// ---- numeric and flag readers ----

struct INT_CASE {
    const char* input;
    bool ok;
    int32_t value;
};

TEST(ReadInt, AcceptedAndRefusedForms) {
    // The prefix picks the base, so 010 is 8 and 0x10 is 16, and 08 is refused because 8 is no
    // octal digit. An element with a start and an end tag but nothing between gives 0, while a
    // self-closing one is refused. Numbers outside 32 bits are refused and not wrapped: 0xFFFFFFFF
    // does not become -1.
    const INT_CASE cases[] = {
        {"<n>12</n>", true, 12},
        {"<n>010</n>", true, 8},
        {"<n>0x10</n>", true, 16},
        {"<n>0X1f</n>", true, 31},
        {"<n></n>", true, 0},
        {"<n> -5 </n>", true, -5},
        {"<n>+7</n>", true, 7},
        {"<n><![CDATA[42]]></n>", true, 42},
        {"<n>2147483647</n>", true, 2147483647},
        {"<n>-2147483648</n>", true, INT32_MIN},
        {"<n>0x7fffffff</n>", true, 2147483647},
        {"<n>2147483648</n>", false, 0},
        {"<n>-2147483649</n>", false, 0},
        {"<n>0xFFFFFFFF</n>", false, 0},
        {"<n>4294967296</n>", false, 0},
        {"<n>99999999999999999999</n>", false, 0},
        {"<n/>", false, 0},
        {"<n>12abc</n>", false, 0},
        {"<n>1 2</n>", false, 0},
        {"<n>08</n>", false, 0},
        {"<n>0x</n>", false, 0},
        {"<n>abc</n>", false, 0},
        {"<n>1.5</n>", false, 0},
        {"<n>1</m>", false, 0},
        {"<n>1", false, 0},
        {"<n><x/></n>", false, 0},
        {"<m>1</m>", false, 0},
    };
    for (const INT_CASE& c : cases) {
        XML_INPUT in(c.input);
        in.next();
        // No row expects 777, so a value written by a failing call would show.
        int32_t value = 777;
        EXPECT_EQ(in.reader.read_int("n", value), c.ok) << c.input;
        EXPECT_EQ(value, c.ok ? c.value : 777) << c.input;
    }
}

TEST(ReadUint64, AcceptedAndRefusedForms) {
    const struct {
        const char* input;
        bool ok;
        uint64_t value;
    } cases[] = {
        {"<u>18446744073709551615</u>", true, UINT64_MAX},
        {"<u>0xffffffffffffffff</u>", true, UINT64_MAX},
        {"<u>4294967296</u>", true, 4294967296ull},
        {"<u>010</u>", true, 8},
        {"<u></u>", true, 0},
        // strtoull negates a leading minus.
        {"<u>-1</u>", true, UINT64_MAX},
        {"<u>18446744073709551616</u>", false, 0},
        {"<u/>", false, 0},
        {"<u>12x</u>", false, 0},
        {"<u>12</v>", false, 0},
    };
    // The refused row ending in 616 is 2 to the power of 64, one above the largest value.
    for (const auto& c : cases) {
        XML_INPUT in(c.input);
        in.next();
        uint64_t value = 777;
        EXPECT_EQ(in.reader.read_uint64("u", value), c.ok) << c.input;
        EXPECT_EQ(value, c.ok ? c.value : 777u) << c.input;
    }
}

TEST(ReadDouble, AcceptedAndRefusedForms) {
    // Both ends of the range are refused: 1e999 is too large for a double, and 1e-400 is smaller
    // than the smallest one. An empty pair of tags gives 0, as it does for the integers.
    const struct {
        const char* input;
        bool ok;
        double value;
    } cases[] = {
        {"<weight> 2.5 </weight>", true, 2.5},
        {"<weight>-0.125</weight>", true, -0.125},
        {"<weight>1e3</weight>", true, 1000.0},
        {"<weight></weight>", true, 0.0},
        {"<weight>2.5x</weight>", false, 0},
        {"<weight>2.5</wt>", false, 0},
        {"<weight>1e999</weight>", false, 0},
        {"<weight>1e-400</weight>", false, 0},
        {"<weight/>", false, 0},
        {"<weight>x</weight>", false, 0},
    };
    for (const auto& c : cases) {
        XML_INPUT in(c.input);
        in.next();
        double value = 777;
        EXPECT_EQ(in.reader.read_double("weight", value), c.ok) << c.input;
        EXPECT_EQ(value, c.ok ? c.value : 777.0) << c.input;
    }
}

TEST(ReadBool, AcceptedAndRefusedForms) {
    // The self-closing form alone means true, and any number other than zero does as well, -1
    // included. Nothing between the tags is refused here, although read_int takes it as 0.
    const struct {
        const char* input;
        bool ok;
        bool value;
    } cases[] = {
        {"<daemon/>", true, true},
        {"<daemon />", true, true},
        {"<daemon>1</daemon>", true, true},
        {"<daemon>0</daemon>", true, false},
        {"<daemon>2</daemon>", true, true},
        {"<daemon>-1</daemon>", true, true},
        {"<daemon>0x0</daemon>", true, false},
        {"<daemon> 0 </daemon>", true, false},
        // Out of range is clamped, not refused.
        {"<daemon>4294967296</daemon>", true, true},
        {"<daemon>99999999999999999999</daemon>", true, true},
        {"<daemon></daemon>", false, false},
        {"<daemon>yes</daemon>", false, false},
        {"<daemon>1x</daemon>", false, false},
        {"<daemon>1</x>", false, false},
        {"<daemon>1", false, false},
        {"<daemons/>", false, false},
    };
    for (const auto& c : cases) {
        // Both starting values are tried, because with one alone a failing call that wrote the
        // same value would go unseen.
        for (bool initial : {false, true}) {
            XML_INPUT in(std::string("<task>") + c.input);
            EXPECT_EQ(in.next(), "task");
            in.next();
            bool value = initial;
            EXPECT_EQ(in.reader.read_bool("daemon", value), c.ok) << c.input;
            EXPECT_EQ(value, c.ok ? c.value : initial) << c.input;
        }
    }
}

// The reading loop every record uses, over a small record.
TEST(ElementReaders, RecordLoop) {
    XML_INPUT in(
        "<job_desc>\n<task>\n <application>worker</application>\n <weight>2.5</weight>\n"
        " <daemon/>\n <unknown><deep>1</deep></unknown>\n <nthreads>4</nthreads>\n</task>\n</job_desc>\n");
    ASSERT_TRUE(in.reader.expect_root("job_desc"));
    EXPECT_EQ(in.next(), "task");
    char application[256] = "";
    double weight = 0;
    bool daemon = false;
    int32_t nthreads = 0;
    std::vector<std::string> skipped;
    // A reader that does not find its own element returns false and consumes nothing, so the next
    // one in the chain can try the same tag. Their order is therefore free, but skip_element has
    // to come last, since it takes whatever nobody claimed.
    for (;;) {
        ASSERT_FALSE(in.reader.next_tag());
        // Between the elements there is just white space, which the reader drops, so each round
        // begins at a tag.
        ASSERT_TRUE(in.reader.at_tag);
        if (in.reader.tag_is("/task")) break;
        if (in.reader.read_text("application", application, sizeof application)) continue;
        if (in.reader.read_double("weight", weight)) continue;
        if (in.reader.read_bool("daemon", daemon)) continue;
        if (in.reader.read_int("nthreads", nthreads)) continue;
        // Noted before the skip, which reads on through the same reader.
        skipped.push_back(in.reader.tag_buf);
        in.reader.skip_element(in.reader.tag_buf, false, "task");
    }
    EXPECT_STREQ(application, "worker");
    EXPECT_EQ(weight, 2.5);
    EXPECT_TRUE(daemon);
    EXPECT_EQ(nthreads, 4);
    // The inner element is not listed: skipping the outer one takes its contents along.
    EXPECT_EQ(skipped, std::vector<std::string>{"unknown"});
    EXPECT_EQ(in.next(), "/job_desc");
}

TEST(ElementReaders, AFalseResultForTheirElementSaysWhy) {
    // Each reader meets its own element and fails: the fault names the kind,
    // the item that stood where the end tag or value belonged, and where that
    // item began.
    enum { TEXT, INT, DOUBLE, BOOL };
    struct {
        int reader;
        std::string input;
        XML_FAULT_KIND kind;
        std::string item;
        // Counted in bytes from the start of the input. In the first row the start tag takes 3
        // bytes and "ok.sh" 5, so the wrong end tag begins at 8. White space before a tag is not
        // part of it, which gives 5 in the last row, but a value's leading space is, hence 3 for
        // "heavy". The self-closing tag has no item after it, so its offset is 4, just behind the
        // tag.
        long offset;
    } cases[] = {
        {TEXT, "<a>ok.sh</ab>", XML_FAULT_NOT_CLOSED, "/ab", 8},
        {TEXT, "<a><b/>x</a>", XML_FAULT_NOT_CLOSED, "b/", 3},
        {TEXT, "<a>x", XML_FAULT_END, "", 3},
        {TEXT, "<a>" + std::string(300, 'x') + "</a>", XML_FAULT_OVERFLOW, "", 3},
        {INT, "<a>12x</a>", XML_FAULT_BAD_VALUE, "12x", 3},
        {INT, "<a/>", XML_FAULT_EMPTY, "", 4},
        {DOUBLE, "<a>2.5</wt>", XML_FAULT_NOT_CLOSED, "/wt", 6},
        {DOUBLE, "<a> heavy </a>", XML_FAULT_BAD_VALUE, "heavy", 3},
        {BOOL, "<a></a>", XML_FAULT_EMPTY, "/a", 3},
        {BOOL, "<a>yes</a>", XML_FAULT_BAD_VALUE, "yes", 3},
        {BOOL, "<a>1\n</b>", XML_FAULT_NOT_CLOSED, "/b", 5},
    };
    for (const auto& c : cases) {
        XML_INPUT in(c.input);
        ASSERT_FALSE(in.reader.next_tag());
        // Smaller than the row of 300 characters, which is how that row comes to overflow.
        char text[256];
        int32_t i = 0;
        double d = 0;
        bool b = false;
        // Just one reader runs on each input, so the fault checked below is its own.
        bool ok = c.reader == TEXT     ? in.reader.read_text("a", text, sizeof text)
                  : c.reader == INT    ? in.reader.read_int("a", i)
                  : c.reader == DOUBLE ? in.reader.read_double("a", d)
                                       : in.reader.read_bool("a", b);
        EXPECT_FALSE(ok) << c.input;
        EXPECT_EQ(in.reader.fault.kind, c.kind) << c.input;
        EXPECT_STREQ(in.reader.fault.item, c.item.c_str()) << c.input;
        EXPECT_EQ(in.reader.fault.offset, c.offset) << c.input;
    }
    // Another element leaves the fault alone; a true result clears it.
    XML_INPUT in("<a>1</a>");
    ASSERT_FALSE(in.reader.next_tag());
    // Set by hand, so that the call for another element has something it could wrongly clear.
    in.reader.fault.kind = XML_FAULT_BAD_VALUE;
    int32_t v;
    EXPECT_FALSE(in.reader.read_int("other", v));
    EXPECT_EQ(in.reader.fault.kind, XML_FAULT_BAD_VALUE);
    // The failed call consumed nothing, so the same element can still be read.
    EXPECT_TRUE(in.reader.read_int("a", v));
    EXPECT_EQ(in.reader.fault.kind, XML_FAULT_NONE);
}

// ---- skip_element ----

struct SKIP_CASE {
    std::string tag;   // the start tag already read
    std::string rest;  // what follows it
    std::string after; // the next tag once skipped
};

TEST(SkipElement, ConsumesTheRestOfTheElement) {
    // An end tag counts when it names the innermost open element and is passed over otherwise. So
    // a stray end of bar does no harm, but when bar is never closed the end of foo is passed over
    // as well, and the skip runs to the end of the input. A tag with a name of 300 bytes opens no
    // level. End tags inside comments and CDATA are not seen as tags.
    const SKIP_CASE cases[] = {
        {"foo", "<bar>1</bar><baz/></foo><next>", "next"},
        {"foo", "text > with & less<x/></foo><next>", "next"},
        {"foo", "<foo><foo>x</foo></foo></foo><next>", "next"},
        {"foo", "<!-- </foo> --></foo><next>", "next"},
        {"foo", "<![CDATA[</foo>]]></foo><next>", "next"},
        {"foo", "<bar x=\"a/b\">y</bar></foo><next>", "next"},
        {"foo", "</bar></foo><next>", "next"},
        {"foo", "</foo ><next>", "next"},
        {"foo", "<" + std::string(300, 'L') + "></foo><next>", "next"},
        {"foo", "<bar>never closed</foo><next>", "(stop)"},
        {"foo", "no end at all", "(stop)"},
        {"foo", std::string("<bar/>\0</foo><next>", 19), "(stop)"},
        // An end tag or a self-closing tag has nothing to skip.
        {"foo/", "<next>", "next"},
        {"/foo", "<next>", "next"},
        {"a/", "<next>", "next"},
    };
    for (const SKIP_CASE& c : cases) {
        XML_INPUT in(c.rest);
        // The input holds just what follows the start tag; the name is handed over as if it had
        // been read already. With a slash at either end of the name the call returns without
        // reading.
        in.reader.skip_element(c.tag.c_str(), false, "test");
        EXPECT_EQ(in.next(), c.after) << c.tag << " " << printable(c.rest);
    }
}

TEST(SkipElement, AnyDepthOfNestingIsSkippedWithoutRecursion) {
    // Deep enough to overflow any thread's stack one call per level.
    for (int depth : {14000, 1000000}) {
        std::string open, close;
        for (int i = 0; i < depth; i++) open += "<a>";
        for (int i = 0; i < depth; i++) close += "</a>";
        // The outer element has the same name as those inside it, so a depth off by one would show
        // as "/a" or as the end of the input.
        XML_INPUT whole("<a>" + open + close + "</a><next>");
        EXPECT_EQ(whole.next(), "a");
        whole.reader.skip_element("a", false, "test");
        EXPECT_EQ(whole.next(), "next") << depth;

        // Never closed: the input ends inside the element.
        XML_INPUT cut("<a>" + open + "<next>");
        EXPECT_EQ(cut.next(), "a");
        cut.reader.skip_element("a", false, "test");
        // Every level is still open when the input ends, so the tag called next was taken as one
        // more level inside.
        EXPECT_EQ(cut.next(), "(stop)") << depth;
    }
}

TEST(SkipElement, VerbosePrintsOneMessageForTheOuterTagOnly) {
    XML_INPUT in("<foo><bar>1</bar><baz/></foo><next>");
    EXPECT_EQ(in.next(), "foo");
    // The capture surrounds the one call, so the text compared below is what the skip printed and
    // nothing else.
    testing::internal::CaptureStderr();
    in.reader.skip_element(in.reader.tag_buf, true, "JOB_DESC::parse");
    std::string err = testing::internal::GetCapturedStderr();
    // The tags inside are unknown too but get no message. The third argument serves as the place
    // named in the text.
    EXPECT_EQ(err, "Unrecognized XML tag '<foo>' in JOB_DESC::parse; skipping\n");
    EXPECT_EQ(in.next(), "next");

    XML_INPUT quiet("<foo>x</foo>");
    quiet.next();
    testing::internal::CaptureStderr();
    quiet.reader.skip_element(quiet.reader.tag_buf, false, "x");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// ---- capture_element ----

struct CAPTURE_CASE {
    std::string input;  // begins with the start tag, which the reader consumes
    // Zero, or the error code when the input ends before the end tag is found.
    int result;
    std::string text;
    std::string after;
};

TEST(CaptureElement, CopiesLinesUpToTheEndTag) {
    // The start tag is written anew on a line of its own and the rest of its old line follows.
    // When that rest is just the newline, the copy has an empty second line, as the first row
    // shows. Another element's end tag does not stop the copy, and a zero byte ends the input as
    // it does for the reader.
    const CAPTURE_CASE cases[] = {
        {"<project_preferences>\n<a>1</a>\n<b>\xe9</b>\n</project_preferences>\n<next>", 0,
         "<project_preferences>\n\n<a>1</a>\n<b>\xe9</b>\n</project_preferences>\n", "next"},
        // The rest of the start tag's line comes first; the end tag's line
        // is replaced by the end tag.
        {"<p> <x/>\n<y/> </p> lost\n<next>", 0, "<p>\n <x/>\n</p>\n", "next"},
        {"<p></p>\n<next>", 0, "<p>\n</p>\n", "next"},
        {"<p>\n<a>1</a>", ERR_XML_SYNTAX, "unchanged", "(stop)"},
        {"<p>\n<a>1</a>\n</q>\n", ERR_XML_SYNTAX, "unchanged", "(stop)"},
        {std::string("<p>\n<a/>\n\0</p>\n<next>", 21), ERR_XML_SYNTAX, "unchanged", "(stop)"},
    };
    for (const CAPTURE_CASE& c : cases) {
        XML_INPUT in(c.input);
        // A copy, because tag_buf belongs to the reader and changes with the next item.
        std::string start = in.next();
        // The rows that fail expect this word back, so the text is written on success only.
        std::string text = "unchanged";
        EXPECT_EQ(capture_element(in.stream, start.c_str(), text), c.result) << printable(c.input);
        EXPECT_EQ(text, c.text) << printable(c.input);
        // A failed capture has used up the input looking for the end tag; a successful one stops
        // after the line that held it.
        EXPECT_EQ(in.next(), c.after) << printable(c.input);
    }
}

TEST(CaptureElement, EndTagOnALongLineIsFoundAtAnyOffset) {
    // Lines longer than a 256-byte line buffer, with the end tag around the
    // 255-byte marks.
    for (int offset = 240; offset < 530; offset += 7) {
        // At offset 254, for example, the end tag takes bytes 254 to 257, so a line read in pieces
        // of 255 bytes has it split over two of them.
        std::string line(offset, 'x');
        XML_INPUT in("<p>\n<a>1</a>\n" + line + "</p>\n<next>");
        in.next();
        std::string text;
        EXPECT_EQ(capture_element(in.stream, "p", text), 0) << offset;
        // The run of x is missing because it shares the line with the end tag, and that line is
        // not copied.
        EXPECT_EQ(text, "<p>\n\n<a>1</a>\n</p>\n") << offset;
        EXPECT_EQ(in.next(), "next");
    }
}

TEST(CaptureElement, LongLinesAreKeptWhole) {
    std::string line(1000, 'z');
    XML_INPUT in("<p>\n" + line + "\n</p>\n");
    in.next();
    std::string text;
    ASSERT_EQ(capture_element(in.stream, "p", text), 0);
    // A long line without the end tag comes through in one piece, with no newline added where the
    // reading was split.
    EXPECT_EQ(text, "<p>\n\n" + line + "\n</p>\n");
}

// ---- line helpers ----

TEST(LineInt, FindsTheTagAndConverts) {
    // Looser than read_int: the number may stop at the first character that does not fit, no end
    // tag is needed, and text without a number gives 0. The range is still checked, and the tag
    // has to match in case.
    const INT_CASE cases[] = {
        {"<wss>123</wss>", true, 123},
        {"x <wss>0x10</wss>", true, 16},
        {"<wss>010", true, 8},
        {"<wss> -7 junk", true, -7},
        {"<wss>12junk", true, 12},
        {"<wss>abc", true, 0},
        {"<wss>-2147483648", true, INT32_MIN},
        {"<wss>2147483648", false, 0},
        {"<wss>99999999999999999999", false, 0},
        {"<x>5</x>", false, 0},
        {"<WSS>5", false, 0},
    };
    for (const INT_CASE& c : cases) {
        int32_t value = 777;
        EXPECT_EQ(line_int(c.input, "<wss>", value), c.ok) << c.input;
        EXPECT_EQ(value, c.ok ? c.value : 777) << c.input;
    }
}

TEST(LineDouble, MustBeFinite) {
    // The words inf and nan are numbers to strtod, and 1e999 becomes infinite, so each has to be
    // refused after the conversion.
    const struct {
        const char* input;
        bool ok;
        double value;
    } cases[] = {
        {"<f>2.5</f>", true, 2.5},
        {"<f> -1e3x", true, -1000.0},
        {"<f>junk", true, 0.0},
        {"<f>inf</f>", false, 0},
        {"<f>nan</f>", false, 0},
        {"<f>1e999</f>", false, 0},
        {"<g>1</g>", false, 0},
    };
    for (const auto& c : cases) {
        double value = 777;
        EXPECT_EQ(line_double(c.input, "<f>", value), c.ok) << c.input;
        EXPECT_EQ(value, c.ok ? c.value : 777.0) << c.input;
    }
}

TEST(LineBool, SelfClosingOrNumber) {
    // The name is passed without brackets, since two forms of the tag have to be looked for. The
    // self-closing form means true wherever it stands in the line. After a plain start tag a
    // number decides, and its absence counts as 0, that is false. A number out of range is refused
    // here, whereas read_bool clamps it.
    const struct {
        const char* input;
        bool ok;
        bool value;
    } cases[] = {
        {"<wss>1</wss>", false, false},
        {"<heartbeat/>", true, true},
        {"<a/><heartbeat /><b/>", true, true},
        {"<heartbeat>1</heartbeat>", true, true},
        {"<heartbeat>0</heartbeat>", true, false},
        {"<heartbeat>", true, false},
        {"heartbeat", false, false},
        {"<heartbeat>99999999999</heartbeat>", false, false},
    };
    for (const auto& c : cases) {
        for (bool initial : {false, true}) {
            bool value = initial;
            EXPECT_EQ(line_bool(c.input, "heartbeat", value), c.ok) << c.input;
            EXPECT_EQ(value, c.ok ? c.value : initial) << c.input;
        }
    }
}

TEST(LineText, TextBetweenTheTagAndTheNextLess) {
    const struct {
        const char* input;
        // May be given without its closing bracket to allow for attributes: the text then begins
        // behind the next greater-than sign. If there is none, or no less-than sign after the
        // text, the call fails.
        const char* start_tag;
        // A size of 6 keeps the five bytes "  ab " of the padded row, which trim to "ab"; trimming
        // before the cut would have given "ab  c".
        int size;
        bool ok;
        const char* value;
    } cases[] = {
        {"<a> x &amp; y </a>", "<a>", 64, true, "x & y"},
        {"<a attr=\"1\">v</a>", "<a", 64, true, "v"},
        {"<a>\xe9\xa0</a>", "<a>", 64, true, "\xe9\xa0"},
        {"<a></a>", "<a>", 64, true, ""},
        {"<a>abcdef</a>", "<a>", 4, true, "abc"},
        // Cut first, then trimmed.
        {"<a>  ab  cd</a>", "<a>", 6, true, "ab"},
        {"<a>v", "<a>", 64, false, ""},
        {"<b>v</b>", "<a>", 64, false, ""},
        {"<a", "<a", 64, false, ""},
    };
    for (const auto& c : cases) {
        char out[64] = "unchanged";
        EXPECT_EQ(line_text(c.input, c.start_tag, out, c.size), c.ok) << c.input;
        // The empty values in the failing rows are placeholders and are not compared.
        if (c.ok) {
            EXPECT_STREQ(out, c.value) << c.input;
        }
    }
}

TEST(LineString, HoldsAtMost1023Bytes) {
    std::string buf = "<s>" + std::string(2000, 's') + "</s>";
    std::string value = "unchanged";
    ASSERT_TRUE(line_string(buf.c_str(), "<s>", value));
    // The 2000 characters are cut and the call still succeeds, whereas read_string refuses a value
    // that is too long.
    EXPECT_EQ(value, std::string(1023, 's'));
    value = "unchanged";
    EXPECT_FALSE(line_string("<t>x</t>", "<s>", value));
    EXPECT_EQ(value, "unchanged");
}

TEST(AttrValue, BetweenTheQuotesAfterTheName) {
    const struct {
        const char* attrs;
        int size;
        const char* value;
    } cases[] = {
        {"name=\"home\"", 32, "home"},
        {"a=\"1\" name=\"x y\"", 32, "x y"},
        {"name=\"\"", 32, ""},
        {"name=home", 32, ""},
        {"name=\"home", 32, ""},
        {"other=\"z\"", 32, ""},
        {"name=\"home\"", 3, "ho"},
        // The first occurrence of the name counts, even inside another.
        {"username=\"u\" name=\"n\"", 32, "u"},
    };
    for (const auto& c : cases) {
        // The marker has to go even when the name is missing: no such name, no opening quote, no
        // closing quote and an empty value all give an empty text.
        char out[32] = "unchanged";
        attr_value(c.attrs, "name", out, c.size);
        EXPECT_STREQ(out, c.value) << c.attrs;
    }
}

// ---- escaping ----

TEST(EscapeXmlText, Table) {
    // Of the printable characters just the less-than sign and the ampersand are replaced; quotes
    // and the greater-than sign stay. Tab, newline and carriage return become numbers, and the
    // other control bytes below 0x20 are dropped. High bytes are written one by one and not as
    // characters, so the two UTF-8 bytes of an accented e become 195 and 169.
    const std::pair<const char*, const char*> cases[] = {
        {"a<b>&\"c\"", "a&lt;b>&amp;\"c\""},
        {"'", "'"},
        {"\t", "&#9;"},
        {"\n", "&#10;"},
        {"\r", "&#13;"},
        {"\x01", ""},
        {"a\x08\x0b\x0c\x1f" "b", "ab"},
        {"\x7f", "\x7f"},
        {"\x80", "&#128;"},
        {"\xe9", "&#233;"},
        {"\xff", "&#255;"},
        {"caf\xc3\xa9", "caf&#195;&#169;"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char out[64];
        escape_xml_text(c.first, out, sizeof out);
        EXPECT_STREQ(out, c.second) << printable(c.first);
    }
}

TEST(EscapeXmlText, EveryByteComesBackThroughUnescape) {
    std::string all, kept;
    // Starts at 1 because a zero byte would end the text.
    for (int b = 1; b < 256; b++) {
        all += (char)b;
        // The control bytes that escaping drops cannot come back, so they are left out of the
        // expected text.
        if (b >= 0x20 || b == 0x09 || b == 0x0A || b == 0x0D) kept += (char)b;
    }
    // A byte turns into six characters at most, so 255 bytes need no more than 1530 and nothing is
    // cut.
    std::vector<char> out(4096);
    escape_xml_text(all.c_str(), out.data(), (int)out.size());
    unescape_xml_text(out.data());
    EXPECT_EQ(std::string(out.data()), kept);
}

TEST(EscapeXmlText, StopsWithinTheBufferAtAWholeReference) {
    const std::string input = std::string("a<\xe9&\t", 5) + std::string(40, 'z') + "\xff<";
    char full[512];
    escape_xml_text(input.c_str(), full, sizeof full);
    // The whole escaped text has 1 + 4 + 6 + 5 + 4 + 40 + 6 + 4 = 70 characters, so the sizes run
    // from no room at all to room for everything.
    for (int size = 1; size <= 80; size++) {
        // One byte more than the call is told of, to catch a write past the end.
        std::vector<char> out(size + 1, 'Q');
        escape_xml_text(input.c_str(), out.data(), size);
        std::string got(out.data());
        EXPECT_LT(got.size(), (size_t)size) << size;
        EXPECT_EQ(out[size], 'Q') << size;
        // Whatever fits must be the beginning of the uncut result.
        EXPECT_EQ(std::string(full).compare(0, got.size(), got), 0) << size;
        // A cut never splits a reference.
        std::vector<char> back(got.begin(), got.end());
        back.push_back(0);
        unescape_xml_text(back.data());
        // Half a reference would not turn back into its byte, so the text would differ from the
        // beginning of the input.
        EXPECT_EQ(input.compare(0, strlen(back.data()), back.data()), 0) << size;
    }
    char small[16];
    escape_xml_text(std::string(100, 'a').c_str(), small, sizeof small);
    EXPECT_STREQ(small, "aaaaaaaaa");  // stops once more than 16-8 are written
}

TEST(UnescapeXmlText, Table) {
    // The text is gone through once, so an escaped ampersand followed by "lt;" does not become a
    // less-than sign. After a number everything up to the next semicolon is dropped, even across
    // another reference; with no semicolon left just the digits go. Of a number the low 8 bits
    // count: 321 - 256 = 65 gives A, and 256 gives a zero that ends the text. Names need their
    // exact case and the semicolon.
    const std::pair<const char*, std::string> cases[] = {
        {"&quot;&apos;&#65;", "\"'A"},
        {"&lt;&gt;&amp;", "<>&"},
        {"&amp;lt;", "&lt;"},
        {"&#65 x;", "A"},
        {"&#65 b &#66;", "A"},
        {"&#65", "A"},
        {"&#65abc", "Aabc"},
        {"&#233;", "\xe9"},
        {"&#321;", "A"},  // low 8 bits
        {"&#65;&#66;", "AB"},
        {"a & b", "a & b"},
        {"&", "&"},
        {"&LT;", "&LT;"},
        {"&lt", "&lt"},
        {"x&#x41;y", "x"},  // no hexadecimal form: the zero ends the text
        {"a&#256;b", "a"},
        {"x&#", "x"},
        {"\xe9&amp;\xff", "\xe9&\xff"},
        {"", ""},
    };
    for (const auto& c : cases) {
        char buf[64];
        // Decoding works in place, so it needs a writable copy of the literal.
        strcpy(buf, c.first);
        unescape_xml_text(buf);
        EXPECT_EQ(std::string(buf), c.second) << c.first;
    }
}

// Every byte 0x80..0xFF in names, attributes and values.
TEST(HighBytes, PassThroughTheReader) {
    // An int, because an 8-bit counter could not pass 0xFF and the loop would not end.
    for (int b = 0x80; b <= 0xFF; b++) {
        std::string h(1, (char)b);
        // The byte stands at both ends of the value, where trimming would take it off if it
        // counted as white space. 0xFF is the other risk: read as a signed char it equals the -1
        // that marks the end of the input.
        XML_INPUT in("<t" + h + " k=\"" + h + "\">" + h + "v" + h + "</t" + h + ">");
        char attrs[64];
        ASSERT_FALSE(in.reader.next_tag(attrs, sizeof attrs)) << b;
        EXPECT_EQ(std::string(in.reader.tag_buf), "t" + h) << b;
        char value[8];
        attr_value(attrs, "k", value, sizeof value);
        EXPECT_EQ(std::string(value), h) << b;
        char buf[16];
        // The high byte is part of the element's name too, so start and end tag must match byte
        // for byte.
        ASSERT_TRUE(in.reader.read_text(("t" + h).c_str(), buf, sizeof buf)) << b;
        EXPECT_EQ(std::string(buf), h + "v" + h) << b;
    }
}

}  // namespace
