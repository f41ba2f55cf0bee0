/*
 * Supplies the real system's locations for the virtual-memory summary: the cache and support
 * folders, the user's removable-media folders, and a function that measures a mounted volume
 * through stat and statvfs. The /proc and /sys paths keep the header's defaults.
 */
#include "ZarnKit/System/ZarnVirtualMemorySources.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "Platform/Paths/ZarnPaths.hpp"
#include "ZarnKit/System/ZarnSuiteValueLimits.hpp"

namespace {

std::optional<ZarnVirtualMemorySources::VolumeCapacity> mountedCapacity(const std::filesystem::path& mountPoint) {
    struct stat point{}, parent{};
    // The root is its own parent, with the same device and inode, so the inode test below still
    // accepts it as a mount point.
    if (::stat(mountPoint.c_str(), &point) != 0 || ::stat(mountPoint.parent_path().c_str(), &parent) != 0) return std::nullopt;
    // A plain folder of that name is not a mounted volume: it shares its parent's file system.
    if (point.st_dev == parent.st_dev && point.st_ino != parent.st_ino) return std::nullopt;
    struct statvfs volume{};
    if (::statvfs(mountPoint.c_str(), &volume) != 0) return std::nullopt;
    // statvfs counts blocks in units of f_frsize, not f_bsize: 1000 blocks of 4096 give 4,096,000
    // bytes.
    const auto blockSize = static_cast<std::int64_t>(volume.f_frsize);
    const auto asInt64 = [](unsigned long value) {
        return value > static_cast<unsigned long>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(value);
    };
    // f_bavail leaves out blocks reserved for privileged users, so available can be less than
    // free.
    return ZarnVirtualMemorySources::VolumeCapacity{ZarnSuiteValueLimits::multiply(asInt64(volume.f_blocks), blockSize),
                                                    ZarnSuiteValueLimits::multiply(asInt64(volume.f_bavail), blockSize)};
}

} // namespace

ZarnVirtualMemorySources ZarnVirtualMemorySources::system() {
    ZarnVirtualMemorySources sources;
    sources.cachesDirectory = ZarnPaths::caches();
    sources.applicationSupportDirectory = ZarnPaths::applicationSupport();
    // Without a passwd entry or a user name, the volume list stays empty.
    if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_name && *user->pw_name) {
        sources.volumeDirectories = {std::filesystem::path("/run/media") / user->pw_name,
                                     std::filesystem::path("/media") / user->pw_name};
    }
    sources.volumeCapacity = mountedCapacity;
    return sources;
}
