/*
 * Drives the language picker and the language menu button with key presses, clicks and triggered
 * actions, then checks what a choice leaves behind: the stored preference, the notifications, the
 * host's callback and the control's own texts and direction. Picker, button and host share one
 * preference in the process-wide defaults, so the fixture clears it around its tests. The
 * remaining checks cover the menu's colours and geometry, and the layout direction and locale that
 * follow from a language.
 */
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Platform/Notifications/ZarnNotificationCenter.hpp"
#include "SupportUI/UITestSupport.hpp"
#include "ZarnKit/UI/Settings/ZarnLanguageLayout.hpp"
#include "ZarnKit/UI/Settings/ZarnLanguageMenuButton.hpp"
#include "ZarnKit/UI/Settings/ZarnLanguagePicker.hpp"

namespace {

// Gives the raw preference: a language code such as "tr", or the word "system", which is not the
// language it resolves to.
std::optional<std::string> stored() { return ZarnUserDefaults::shared().string(ZarnLanguage::defaultsKey); }

// Opens the picker's pop-up list, moves to a row and presses Return, as a person does.
void chooseRow(QComboBox* combo, int row) {
    combo->showPopup();
    sorvik::test::processUIEvents();
    QAbstractItemView* view = combo->view();
    // This only moves the highlight; the Return key makes the choice. Going through the list
    // matters because choosing the row that is already current must count too, which setting the
    // combo box's index would not show.
    view->setCurrentIndex(view->model()->index(row, 0));
    QTest::keyClick(view, Qt::Key_Return);
    sorvik::test::processUIEvents();
}

// Finds the row by its language code, so the tests do not depend on the order of the list. An
// unknown code gives -1.
int rowOf(QComboBox* combo, ZarnLanguage language) {
    return combo->findData(QString::fromStdString(std::string(language.code())));
}

// Counts change notifications for as long as it lives. The observer holds this object's address,
// so it must not be copied or moved, and the destructor has to remove the observer before the
// counter goes.
struct ChangeCounter {
    int posts = 0;
    ZarnNotificationCenter::Token token = ZarnNotificationCenter::shared().addObserver(
        std::string(ZarnLanguage::didChangeNotification), [this](const ZarnNotification&) { ++posts; });
    ~ChangeCounter() { ZarnNotificationCenter::shared().removeObserver(token); }
};

class ZarnLanguagePickerTest : public ::testing::Test {
protected:
    // Cleared before as well as after, so a preference left by anything that ran earlier cannot
    // decide the starting row.
    void SetUp() override { ZarnUserDefaults::shared().remove(ZarnLanguage::defaultsKey); }
    void TearDown() override { ZarnUserDefaults::shared().remove(ZarnLanguage::defaultsKey); }
};

} // namespace

TEST_F(ZarnLanguagePickerTest, StoresTheCodeOrSystemAndNotifiesEvenForTheSameRow) {
    std::vector<std::string> selected;
    ZarnLanguagePicker picker(std::nullopt, ZarnLanguage::en, true, [&selected](ZarnLanguage language) {
        // A host that saves its setting through the kit, as the studio does.
        ZarnLanguage::setCurrent(language);
        selected.push_back(std::string(language.code()));
    });
    picker.show();
    EXPECT_EQ(picker.title(), "Language");
    EXPECT_TRUE(picker.isFollowingSystem());
    EXPECT_EQ(picker.comboBox()->currentIndex(), 0);
    ASSERT_EQ(picker.comboBox()->count(), 39);

    ChangeCounter changes;
    chooseRow(picker.comboBox(), rowOf(picker.comboBox(), ZarnLanguage::tr));
    EXPECT_EQ(stored(), "tr");
    EXPECT_FALSE(picker.isFollowingSystem());
    EXPECT_EQ(picker.comboBox()->currentIndex(), rowOf(picker.comboBox(), ZarnLanguage::tr));
    // A search from position 0 that gives 0 means "starts with". The text after the bracket
    // depends on the machine's language, so only the beginning is compared; it is Turkish now
    // because the picker relabels itself in the chosen language.
    EXPECT_EQ(picker.comboBox()->itemText(0).toStdString().rfind("Sistem Dili (", 0), 0u);
    chooseRow(picker.comboBox(), rowOf(picker.comboBox(), ZarnLanguage::tr));
    // Two choices with two posts each, one from the picker and one from the host's setCurrent,
    // make 4, although the second choice changed nothing.
    EXPECT_EQ(changes.posts, 4);  // each choice, and each host save inside it

    chooseRow(picker.comboBox(), 0);
    // The host is handed the resolved language and saves it during this same choice, yet the
    // preference must end as "system"; otherwise the picker would stop following the system.
    EXPECT_EQ(stored(), "system");
    EXPECT_TRUE(picker.isFollowingSystem());
    EXPECT_EQ(selected, (std::vector<std::string>{"tr", "tr", std::string(ZarnLanguage::systemResolved().code())}));
}

TEST_F(ZarnLanguagePickerTest, FollowsTheStoredPreferenceWhenShownAgain) {
    struct Row {
        std::string stored;
        bool following;
    };
    // Letter case and surrounding blanks do not matter when the stored word is read.
    for (const Row& row : std::vector<Row>{{"SYSTEM", true}, {" system ", true}, {"", true}, {"tr", false}}) {
        ZarnUserDefaults::shared().set(ZarnLanguage::defaultsKey, row.stored);
        ZarnLanguagePicker picker("Dil seçimi", ZarnLanguage::tr, false, {});
        picker.show();
        EXPECT_EQ(picker.isFollowingSystem(), row.following) << row.stored;
        EXPECT_EQ(picker.comboBox()->currentIndex(), row.following ? 0 : rowOf(picker.comboBox(), ZarnLanguage::tr));
        // Together the two limits keep the box between 190 and 260 wide, however long its entries
        // are.
        EXPECT_GE(picker.comboBox()->minimumWidth(), 190);
        EXPECT_LE(picker.comboBox()->maximumWidth(), 260);
    }
    ZarnUserDefaults::shared().set(ZarnLanguage::defaultsKey, std::string("de"));
    ZarnLanguagePicker picker(std::nullopt, ZarnLanguage::de, true, {});
    picker.show();
    picker.hide();
    // Changed while the picker is hidden, so it passes only if showing it reads the preference
    // again and does not keep the "de" it was made with.
    ZarnUserDefaults::shared().set(ZarnLanguage::defaultsKey, std::string("system"));
    picker.show();
    EXPECT_TRUE(picker.isFollowingSystem());
    EXPECT_EQ(picker.comboBox()->currentIndex(), 0);
}

TEST_F(ZarnLanguagePickerTest, MenuButtonMarksOnlyTheSystemEntryWhileFollowingIt) {
    std::vector<std::string> selected;
    ZarnLanguageMenuButton button(ZarnLanguage::en, [&selected](ZarnLanguage language) {
        selected.push_back(std::string(language.code()));
    });
    button.show();
    // Lists the entries that carry a mark, which is known by their icon. The menu is rebuilt
    // first, because the marks have to reflect the preference as it is now.
    const auto marked = [&button] {
        std::vector<std::string> texts;
        button.rebuildMenu();
        for (QAction* action : button.menu()->actions()) {
            if (!action->icon().isNull()) texts.push_back(action->text().toStdString());
        }
        return texts;
    };
    EXPECT_EQ(button.toolTip(), "Language");
    ASSERT_EQ(marked().size(), 1u);
    EXPECT_EQ(marked()[0].rfind("System Language (", 0), 0u);
    // The click returns with the menu still open, so the menu must pop up without waiting for a
    // choice; a blocking one would hang the test here.
    QTest::mouseClick(&button, Qt::LeftButton);
    sorvik::test::processUIEvents();
    EXPECT_TRUE(button.menu()->isVisible());
    QAction* hebrew = nullptr;
    for (QAction* action : button.menu()->actions()) {
        if (action->text().toStdString() == ZarnLanguage::he.displayName()) hebrew = action;
    }
    ASSERT_NE(hebrew, nullptr);
    // Triggering an action does not close its menu as a click on the entry would, so it is hidden
    // by hand.
    hebrew->trigger();
    button.menu()->hide();
    EXPECT_EQ(stored(), "he");
    EXPECT_EQ(selected, std::vector<std::string>{"he"});
    EXPECT_EQ(marked(), std::vector<std::string>{ZarnLanguage::he.displayName()});
    EXPECT_EQ(button.menu()->layoutDirection(), Qt::RightToLeft);
}

// Its menu is the kit's dark glass, as every other menu, on a light desktop too.
TEST_F(ZarnLanguagePickerTest, MenuButtonOpensADarkGlassMenu) {
    // The palette belongs to the whole application, so it is kept and put back for the tests that
    // follow.
    const QPalette saved = QApplication::palette();
    QPalette light = saved;
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) light.setColor(role, Qt::white);
    light.setColor(QPalette::WindowText, Qt::black);
    QApplication::setPalette(light);
    ZarnLanguageMenuButton button(ZarnLanguage::tr, {});
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    sorvik::test::processUIEvents();
    ASSERT_TRUE(button.menu()->isVisible());
    // Taken while the light palette is still set; a menu that took its colours from the desktop
    // would come out near white and fail the lightness limit of 70 out of 255.
    const QImage menu = button.menu()->grab().toImage();
    button.menu()->hide();
    QApplication::setPalette(saved);
    EXPECT_LT(sorvik::test::averageColor(menu, menu.rect()).lightness(), 70);
    // Letters cover little of a menu, so a share of 0.2 percent near white is enough to show that
    // the entries are light.
    EXPECT_GT(sorvik::test::fractionOfColor(menu, menu.rect(), QColor(245, 245, 245), 60), 0.002) << "light entries";
}

// Opened on a screen too low for one column, every entry still fits whole, in both directions.
TEST_F(ZarnLanguagePickerTest, EveryMenuEntryFitsWholeInEitherDirection) {
    // Two languages run from left to right and Arabic from right to left, where the columns are
    // mirrored.
    for (const ZarnLanguage language : {ZarnLanguage::en, ZarnLanguage::tr, ZarnLanguage::ar}) {
        ZarnLanguageMenuButton button(language, {});
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        sorvik::test::processUIEvents();
        QMenu* menu = button.menu();
        ASSERT_TRUE(menu->isVisible());
        EXPECT_GE(menu->width(), menu->sizeHint().width()) << "popped up whole, not held to part of the screen";
        const QFontMetrics metrics(menu->font());
        // Entries of one column share a left edge, so two different edges prove that the menu did
        // break into columns and that the checks on fitting were put to use.
        std::set<int> lefts;
        for (QAction* action : menu->actions()) {
            const QRect entry = menu->actionGeometry(action);
            lefts.insert(entry.left());
            EXPECT_TRUE(menu->rect().contains(entry)) << action->text().toStdString() << " in " << language.code();
            // A separator has no text to fit. The other entries need 40 pixels beyond their text.
            if (!action->isSeparator())
                EXPECT_GE(entry.width(), metrics.horizontalAdvance(action->text()) + 40) << action->text().toStdString();
        }
        EXPECT_GE(lefts.size(), 2u) << "the test screen is low enough for a second column";
        menu->hide();
    }
}

TEST(ZarnLanguageLayout, RightToLeftOnlyForArabicPersianAndHebrew) {
    // Goes through every language the kit lists, so a right-to-left one added later fails here
    // until it is named in this test.
    for (const ZarnLanguage language : ZarnLanguage::allCases()) {
        const bool rtl = language == ZarnLanguage::ar || language == ZarnLanguage::fa || language == ZarnLanguage::he;
        EXPECT_EQ(zarnLayoutDirection(language), rtl ? Qt::RightToLeft : Qt::LeftToRight) << language.code();
    }
    // Never shown: the direction has to be set when the picker is made.
    ZarnLanguagePicker picker(std::nullopt, ZarnLanguage::fa, true, {});
    EXPECT_EQ(picker.layoutDirection(), Qt::RightToLeft);
    QWidget widget;
    zarnLocaleEnvironment(widget, ZarnLanguage::ptBR);
    EXPECT_EQ(widget.locale().name(), "pt_BR");
}
