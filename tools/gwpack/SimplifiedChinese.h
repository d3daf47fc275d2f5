#pragma once

#include <memory>
#include <string>

#include "base/Result.h"

namespace GW::GwPack {

// Traditional Chinese as written in Taiwan turned into simplified Chinese as written on the
// mainland, phrases included (OpenCC's tw2sp: 檔案 becomes 文件, not 档案).
class SimplifiedChinese {
public:
    // Loads OpenCC's conversion tables; fails when its data is not installed.
    static Base::Result<std::unique_ptr<SimplifiedChinese>> Open();
    ~SimplifiedChinese();

    std::string FromTraditional(const std::string& text) const;

private:
    struct Converter;
    explicit SimplifiedChinese(std::unique_ptr<Converter> converter);
    std::unique_ptr<Converter> m_converter;
};

}  // namespace GW::GwPack
