/*
 * Builds a root widget holding a unified header bar above a centred hint, and registers that
 * builder for screenshots at 640 by 200 in English and Turkish. The registration is a
 * namespace-scope object that gets headerWindow as a function, so no widget is created when it is
 * constructed. The language is read inside the builder, so the texts follow whatever is current
 * when it runs.
 */
#include <QLabel>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Screenshots/ScreenshotRegistry.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Chrome/ZarnUnifiedHeaderBar.hpp"
#include "ZarnKit/UI/Chrome/ZarnUnifiedTitlebar.hpp"

namespace {

// A studio-like root: the header row at the leading clearance the window publishes, content below.
std::unique_ptr<QWidget> headerWindow() {
    auto root = std::make_unique<QWidget>();
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, QColor(24, 26, 34));
    root->setPalette(palette);
    auto* layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new ZarnUnifiedHeaderBar(52, 14, 6, QColor(255, 255, 255, 18));
    const ZarnLanguage language = ZarnLanguage::current();
    // The first element names std::pair so that the list's type can be deduced; the other two
    // braces take that same type.
    for (const auto& [en, tr] : {std::pair{"Record", "Kaydet"}, {"Play", "Oynat"}, {"Stop", "Durdur"}}) {
        header->contentLayout()->addWidget(new QPushButton(QString::fromStdString(zarnText(en, tr, language))));
    }
    // The stretch takes the spare width, which keeps the buttons at the leading edge and pushes
    // the time label to the trailing one.
    header->contentLayout()->addStretch();
    auto* time = new QLabel("00:12:41");
    time->setStyleSheet("color: white;");
    header->contentLayout()->addWidget(time);
    layout->addWidget(header);
    auto* body = new QLabel(QString::fromStdString(zarnText("Drag the empty header to move the window",
                                                            "Pencereyi taşımak için başlığın boş yerini sürükleyin",
                                                            language)));
    body->setAlignment(Qt::AlignCenter);
    body->setStyleSheet("color: rgba(255,255,255,0.72);");
    // Stretch factor 1 hands the body the height the header leaves over.
    layout->addWidget(body, 1);
    zarnUnifiedTitlebarWindow(*root, ZarnUnifiedTitlebarMode::unifiedHeader, 16, 14);
    return root;
}

const sorvik::screenshots::Registration header{{"unified-header", "window", headerWindow, QSize(640, 200), {"en", "tr"}, {}}};

} // namespace
