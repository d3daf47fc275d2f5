#pragma once

#include <utility>
#include <variant>

#include "base/Failure.h"

namespace Base {

// A value, or the failure that kept it from being made. Inside the code every failure travels in
// one of these; it is turned into an error text, a log line or an exception only at an interface
// that promises one.
template <class T>
class [[nodiscard]] Result {
public:
    using ValueType = T;

    Result(T value) : m_value(std::move(value)) {}
    Result(Failure failure) : m_value(std::move(failure)) {}

    explicit operator bool() const { return m_value.index() == 0; }
    T& Value() { return std::get<0>(m_value); }
    const T& Value() const { return std::get<0>(m_value); }
    const Failure& Error() const { return std::get<1>(m_value); }

    template <class U>
    T ValueOr(U&& fallback) && {
        return *this ? std::move(Value()) : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, Failure> m_value;
};

// The result of a step that makes nothing.
using Status = Result<std::monostate>;
inline constexpr std::monostate DONE{};

}  // namespace Base
