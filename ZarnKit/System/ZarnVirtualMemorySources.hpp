#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

// Where the virtual-memory summary reads from; tests point it at a fixture tree.
struct ZarnVirtualMemorySources {
    struct VolumeCapacity {
        std::int64_t totalBytes = 0;
        std::int64_t availableBytes = 0;
    };

    // /proc: meminfo, swaps, pressure/memory.
    std::filesystem::path procDirectory = "/proc";
    // /sys: dev/block/<major>:<minor>/ tells encrypted (dm-crypt) and memory (zram) swap devices.
    std::filesystem::path sysDirectory = "/sys";
    // The memory sibling's pools ("Memrook/Pools" here) and configuration ("Memrook/config.json").
    std::filesystem::path cachesDirectory;
    std::filesystem::path applicationSupportDirectory;
    // Where removable volumes are mounted under their names, in order.
    std::vector<std::filesystem::path> volumeDirectories;
    // The capacity of a mounted volume; nothing when it cannot be read or is no mount point.
    std::function<std::optional<VolumeCapacity>(const std::filesystem::path& mountPoint)> volumeCapacity;

    // The running system: /proc, /sys, the XDG folders, /run/media/<user> and /media/<user>
    // (where udisks mounts), statvfs.
    static ZarnVirtualMemorySources system();
};
