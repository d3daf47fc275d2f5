#include "tools/gwpack/PackageArchive.h"

#include <zip.h>

#include <memory>

namespace GW::GwPack {
namespace {

std::string ZipErrorText(int code) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    std::string text = zip_error_strerror(&err);
    zip_error_fini(&err);
    return text;
}

}  // namespace

bool PackageArchive::Write(const std::filesystem::path& path, const std::string& data,
                           std::string& error) {
    error.clear();
    std::error_code ec;
    std::filesystem::remove(path, ec);
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        error = "cannot create " + path.string() + ": " + ZipErrorText(code);
        return false;
    }
    // libzip reads the buffer at zip_close, so it must outlive the archive; data does.
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    zip_int64_t index = source ? zip_file_add(archive, "data", source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
        if (source)
            zip_source_free(source);
        error = std::string("cannot add the entry data: ") + zip_strerror(archive);
        zip_discard(archive);
        return false;
    }
    // A fixed stamp (1980-01-01 00:00, the earliest the format holds) keeps the bytes reproducible.
    if (zip_set_file_compression(archive, index, ZIP_CM_DEFLATE, 9) != 0 ||
        zip_file_set_dostime(archive, index, 0x0000, 0x0021, 0) != 0) {
        error = std::string("cannot set up the entry data: ") + zip_strerror(archive);
        zip_discard(archive);
        return false;
    }
    if (zip_close(archive) != 0) {
        error = "cannot write " + path.string() + ": " + zip_strerror(archive);
        zip_discard(archive);
        return false;
    }
    return true;
}

std::optional<std::string> PackageArchive::ReadData(const std::string& packageBytes,
                                                    std::string& error) {
    error.clear();
    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* source =
        zip_source_buffer_create(packageBytes.data(), packageBytes.size(), 0, &zerr);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &zerr) : nullptr;
    if (!archive) {
        error = zip_error_strerror(&zerr);
        if (source)
            zip_source_free(source);
        zip_error_fini(&zerr);
        return std::nullopt;
    }
    zip_error_fini(&zerr);
    std::unique_ptr<zip_t, decltype(&zip_discard)> guard(archive, &zip_discard);
    zip_int64_t index = zip_name_locate(archive, "data", ZIP_FL_NOCASE);
    if (index < 0) {
        error = "Entry 'data' not found inside zip archive";
        return std::nullopt;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        error = zip_strerror(archive);
        return std::nullopt;
    }
    std::string name = st.name ? st.name : "";
    if (!name.empty() && name.back() == '/') {
        error = "Entry 'data' isnot a file inside zip archive";
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (!file) {
        error = zip_strerror(archive);
        return std::nullopt;
    }
    std::string out(st.size, '\0');
    zip_int64_t got = st.size ? zip_fread(file, out.data(), st.size) : 0;
    zip_fclose(file);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
        error = "damaged entry data";
        return std::nullopt;
    }
    return out;
}

}  // namespace GW::GwPack
