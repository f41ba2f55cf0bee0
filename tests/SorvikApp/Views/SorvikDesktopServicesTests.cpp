/*
 * Drives the desktop side of the studio inside a test process: the file panels, the clipboard and
 * the closing of the main window. A panel call does not return until its panel is answered, so
 * answerNextPanel starts a timer that fires while the panel is up, copies what it shows into a
 * PanelSeen and then types into it. PanelsRig supplies the window, the sample files and the
 * dialogs object those tests share, and the folder remembered from one answer shapes the next
 * panel, so the order of calls within a test matters. The closing tests work on a window
 * controller fed by a view fixture and watch the window's visibility and a counter.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QTimer>

#include <fstream>

#include "SorvikApp/Controllers/SorvikQtClipboard.hpp"
#include "SorvikApp/Controllers/SorvikQtFileDialogs.hpp"
#include "SorvikApp/Controllers/SorvikStudioWindowController.hpp"
#include "Screenshots/SorvikApp/StudioViewFixture.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/UI/Shell/ZarnQtTranslations.hpp"

namespace {

namespace fs = std::filesystem;
using sorvik::test::processUIEvents;

// What a panel looked like when it opened.
struct PanelSeen {
    QString title, folder, proposedName, acceptLabel, cancelButton;
    QStringList nameFilters;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget* parent = nullptr;
};

// Answers the next panel: puts `typed` into its name field and presses Return there, or presses
// Escape when nothing is to be typed. The text is set whole, so the field's completer (whose
// choice depends on how far the folder listing got) stays out of it.
PanelSeen answerNextPanel(const std::function<void()>& openPanel, const QString& typed) {
    PanelSeen seen;
    // The panel call returns with the answer already made, so nothing placed after it could do the
    // answering. The timer must run before openPanel() and fires from the event loop that runs
    // while the panel is open.
    auto* poll = new QTimer;
    poll->setInterval(5);
    // The record is captured by reference because openPanel() keeps this stack frame alive while
    // the panel is up. The typed text is copied.
    QObject::connect(poll, &QTimer::timeout, [poll, &seen, typed] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // Until a file dialog is the active modal widget and on screen, the cast gives null or the
        // dialog is still hidden, and the next tick tries again 5 ms later.
        if (!dialog || !dialog->isVisible()) return;
        // Stopping comes before any key is sent, as handling a key may process events and let the
        // timer tick a second time. Deletion is deferred because this code runs from the timer's
        // own signal.
        poll->stop();
        poll->deleteLater();
        // The lookup goes by the object name Qt gives the name field of its own widget dialog. If
        // it finds nothing, the proposed name is recorded as empty.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        // Everything is read before a key goes out, since the answer closes the panel and changes
        // its text.
        seen.title = dialog->windowTitle();
        seen.folder = dialog->directory().absolutePath();
        seen.proposedName = name ? name->text() : QString();
        seen.acceptLabel = dialog->labelText(QFileDialog::Accept);
        seen.nameFilters = dialog->nameFilters();
        seen.fileMode = dialog->fileMode();
        seen.acceptMode = dialog->acceptMode();
        seen.modality = dialog->windowModality();
        seen.parent = dialog->parentWidget();
        if (QPushButton* cancel = buttons ? buttons->button(QDialogButtonBox::Cancel) : nullptr)
            seen.cancelButton = cancel->text();
        // An empty text means cancel, so Escape goes to the dialog itself and not to the name
        // field.
        if (typed.isEmpty()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        name->setText(typed);
        QTest::keyClick(name, Qt::Key_Return);
    });
    poll->start();
    openPanel();
    return seen;
}

// A folder tree with one audio file and one project file, plus a shown window for the panels to
// attach to. The files must exist before a panel opens, because the open panels are answered with
// their names.
struct PanelsRig {
    PanelsRig() {
        fs::create_directories(root / "takes");
        fs::create_directories(root / "shows");
        std::ofstream(root / "takes" / "Intro.wav") << "RIFF";
        std::ofstream(root / "shows" / "Pilot.sorvik.json") << "{}";
        // The window is shown and its events handled first, so that panels open over a window
        // already on screen.
        window.show();
        processUIEvents();
    }
    ~PanelsRig() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    QString path(const std::string& relative) const { return QString::fromStdString((root / relative).string()); }

    // The tree sits below the home folder, so a panel that starts at home can be told from one
    // that starts in "takes" or "shows".
    fs::path root = fs::path(QDir::homePath().toStdString()) / "panels";
    QMainWindow window;
    // Window and language are passed as callbacks, so the dialogs object holds no copy of either.
    SorvikQtFileDialogs dialogs{[this] { return &window; }, [] { return ZarnLanguage::en; }};
};

// Five panels run on one dialogs object, and the later expectations build on the folders of the
// earlier answers.
TEST(StudioDesktopPanels, EachPanelOpensModalOnTheWindowWithItsKindAndAnswersWithThePath) {
    PanelsRig rig;
    std::vector<fs::path> files;
    PanelSeen seen = answerNextPanel([&] { files = rig.dialogs.chooseAudioFiles("Import Audio Files into Sorvik"); },
                                     rig.path("takes/Intro.wav"));
    EXPECT_EQ(seen.title, "Import Audio Files into Sorvik");
    EXPECT_EQ(seen.fileMode, QFileDialog::ExistingFiles);
    EXPECT_EQ(seen.parent, &rig.window);
    EXPECT_EQ(seen.modality, Qt::WindowModal);
    EXPECT_EQ(seen.folder, QDir::homePath());
    ASSERT_EQ(seen.nameFilters.size(), 1);
    // Patterns are looked up in lower and upper case, since file names can differ by case alone.
    for (const char* pattern : {"*.wav", "*.aiff", "*.mp3", "*.m4a", "*.flac", "*.ogg", "*.oga", "*.opus", "*.WAV", "*.OPUS"})
        EXPECT_TRUE(seen.nameFilters[0].contains(pattern)) << pattern;
    EXPECT_EQ(files, std::vector<fs::path>{rig.root / "takes" / "Intro.wav"});

    std::optional<fs::path> folder;
    // For a folder panel the text passed in is expected on the accept button.
    seen = answerNextPanel([&] { folder = rig.dialogs.chooseFolder("Export Stems Here"); }, rig.path("shows"));
    EXPECT_EQ(seen.fileMode, QFileDialog::Directory);
    EXPECT_EQ(seen.acceptLabel, "Export Stems Here");
    EXPECT_EQ(folder, rig.root / "shows");

    std::optional<fs::path> saved;
    // An empty title leaves Qt's own "Save As", and the true flag marks a project save. The typed
    // "shows/Show" comes back as "shows/Show.sorvik.json".
    seen = answerNextPanel([&] { saved = rig.dialogs.chooseSaveLocation({"", "Show.sorvik.json", true}); },
                           rig.path("shows/Show"));
    EXPECT_EQ(seen.acceptMode, QFileDialog::AcceptSave);
    EXPECT_EQ(seen.title, "Save As") << "Qt's own title";
    EXPECT_EQ(seen.proposedName, "Show.sorvik.json");
    EXPECT_TRUE(seen.nameFilters.join(' ').contains("*.json"));
    EXPECT_EQ(saved, rig.root / "shows" / "Show.sorvik.json") << "a typed name without an ending gets the project's";

    std::optional<fs::path> project;
    // A bare file name is enough here: it resolves against the folder the panel opened in, which
    // is "shows" after the save above.
    seen = answerNextPanel([&] { project = rig.dialogs.chooseProjectFile(); }, "Pilot.sorvik.json");
    EXPECT_EQ(seen.fileMode, QFileDialog::ExistingFile);
    EXPECT_EQ(seen.title, "Open") << "Qt's own title";
    EXPECT_EQ(seen.folder, rig.path("shows")) << "opening a project starts where the last was saved";
    EXPECT_EQ(project, rig.root / "shows" / "Pilot.sorvik.json");

    std::optional<fs::path> bounce;
    // With the flag false the ending follows the proposed name: "Show.m4a" gives one M4A filter,
    // and the typed "takes/Final" becomes "takes/Final.m4a".
    seen = answerNextPanel([&] { bounce = rig.dialogs.chooseSaveLocation({"Export Mastered Audio", "Show.m4a", false}); },
                           rig.path("takes/Final"));
    EXPECT_EQ(seen.title, "Export Mastered Audio");
    EXPECT_EQ(seen.nameFilters, QStringList{"M4A Audio (*.m4a *.M4A)"}) << "the format being written";
    EXPECT_EQ(seen.folder, QDir::homePath()) << "exports keep their own folder";
    EXPECT_EQ(bounce, rig.root / "takes" / "Final.m4a");

    // Each kind opens where it was last answered.
    EXPECT_EQ(rig.dialogs.startFolder(SorvikQtFileDialogs::Kind::audio), rig.path("takes"));
    // A chosen folder is remembered itself, not its parent: picking "shows" makes "shows" the next
    // start.
    EXPECT_EQ(rig.dialogs.startFolder(SorvikQtFileDialogs::Kind::folder), rig.path("shows"));
    EXPECT_EQ(rig.dialogs.startFolder(SorvikQtFileDialogs::Kind::exportedAudio), rig.path("takes"));
}

TEST(StudioDesktopPanels, CancelledPanelsAnswerNothingAndAreModalOnAnOpenSheet) {
    PanelsRig rig;
    QDialog sheet(&rig.window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    processUIEvents();
    // The variable starts with a value, so finding nullopt afterwards proves that the cancelled
    // panel returned nothing.
    std::optional<fs::path> saved = fs::path("untouched");
    const PanelSeen seen =
        answerNextPanel([&] { saved = rig.dialogs.chooseSaveLocation({"Export Mastered Audio", "Show.wav", false}); },
                        QString());
    // With a sheet open over the window, the panel belongs to the sheet and not to the window the
    // callback returns.
    EXPECT_EQ(seen.parent, &sheet);
    EXPECT_EQ(saved, std::nullopt);
    sheet.hide();

    std::vector<fs::path> files{"untouched"};
    answerNextPanel([&] { files = rig.dialogs.chooseAudioFiles("Import"); }, QString());
    EXPECT_TRUE(files.empty());
    // A cancelled panel leaves no remembered folder, so audio still starts at home.
    EXPECT_EQ(rig.dialogs.startFolder(SorvikQtFileDialogs::Kind::audio), QDir::homePath());
}

TEST(StudioDesktopPanels, TurkishPanelsNameTheirFiltersAndButtonsInTurkish) {
    PanelsRig rig;
    SorvikQtFileDialogs turkish([&] { return &rig.window; }, [] { return ZarnLanguage::tr; });
    // Qt's own texts come from its catalog for the interface language.
    ASSERT_TRUE(ZarnQtTranslations::apply(ZarnLanguage::tr));
    processUIEvents(); // the change notice, before any panel opens, as when the language is chosen
    PanelSeen seen = answerNextPanel([&] { turkish.chooseProjectFile(); }, QString());
    EXPECT_EQ(seen.title, "Aç");
    EXPECT_EQ(seen.cancelButton, "Vazgeç");
    EXPECT_TRUE(seen.nameFilters.join(' ').startsWith("Sorvik Projeleri"));

    seen = answerNextPanel([&] { turkish.chooseSaveLocation({"", "Show.sorvik.json", true}); }, QString());
    EXPECT_EQ(seen.title, "Farklı Kaydet");
    seen = answerNextPanel([&] { turkish.chooseSaveLocation({"Mastered Ses Dışa Aktar", "Show.wav", false}); },
                           QString());
    EXPECT_EQ(seen.nameFilters, QStringList{"WAV Ses Dosyası (*.wav *.WAV)"});
    EXPECT_EQ(seen.acceptLabel, "Kaydet");
    // The translation belongs to the whole application, so it is set back to English for the tests
    // that run after this one.
    ZarnQtTranslations::apply(ZarnLanguage::en);
    processUIEvents();
}

TEST(StudioDesktopClipboard, CopiedTextIsOnTheGeneralClipboardAndTheEmptyTextEmptiesIt) {
    SorvikQtClipboard clipboard;
    clipboard.setPlainText(";FFMETADATA1\ntitle=Show\n");
    // The text must come back unchanged, including its final newline.
    EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), ";FFMETADATA1\ntitle=Show\n");
    clipboard.setPlainText("");
    EXPECT_TRUE(QGuiApplication::clipboard()->text(QClipboard::Clipboard).isEmpty());
}

TEST(StudioWindowClosing, ClosingHidesWhileSomethingCanBringItBackAndOtherwiseEndsTheProgram) {
    sorvik::views::StudioViewFixture fixture;
    fixture.start();
    SorvikStudioWindowController controller(*fixture.model, [](SorvikStudioViewModel&) { return new QWidget; });
    bool statusArea = true;
    int ended = 0;
    // The first callback is asked at closing time, so flipping statusArea later changes what the
    // next close does. The second counts how often the program would end.
    controller.setClosing([&] { return statusArea; }, [&] { ++ended; });
    controller.present();
    QMainWindow* window = controller.window();
    ASSERT_TRUE(window->isVisible());
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ended, 0);

    // The status area went away since: the next close ends the program.
    controller.present();
    EXPECT_TRUE(window->isVisible());
    statusArea = false;
    window->close();
    // The window hides in both cases. What differs is the count, which goes from 0 to 1 on the
    // second close alone.
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(controller.window(), window) << "the window object stays";
}

TEST(StudioWindowClosing, PresentingAMinimisedWindowShowsItNormalAndActive) {
    sorvik::views::StudioViewFixture fixture;
    fixture.start();
    SorvikStudioWindowController controller(*fixture.model, [](SorvikStudioViewModel&) { return new QWidget; });
    controller.present();
    QMainWindow* window = controller.window();
    window->showMinimized();
    processUIEvents();
    // Hiding does not clear the minimised state, so a plain show would bring the window back
    // minimised. Presenting has to clear that state as well.
    window->hide();
    controller.present();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window, 2000));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    window->hide();
}

} // namespace
