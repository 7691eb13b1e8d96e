// The records' tables, walked row by row: every field comes back from a
// write and a read in each form of its record that carries it, is left out
// of the forms that do not, and is changed on reading only as its kind and
// limit say; clearing and copying treat every row. A field added to a table
// is tested here without a new test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/process.h"
#include "records/app_init_data.h"
#include "records/record_fields_private.h"
#include "tests/records/records_test_util.h"

using records_test::parse_init_data_text;
using records_test::printed;
using records_test::XML_INPUT;

namespace {

// One record in one of its forms: how it is made, written and read, the
// tables it is written and read with, and the conditions that hold then.
struct RECORD_FORM {
    std::string name;
    std::vector<FIELD_TABLE> tables;
    uint32_t write_holds;
    uint32_t read_holds;
    std::function<std::shared_ptr<void>()> make;  // a fresh record, ready for the form
    std::function<void*(void*)> locate;           // where the tables' offsets count from
    std::function<std::string(const void*)> write;
    std::function<int(const std::string&, void*)> read;
};

// A form of record R. prepare readies a fresh record (null: as built);
// locate gives the part the tables describe (null: the record itself).
template <typename R>
RECORD_FORM form(const std::string& name, std::vector<FIELD_TABLE> tables, uint32_t write_holds,
                 uint32_t read_holds, std::function<void(R&, TEXT_STREAM&)> write,
                 std::function<int(XML_READER&, R&)> read,
                 std::function<void(R&)> prepare = nullptr,
                 std::function<void*(R&)> locate = nullptr) {
    RECORD_FORM f;
    f.name = name;
    f.tables = std::move(tables);
    f.write_holds = write_holds;
    f.read_holds = read_holds;
    f.make = [prepare]() {
        std::shared_ptr<R> r = std::make_shared<R>();
        if (prepare) prepare(*r);
        return std::static_pointer_cast<void>(r);
    };
    f.locate = [locate](void* r) -> void* { return locate ? locate(*(R*)r) : r; };
    f.write = [write](const void* r) {
        return printed([&](TEXT_STREAM& out) { write(*(R*)r, out); });
    };
    f.read = [read](const std::string& text, void* r) {
        XML_INPUT in(text);
        if (!in.open_element()) return 1;
        return read(in.reader, *(R*)r);
    };
    return f;
}

std::vector<RECORD_FORM> record_forms() {
    std::vector<RECORD_FORM> forms;
    const uint32_t all = FIELD_READ_ALL;
    RECORD_FORM init = form<APP_INIT_DATA>(
        "init data", {APP_INIT_DATA_FIELDS}, FIELD_WRITING, all,
        [](APP_INIT_DATA& a, TEXT_STREAM& out) { emit_init_data_file(out, a); }, nullptr);
    // The init data's reader expects the root itself.
    init.read = [](const std::string& text, void* r) {
        return parse_init_data_text(text, *(APP_INIT_DATA*)r);
    };
    forms.push_back(init);

    auto host_write = [](bool network, bool coprocs) {
        return [=](HOST_INFO& h, TEXT_STREAM& out) { h.write(out, network, coprocs); };
    };
    auto host_read = [](bool benchmarks_only) {
        return [=](XML_READER& r, HOST_INFO& h) { return h.parse(r, benchmarks_only); };
    };
    const uint32_t host_all = FIELD_WRITING | FIELD_FULL | FIELD_NETWORK | FIELD_COPROCS;
    forms.push_back(form<HOST_INFO>("host", {HOST_INFO_FIELDS}, host_all, all,
                                    host_write(true, true), host_read(false)));
    forms.push_back(form<HOST_INFO>("host, read for its benchmarks", {HOST_INFO_FIELDS}, host_all,
                                    all & ~FIELD_FULL, host_write(true, true), host_read(true)));
    forms.push_back(form<HOST_INFO>("host without network or coprocessors", {HOST_INFO_FIELDS},
                                    FIELD_WRITING | FIELD_FULL, all, host_write(false, false),
                                    host_read(false)));

    forms.push_back(form<PROXY_INFO>(
        "proxy with an autodetect server", {PROXY_INFO_FIELDS}, FIELD_WRITING | FIELD_AUTODETECT,
        all, [](PROXY_INFO& p, TEXT_STREAM& out) { p.write(out); },
        [](XML_READER& r, PROXY_INFO& p) { return p.parse(r); },
        [](PROXY_INFO& p) { strcpy(p.autodetect_server_name, "wpad"); }));

    forms.push_back(form<GLOBAL_PREFS>(
        "preferences", {GLOBAL_PREFS_FIELDS}, FIELD_WRITING, all,
        [](GLOBAL_PREFS& p, TEXT_STREAM& out) { p.write_xml(out); },
        [](XML_READER& r, GLOBAL_PREFS& p) {
            bool found;
            return p.parse_xml(r, "", found);
        }));

    const std::vector<FIELD_TABLE> cuda = {COPROC_HEAD_FIELDS, COPROC_CUDA_FIELDS,
                                           COPROC_TAIL_FIELDS};
    for (bool scheduler : {false, true}) {
        forms.push_back(form<COPROC_CUDA>(
            scheduler ? "NVIDIA, scheduler form" : "NVIDIA", cuda,
            FIELD_WRITING | FIELD_CUDA | (scheduler ? FIELD_SCHEDULER : 0), all | FIELD_CUDA,
            [=](COPROC_CUDA& c, TEXT_STREAM& out) { c.write(out, scheduler); },
            [](XML_READER& r, COPROC_CUDA& c) { return c.parse(r); },
            [](COPROC_CUDA& c) { c.reset(); }));
    }
    forms.push_back(form<COPROC_ATI>(
        "ATI, scheduler form", {COPROC_HEAD_FIELDS, COPROC_ATI_FIELDS, COPROC_TAIL_FIELDS},
        FIELD_WRITING | FIELD_ATI | FIELD_SCHEDULER, all | FIELD_ATI,
        [](COPROC_ATI& c, TEXT_STREAM& out) { c.write(out, true); },
        [](XML_READER& r, COPROC_ATI& c) { return c.parse(r); }, [](COPROC_ATI& c) { c.reset(); }));
    forms.push_back(form<COPROC_INTEL_GPU>(
        "Intel GPU", {COPROC_HEAD_FIELDS, COPROC_INTEL_GPU_FIELDS, COPROC_TAIL_FIELDS},
        FIELD_WRITING, all, [](COPROC_INTEL_GPU& c, TEXT_STREAM& out) { c.write(out, false); },
        [](XML_READER& r, COPROC_INTEL_GPU& c) { return c.parse(r); },
        [](COPROC_INTEL_GPU& c) { c.reset(); }));
    // The device numbers of an NVIDIA record, one for each of its count.
    forms.push_back(form<COPROC_CUDA>(
        "bus position", {PCI_INFO_FIELDS}, FIELD_WRITING, all,
        [](COPROC_CUDA& c, TEXT_STREAM& out) { c.write(out, false); },
        [](XML_READER& r, COPROC_CUDA& c) { return c.parse(r); },
        [](COPROC_CUDA& c) {
            c.reset();
            c.coproc.count = 1;
        },
        [](COPROC_CUDA& c) -> void* { return &c.coproc.pci_infos[0]; }));

    for (bool usage : {false, true}) {
        forms.push_back(form<COPROC_OPENCL>(
            usage ? "OpenCL device with usage" : "OpenCL device", {COPROC_OPENCL_FIELDS},
            FIELD_WRITING | (usage ? FIELD_USAGE : 0), all,
            [=](COPROC_OPENCL& c, TEXT_STREAM& out) { c.write(out, "coproc_opencl", usage); },
            [](XML_READER& r, COPROC_OPENCL& c) { return c.parse(r, "/coproc_opencl"); },
            [](COPROC_OPENCL& c) { c.clear(); }));
    }
    forms.push_back(form<OPENCL_CPU_PROP>(
        "OpenCL CPU", {OPENCL_CPU_PROP_FIELDS}, FIELD_WRITING, all,
        [](OPENCL_CPU_PROP& p, TEXT_STREAM& out) { p.write(out); },
        [](XML_READER& r, OPENCL_CPU_PROP& p) { return p.parse(r); },
        [](OPENCL_CPU_PROP& p) {
            p.clear();
            strcpy(p.platform_vendor, "vendor");  // a record without one is refused
        }));
    return forms;
}

bool conditions_hold(const FIELD& row, uint32_t holds) {
    return (row.flags & FIELD_CONDITIONS & ~holds) == 0;
}

void* place(const RECORD_FORM& f, void* record, const FIELD& row) {
    return (char*)f.locate(record) + row.place.offset;
}

// A field's value as text, exact for every type.
std::string value_of(const FIELD& row, const void* at) {
    char buf[64];
    switch (row.place.type) {
        case TYPE_INT32: snprintf(buf, sizeof(buf), "%d", *(const int32_t*)at); break;
        case TYPE_UINT32: snprintf(buf, sizeof(buf), "%u", *(const uint32_t*)at); break;
        case TYPE_UINT64:
            snprintf(buf, sizeof(buf), "%llu", (unsigned long long)*(const uint64_t*)at);
            break;
        case TYPE_DOUBLE: snprintf(buf, sizeof(buf), "%.17g", *(const double*)at); break;
        case TYPE_BOOL: snprintf(buf, sizeof(buf), "%d", *(const bool*)at ? 1 : 0); break;
        case TYPE_INT3: {
            const int32_t* v = (const int32_t*)at;
            snprintf(buf, sizeof(buf), "%d %d %d", v[0], v[1], v[2]);
            break;
        }
        case TYPE_TEXT: return std::string("\"") + (const char*)at + "\"";
        case TYPE_OTHER: return "(record)";
    }
    return buf;
}

// A number that the row's limit takes as it is.
double number_within(const FIELD& row, double wanted) {
    const FIELD_LIMIT& l = row.limit;
    bool ranged = l.rule == LIMIT_CLAMP || l.rule == LIMIT_IGNORE_OUTSIDE;
    if (ranged && (wanted < l.low || wanted > l.high))
        return l.high < FIELD_HUGE ? l.high / 2 : l.low + 1;
    return wanted;
}

// Stores in at a value of the row's kind that differs from the one there,
// and that the row's reader keeps as it is.
void set_sample(const FIELD& row, void* at) {
    switch (row.kind) {
        case FIELD_INT: {
            int32_t v = (int32_t)number_within(row, 123456);
            *(int32_t*)at = *(int32_t*)at == v ? v + 1 : v;
            break;
        }
        case FIELD_INT_FLAG:
        case FIELD_INT_NONZERO: *(int32_t*)at = *(int32_t*)at ? 0 : 1; break;
        case FIELD_UINT32:
        case FIELD_UINT32_LOW: *(uint32_t*)at = 4000000000u; break;
        case FIELD_UINT64: *(uint64_t*)at = 12345678901234567890ull; break;
        case FIELD_DOUBLE:
        case FIELD_MAGNITUDE: {
            double v = number_within(row, 1234.5);
            *(double*)at = *(double*)at == v ? v + 1 : v;
            break;
        }
        case FIELD_PERCENT: *(double*)at = *(double*)at == 0.25 ? 0.5 : 0.25; break;
        case FIELD_BOOL:
        case FIELD_FLAG_TAG: *(bool*)at = !*(bool*)at; break;
        case FIELD_INT3: {
            int32_t* v = (int32_t*)at;
            v[0] = 7, v[1] = 8, v[2] = 9;
            break;
        }
        case FIELD_TEXT:
        case FIELD_TEXT_LOWER:
        case FIELD_TEXT_TWICE:
            // Bytes that are escaped on writing, between two letters (the
            // reader trims white space); lower case for the lower-cased kind.
            snprintf((char*)at, row.place.size, "v<&\xe9%s", "z");
            break;
        case FIELD_NESTED: break;
    }
}

// Whether the written text holds the row's element.
bool holds_element(const std::string& text, const FIELD& row) {
    std::string tag = row.tag;
    return text.find("<" + tag + ">") != std::string::npos ||
           text.find("<" + tag + "/>") != std::string::npos;
}

// The same record, written and read back; the read's result must be 0.
std::shared_ptr<void> read_back(const RECORD_FORM& f, const std::string& text) {
    std::shared_ptr<void> back = f.make();
    testing::internal::CaptureStderr();
    int retval = f.read(text, back.get());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(0, retval) << text;
    return back;
}

// Calls check for each row of each form, but nested records (which have
// tables of their own), with the form's record of default values as written
// and read back. With carried_only, only the rows that the form both writes
// and reads.
void for_each_row(bool carried_only,
                  const std::function<void(const RECORD_FORM&, const FIELD&, const void*)>& check) {
    for (const RECORD_FORM& f : record_forms()) {
        std::shared_ptr<void> fresh = f.make();
        std::shared_ptr<void> base = read_back(f, f.write(fresh.get()));
        for (const FIELD_TABLE& table : f.tables) {
            for (const FIELD& row : table) {
                if (row.kind == FIELD_NESTED) continue;
                bool carried =
                    conditions_hold(row, f.write_holds) && conditions_hold(row, f.read_holds);
                if (carried_only && !carried) continue;
                SCOPED_TRACE(f.name + ": " + row.tag);
                check(f, row, place(f, base.get(), row));
            }
        }
    }
}

TEST(FieldTables, EveryFieldComesBackInTheFormsThatCarryIt) {
    for_each_row(false, [](const RECORD_FORM& f, const FIELD& row, const void* base) {
        std::shared_ptr<void> r = f.make();
        set_sample(row, place(f, r.get(), row));
        std::string text = f.write(r.get());
        bool written = conditions_hold(row, f.write_holds);
        EXPECT_EQ(written, holds_element(text, row)) << text;
        std::shared_ptr<void> back = read_back(f, text);
        bool kept = written && conditions_hold(row, f.read_holds);
        std::string expected = kept ? value_of(row, place(f, r.get(), row)) : value_of(row, base);
        EXPECT_EQ(expected, value_of(row, place(f, back.get(), row))) << text;
    });
}

// The value that a field set to `stored` has after a write and a read, or
// nothing when the form does not carry it.
struct READ_CHANGE {
    std::function<bool(const FIELD&)> applies;
    std::function<void(const FIELD&, void*)> store;
    std::function<std::string(const FIELD&, const void* base)> expected;
};

double below(const FIELD_LIMIT& l) { return l.low > 0 ? 0 : l.low - 1; }

std::string number_text(const FIELD& row, double v) {
    if (row.place.type == TYPE_INT32) return std::to_string((int32_t)v);
    char buf[64];
    snprintf(buf, sizeof(buf), "%.17g", v);
    return buf;
}

void store_number(const FIELD& row, void* at, double v) {
    if (row.place.type == TYPE_INT32)
        *(int32_t*)at = (int32_t)v;
    else
        *(double*)at = row.kind == FIELD_PERCENT ? v * 0.01 : v;
}

// What the readers change, kind by kind and limit by limit.
const READ_CHANGE read_changes[] = {
    {[](const FIELD& r) { return r.kind == FIELD_MAGNITUDE; },
     [](const FIELD&, void* at) { *(double*)at = -2.5; },
     [](const FIELD&, const void*) { return std::string("2.5"); }},
    {[](const FIELD& r) { return r.kind == FIELD_TEXT_LOWER; },
     [](const FIELD&, void* at) { strcpy((char*)at, "AbC-\xc3\x89"); },
     [](const FIELD&, const void*) { return std::string("\"abc-\xc3\x89\""); }},
    {[](const FIELD& r) { return r.kind == FIELD_TEXT_TWICE; },
     [](const FIELD&, void* at) { strcpy((char*)at, "a &amp; b"); },
     [](const FIELD&, const void*) { return std::string("\"a & b\""); }},
    {[](const FIELD& r) { return r.kind == FIELD_INT_NONZERO || r.kind == FIELD_INT_FLAG; },
     [](const FIELD&, void* at) { *(int32_t*)at = 5; },
     [](const FIELD&, const void*) { return std::string("1"); }},
    {[](const FIELD& r) { return r.limit.rule == LIMIT_CLAMP; },
     [](const FIELD& r, void* at) { store_number(r, at, below(r.limit)); },
     [](const FIELD& r, const void*) { return number_text(r, r.limit.low); }},
    {[](const FIELD& r) { return r.limit.rule == LIMIT_CLAMP && r.limit.high < FIELD_HUGE; },
     [](const FIELD& r, void* at) { store_number(r, at, r.limit.high + 1); },
     [](const FIELD& r, const void*) { return number_text(r, r.limit.high); }},
    {[](const FIELD& r) { return r.limit.rule == LIMIT_IGNORE_OUTSIDE; },
     [](const FIELD& r, void* at) { store_number(r, at, below(r.limit)); },
     [](const FIELD& r, const void* base) { return value_of(r, base); }},
    {[](const FIELD& r) {
         return r.limit.rule == LIMIT_IGNORE_OUTSIDE && r.limit.high < FIELD_HUGE;
     },
     [](const FIELD& r, void* at) { store_number(r, at, r.limit.high + 1); },
     [](const FIELD& r, const void* base) { return value_of(r, base); }},
    {[](const FIELD& r) { return r.limit.rule == LIMIT_BELOW_IS; },
     [](const FIELD& r, void* at) { store_number(r, at, r.limit.low / 2); },
     [](const FIELD& r, const void*) { return number_text(r, r.limit.value); }},
    {[](const FIELD& r) { return r.limit.rule == LIMIT_ZERO_IS; },
     [](const FIELD& r, void* at) { store_number(r, at, 0); },
     [](const FIELD& r, const void*) {
         return number_text(r, r.kind == FIELD_PERCENT ? r.limit.value * 0.01 : r.limit.value);
     }},
};

TEST(FieldTables, ReadersChangeValuesAsTheKindAndLimitSay) {
    for_each_row(true, [](const RECORD_FORM& f, const FIELD& row, const void* base) {
        for (const READ_CHANGE& change : read_changes) {
            if (!change.applies(row)) continue;
            std::shared_ptr<void> r = f.make();
            change.store(row, place(f, r.get(), row));
            std::string text = f.write(r.get());
            std::shared_ptr<void> back = read_back(f, text);
            EXPECT_EQ(change.expected(row, base), value_of(row, place(f, back.get(), row))) << text;
        }
    });
}

// A time later than the clock is read as the clock's.
TEST(FieldTables, TimesAreNotLaterThanTheClock) {
    for_each_row(true, [](const RECORD_FORM& f, const FIELD& row, const void*) {
        if (row.limit.rule != LIMIT_NOT_AFTER_NOW) return;
        std::shared_ptr<void> r = f.make();
        *(double*)place(f, r.get(), row) = 1e11;
        double before = wall_clock_seconds();
        std::shared_ptr<void> back = read_back(f, f.write(r.get()));
        double after = wall_clock_seconds();
        double read = *(double*)place(f, back.get(), row);
        EXPECT_GE(read, before);
        EXPECT_LE(read, after);
    });
}

// A text as long as its field holds is read; one byte more, and the element
// is consumed but the field keeps its value (empty, in a record just read).
TEST(FieldTables, TextsLongerThanTheirFieldAreNotStored) {
    for_each_row(true, [](const RECORD_FORM& f, const FIELD& row, const void*) {
        if (row.place.type != TYPE_TEXT) return;
        std::shared_ptr<void> r = f.make();
        strcpy((char*)place(f, r.get(), row), "v");
        const std::string written = f.write(r.get());
        const std::string element = std::string("<") + row.tag + ">v<";
        size_t at = written.find(element);
        ASSERT_NE(std::string::npos, at) << written;
        for (size_t length : {(size_t)row.place.size - 1, (size_t)row.place.size}) {
            std::string text = written;
            text.replace(at + element.size() - 2, 1, std::string(length, 'x'));
            // The record may refuse itself then, as an OpenCL CPU without
            // its vendor does: only the field is looked at.
            std::shared_ptr<void> back = f.make();
            f.read(text, back.get());
            std::string stored(length < row.place.size ? length : 0, 'x');
            EXPECT_EQ("\"" + stored + "\"", value_of(row, place(f, back.get(), row)));
        }
    });
}

// A reader finds a row by its tag, so the tables a record is read with
// name each element once.
TEST(FieldTables, TagsAreUniqueWithinARecord) {
    for (const RECORD_FORM& f : record_forms()) {
        std::set<std::string> tags;
        for (const FIELD_TABLE& table : f.tables) {
            for (const FIELD& row : table) {
                EXPECT_TRUE(tags.insert(row.tag).second) << f.name << ": " << row.tag;
            }
        }
    }
}

// Copying the init data takes every member: the table covers the record
// from its first byte to its last, leaving only the padding its alignment
// needs, and every row is copied.
TEST(FieldTables, TheInitDataTableCoversTheRecordAndCopyTakesEveryRow) {
    std::vector<FIELD> rows(APP_INIT_DATA_FIELDS.begin(), APP_INIT_DATA_FIELDS.end());
    std::sort(rows.begin(), rows.end(),
              [](const FIELD& a, const FIELD& b) { return a.place.offset < b.place.offset; });
    size_t end = 0;
    for (const FIELD& row : rows) {
        size_t aligned = (end + row.place.align - 1) / row.place.align * row.place.align;
        EXPECT_EQ(aligned, row.place.offset) << "a member before " << row.tag << " has no row";
        end = row.place.offset + row.place.size;
    }
    EXPECT_EQ(sizeof(APP_INIT_DATA),
              (end + alignof(APP_INIT_DATA) - 1) / alignof(APP_INIT_DATA) * alignof(APP_INIT_DATA));

    APP_INIT_DATA from;
    for (const FIELD& row : APP_INIT_DATA_FIELDS) set_sample(row, field_at(&from, row));
    from.host_info.p_ncpus = 12;
    from.proxy_info.http_server_port = 3128;
    from.global_prefs.max_cpus = 3;
    APP_INIT_DATA to;
    ASSERT_EQ(0, to.copy(from));
    for (const FIELD& row : APP_INIT_DATA_FIELDS) {
        if (row.kind == FIELD_NESTED) continue;
        EXPECT_EQ(value_of(row, field_at(&from, row)), value_of(row, field_at(&to, row)))
            << row.tag;
    }
    EXPECT_EQ(12, to.host_info.p_ncpus);
    EXPECT_EQ(3128, to.proxy_info.http_server_port);
    EXPECT_EQ(3, to.global_prefs.max_cpus);
}

// Clearing gives every row the value of a record just built, but the rows
// that clear keeps.
TEST(FieldTables, ClearingTreatsEveryRow) {
    struct {
        const char* label;
        FIELD_TABLE table;
        uint32_t kept;
        std::function<std::shared_ptr<void>()> make;
        std::function<void(void*)> clear;
    } cases[] = {
        {"init data", APP_INIT_DATA_FIELDS, 0,
         [] { return std::shared_ptr<void>(std::make_shared<APP_INIT_DATA>()); },
         [](void* r) { ((APP_INIT_DATA*)r)->clear(); }},
        {"host", HOST_INFO_FIELDS, 0,
         [] { return std::shared_ptr<void>(std::make_shared<HOST_INFO>()); },
         [](void* r) { ((HOST_INFO*)r)->clear(); }},
        {"proxy", PROXY_INFO_FIELDS, 0,
         [] { return std::shared_ptr<void>(std::make_shared<PROXY_INFO>()); },
         [](void* r) { ((PROXY_INFO*)r)->clear(); }},
        {"preferences, defaults", GLOBAL_PREFS_FIELDS, FIELD_KEPT_BY_DEFAULTS | FIELD_KEPT_BY_RESET,
         [] { return std::shared_ptr<void>(std::make_shared<GLOBAL_PREFS>()); },
         [](void* r) { ((GLOBAL_PREFS*)r)->set_defaults(); }},
        {"preferences, reset", GLOBAL_PREFS_FIELDS, FIELD_KEPT_BY_RESET,
         [] { return std::shared_ptr<void>(std::make_shared<GLOBAL_PREFS>()); },
         [](void* r) { ((GLOBAL_PREFS*)r)->reset(); }},
    };
    for (const auto& c : cases) {
        std::shared_ptr<void> fresh = c.make();
        std::shared_ptr<void> r = c.make();
        for (const FIELD& row : c.table) set_sample(row, field_at(r.get(), row));
        std::vector<std::string> samples;
        for (const FIELD& row : c.table) samples.push_back(value_of(row, field_at(r.get(), row)));
        c.clear(r.get());
        size_t i = 0;
        for (const FIELD& row : c.table) {
            const std::string& sample = samples[i++];
            if (row.kind == FIELD_NESTED) continue;
            SCOPED_TRACE(std::string(c.label) + ": " + row.tag);
            std::string expected =
                (row.flags & c.kept) ? sample : value_of(row, field_at(fresh.get(), row));
            EXPECT_EQ(expected, value_of(row, field_at(r.get(), row)));
        }
    }
}

}  // namespace
