/*
 * Plays a user's clicks and typing into the budget editor and checks what reaches a fake store and
 * what the editor then shows. The caps flow from the store's profile into the fields when the
 * block is unfolded, and back to the store on save or clear. The fake holds each completion
 * callback until the test calls it, so the state between request and answer can be examined. A
 * test therefore sets the profile, opens the editor, acts, and only then answers.
 */
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "SupportUI/UITestSupport.hpp"
#include "ZarnKitUI/FakeCreditsViewStore.hpp"
#include "ZarnKit/UI/Credits/ZarnAppBudgetEditorBlock.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"

using sorvik::test::processUIEvents;

namespace {

ZarnAppBudgetStatus budget(std::optional<double> daily, std::optional<double> monthly) {
    ZarnAppBudgetStatus status;
    status.app = "Sorvik";
    status.dailyLimitCredits = daily;
    status.monthlyLimitCredits = monthly;
    return status;
}

struct EditorFixture : ::testing::Test {
    std::shared_ptr<FakeCreditsViewStore> store = std::make_shared<FakeCreditsViewStore>();
    std::unique_ptr<ZarnAppBudgetEditorBlock> editor;

    // The editor is built here, not with the fixture, so that a test can set profileValue first.
    // The header click unfolds the block and thereby loads the fields; the next click folds it
    // again.
    void open(ZarnLanguage language = ZarnLanguage::en) {
        editor = std::make_unique<ZarnAppBudgetEditorBlock>(store, language);
        editor->resize(340, 200);
        editor->show();
        QTest::mouseClick(child<QWidget>("capsHeader"), Qt::LeftButton);
        processUIEvents();
    }
    // Lookup goes by object name and gives null when nothing of type T matches, so the names used
    // in these tests must stay in step with the editor's.
    template <typename T>
    T* child(const char* name) {
        return editor->findChild<T*>(name);
    }
    void type(const char* field, const char* text) {
        // The old text has to go first, or "99" typed after "250" would read "25099".
        auto* edit = child<QLineEdit>(field);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    // A hidden label reads as empty, so text left over in it does not pass for a message.
    QString message() { return child<QLabel>("capsMessage")->isVisible() ? child<QLabel>("capsMessage")->text() : ""; }
};

} // namespace

TEST_F(EditorFixture, openingFillsTheFieldsFromTheStoredCaps) {
    store->profileValue = fakeProfile(1000000, budget(250, std::nullopt));
    open();
    EXPECT_EQ(child<QLineEdit>("dailyCap")->text(), "250");
    EXPECT_EQ(child<QLineEdit>("monthlyCap")->text(), "");
    EXPECT_TRUE(child<ZarnButton>("clearCaps")->isVisible());

    // Typed text is discarded by closing and opening again.
    type("dailyCap", "99");
    QTest::mouseClick(child<QWidget>("capsHeader"), Qt::LeftButton);
    QTest::mouseClick(child<QWidget>("capsHeader"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>("dailyCap")->text(), "250");

    // Changing the profile alone is not relied on: folding and unfolding reads it again. Whole
    // amounts show without decimals, as 250 did, while 12.5 shows as "12.50".
    store->profileValue = fakeProfile(1000000, budget(12.5, 0.0));
    QTest::mouseClick(child<QWidget>("capsHeader"), Qt::LeftButton);
    QTest::mouseClick(child<QWidget>("capsHeader"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>("dailyCap")->text(), "12.50");
    EXPECT_EQ(child<QLineEdit>("monthlyCap")->text(), "") << "a cap of 0 is no cap";
}

TEST_F(EditorFixture, savingWritesThroughTheManagerThenReloadsInOrder) {
    store->profileValue = fakeProfile(1000000, budget(0.0, std::nullopt));
    open();
    EXPECT_FALSE(child<ZarnButton>("clearCaps")->isVisible()) << "no cap above 0";
    // The space is taken as digit grouping and the comma as the decimal mark, so this is saved as
    // 1000.5.
    type("dailyCap", "1 000,5");
    type("monthlyCap", "0");
    QTest::mouseClick(child<ZarnButton>("saveCaps"), Qt::LeftButton);
    processUIEvents();
    ASSERT_TRUE(store->pendingManagerSave);
    EXPECT_EQ(store->savedApp, "Sorvik");
    EXPECT_EQ(store->savedDaily, 1000.5);
    EXPECT_EQ(store->savedMonthly, std::nullopt) << "0 means no cap";
    EXPECT_FALSE(child<ZarnButton>("saveCaps")->isEnabled()) << "disabled while saving";

    // Passing nullopt reports a save without error, which is what leads on to the refresh.
    store->pendingManagerSave(std::nullopt);
    ASSERT_TRUE(store->pendingRefresh);
    EXPECT_TRUE(store->savingBudget) << "the flag waits for the reload";
    store->pendingRefresh();
    processUIEvents();
    // The flag goes up before the write and comes down last, so it covers the reload as well as
    // the save.
    EXPECT_EQ(store->calls, (std::vector<std::string>{"setSavingBudget(true)", "managerSaveAppBudget",
                                                      "setLastError(none)", "refresh", "setSavingBudget(false)"}));
    EXPECT_EQ(message(), "App limits updated.");
    EXPECT_EQ(child<QLineEdit>("monthlyCap")->text(), "0") << "fields keep what was typed";
}

TEST_F(EditorFixture, failuresAndRefusals) {
    open(ZarnLanguage::tr);
    type("dailyCap", "-5");
    QTest::mouseClick(child<ZarnButton>("saveCaps"), Qt::LeftButton);
    processUIEvents();
    EXPECT_TRUE(store->calls.empty()) << "invalid input sends nothing";
    EXPECT_EQ(message(), "Geçerli, negatif olmayan sayılar girin (limitsiz için boş bırakın).");

    type("dailyCap", "40");
    QTest::mouseClick(child<ZarnButton>("saveCaps"), Qt::LeftButton);
    processUIEvents();
    // A string reports failure: it ends up in the store's error, the saving flag is released, and
    // the earlier refusal text is gone from the editor.
    store->pendingManagerSave("Not signed in");
    EXPECT_EQ(store->error, "Not signed in");
    EXPECT_FALSE(store->savingBudget);
    EXPECT_EQ(message(), "") << "the editor shows no error of its own";

    // A save that finds another budget write running is dropped.
    store->calls.clear();
    // The flag is raised directly on the store, as if a write had begun elsewhere; the empty call
    // list shows that the editor did not even set it again.
    store->savingBudget = true;
    child<ZarnButton>("saveCaps")->click();
    processUIEvents();
    EXPECT_TRUE(store->calls.empty());
}

TEST_F(EditorFixture, clearingEmptiesTheFieldsOnlyWhenTheStoreRemovedTheCaps) {
    store->profileValue = fakeProfile(1000000, budget(250, 900.0));
    open();
    QTest::mouseClick(child<ZarnButton>("clearCaps"), Qt::LeftButton);
    processUIEvents();
    ASSERT_TRUE(store->pendingDelete);
    EXPECT_EQ(store->calls.back(), "deleteAppBudget(current)");
    // A refused removal leaves the typed caps in place and the button usable, so the second click
    // can ask again.
    store->pendingDelete(false);
    EXPECT_EQ(child<QLineEdit>("dailyCap")->text(), "250");

    child<ZarnButton>("clearCaps")->click();
    processUIEvents();
    store->pendingDelete(true);
    EXPECT_EQ(child<QLineEdit>("dailyCap")->text(), "");
    EXPECT_EQ(child<QLineEdit>("monthlyCap")->text(), "");
    EXPECT_EQ(message(), "Caps removed.");
}
