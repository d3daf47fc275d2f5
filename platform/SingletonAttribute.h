#pragma once

#include <concepts>

namespace GW {

// Marks a service class: whether asking for its instance creates one, and whether its object
// survives scene loads. Attach it with GW_SINGLETON_ATTRIBUTE inside the class; a class also sees
// the marker of its nearest base that has one.
class SingletonAttribute {
public:
    constexpr SingletonAttribute(bool createWhenAccessed, bool dontDestroyOnLoad)
        : m_createWhenAccessed(createWhenAccessed), m_dontDestroyOnLoad(dontDestroyOnLoad) {}

    constexpr bool CreateWhenAccessed() const { return m_createWhenAccessed; }
    constexpr bool DontDestroyOnLoad() const { return m_dontDestroyOnLoad; }

private:
    bool m_createWhenAccessed;
    bool m_dontDestroyOnLoad;
};

#define GW_SINGLETON_ATTRIBUTE(createWhenAccessed, dontDestroyOnLoad) \
    static constexpr ::GW::SingletonAttribute SingletonAttributeValue{createWhenAccessed, dontDestroyOnLoad}

template <class T>
concept HasSingletonAttribute = requires {
    { T::SingletonAttributeValue } -> std::convertible_to<const SingletonAttribute&>;
};

}  // namespace GW
