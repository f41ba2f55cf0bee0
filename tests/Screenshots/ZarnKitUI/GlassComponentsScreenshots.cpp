// The glass components in their states, over a palette's ground gradient as the studio shows them.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "Screenshots/ScreenshotRegistry.hpp"
#include "Screenshots/ZarnKitUI/KitScreenshotCase.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Design/ZarnProductPalette.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"
#include "ZarnKit/UI/Controls/ZarnFlowLayout.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassCard.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassInputField.hpp"
#include "ZarnKit/UI/Identity/ZarnGroundBackground.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"
#include "ZarnKit/UI/Controls/ZarnToastBanner.hpp"

namespace {

using sorvik::screenshots::Registration;
using sorvik::screenshots::ScreenshotCase;
using sorvik::screenshots::kitShot;


// The language is chosen at the call and the result is a plain string, so a widget keeps the words
// of the moment it was built. Build widgets inside a case's make function, not ahead of it.
QString text(const char* en, const char* tr) { return QString::fromStdString(zarnText(en, tr)); }

// A stage: the studio's backdrop (still), with the content centred over it.
class Stage : public QWidget {
public:
    // The backdrop is given this widget as parent and the content is reparented when the layout
    // takes it, so callers pass a parentless widget and give up its ownership. Only the content is
    // in the layout; the backdrop must stay out, or the two would share the space instead of
    // overlapping.
    explicit Stage(QWidget* content)
        : backdrop_(new ZarnGroundBackground(ZarnProductPalette::deepCoral, ZarnBackgroundAtmosphere::automatic,
                                             ZarnBackgroundMotion::static_, 1.0, false, QPointF(), this)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(28, 24, 28, 24);
        layout->addWidget(content, 0, Qt::AlignCenter);
        // Backdrop and content are siblings, so stacking order decides who paints on top. At the
        // bottom, the backdrop cannot cover the content.
        backdrop_->lower();
    }

protected:
    // No layout manages the backdrop, so this is what makes it fill the stage at each new size.
    void resizeEvent(QResizeEvent*) override { backdrop_->setGeometry(rect()); }

private:
    // Owned through the Qt parent link, so it is not deleted here.
    ZarnGroundBackground* backdrop_;
};

// Changes only the WindowText role in a copy of the label's own palette, so its other colours stay
// as they were. The caller must place the label in a layout or parent, which then owns it.
QLabel* label(const QString& title, double points, QFont::Weight weight, const ZarnColor& color) {
    auto* result = new QLabel(title);
    result->setFont(ZarnFonts::system(points, weight));
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, zarnQColor(color));
    result->setPalette(palette);
    // Wrapping ties the height to the width: a long sentence folds inside a card of fixed width
    // instead of asking for one long line.
    result->setWordWrap(true);
    return result;
}

// Runs the event loop for at least the given time, so that timers and repaints started by an event
// can proceed. Each pass is limited to about 5 ms before the clock is read again, and returns at
// once when nothing is pending, so the loop spins rather than sleeps. Keep the waits short.
void settle(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The search is recursive, so it finds the buttons however deep they sit below the stage.
QList<ZarnButton*> buttonsOf(QWidget& root) { return root.findChildren<ZarnButton*>(); }

// Captions fill grid row 0 and the matching buttons row 1, so a new look needs both cells of its
// column. The hover, press and disable steps work on this same widget and reach a new button
// without changes.
std::unique_ptr<QWidget> buttonRow() {
    auto* row = new QWidget;
    auto* layout = new QGridLayout(row);
    layout->setHorizontalSpacing(14);
    layout->setVerticalSpacing(10);
    layout->addWidget(label(text("Primary", "Birincil"), 11, QFont::Normal, ZarnGlassTokens::textMuted), 0, 0);
    layout->addWidget(label(text("Glass", "Cam"), 11, QFont::Normal, ZarnGlassTokens::textMuted), 0, 1);
    layout->addWidget(label(text("Glass, active", "Cam, etkin"), 11, QFont::Normal, ZarnGlassTokens::textMuted), 0, 2);
    layout->addWidget(label(text("With symbol", "Simgeli"), 11, QFont::Normal, ZarnGlassTokens::textMuted), 0, 3);
    layout->addWidget(new ZarnButton(text("Export", "Dışa Aktar"), ZarnPrimaryButtonStyle{}), 1, 0);
    layout->addWidget(new ZarnButton(text("Cancel", "Vazgeç"), ZarnGlassButtonStyle{false}), 1, 1);
    layout->addWidget(new ZarnButton(text("Master", "Mastering"), ZarnGlassButtonStyle{true}), 1, 2);
    auto* withSymbol = new ZarnButton(text("Record", "Kaydet"), ZarnGlassButtonStyle{false});
    withSymbol->setSymbol("mic.fill");
    layout->addWidget(withSymbol, 1, 3);
    return std::make_unique<Stage>(row);
}

// Delivers the enter event straight to each button, so the hovered look does not depend on where
// the real pointer is. sendEvent returns after the event is handled and does not take ownership,
// which is why the event can live on the stack.
void hoverAll(QWidget& root) {
    for (ZarnButton* button : buttonsOf(root)) {
        QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
        QCoreApplication::sendEvent(button, &enter);
    }
}

// Sends a press with no matching release, so the buttons are still held down when the picture is
// taken.
void pressAll(QWidget& root) {
    for (ZarnButton* button : buttonsOf(root)) {
        // Going through QRectF gives the true middle: a 100 by 30 button yields (50, 15), while
        // the integer QRect centre would be (49, 14).
        const QPointF centre = QRectF(button->rect()).center();
        // The left button is named twice: first as the one that caused the event, then as part of
        // the set held down, which for a press already includes it.
        QMouseEvent press(QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(button, &press);
    }
    // One wait after the loop serves all the buttons, giving whatever the presses started 200 ms
    // to play out.
    settle(200);
}

void disableAll(QWidget& root) {
    for (ZarnButton* button : buttonsOf(root)) button->setEnabled(false);
}

// These objects are built during static initialisation. kitShot only stores the function and does
// not call it, so no widget is created at that point, when there may be no QApplication yet.
const Registration normal{kitShot("glass-buttons", "normal", buttonRow)};
const Registration hovered{kitShot("glass-buttons", "hovered", buttonRow, hoverAll)};
const Registration pressed{kitShot("glass-buttons", "pressed", buttonRow, pressAll)};
const Registration disabled{kitShot("glass-buttons", "disabled", buttonRow, disableAll)};

const Registration card{kitShot("glass-card", "content", [] {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(label(text("Loudness target", "Ses yüksekliği hedefi"), 13, QFont::DemiBold, ZarnGlassTokens::textPrimary));
    layout->addWidget(label(text("Integrated loudness of the mix, measured over the whole programme.",
                                 "Karışımın tüm program boyunca ölçülen bütünleşik ses yüksekliği."),
                            11.5, QFont::Normal, ZarnGlassTokens::textSecondary));
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(new ZarnButton(text("Normalize", "Normalleştir"), ZarnPrimaryButtonStyle{}));
    buttons->addWidget(new ZarnButton("-16 LUFS", ZarnGlassButtonStyle{true}));
    buttons->addWidget(new ZarnButton("-14 LUFS", ZarnGlassButtonStyle{false}));
    // The stretch takes the width left over, so the buttons stay together on the leading side at
    // their natural size.
    buttons->addStretch();
    layout->addLayout(buttons);
    auto* glass = new ZarnGlassCard(16, 14, content);
    // The fixed width gives the wrapped labels an edge to fold at; the height is left to follow
    // from the content.
    glass->setFixedWidth(380);
    return std::unique_ptr<QWidget>(new Stage(glass));
})};

const Registration flow{kitShot("flow-layout", "chips", [] {
    auto* chips = new QWidget;
    auto* layout = new ZarnFlowLayout(8, 8, chips);
    const char* names[][2] = {{"Podcast", "Podcast"}, {"Broadcast", "Yayın"}, {"Audiobook", "Sesli kitap"},
                              {"Apple Podcasts", "Apple Podcasts"}, {"Spotify", "Spotify"},
                              {"YouTube", "YouTube"}, {"EBU R128", "EBU R128"}, {"Custom", "Özel"}};
    // True for the first chip only: the loop clears it after one pass, so the picture shows one
    // active chip among inactive ones.
    bool active = true;
    for (const auto& name : names) {
        layout->addWidget(new ZarnButton(text(name[0], name[1]), ZarnGlassButtonStyle{active}));
        active = false;
    }
    chips->setFixedWidth(300);
    // Asked after the last chip is added, because the height depends on how many lines the chips
    // fold into. It must use the same 300 as the fixed width above, or the height would belong to
    // another folding.
    chips->setFixedHeight(layout->heightForWidth(300));
    auto* glass = new ZarnGlassCard(14, 12, chips);
    return std::unique_ptr<QWidget>(new Stage(glass));
})};

// The flag picks the message and is also handed to the banner, so wording and look cannot
// disagree.
std::unique_ptr<QWidget> toast(bool isError) {
    const QString message = isError ? text("The file could not be read.", "Dosya okunamadı.")
                                    : text("Chapters exported", "Bölümler dışa aktarıldı");
    return std::make_unique<Stage>(new ZarnToastBanner(message, isError));
}

const Registration toastSuccess{kitShot("toast-banner", "success", [] { return toast(false); })};
const Registration toastError{kitShot("toast-banner", "error", [] { return toast(true); })};

// Builds an empty field with its placeholder, a filled one and a multi-line one. The order
// matters: the focused case finds the filled field by its position among the line edits.
std::unique_ptr<QWidget> fields(bool focused) {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* empty = new QLineEdit;
    empty->setPlaceholderText(text("API key", "API anahtarı"));
    zarnGlassInputField(empty, 8, 10, 7);
    auto* filled = new QLineEdit(QStringLiteral("https://api.example.com/v1"));
    zarnGlassInputField(filled, 8, 10, 7);
    auto* notes = new QPlainTextEdit(text("Show notes for episode 12.", "12. bölümün notları."));
    zarnGlassInputField(notes, 10, 10, 8);
    notes->setFixedHeight(80);
    layout->addWidget(empty);
    layout->addWidget(filled);
    layout->addWidget(notes);
    content->setFixedWidth(320);
    // Asks for the focus while the widget is still being built; the focused case asks again in its
    // second function, after activating the window.
    if (focused) filled->setFocus();
    return std::make_unique<Stage>(new ZarnGlassCard(14, 12, content));
}

// A window that opens hands its first field the focus; the normal look is the unfocused one.
const Registration fieldsNormal{kitShot("glass-input-field", "normal", [] { return fields(false); }, [](QWidget& root) {
    // focusWidget() is null when no child holds the focus, and then there is nothing to clear.
    if (QWidget* focused = root.focusWidget()) focused->clearFocus();
})};
const Registration fieldsFocused{kitShot("glass-input-field", "focused", [] { return fields(true); }, [](QWidget& root) {
    // Keyboard focus goes to a widget only in the active window, so the window is activated before
    // the field asks for it.
    root.activateWindow();
    // Index 1 is the filled field, the second QLineEdit added; the notes box is a QPlainTextEdit
    // and is not counted. value() gives null instead of failing if there are fewer fields.
    if (auto* field = root.findChildren<QLineEdit*>().value(1)) field->setFocus();
})};

// Every registered symbol, so a new drawing is looked at.
class SymbolSheet : public QWidget {
public:
    SymbolSheet() : names_(ZarnSymbols::names()) {
        // Rounds up so that a part-filled last row still gets its height: 41 names give (41 + 9) /
        // 10 = 5 rows, 40 give 4, and none give 0.
        const int rows = int((names_.size() + columns - 1) / columns);
        setFixedSize(columns * cell, rows * cell);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(ZarnFonts::system(8));
        for (std::size_t index = 0; index < names_.size(); ++index) {
            // Cells fill row by row. Index 23 lands in column 3 of row 2, at x = 228 and y = 152,
            // and its 28-pixel symbol starts at (252, 160), centred across the 76-pixel cell.
            const int x = int(index % columns) * cell;
            const int y = int(index / columns) * cell;
            ZarnSymbols::paint(painter, names_[index], QRectF(x + (cell - 28) / 2.0, y + 8, 28, 28),
                               zarnQColor(ZarnGlassTokens::textPrimary));
            painter.setPen(zarnQColor(ZarnGlassTokens::textMuted));
            // The name gets a 26-pixel band from 40 to 66 below the cell's top, clear of the
            // symbol, which ends at 36. Names may break anywhere, as they can lack spaces to wrap
            // at.
            painter.drawText(QRectF(x + 2, y + 40, cell - 4, 26), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere,
                             QString::fromStdString(names_[index]));
        }
    }

private:
    static constexpr int columns = 10;
    // The offsets in paintEvent are fixed numbers, so a smaller cell would let the name run into
    // the row below.
    static constexpr int cell = 76;
    std::vector<std::string> names_;
};

// The sheet prints symbol names, which are not translated, so one language is enough.
const Registration symbols{kitShot("symbols", "all", [] { return std::unique_ptr<QWidget>(new SymbolSheet); }, {}, {"en"})};

} // namespace
