#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "delivery/PackageCheck.h"

namespace GW {

// The check of a downloaded package, begun while the package arrives. A helper thread follows the
// file as it grows and checks the entry that its first local header describes, as the bytes come;
// once the file is whole, the archive's own directory must place the "data" entry on those very
// bytes, stored the same way, for that verdict to stand. Any other package (a resumed body, an
// entry elsewhere, anything the first pass cannot read cleanly) is checked from the file afresh.
// Either way the verdict is the load's (ContentManager::CheckPackageFile).
class ContentPackageCheck : public PackageCheck {
public:
    ContentPackageCheck() = default;
    ~ContentPackageCheck() override;
    ContentPackageCheck(const ContentPackageCheck&) = delete;
    ContentPackageCheck& operator=(const ContentPackageCheck&) = delete;

    void BodyStarted(const std::string& path, uint64_t size) override;
    void BodyArrived(uint64_t bytes) override;
    void BodyEnded() override;
    Base::Status Check(const std::string& path, uint64_t maxBytes) override;

    // What the first pass found; public for the tests.
    struct Early {
        // The entry was read whole and cleanly, or the message failed before its end.
        bool Usable = false;
        Base::Status Verdict = Base::DONE;
        uint64_t DataOffset = 0;
        uint64_t CompressedSize = 0;
        uint64_t Size = 0;
        uint32_t Crc = 0;
        uint16_t Method = 0;
    };
    // The first pass, over the file as it grows; it returns once the entry is read or refused.
    static Early CheckEarly(const std::string& path, const std::atomic<uint64_t>& arrived,
                            const std::atomic<bool>& ended, const std::atomic<bool>& stop);
    // The verdict on a whole file, given what the first pass found.
    static Base::Status Judge(const Early& early, const std::string& path, uint64_t maxBytes);

private:
    void Stop();

    std::thread m_thread;
    std::atomic<uint64_t> m_arrived{0};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_stop{false};
    std::optional<Early> m_early;
};

}  // namespace GW
