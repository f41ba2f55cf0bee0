/*
 * Builds application menus from element descriptions and checks them as a user meets them: by
 * their text, their shortcuts and their effect on windows and focused text. Fixture owns the
 * language, the recorder and the controller, and the controller's closures read that state live,
 * so a test changes a field and then opens a menu, retitles or presses a key. Window gives the
 * controller a shown, active main window, which shortcuts need. Settings shared by the whole
 * process, such as the palette, the stored language and the launcher, are put back by the tests
 * that change them.
 */
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Shell/ZarnAppMenuController.hpp"

namespace {

// Menu texts double "&" so that it shows as itself.
std::string text(const QString& value) { return QString(value).replace("&&", "&").toStdString(); }

// One menu as the user reads it: "title | entry [shortcut] | - | ...".
std::string describe(QMenu* menu) {
    std::string line = text(menu->title());
    for (QAction* action : menu->actions()) {
        // Hidden entries leave no trace in the line, which is why "Secret" appears in none of the
        // expected texts.
        if (!action->isVisible()) continue;
        line += " | ";
        if (action->isSeparator()) {
            line += "-";
            continue;
        }
        line += text(action->text());
        // PortableText keeps Qt's untranslated key names, so the Turkish rows can expect "Space"
        // and "Ctrl" whatever catalog is loaded.
        const QString shortcut = action->shortcut().toString(QKeySequence::PortableText);
        if (!shortcut.isEmpty()) line += " [" + text(shortcut) + "]";
    }
    return line;
}

// Gives the first entry with exactly this title, or null. A ticked language entry begins with "✓ "
// and so is not found by its plain name.
QAction* findAction(QMenu* menu, const std::string& title) {
    for (QAction* action : menu->actions()) {
        if (text(action->text()) == title) return action;
    }
    return nullptr;
}

struct Recorder {
    std::vector<std::string> calls;
    ZarnMenuElement::Action record(std::string name) {
        // The name is copied because the closure outlives the parameter, but the recorder is held
        // by pointer and must outlive every action made from it.
        return [this, name] { calls.push_back(name); };
    }
};

// A controller over a language the test switches, with a File menu, one custom menu and the
// Edit handlers given or not.
struct Fixture {
    ZarnLanguage language = ZarnLanguage::en;
    Recorder recorder;
    bool canUndo = false;
    bool playEnabled = true;
    // Declared last and so destroyed first, while the language, the recorder and the flags its
    // closures point to are still alive.
    std::unique_ptr<ZarnAppMenuController> controller;

    void build(bool withOverrides, bool withSettings = true, bool withFile = true) {
        std::optional<ZarnEditMenuOverrides> overrides;
        // Without overrides the Edit menu has only its standard commands; with them it gains
        // Duplicate. Undo is given a test of its own, while redo's is left empty.
        if (withOverrides) {
            overrides = ZarnEditMenuOverrides{recorder.record("undo"), [this] { return canUndo; },
                                              recorder.record("redo"), {},
                                              recorder.record("cut"), recorder.record("copy"),
                                              recorder.record("paste"), recorder.record("duplicate"),
                                              recorder.record("selectAll")};
        }
        std::vector<ZarnMenuElement> file;
        if (withFile) {
            file.push_back(ZarnMenuElement::item(
                [this] { return zarnText("Open…", "Aç…", language); }, "o", Qt::ControlModifier, {}, {}, false,
                recorder.record("open")));
            file.push_back(ZarnMenuElement::divider({}));
            file.push_back(ZarnMenuElement::item(
                [this] { return zarnText("Export", "Dışa Aktar", language); }, "e",
                Qt::ControlModifier | Qt::ShiftModifier, {}, {}, false, recorder.record("export")));
        }
        // Play is enabled by a test the fixture can flip. Terminal asks for Ctrl+Alt+T, yet the
        // expected menus read Ctrl+Alt+Shift+T, so the controller changes that shortcut. Secret is
        // enabled and hidden at once, to show that hiding wins.
        std::vector<ZarnMenuElement> transport{
            ZarnMenuElement::item([this] { return zarnText("Play", "Oynat", language); }, " ", {},
                                  [this] { return playEnabled; }, {}, true, recorder.record("play")),
            ZarnMenuElement::item([] { return std::string("Terminal"); }, "t",
                                  Qt::ControlModifier | Qt::AltModifier, {}, {}, false, recorder.record("terminal")),
            ZarnMenuElement::item([] { return std::string("Secret"); }, "k", Qt::ControlModifier,
                                  [] { return true; }, [] { return true; }, false, recorder.record("secret")),
        };
        // An empty settings action makes the controller leave the Settings entry out. The closing
        // "w" with Ctrl becomes the shortcut of Close Window.
        controller = std::make_unique<ZarnAppMenuController>(
            "Sorvik", [this] { return language; }, ZarnMenuElement::TitleClosure{},
            withSettings ? recorder.record("settings") : ZarnMenuElement::Action{}, file, overrides,
            std::vector<ZarnCustomMenu>{ZarnCustomMenu([this] { return zarnText("Transport", "Aktarım", language); },
                                                       transport)},
            "w", Qt::ControlModifier);
    }

    std::vector<std::string> menus() const {
        std::vector<std::string> lines;
        for (QMenu* menu : controller->topLevelMenus()) lines.push_back(describe(menu));
        return lines;
    }
    // With a File menu the order is application 0, File 1, Edit 2, Transport 3, Window 4; without
    // it, those after the first move down by one. An index past the end throws.
    QMenu* menu(std::size_t index) const { return controller->topLevelMenus().at(index); }
};

// A shown, active main window with the controller's menu bar and a line edit.
struct Window {
    QMainWindow window;
    // Both widgets start without a parent; the layout and the central widget hand them to the
    // window, which deletes them.
    QLineEdit* edit = new QLineEdit;
    QWidget* other = new QWidget;
    explicit Window(ZarnAppMenuController& controller) {
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        layout->addWidget(edit);
        other->setFocusPolicy(Qt::StrongFocus);
        other->setMinimumSize(40, 20);
        layout->addWidget(other);
        window.setCentralWidget(central);
        controller.installMenuBar(window);
        window.resize(400, 300);
        window.show();
        // Qt matches window shortcuts against the active window, so a key pressed before
        // activation is complete could trigger nothing.
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void focus(QWidget* widget) {
        widget->setFocus(Qt::OtherFocusReason);
        // Lets the focus change be handled before the next key, since the Edit commands depend on
        // which widget has focus.
        sorvik::test::processUIEvents();
    }
};

} // namespace

TEST(ZarnAppMenuController, MenusReadInEnglishAndTurkishWithOverridesOnAndOff) {
    struct Row {
        ZarnLanguage language;
        bool overrides;
        std::vector<std::string> expected;
    };
    const std::vector<Row> rows{
        {ZarnLanguage::en, false,
         {"Sorvik | Settings… [Ctrl+,] | - | Send Feedback & Ideas… | - | Quit Sorvik [Ctrl+Q]",
          "File | Open… [Ctrl+O] | - | Export [Ctrl+Shift+E]",
          "Edit | Undo [Ctrl+Z] | Redo [Ctrl+Shift+Z] | - | Cut [Ctrl+X] | Copy [Ctrl+C] | Paste [Ctrl+V] | "
          "Select All [Ctrl+A]",
          "Transport | Play [Space] | Terminal [Ctrl+Alt+Shift+T]",
          "Window | Minimize [Ctrl+M] | Close Window [Ctrl+W] | - | Bring All to Front"}},
        {ZarnLanguage::tr, true,
         {"Sorvik | Ayarlar… [Ctrl+,] | - | Geri Bildirim & Fikir Gönder… | - | Sorvik Uygulamasından Çık [Ctrl+Q]",
          "Dosya | Aç… [Ctrl+O] | - | Dışa Aktar [Ctrl+Shift+E]",
          "Düzen | Geri Al [Ctrl+Z] | Yinele [Ctrl+Shift+Z] | - | Kes [Ctrl+X] | Kopyala [Ctrl+C] | "
          "Yapıştır [Ctrl+V] | Çoğalt [Ctrl+D] | Tümünü Seç [Ctrl+A]",
          "Aktarım | Play [Space] | Terminal [Ctrl+Alt+Shift+T]",
          "Pencere | Küçült [Ctrl+M] | Pencereyi Kapat [Ctrl+W] | - | Tümünü Öne Getir"}},
    };
    for (const Row& row : rows) {
        Fixture fixture;
        fixture.language = row.language;
        fixture.build(row.overrides);
        std::vector<std::string> expected = row.expected;
        // Caller titles are read when built: "Play" was made in the fixture's language.
        if (row.language == ZarnLanguage::tr) expected[3] = "Aktarım | Oynat [Space] | Terminal [Ctrl+Alt+Shift+T]";
        EXPECT_EQ(fixture.menus(), expected);
    }
}

TEST(ZarnAppMenuController, LeavesOutSettingsAndFileWhenNotGiven) {
    Fixture fixture;
    fixture.build(false, /*withSettings=*/false, /*withFile=*/false);
    const auto menus = fixture.menus();
    // What remains is the application menu, Edit, Transport and Window, so Edit now stands at
    // index 1.
    ASSERT_EQ(menus.size(), 4u);
    EXPECT_EQ(menus[0], "Sorvik | Send Feedback & Ideas… | - | Quit Sorvik [Ctrl+Q]");
    EXPECT_EQ(menus[1].rfind("Edit |", 0), 0u);
}

TEST(ZarnAppMenuController, OpeningAMenuAfterALanguageChangeRetitlesOnlyThatMenu) {
    Fixture fixture;
    fixture.build(true);
    fixture.language = ZarnLanguage::tr;
    QMenu* file = fixture.menu(1);
    // popup() returns at once, unlike exec(), so the test can go on. Opening is what rereads the
    // titles, the caller's own included: "Open…" becomes "Aç…".
    file->popup(QPoint(0, 0));
    sorvik::test::processUIEvents();
    file->hide();
    EXPECT_EQ(describe(file), "Dosya | Aç… [Ctrl+O] | - | Dışa Aktar [Ctrl+Shift+E]");
    // Edit was not opened and stays English, both as the menu's title and as the entry in the main
    // menu that leads to it.
    EXPECT_EQ(text(fixture.menu(2)->title()), "Edit");
    EXPECT_EQ(text(fixture.controller->mainMenu()->actions().at(2)->text()), "Edit");
}

TEST(ZarnAppMenuController, RetitlingTheBarChangesEveryTitleInEveryWindowsBar) {
    Fixture fixture;
    fixture.build(true);
    Window window(*fixture.controller);
    fixture.language = ZarnLanguage::tr;
    fixture.controller->retitleTopLevelMenus();
    std::vector<std::string> titles;
    // The window's bar is read here, not the controller's main menu, because the new titles have
    // to reach the bars already installed.
    for (QAction* action : window.window.menuBar()->actions()) titles.push_back(text(action->text()));
    EXPECT_EQ(titles, (std::vector<std::string>{"Sorvik", "Dosya", "Düzen", "Aktarım", "Pencere"}));
}

// A menu shows its shortcuts in Qt's own key names; they follow the language with the titles.
TEST(ZarnAppMenuController, ShortcutKeyNamesFollowTheLanguage) {
    Fixture fixture;
    fixture.language = ZarnLanguage::tr;
    fixture.build(true);
    // NativeText goes through Qt's translations, unlike the portable form that describe uses. The
    // "?" marks a menu with no such shortcut, so a missing entry fails the comparison.
    const auto shown = [&](QMenu* menu, const QKeySequence& keys) {
        for (QAction* action : menu->actions())
            if (action->shortcut() == keys) return action->shortcut().toString(QKeySequence::NativeText).toStdString();
        return std::string("?");
    };
    const QKeySequence space(Qt::Key_Space), export_(Qt::CTRL | Qt::SHIFT | Qt::Key_E);
    ASSERT_EQ(shown(fixture.menu(3), space), "Boşluk") << "Qt's Turkish catalog (qt6-translations-l10n, scripts/install-deps)";
    // The modifiers and the letter read the same in Turkish; of the two shortcuts only the named
    // key changes.
    EXPECT_EQ(shown(fixture.menu(1), export_), "Ctrl+Shift+E");
    fixture.language = ZarnLanguage::en;
    fixture.controller->retitleTopLevelMenus();
    EXPECT_EQ(shown(fixture.menu(3), space), "Space");
    fixture.language = ZarnLanguage::tr;
    fixture.controller->retitleTopLevelMenus();
    EXPECT_EQ(shown(fixture.menu(3), space), "Boşluk");
    // Qt's translated key names hold for the whole application, so the test ends in English and
    // does not pass Turkish ones on to later tests.
    fixture.language = ZarnLanguage::en;
    fixture.controller->retitleTopLevelMenus();
}

TEST(ZarnAppMenuController, HiddenItemIsHiddenAndNeverActs) {
    Fixture fixture;
    fixture.build(false);
    QMenu* transport = fixture.menu(3);
    fixture.controller->menuNeedsUpdate(transport);
    // Indexes into actions() count hidden entries too: Play 0, Terminal 1, Secret 2.
    QAction* secret = transport->actions().at(2);
    EXPECT_FALSE(secret->isVisible());
    EXPECT_FALSE(secret->isEnabled());
    EXPECT_FALSE(fixture.controller->validateMenuItem(secret));
    // Called directly, this gets past the disabled QAction, so the handler itself has to refuse
    // the hidden item.
    fixture.controller->handleMenuAction(secret);
    EXPECT_TRUE(fixture.recorder.calls.empty());
}

TEST(ZarnAppMenuController, DynamicSubmenuIsRebuiltAtEachOpeningWithoutLeaking) {
    int produced = 0;
    int generation = 0;
    std::vector<ZarnMenuElement> elements{ZarnMenuElement::submenu(
        [] { return std::string("Recent"); },
        [&produced, &generation] {
            ++produced;
            std::vector<ZarnMenuElement> items;
            for (int index = 0; index < 3; ++index) {
                // The generation is written into the title when the items are produced, so the
                // text shows which run made them.
                const std::string title = "Take " + std::to_string(generation) + "." + std::to_string(index);
                items.push_back(ZarnMenuElement::item([title] { return title; }, "", {}, {}, {}, false, [] {}));
            }
            items.push_back(ZarnMenuElement::submenu([] { return std::string("Nested"); }, [] {
                return std::vector<ZarnMenuElement>{
                    ZarnMenuElement::item([] { return std::string("Deep"); }, "", {}, {}, {}, false, [] {})};
            }));
            return items;
        })};
    ZarnAppMenuController controller("Sorvik", [] { return ZarnLanguage::en; }, {}, {}, elements, std::nullopt, {},
                                     "", {});
    // The submenu is filled once while the controller is built, before anyone opens it.
    EXPECT_EQ(produced, 1);
    QMenu* recent = controller.topLevelMenus().at(1)->actions().at(0)->menu();
    ASSERT_NE(recent, nullptr);
    // These counts, taken after the first build, are the baseline. If a rebuild kept the bindings,
    // title updaters or builders of the items it replaced, they would grow with each opening.
    const std::size_t bindings = controller.itemBindingCount();
    const std::size_t menuTitles = controller.menuTitleUpdaterCount();
    const std::size_t builders = controller.dynamicSubmenuCount();
    const auto ownedActions = recent->findChildren<QAction*>().size();
    // Three openings after the first build make four runs. The last runs with generation 3, giving
    // "Take 3.0" even though the loop variable ends at 4.
    for (generation = 1; generation <= 3; ++generation) {
        recent->popup(QPoint(0, 0));
        sorvik::test::processUIEvents();
        recent->hide();
    }
    EXPECT_EQ(produced, 4);
    ASSERT_EQ(recent->actions().size(), 4);
    EXPECT_EQ(text(recent->actions().at(0)->text()), "Take 3.0");
    EXPECT_EQ(recent->findChildren<QAction*>().size(), ownedActions);
    // The search takes in all descendants, so a nested menu left from an earlier build would raise
    // this above one.
    EXPECT_EQ(recent->findChildren<QMenu*>().size(), 1);
    EXPECT_EQ(controller.itemBindingCount(), bindings);
    EXPECT_EQ(controller.menuTitleUpdaterCount(), menuTitles);
    EXPECT_EQ(controller.dynamicSubmenuCount(), builders);
}

TEST(ZarnAppMenuController, LanguageSubmenuMarksTheChoiceAndKeepsSystemStored) {
    auto& defaults = ZarnUserDefaults::shared();
    // The stored choice outlives a single test, so it is cleared here to start from the system
    // language, and again at the end.
    defaults.remove(ZarnLanguage::defaultsKey);
    ZarnLanguage current = ZarnLanguage::systemResolved();
    std::vector<std::string> selected;
    ZarnAppMenuController controller(
        "Sorvik", [&current] { return current; }, {}, {},
        {ZarnMenuElement::languageSubmenu([&current] { return current; },
                                          [&current, &selected](ZarnLanguage language) {
                                              current = language;
                                              // A host that saves through the kit, as the studio does.
                                              ZarnLanguage::setCurrent(language);
                                              selected.push_back(std::string(language.code()));
                                          })},
        std::nullopt, {}, "", {});
    QMenu* languages = controller.topLevelMenus().at(1)->actions().at(0)->menu();
    // The tick is checked only after an opening, because that is when the entries are brought up
    // to date.
    const auto open = [&] {
        languages->popup(QPoint(0, 0));
        sorvik::test::processUIEvents();
        languages->hide();
    };
    const auto checked = [&] {
        std::vector<std::string> marked;
        for (QAction* action : languages->actions()) {
            if (text(action->text()).rfind("✓ ", 0) == 0) marked.push_back(text(action->text()));
        }
        return marked;
    };
    open();
    // The number includes the system entry at 0 and the separator at 1, so adding or dropping a
    // language changes it.
    ASSERT_EQ(languages->actions().size(), 39);
    const std::string systemEntry = "✓ System Language (" + std::string(ZarnLanguage::systemResolved().nativeName()) + ")";
    EXPECT_EQ(checked(), std::vector<std::string>{systemEntry});
    EXPECT_TRUE(languages->actions().at(1)->isSeparator());

    QAction* turkish = findAction(languages, ZarnLanguage::tr.displayName());
    ASSERT_NE(turkish, nullptr);
    turkish->trigger();
    EXPECT_EQ(defaults.string(ZarnLanguage::defaultsKey), "tr");
    open();
    EXPECT_EQ(checked(), std::vector<std::string>{"✓ " + ZarnLanguage::tr.displayName()});
    // The host's closure has switched current to Turkish, so the system entry is now worded in
    // Turkish too.
    EXPECT_EQ(text(languages->actions().at(0)->text()).rfind("Sistem Dili (", 0), 0u);

    // The host receives the resolved language and passes it to setCurrent, yet the stored value
    // must end as "system"; otherwise the program would stop following the system's language.
    languages->actions().at(0)->trigger();
    EXPECT_EQ(defaults.string(ZarnLanguage::defaultsKey), "system");
    EXPECT_EQ(selected, (std::vector<std::string>{"tr", std::string(ZarnLanguage::systemResolved().code())}));
    defaults.remove(ZarnLanguage::defaultsKey);
}

TEST(ZarnAppMenuController, EditCommandsReachTheFocusedLineEdit) {
    for (const bool overrides : {false, true}) {
        Fixture fixture;
        fixture.build(overrides);
        Window window(*fixture.controller);
        window.focus(window.edit);
        QTest::keyClicks(window.edit, "take one");
        // The key goes to the window, not the line edit, so the command has to find the focused
        // text by itself. It must do so with overrides as well, whose own handlers would only be
        // recorded.
        QTest::keyClick(&window.window, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(window.edit->selectedText(), "take one");
        QTest::keyClick(&window.window, Qt::Key_X, Qt::ControlModifier);
        EXPECT_EQ(window.edit->text(), "");
        EXPECT_EQ(QApplication::clipboard()->text(), "take one");
        QTest::keyClick(&window.window, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(window.edit->text(), "take one") << "with overrides " << overrides;
        // End drops any selection the undo restored; pasting over a selected "take one" would
        // replace it and not give "take onetake one".
        QTest::keyClick(window.edit, Qt::Key_End);
        QTest::keyClick(&window.window, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(window.edit->text(), "take onetake one");
        // While text is edited, only Duplicate reaches its handler.
        QTest::keyClick(&window.window, Qt::Key_D, Qt::ControlModifier);
        EXPECT_EQ(fixture.recorder.calls,
                  overrides ? std::vector<std::string>{"duplicate"} : std::vector<std::string>{});
    }
}

TEST(ZarnAppMenuController, UndoOverrideFollowsItsTestOutsideText) {
    Fixture fixture;
    fixture.build(true);
    Window window(*fixture.controller);
    window.focus(window.other);
    QMenu* edit = fixture.menu(2);
    QAction* undo = edit->actions().at(0);
    // Opening runs the validation, which greys Undo because canUndo is still false.
    edit->popup(QPoint(0, 0));
    sorvik::test::processUIEvents();
    EXPECT_FALSE(undo->isEnabled());
    edit->hide();
    QTest::keyClick(&window.window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(fixture.recorder.calls.empty());
    fixture.canUndo = true;
    // The menu is not opened again after canUndo changed, so the key press must ask the test
    // afresh and not trust the greyed state from the last opening.
    QTest::keyClick(&window.window, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&window.window, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(fixture.recorder.calls, (std::vector<std::string>{"undo", "copy"}));
    window.focus(window.edit);
    fixture.controller->menuNeedsUpdate(edit);
    fixture.canUndo = false;
    // With the line edit focused, canUndo no longer decides: Undo validates as enabled although
    // the test now says false.
    EXPECT_TRUE(fixture.controller->validateMenuItem(undo));
}

TEST(ZarnAppMenuController, ShortcutDoesNothingWhileItsValidationSaysDisabled) {
    Fixture fixture;
    fixture.build(false);
    Window window(*fixture.controller);
    window.focus(window.other);
    // Only the flag changes, with no menu opened in between, so the shortcut has to consult the
    // item's test at the moment of the press.
    fixture.playEnabled = false;
    QTest::keyClick(&window.window, Qt::Key_Space);
    EXPECT_TRUE(fixture.recorder.calls.empty());
    fixture.playEnabled = true;
    QTest::keyClick(&window.window, Qt::Key_Space);
    EXPECT_EQ(fixture.recorder.calls, std::vector<std::string>{"play"});

    // In a text field the space is typed, not played.
    window.focus(window.edit);
    QTest::keyClick(window.edit, Qt::Key_Space);
    EXPECT_EQ(window.edit->text(), " ");
    EXPECT_EQ(fixture.recorder.calls.size(), 1u);
    window.focus(window.other);
    QTest::keyClick(&window.window, Qt::Key_Space);
    EXPECT_EQ(fixture.recorder.calls.size(), 2u);
}

TEST(ZarnAppMenuController, FeedbackItemOpensTheFeedbackPage) {
    std::vector<std::vector<std::string>> launched;
    // Catches the command that would open the browser and reports success. The last argument is
    // the address.
    ZarnWorkspace::setLauncherOverride([&launched](const std::vector<std::string>& arguments) {
        launched.push_back(arguments);
        return true;
    });
    Fixture fixture;
    fixture.language = ZarnLanguage::tr;
    fixture.build(false);
    // Settings is 0 and the separator 1, which puts the feedback entry at 2.
    fixture.menu(0)->actions().at(2)->trigger();
    // Cleared before the assertion, which leaves the test on failure; the launcher would otherwise
    // keep a reference to the dead local list.
    ZarnWorkspace::setLauncherOverride({});
    ASSERT_EQ(launched.size(), 1u);
    const std::string url = launched[0].back();
    EXPECT_NE(url.find("/tr/geri-bildirim?"), std::string::npos) << url;
    EXPECT_NE(url.find("type=feature"), std::string::npos) << url;
    EXPECT_NE(url.find("app=sorvik"), std::string::npos) << url;
}

TEST(ZarnAppMenuController, WindowMenuListsAndActsOnTheProgramsWindows) {
    Fixture fixture;
    fixture.build(false);
    Window first(*fixture.controller);
    first.window.setWindowTitle("Episode 12");
    QMainWindow second;
    second.setWindowTitle("Mastering");
    // One controller serves several windows, each with a bar of its own.
    fixture.controller->installMenuBar(second);
    second.show();
    sorvik::test::processUIEvents();
    QApplication::setActiveWindow(&first.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&first.window));

    QMenu* windows = fixture.controller->windowsMenu();
    windows->popup(QPoint(0, 0));
    sorvik::test::processUIEvents();
    windows->hide();
    std::vector<std::string> listed;
    for (QAction* action : windows->actions()) {
        // The window entries are the checkable ones, unlike Minimize, Close Window and Bring All
        // to Front; the tick marks the active window.
        if (action->isCheckable()) listed.push_back(text(action->text()) + (action->isChecked() ? " *" : ""));
    }
    // Sorting keeps the check independent of the order in which the windows are listed.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"Episode 12 *", "Mastering"}));

    // Close Window must act on the active window alone, so the second has to survive and is then
    // activated to receive Minimize.
    QTest::keyClick(&first.window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(first.window.isVisible());
    EXPECT_TRUE(second.isVisible());
    second.activateWindow();
    QApplication::setActiveWindow(&second);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&second));
    QTest::keyClick(&second, Qt::Key_M, Qt::ControlModifier);
    EXPECT_TRUE(second.isMinimized());
}

TEST(ZarnAppMenuController, BarAndMenusAreDarkGlassOnALightDesktop) {
    Fixture fixture;
    fixture.build(false);
    // A light desktop theme must not show through.
    const QPalette saved = QApplication::palette();
    // The light palette is in force before the window and its bar exist, so they are built under
    // the theme they must not take on. The saved one is put back at the end because it applies to
    // the whole application.
    QPalette light = saved;
    light.setColor(QPalette::Window, Qt::white);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Button, Qt::white);
    QApplication::setPalette(light);
    Window window(*fixture.controller);
    QMenuBar* bar = window.window.menuBar();
    const QImage barImage = bar->grab().toImage();
    // Lightness runs from 0 to 255 and the palette's white is 255, so an average below 60 leaves
    // no room for a light ground.
    EXPECT_LT(sorvik::test::averageColor(barImage, barImage.rect()).lightness(), 60);

    QMenu* menu = fixture.controller->topLevelMenus()[1];
    menu->popup(QPoint(0, 0));
    sorvik::test::processUIEvents();
    const QImage menuImage = menu->grab().toImage();
    menu->hide();
    const QColor ground = sorvik::test::averageColor(menuImage, menuImage.rect());
    EXPECT_LT(ground.lightness(), 70);
    // Its entries read light on it.
    EXPECT_GT(sorvik::test::fractionOfColor(menuImage, menuImage.rect(), QColor(245, 245, 245), 60), 0.002);
    QApplication::setPalette(saved);
}

namespace {

// A window that refuses to close, as a status-area icon's own window does.
class StubbornWindow : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Ignoring the event makes close() fail and leaves the window showing.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

// Whether Quit reaches the application, caught before Qt's own window round.
bool quitReachesTheApplication(QAction* quit) {
    struct QuitCatcher : QObject {
        bool caught = false;
        bool eventFilter(QObject*, QEvent* event) override {
            // Installed on the application object, the filter sees the events of every object, so
            // all but Quit must pass through untouched.
            if (event->type() != QEvent::Quit) return false;
            caught = true;
            // Quit is swallowed by returning true, so the loop has to be ended here by hand.
            QCoreApplication::exit(0);
            return true;
        }
    } catcher;
    qApp->installEventFilter(&catcher);
    // The trigger waits for the loop to run, because exit() has no effect before exec() has
    // started. The two-second timer ends the loop when the quit is held up and no Quit event
    // comes.
    QTimer::singleShot(0, quit, &QAction::trigger);
    QTimer::singleShot(2000, [] { QCoreApplication::exit(1); });
    QApplication::exec();
    qApp->removeEventFilter(&catcher);
    return catcher.caught;
}

} // namespace

TEST(ZarnAppMenuController, QuitClosesTheProgramsWindowsAndStopsOnlyForOneThatStaysOpen) {
    Fixture fixture;
    fixture.build(false);
    QAction* quit = fixture.menu(0)->actions().last();
    ASSERT_EQ(text(quit->text()), "Quit Sorvik");

    // A window the window manager never manages, like an XEmbed tray icon, does not hold it up.
    StubbornWindow trayIcon(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    trayIcon.resize(22, 22);
    trayIcon.show();
    {
        // The block keeps this window alive across the quit, so that it can be seen to be closed
        // and not merely destroyed.
        Window window(*fixture.controller);
        EXPECT_TRUE(quitReachesTheApplication(quit));
        EXPECT_FALSE(window.window.isVisible());
    }

    // It refuses to close just as the tray icon does, but is an ordinary managed window, and that
    // difference alone turns the answer to false.
    StubbornWindow holdsWork;
    holdsWork.resize(200, 100);
    holdsWork.show();
    sorvik::test::processUIEvents();
    EXPECT_FALSE(quitReachesTheApplication(quit));
    EXPECT_TRUE(holdsWork.isVisible());
}
