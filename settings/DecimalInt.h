#pragma once

#include <cstdint>
#include <string_view>

namespace GW {

// A 32-bit decimal integer in text: white space around it and one leading sign allowed; 0 when
// the text is not such a number or does not fit (" 15 " is 15, "15.0" and "2147483648" are 0).
int32_t ParseDecimalInt32(std::string_view text);

}  // namespace GW
