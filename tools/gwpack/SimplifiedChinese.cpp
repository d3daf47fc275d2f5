/*
 * Converts Chinese text through OpenCC tables that Open loads once and the object then owns. A
 * load that throws opencc::Exception becomes a failure result, so an object exists only with its
 * tables ready.
 */
#include "tools/gwpack/SimplifiedChinese.h"

#include <opencc/Exception.hpp>
#include <opencc/SimpleConverter.hpp>

namespace GW::GwPack {

namespace {
// OpenCC finds a configuration given by name in its data folder (Debian: libopencc-data).
constexpr const char* CONFIG = "tw2sp.json";
}  // namespace

struct SimplifiedChinese::Converter {
    explicit Converter(const std::string& config) : Tables(config) {}
    opencc::SimpleConverter Tables;
};

SimplifiedChinese::SimplifiedChinese(std::unique_ptr<Converter> converter)
    : m_converter(std::move(converter)) {}

// Defined here, where Converter is complete, because unique_ptr cannot delete a type that is only
// declared.
SimplifiedChinese::~SimplifiedChinese() = default;

Base::Result<std::unique_ptr<SimplifiedChinese>> SimplifiedChinese::Open() {
    try {
        // The constructor is private, which rules out make_unique for the outer object.
        return std::unique_ptr<SimplifiedChinese>(
            new SimplifiedChinese(std::make_unique<Converter>(CONFIG)));
    } catch (const opencc::Exception& e) {
        return Base::Failure("", std::string("cannot load OpenCC's ") + CONFIG + " (" + e.what() +
                                     "); install libopencc-data");
    }
}

std::string SimplifiedChinese::FromTraditional(const std::string& text) const {
    return m_converter->Tables.Convert(text);
}

}  // namespace GW::GwPack
