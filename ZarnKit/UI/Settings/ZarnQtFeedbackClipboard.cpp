/*
 * Reads a clipboard image as PNG bytes in two ways: pngData() passes on bytes offered as
 * image/png, while imageAsPNG() decodes the image and encodes it anew. Both return nothing when
 * there is no usable image.
 */
#include "ZarnKit/UI/Settings/ZarnQtFeedbackClipboard.hpp"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

std::optional<std::string> ZarnQtFeedbackClipboard::pngData() {
    const QMimeData* data = QApplication::clipboard()->mimeData();
    if (!data || !data->hasFormat("image/png")) return std::nullopt;
    const QByteArray bytes = data->data("image/png");
    if (bytes.isEmpty()) return std::nullopt;
    return bytes.toStdString();
}

std::optional<std::string> ZarnQtFeedbackClipboard::imageAsPNG() {
    const QImage image = QApplication::clipboard()->image();
    if (image.isNull()) return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // save() needs a device open for writing; the buffer writes straight into bytes.
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return bytes.toStdString();
}

void ZarnQtFeedbackClipboard::installIfNeeded() {
    if (!ZarnFeedbackClipboard::shared()) ZarnFeedbackClipboard::setShared(std::make_shared<ZarnQtFeedbackClipboard>());
}
