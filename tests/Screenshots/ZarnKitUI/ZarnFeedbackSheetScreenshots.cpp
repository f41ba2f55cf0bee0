/*
 * Pictures the feedback form while empty, with attachments and after sending, plus its two button
 * styles. Each form comes from one helper, and the cases then fill it through its own fields and
 * buttons. The receipt case swaps in a session that answers locally before its second function
 * submits, so nothing goes over the network there.
 */
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <fstream>

#include "Screenshots/ScreenshotRegistry.hpp"
#include "ZarnKit/UI/Settings/ZarnFeedbackButton.hpp"
#include "ZarnKit/UI/Settings/ZarnFeedbackSheet.hpp"

namespace {

std::unique_ptr<ZarnFeedbackSheet> sheet() {
    return std::make_unique<ZarnFeedbackSheet>("Sorvik", ZarnAppVersion{"1.4.2", "105"}, ZarnProductPalette::deepCoral,
                                               ZarnLanguage::current(), std::nullopt, [] {});
}

// A small waveform picture written as a PNG file, to attach like a chosen screenshot.
std::filesystem::path samplePicture(const QString& name, QColor color) {
    // Made on the first call, shared by later ones and removed at program exit, so the files
    // outlast this function and can still be read when attached.
    static QTemporaryDir folder;
    QImage image(640, 360, QImage::Format_RGB32);
    image.fill(QColor(20, 22, 30));
    QPainter painter(&image);
    painter.setPen(QPen(color, 6));
    // The remainders vary the bar lengths without chance, so each run draws the same picture. At x
    // = 12 the bar runs from 180 - 84 = 96 to 180 + 60 = 240. Bars stay between 61 and 289, inside
    // the 360-pixel height.
    for (int x = 0; x < 640; x += 12) painter.drawLine(x, 180 - (x * 7 % 120), x, 180 + (x * 5 % 110));
    // Ends the painting before the image is saved.
    painter.end();
    const QString path = folder.path() + "/" + name;
    // The format is stated, so the data is PNG whatever the name's ending, "meter.jpg" included.
    image.save(path, "PNG");
    return path.toStdString();
}

std::unique_ptr<QWidget> composing() { return sheet(); }

// Answers every note at once, as the service does when all is well.
struct AcceptingSession : ZarnHttpSession {
    ZarnHttpResponse send(const ZarnHttpRequest&) override {
        return {200, {}, R"({"reference_code":"FB-7Q2K","attachments_count":2,"message":"Thank you! Your feedback has been received."})"};
    }
};

// Only prepares the form; sending is left to sendAndSettle. The session must be set before that,
// or the form would submit through its own.
std::unique_ptr<QWidget> received() {
    auto form = sheet();
    form->setSession(std::make_shared<AcceptingSession>());
    form->emailField()->setText("host@example.com");
    form->detailsField()->setPlainText("The M4A export of episode 12 stops at 80 % every time.");
    return form;
}

// Sends and lets the answer come back before the picture is taken.
void sendAndSettle(QWidget& widget) {
    // The cast is unchecked, so use this step only with a maker that returns the sheet itself, not
    // one wrapped in another widget.
    auto& form = static_cast<ZarnFeedbackSheet&>(widget);
    form.submitFeedback();
    // The wait ends as soon as the form stops submitting, or after 3 seconds, so a missing answer
    // cannot hang the run.
    QElapsedTimer timer;
    timer.start();
    while (form.isSubmitting() && timer.elapsed() < 3000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

std::unique_ptr<QWidget> attached() {
    auto form = sheet();
    form->kindButton(ZarnFeedbackKind::bug)->click();
    form->emailField()->setText("host@example.com");
    form->subjectField()->setText("Export stops at 80 %");
    form->detailsField()->setPlainText("The M4A export of episode 12 stops at 80 % every time.");
    // Only the folder of "broken.png" is used here: parent_path() drops the name, and the text
    // file is placed beside the pictures.
    const auto broken = std::filesystem::path(samplePicture("broken.png", Qt::red)).parent_path() / "notes.gif";
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // attachFiles is called.
    std::ofstream(broken) << "not an image";
    // Two pictures and one file that has an image's ending but holds plain text, so the form meets
    // both kinds.
    form->attachFiles({samplePicture("take.png", QColor(255, 120, 100)), samplePicture("meter.jpg", QColor(80, 220, 255)),
                       broken});
    form->pasteFromClipboard();
    return form;
}

const sorvik::screenshots::Registration empty{{"feedback-sheet", "composing", composing, QSize(640, 860), {"en", "tr"}, {}}};
const sorvik::screenshots::Registration withShots{{"feedback-sheet", "attached", attached, QSize(640, 980), {"en", "tr"}, {}}};
const sorvik::screenshots::Registration receipt{{"feedback-sheet", "received", received, QSize(640, 560),
                                                 {"en", "tr"}, sendAndSettle}};
const sorvik::screenshots::Registration buttons{{"feedback-button", "both-looks", [] {
    auto row = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(row.get());
    for (const auto style : {ZarnFeedbackButtonStyle::compactIcon, ZarnFeedbackButtonStyle::labeledPill}) {
        layout->addWidget(new ZarnFeedbackButton("Sorvik", ZarnAppVersion{"1.4.2", "105"}, ZarnFeedbackKind::feature,
                                                 ZarnLanguage::current(), style, std::nullopt));
    }
    return row;
}, QSize(), {"en", "tr"}, {}}};

} // namespace
