#include "tools/gwpack/PackageArchive.h"

#include <cstdint>
#include <span>

#include "zip/ZipHelper.h"

namespace GW::GwPack {

using Vantik::Zip::ZipHelper;

Base::Status PackageArchive::Write(const std::filesystem::path& path, const std::string& data) {
    ZipHelper::Text zipError;
    // Truncating first makes AddEntry start a new archive, so no entry of an earlier build
    // survives and the bytes depend on the data alone.
    if (!ZipHelper::CreateZipFile(path, true, zipError))
        return Base::Failure("", zipError.value_or("cannot create " + path.string()));
    ZipHelper::ByteView bytes(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    if (!ZipHelper::AddEntry(path, ZipHelper::Text("data"), bytes, zipError))
        return Base::Failure("",
                             zipError.value_or("cannot open " + path.string() + " for writing"));
    return Base::DONE;
}

Base::Result<std::string> PackageArchive::ReadData(const std::string& packageBytes) {
    ZipHelper::ByteView bytes(reinterpret_cast<const std::uint8_t*>(packageBytes.data()),
                              packageBytes.size());
    ZipHelper::Text zipError;
    auto data = ZipHelper::GetEntryFromBytes(bytes, ZipHelper::Text("data"), zipError);
    // The app counts the read as done exactly when no error text is left.
    if (zipError && !zipError->empty())
        return Base::Failure("", *zipError);
    return data ? std::string(data->begin(), data->end()) : std::string();
}

}  // namespace GW::GwPack
