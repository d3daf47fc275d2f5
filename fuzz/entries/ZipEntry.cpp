#include <memory>
#include <string>

#include "fuzz/FuzzEntries.h"
#include "zip/ZipHelper.h"

namespace GW::Fuzz {

namespace {

using Vantik::Zip::ZipHelper;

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
    // No input is skipped: an entry that declares more than its compressed bytes can hold is
    // refused before the reader allocates for it, so a few bytes never ask for gigabytes.
    ZipHelper::ByteView archive(data + 2, size - 2);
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
