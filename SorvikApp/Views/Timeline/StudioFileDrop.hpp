#pragma once

#include <QList>
#include <QUrl>

#include <filesystem>
#include <vector>

class QMimeData;

// What a file drop on the studio may import: local files only, as absolute paths to regular
// files (a symbolic link counts as what it points to). Remote URLs, folders, devices, FIFOs and
// sockets are left out before anything opens them, so a drop can never make the decoder wait
// on a pipe or read a device.
namespace StudioFileDrop {

std::vector<std::filesystem::path> acceptedPaths(const QList<QUrl>& urls);
// The same for what a drag carries; nothing without file URLs.
std::vector<std::filesystem::path> acceptedPaths(const QMimeData* data);

} // namespace StudioFileDrop
