/*
 * Drives the feedback form with key presses and mouse clicks and checks what it sends, shows and
 * keeps. Notes travel over real HTTP to a small server on the loopback interface: from the send
 * button through the session to the server's thread, and back to the GUI thread. The answer
 * arrives through the event loop, so the helpers pump events before results are read. A server has
 * to exist before the form that is given its address. Other tests cover attachments, the
 * clipboard, layout direction, thumbnails and the web page.
 */
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "Support/LoopbackHttpServer.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/UI/Settings/ZarnFeedbackSheet.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"

namespace {

// The feedback service's stand-in on 127.0.0.1, answering every note the same way.
class FeedbackServer {
public:
    // The handler holds copies of its values because it runs on the server's thread after this
    // constructor's parameters are gone. It also holds this, so the object must stay where it was
    // built.
    FeedbackServer(int status, std::string reply, std::chrono::milliseconds delay = {})
        : server_([this, status, reply, delay](httplib::Server& server) {
              server.Post("/api/v1/feedback", [this, status, reply, delay](const httplib::Request&,
                                                                           httplib::Response& response) {
                  // Counted before the delay, so a request the client has given up on still shows:
                  // with a delay of 1500 ms and a client limit of 300 ms, the count is already 1
                  // at the time-out.
                  ++requests;
                  std::this_thread::sleep_for(delay);
                  response.status = status;
                  response.set_content(reply, "application/json");
              });
          }) {}
    std::string baseURL() const { return server_.baseURL(); }
    // Before the server, so it outlives the server's thread.
    std::atomic<int> requests{0};

private:
    sorvik::test::LoopbackHttpServer server_;
};

// The real libcurl session with a short time-out, so a silent server times out quickly.
class ShortTimeoutSession : public ZarnHttpSession {
public:
    // The request is const, so a copy takes the new limit and everything else passes through
    // unchanged.
    ZarnHttpResponse send(const ZarnHttpRequest& request) override {
        auto shortened = request;
        shortened.timeout = std::chrono::milliseconds(300);
        return curl_.send(shortened);
    }

private:
    ZarnCurlHttpSession curl_;
};

std::string pngBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 80, 60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Binary mode keeps the bytes exactly as given. The stream is a temporary that closes at the end
// of its statement, so the file is complete when the path is returned.
std::filesystem::path writeBytes(const std::filesystem::path& folder, const std::string& name, const std::string& data) {
    const auto path = folder / name;
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

std::filesystem::path sizedFile(const std::filesystem::path& folder, const std::string& name, std::uintmax_t size) {
    const auto path = writeBytes(folder, name, pngBytes(4, 4));
    std::filesystem::resize_file(path, size);
    return path;
}

// Shows a sheet and counts its close calls. The close function captures this, so a Form must be
// neither copied nor moved. Without withClose the sheet gets an empty function and leaves out its
// close and done buttons.
struct Form {
    std::shared_ptr<FeedbackServer> server;
    ZarnFeedbackSheet sheet;
    int closes = 0;
    explicit Form(std::optional<std::string> baseURL = std::nullopt, bool withClose = true)
        : sheet("Sorvik", ZarnAppVersion{"1.4.2", "105"}, ZarnProductPalette::deepCoral, ZarnLanguage::en, baseURL,
                withClose ? std::function<void()>([this] { ++closes; }) : std::function<void()>{}) {
        sheet.resize(640, 900);
        sheet.show();
        sorvik::test::processUIEvents();
    }
    void fill() {
        QTest::keyClicks(sheet.emailField(), "host@example.com");
        QTest::keyClicks(sheet.nameField(), "Ada");
        QTest::keyClicks(sheet.subjectField(), "Export stops");
        QTest::keyClicks(sheet.detailsField(), "The export stops at 80 percent.");
    }
    // Sends and waits, at most ten seconds, for the answer to come back to the GUI thread.
    void sendAndWait() {
        // If the sheet's own checks reject the note, nothing is in flight and the loop ends at
        // once. If a send is already running, the click hits a disabled button and the call just
        // waits for that note.
        QTest::mouseClick(sheet.sendButton(), Qt::LeftButton);
        QElapsedTimer timer;
        timer.start();
        while (sheet.isSubmitting() && timer.elapsed() < 10000) sorvik::test::processUIEvents(1);
        ASSERT_FALSE(sheet.isSubmitting());
    }
    // Matches a label's whole text. Visibility is judged relative to the sheet, so a label on a
    // hidden page does not count.
    bool showsText(const std::string& text) const {
        for (const QLabel* label : sheet.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&sheet) && label->text().toStdString() == text) return true;
        }
        return false;
    }
};

} // namespace

// The form and its details field scroll with the kit's one thin bar, shown only on overflow.
TEST(ZarnFeedbackSheet, ScrollsWithTheKitsThinBarOnlyWhileItOverflows) {
    Form form;
    EXPECT_TRUE(sorvik::test::shownScrollBars(form.sheet).empty());
    // Forty lines overflow the details field; the lower sheet then makes the form around it
    // overflow too, which gives two bars. If the sheet's minimum height is above 420, resize stops
    // there.
    for (int line = 0; line < 40; ++line) {
        QTest::keyClicks(form.sheet.detailsField(), "line");
        QTest::keyClick(form.sheet.detailsField(), Qt::Key_Return);
    }
    form.sheet.resize(640, 420);
    sorvik::test::processUIEvents();
    const auto bars = sorvik::test::shownScrollBars(form.sheet);
    ASSERT_EQ(bars.size(), 2u) << "the form's bar and the details field's";
    for (QScrollBar* bar : bars) EXPECT_TRUE(sorvik::test::isThinScrollBar(*bar));
}

// The small hint line keeps the dots of a capital Ö ("Önce") above its first line.
TEST(ZarnFeedbackSheet, TheHintLineKeepsTheMarksOfTurkishCapitals) {
    ZarnFeedbackSheet sheet("Sorvik", ZarnAppVersion{"1.4.2", "105"}, ZarnProductPalette::deepCoral, ZarnLanguage::tr,
                            std::nullopt, {});
    sheet.resize(640, 900);
    sheet.show();
    // An empty clipboard makes the paste find no image, which is what brings up the hint with the
    // capital Ö.
    QApplication::clipboard()->clear();
    sheet.pasteFromClipboard();
    sorvik::test::processUIEvents();
    auto* hint = sheet.findChild<QLabel*>("statusHint");
    ASSERT_NE(hint, nullptr);
    ASSERT_TRUE(hint->text().contains(QStringLiteral("Önce")));
    const QImage drawn = sorvik::test::renderWidget(*hint);
    const QColor ink = hint->palette().color(QPalette::WindowText);
    // Above the font's ascent only the marks of capitals reach.
    const int overhang = ZarnKitViewParts::accentOverhang(hint->font());
    // With an overhang of 0 the strip measured next would be empty and the check would prove
    // nothing.
    ASSERT_GE(overhang, 1);
    EXPECT_GT(sorvik::test::fractionOfColor(drawn, QRect(0, 0, drawn.width(), overhang), ink, 110), 0.0);
}

// Follows one accepted note to its receipt and back. The test picks bug because feature is the
// starting kind: a kept choice can then be told from a reset form.
TEST(ZarnFeedbackSheet, ShowsTheReceiptAndStartsAnotherNoteKeepingTheSender) {
    FeedbackServer server(201, R"({"reference_code":"FB-2041","attachments_count":0,"message":"Got it, thanks."})");
    Form form(server.baseURL());
    EXPECT_EQ(form.sheet.kind(), ZarnFeedbackKind::feature);
    EXPECT_TRUE(form.sheet.kindButton(ZarnFeedbackKind::feature)->isChecked());
    QTest::mouseClick(form.sheet.kindButton(ZarnFeedbackKind::bug), Qt::LeftButton);
    form.fill();
    form.sendAndWait();
    ASSERT_TRUE(form.sheet.receipt());
    EXPECT_EQ(form.sheet.receipt()->referenceCode, "FB-2041");
    sorvik::test::processUIEvents();
    EXPECT_TRUE(form.showsText("Reference: FB-2041"));
    EXPECT_TRUE(form.showsText("Got it, thanks."));
    EXPECT_FALSE(form.showsText("📷 0"));
    EXPECT_EQ(server.requests, 1);

    // The short receipt fits the sheet's smallest size: no bar, and none back on the composer.
    form.sheet.resize(form.sheet.minimumSize());
    sorvik::test::processUIEvents();
    EXPECT_TRUE(sorvik::test::shownScrollBars(form.sheet).empty());

    // The sheet still has its minimum size here, too low for the composer, so one bar returns
    // until it is enlarged. Sender and kind stay; subject and details are emptied.
    QTest::mouseClick(form.sheet.newNoteButton(), Qt::LeftButton);
    sorvik::test::processUIEvents();
    EXPECT_EQ(sorvik::test::shownScrollBars(form.sheet).size(), 1u) << "the composer overflows 560 x 540";
    form.sheet.resize(640, 900);
    sorvik::test::processUIEvents();
    EXPECT_FALSE(form.sheet.receipt());
    EXPECT_EQ(form.sheet.kind(), ZarnFeedbackKind::bug);
    EXPECT_EQ(form.sheet.emailField()->text(), "host@example.com");
    EXPECT_EQ(form.sheet.nameField()->text(), "Ada");
    EXPECT_EQ(form.sheet.subjectField()->text(), "");
    EXPECT_EQ(form.sheet.detailsField()->toPlainText(), "");
    QTest::mouseClick(form.sheet.doneButton(), Qt::LeftButton);
    EXPECT_EQ(form.closes, 1);
}

// Three failures share one error row: a refusal by the server, no answer in time, and a check that
// stops the note before it is sent.
TEST(ZarnFeedbackSheet, ServerMessagesTimeOutsAndCheckFailuresLandInTheErrorRow) {
    {
        FeedbackServer server(422, R"({"message":"Please describe the problem in more words."})");
        Form form(server.baseURL());
        form.fill();
        form.sendAndWait();
        EXPECT_EQ(form.sheet.errorMessage(), "Please describe the problem in more words.");
        EXPECT_FALSE(form.sheet.receipt());
        EXPECT_EQ(form.sheet.subjectField()->text(), "Export stops");
    }
    {
        FeedbackServer server(200, "{}", std::chrono::milliseconds(1500));
        Form form(server.baseURL());
        form.sheet.setSession(std::make_shared<ShortTimeoutSession>());
        form.fill();
        // Clicked directly instead of through sendAndWait, because the next lines look at the
        // sheet while the note is in flight.
        QTest::mouseClick(form.sheet.sendButton(), Qt::LeftButton);
        // A second click while sending does nothing; what was typed later is not part of the note.
        EXPECT_FALSE(form.sheet.sendButton()->isEnabled());
        EXPECT_EQ(form.sheet.sendButton()->text(), "Sending…");
        QTest::mouseClick(form.sheet.sendButton(), Qt::LeftButton);
        QTest::keyClicks(form.sheet.subjectField(), " later");
        form.sendAndWait();
        ASSERT_TRUE(form.sheet.errorMessage());
        EXPECT_EQ(form.sheet.errorMessage()->rfind("Could not reach tindralux.com (", 0), 0u) << *form.sheet.errorMessage();
        EXPECT_EQ(server.requests, 1);
        EXPECT_TRUE(form.sheet.sendButton()->isEnabled());
    }
    // No test server listens for this form. The message is about the email and not the connection,
    // so the address is checked before sending.
    Form form(std::string("http://127.0.0.1:9"));
    QTest::keyClicks(form.sheet.emailField(), "not-an-address");
    form.sendAndWait();
    EXPECT_EQ(form.sheet.errorMessage(), "Please enter a valid email address.");
    sorvik::test::processUIEvents();
    EXPECT_TRUE(form.showsText("Please enter a valid email address."));
}

TEST(ZarnFeedbackSheet, AttachesChosenFilesWithinTheLimits) {
    const auto folder = sorvik::test::makeTemporaryDirectory("shots");
    Form form;
    std::vector<std::filesystem::path> picked;
    // The picker reads picked by reference, so the list assigned before a click is what that click
    // returns.
    form.sheet.setFilePicker([&picked](QWidget*) { return picked; });
    picked = {writeBytes(folder, "one.PNG", pngBytes(640, 360)), writeBytes(folder, "two.JPEG", pngBytes(10, 10)),
              writeBytes(folder, "broken.webp", "not an image"), writeBytes(folder, "empty.png", "")};
    QTest::mouseClick(form.sheet.chooseButton(), Qt::LeftButton);
    // Four files give three attachments: extensions match in either case, broken.webp is taken by
    // its name and merely lacks a thumbnail, and the empty file is skipped without an error.
    ASSERT_EQ(form.sheet.screenshots().size(), 3u);
    EXPECT_EQ(form.sheet.screenshots()[0].mimeType, "image/png");
    EXPECT_EQ(form.sheet.screenshots()[1].mimeType, "image/jpeg");
    EXPECT_EQ(form.sheet.screenshots()[1].filename, "two.JPEG");
    EXPECT_EQ(form.sheet.screenshots()[2].mimeType, "image/webp");
    EXPECT_TRUE(form.sheet.hasThumbnail(0));
    EXPECT_FALSE(form.sheet.hasThumbnail(2));
    EXPECT_FALSE(form.sheet.errorMessage());

    // Exactly the limit is taken; one byte more is refused, and later files still come in.
    picked = {sizedFile(folder, "big.png", 5242881), sizedFile(folder, "limit.gif", 5242880),
              writeBytes(folder, "late.bmp", pngBytes(3, 3)), writeBytes(folder, "unread.png", pngBytes(3, 3))};
    QTest::mouseClick(form.sheet.chooseButton(), Qt::LeftButton);
    // Three were held already. big.png is one byte over 5 * 1024 * 1024 = 5242880 and stays out,
    // limit.gif becomes the fourth and late.bmp the fifth, listed as image/png. unread.png finds
    // no room, and its message is the one left showing.
    ASSERT_EQ(form.sheet.screenshots().size(), 5u);
    EXPECT_EQ(form.sheet.screenshots()[3].filename, "limit.gif");
    EXPECT_EQ(form.sheet.screenshots()[3].mimeType, "image/gif");
    EXPECT_EQ(form.sheet.screenshots()[4].mimeType, "image/png");
    EXPECT_EQ(form.sheet.errorMessage(), "You can attach up to 5 screenshots.");

    QTest::mouseClick(form.sheet.removeButton(0), Qt::LeftButton);
    ASSERT_EQ(form.sheet.screenshots().size(), 4u);
    EXPECT_EQ(form.sheet.screenshots()[0].filename, "two.JPEG");
    picked = {sizedFile(folder, "huge.png", 9000000)};
    QTest::mouseClick(form.sheet.chooseButton(), Qt::LeftButton);
    EXPECT_EQ(form.sheet.errorMessage(), "Each screenshot must be smaller than 5 MB.");
    EXPECT_EQ(form.sheet.screenshots().size(), 4u);
}

TEST(ZarnFeedbackSheet, PastesAnImageFromTheClipboardUntilTheLimit) {
    Form form;
    QApplication::clipboard()->clear();
    QTest::mouseClick(form.sheet.pasteButton(), Qt::LeftButton);
    EXPECT_EQ(form.sheet.statusHint(),
              "No image found on the clipboard right now. Take a screenshot first, then click Paste.");
    EXPECT_TRUE(form.sheet.screenshots().empty());

    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QApplication::clipboard()->setImage(image);
    for (int paste = 0; paste < 5; ++paste) QTest::mouseClick(form.sheet.pasteButton(), Qt::LeftButton);
    ASSERT_EQ(form.sheet.screenshots().size(), 5u);
    EXPECT_EQ(form.sheet.screenshots()[0].mimeType, "image/png");
    EXPECT_EQ(form.sheet.screenshots()[0].filename.rfind("clipboard-", 0), 0u);
    EXPECT_EQ(form.sheet.statusHint(), "Screenshot pasted from clipboard.");
    // With nothing to paste, the error is still about the limit and the old hint stays, so the
    // limit is checked before the clipboard.
    QApplication::clipboard()->clear();
    QTest::mouseClick(form.sheet.pasteButton(), Qt::LeftButton);
    EXPECT_EQ(form.sheet.errorMessage(), "You can attach up to 5 screenshots.");
    EXPECT_EQ(form.sheet.statusHint(), "Screenshot pasted from clipboard.");
    EXPECT_EQ(form.sheet.screenshots().size(), 5u);
}

TEST(ZarnFeedbackSheet, RunsRightToLeftForRightToLeftLanguages) {
    // Turkish is the left-to-right counterpart, which shows that the direction follows the
    // language and is not fixed.
    for (const ZarnLanguage language : {ZarnLanguage::ar, ZarnLanguage::he, ZarnLanguage::tr}) {
        ZarnFeedbackSheet sheet("Sorvik", ZarnAppVersion{"1.4.2", "105"}, ZarnProductPalette::deepCoral, language,
                                std::nullopt, {});
        EXPECT_EQ(sheet.layoutDirection(), language.isRTL() ? Qt::RightToLeft : Qt::LeftToRight) << language.code();
        EXPECT_EQ(sheet.emailField()->layoutDirection(), sheet.layoutDirection());
    }
}

TEST(ZarnFeedbackSheet, ThumbnailsAreDecodedAtTheirShownSize) {
    // A 16:9 picture fitted inside 112 x 68 would come out as 112 x 63, so the exact size shows
    // that the whole box is filled.
    const QImage thumbnail = ZarnFeedbackSheet::thumbnail(pngBytes(1920, 1080), QSize(112, 68));
    EXPECT_EQ(thumbnail.size(), QSize(112, 68));
    EXPECT_TRUE(ZarnFeedbackSheet::thumbnail("GIF89a broken", QSize(112, 68)).isNull());
}

TEST(ZarnFeedbackSheet, OpensTheWebPageWithTheKindAndHasNoCloseControlsWithoutAnAction) {
    std::vector<std::vector<std::string>> launched;
    ZarnWorkspace::setLauncherOverride([&launched](const std::vector<std::string>& arguments) {
        launched.push_back(arguments);
        return true;
    });
    Form form(std::nullopt, /*withClose=*/false);
    EXPECT_EQ(form.sheet.closeButton(), nullptr);
    EXPECT_EQ(form.sheet.doneButton(), nullptr);
    QTest::mouseClick(form.sheet.kindButton(ZarnFeedbackKind::newApp), Qt::LeftButton);
    QTest::mouseClick(form.sheet.browserButton(), Qt::LeftButton);
    // Removed before the ASSERT below, which could leave the test early, because the override
    // refers to the local list.
    ZarnWorkspace::setLauncherOverride({});
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_NE(launched[0].back().find("type=new_app"), std::string::npos) << launched[0].back();
    EXPECT_NE(launched[0].back().find("version=1.4.2"), std::string::npos);
}
