/*
 * Filters dropped URLs one at a time, keeping their order and any duplicates; a drag's mime data
 * is unwrapped and sent through the same filter.
 */
#include "SorvikApp/Views/Timeline/StudioFileDrop.hpp"

#include <QMimeData>

#include <system_error>

namespace StudioFileDrop {

std::vector<std::filesystem::path> acceptedPaths(const QList<QUrl>& urls) {
    std::vector<std::filesystem::path> paths;
    for (const QUrl& url : urls) {
        if (!url.isValid() || !url.isLocalFile()) continue;
        const std::filesystem::path path(url.toLocalFile().toStdString());
        if (!path.is_absolute()) continue;
        // With an error code the check returns false instead of throwing, so one missing file does
        // not lose the rest.
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) continue;
        paths.push_back(path);
    }
    return paths;
}

std::vector<std::filesystem::path> acceptedPaths(const QMimeData* data) {
    if (!data || !data->hasUrls()) return {};
    return acceptedPaths(data->urls());
}

} // namespace StudioFileDrop
