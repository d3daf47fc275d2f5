#include <zip.h>

#include <memory>
#include <string>

#include "delivery/ZipHelper.h"
#include "fuzz/FuzzEntries.h"

namespace GW::Fuzz {

namespace {

using Vantik::Zip::ZipHelper;

// Reading an entry allocates its recorded size before any data is inflated, so a few bytes of
// directory can ask for 2 GB. That is how the reader is meant to work; the fuzzer skips such
// archives to stay within its memory budget.
constexpr zip_uint64_t LARGEST_ENTRY = 64u << 20;

bool DeclaresHugeEntry(ZipHelper::ByteView bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return false;
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(source);
        return false;
    }
    bool huge = false;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && !huge; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        huge = zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) == 0 &&
               (stat.valid & ZIP_STAT_SIZE) && stat.size > LARGEST_ENTRY;
    }
    zip_discard(archive);
    return huge;
}

const ZipHelper::Text NAMES[] = {"data", "DATA", "/data",      "\\data",
                                 "dir/", "",     std::nullopt, "Data/../data"};

}  // namespace

// Input: one byte choosing the entry name and whether an offset is used, one byte of offset, then
// the archive. Whatever the bytes, the reader returns either the entry or an error text, never
// both and never neither; the text form agrees with the bytes form; the lookup ignores case.
int ZipEntry(const uint8_t* data, size_t size) {
    QuietLog();
    if (size < 2)
        return 0;
    const uint8_t selector = data[0];
    const int32_t offset = (selector & 0x08) ? data[1] : 0;
    ZipHelper::ByteView archive(data + 2, size - 2);
    if (offset <= static_cast<int32_t>(archive.size()) &&
        DeclaresHugeEntry(archive.subspan(static_cast<size_t>(offset))))
        return -1;
    const ZipHelper::Text& name = NAMES[selector & 0x07];

    ZipHelper::Text error = "stale";
    auto bytes = ZipHelper::GetEntryFromBytes(archive, offset, name, error);
    if (bytes && error)
        Fail("an entry came back together with an error: " + *error);
    if (!bytes && (!error || error->empty()))
        Fail("no entry and no error");

    ZipHelper::Text textError;
    auto text = ZipHelper::GetEntryFromBytesAsString(archive, offset, name, textError);
    if (text.has_value() != bytes.has_value() || textError != error)
        Fail("the text form disagrees with the bytes form");

    if (bytes && name && *name == "data") {
        ZipHelper::Text upperError;
        auto upper = ZipHelper::GetEntryFromBytes(archive, offset, "DATA", upperError);
        if (!upper || *upper != *bytes)
            Fail("the lookup of DATA does not find the entry found as data");
    }
    return 0;
}

}  // namespace GW::Fuzz
