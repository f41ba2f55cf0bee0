/*
 * Collects a feedback note with optional screenshots, sends it on a worker thread and then swaps
 * the form for a receipt. The constructor builds the header and both pages before the first
 * refresh(), because refresh() writes to widgets on each page. Handlers change the member state
 * first and then call refresh(), which copies that state into the widgets; a change to the
 * screenshot list also needs rebuildTiles(). submitFeedback() hands copies of the form to the
 * thread, and the outcome returns through the main executor to finishSubmission(), unless the form
 * has been destroyed meanwhile.
 */
#include "ZarnKit/UI/Settings/ZarnFeedbackSheet.hpp"

#include <QBuffer>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <fstream>
#include <iterator>
#include <thread>

#include "Platform/Executor/ZarnMainExecutor.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackError.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackService.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"
#include "ZarnKit/UI/Identity/ZarnBrandMark.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassCard.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassInputField.hpp"
#include "ZarnKit/UI/Identity/ZarnGroundBackground.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Settings/ZarnLanguageLayout.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"
#include "ZarnKit/UI/Settings/ZarnQtFeedbackClipboard.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"

using namespace ZarnKitViewParts;

namespace {

// Compared with > before a screenshot is added, so the test means "already full". With a maximum
// of 5 this is 4: a list of four still takes a fifth, while a list of five is refused.
constexpr std::size_t limitBeforeAttaching = ZarnFeedbackService::maxScreenshots - 1;

// One kind of note in the 2 x 2 grid.
class KindCell : public QAbstractButton {
public:
    KindCell(ZarnFeedbackKind kind, ZarnLanguage language, QColor accent)
        : kind_(kind), accent_(accent) {
        // The title is kept as the button's own text, and paintEvent() reads it back through
        // text().
        setText(QString::fromStdString(kind.title(language)));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        // The cell stretches across its grid column but keeps the height from sizeHint(), so the
        // 160 there is only a preferred width.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // Measured in the demi-bold font that a selected cell uses, so selecting a cell never asks
        // for a different height.
        return QSize(160, QFontMetrics(caption(QFont::DemiBold)).height() + 16);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        QColor border = selected ? accent_ : zarnQColor(ZarnGlassTokens::borderSubtle);
        // Only the accent border is softened here; the unselected border keeps the alpha of its
        // token.
        if (selected) border.setAlphaF(0.85);
        ZarnShapes::paintGlassSurface(painter, QRectF(rect()), 10,
                                      zarnQColor(selected ? ZarnGlassTokens::surface3 : ZarnGlassTokens::surface1), border);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double symbol = 13;
        // The symbol sits 10 px from the leading edge, which is the right edge in a right-to-left
        // layout. In a cell 160 px wide it spans 10 to 23, or 137 to 150 when mirrored.
        const QRectF symbolRect(rtl ? width() - 10 - symbol : 10, (height() - symbol) / 2, symbol, symbol);
        ZarnSymbols::paint(painter, kind_.symbolName(), symbolRect,
                           selected ? accent_ : zarnQColor(ZarnGlassTokens::textSecondary));
        painter.setPen(Qt::white);
        painter.setFont(caption(selected ? QFont::DemiBold : QFont::Medium));
        // Both branches leave 8 px between symbol and text and 10 px at the far edge. At a width
        // of 160 the text gets 119 px either way: from 31 to 150 left-to-right, from 10 to 129
        // right-to-left.
        const QRectF textRect = rtl ? QRectF(10, 0, symbolRect.left() - 18, height())
                                    : QRectF(symbolRect.right() + 8, 0, width() - symbolRect.right() - 18, height());
        painter.drawText(textRect, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), text());
    }

private:
    ZarnFeedbackKind kind_;
    QColor accent_;
};

// Style sheets read #AARRGGBB, and the plain name() would drop the alpha. White at alpha 170
// becomes #aaffffff.
QString hexArgb(const QColor& color) { return color.name(QColor::HexArgb); }

// The small progress spinner shown while a note is on its way.
class Spinner : public QWidget {
public:
    Spinner() : timer_(new QTimer(this)) {
        setFixedSize(14, 14);
        timer_->setInterval(60);
        connect(timer_, &QTimer::timeout, this, [this] {
            // A step of 30 degrees every 60 ms makes a full turn in 12 ticks, or 720 ms. The
            // modulo keeps the angle below 360 however long the sending takes.
            angle_ = (angle_ + 30) % 360;
            update();
        });
    }

protected:
    // The timer runs only while the spinner is visible, so refresh() starts and stops the
    // animation just by showing or hiding the widget.
    void showEvent(QShowEvent*) override { timer_->start(); }
    void hideEvent(QHideEvent*) override { timer_->stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 220), 1.8, Qt::SolidLine, Qt::RoundCap));
        // drawArc() counts in sixteenths of a degree and counter-clockwise, hence the factor 16
        // and the minus sign for a clockwise turn. The sweep of 270 degrees leaves a quarter open,
        // which makes the rotation visible. The 2 px inset keeps the round-capped stroke inside
        // the widget.
        painter.drawArc(QRectF(rect()).adjusted(2, 2, -2, -2), -angle_ * 16, 270 * 16);
    }

private:
    QTimer* timer_;
    int angle_ = 0;
};

} // namespace

ZarnFeedbackSheet::ZarnFeedbackSheet(std::string appName, ZarnAppVersion version, ZarnProductPalette palette,
                                     ZarnLanguage language, std::optional<std::string> baseURL,
                                     std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), appName_(std::move(appName)), version_(std::move(version)), palette_(palette),
      language_(language), baseURL_(std::move(baseURL)), onClose_(std::move(onClose)) {
    ZarnQtFeedbackClipboard::installIfNeeded();
    // The default picker, which setFilePicker() can replace. A cancelled dialog gives an empty
    // list, and pickScreenshotsFromDisk() then attaches nothing.
    filePicker_ = [this](QWidget* owner) {
        const QStringList names = QFileDialog::getOpenFileNames(
            owner, QString::fromStdString(text("Choose Image…", "Görsel Seç…")), QString(),
            "Images (*.png *.jpg *.jpeg *.webp *.gif)");
        std::vector<std::filesystem::path> files;
        for (const QString& name : names) files.emplace_back(name.toStdString());
        return files;
    };
    // The shared session is not owned by the form, so the deleter does nothing; an ordinary
    // shared_ptr would delete an object that belongs to others. The wrapper lets setSession() put
    // an owned session in the same member.
    session_ = std::shared_ptr<ZarnHttpSession>(&ZarnCurlHttpSession::shared(), [](ZarnHttpSession*) {});
    zarnContentLayoutDirection(*this, language_);
    setMinimumSize(560, 540);

    background_ = new ZarnGroundBackground(palette_, ZarnBackgroundAtmosphere::automatic,
                                           ZarnBackgroundMotion::oceanDrift, 1.0, false, QPointF(), this);
    QVBoxLayout* layout = scrollingColumn(this, 20, 16);
    layout->addWidget(makeHeader());
    pages_ = new QStackedWidget;
    // The order matters: showPage() addresses the composer as page 0 and the receipt as page 1.
    pages_->addWidget(makeComposer());
    pages_->addWidget(makeReceiptPage());
    layout->addWidget(pages_);
    layout->addStretch();
    // Comes last because it dereferences labels and buttons that makeComposer() and
    // makeReceiptPage() create. It also hides the error row, the hint and the spinner for the
    // first showing.
    refresh();
}

// A submission may still be running and holds its own reference to this flag. Clearing it makes
// the task posted at the end skip finishSubmission() instead of calling into a destroyed form.
ZarnFeedbackSheet::~ZarnFeedbackSheet() { *alive_ = false; }

// The language is set once in the constructor, so texts chosen while the pages are built stay
// right for the life of the form.
std::string ZarnFeedbackSheet::text(const std::string& en, const std::string& tr) const {
    return zarnText(en, tr, language_);
}

QWidget* ZarnFeedbackSheet::makeHeader() {
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // An app name that resolves to no known identity falls back to the mark of the running app.
    const auto identity = ZarnAppIdentity::resolve(appName_);
    row->addWidget(new ZarnBrandMark(28, identity ? ZarnBrandMarkStyle::app(*identity) : ZarnBrandMarkStyle::currentApp(),
                                     std::nullopt),
                   0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    titles->addWidget(label(text("We continuously improve our programs by listening to you",
                                 "Sizi dinleyerek programlarımızı sürekli geliştiriyoruz"),
                            ZarnFonts::system(16, QFont::Bold), QColor(Qt::white), true));
    titles->addWidget(label(text("Spotted a bug in " + appName_ +
                                     ", have a feature wish, or a new app idea? Share your email and an optional "
                                     "screenshot.",
                                 appName_ + " içinde bir hata mı gördünüz, özellik öneriniz ya da yeni bir program "
                                            "fikriniz mi var? E-postanız ve ekran görüntüsüyle bize yazın."),
                            caption(), ZarnGlassTokens::textSecondary, true));
    row->addLayout(titles, 1);
    // The callback is tested while the header is built. Without one there is neither a close
    // button nor an Escape shortcut, and closeButton() returns null. The lambdas can therefore
    // call onClose_ without testing it again.
    if (onClose_) {
        QToolButton* close = glyphButton("xmark.circle.fill", zarnQColor(ZarnGlassTokens::textSecondary), 18);
        connect(close, &QToolButton::clicked, this, [this] { onClose_(); });
        close_ = close;
        row->addWidget(close, 0, Qt::AlignTop);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        connect(escape, &QShortcut::activated, this, [this] { onClose_(); });
    }
    return header;
}

QWidget* ZarnFeedbackSheet::makeComposer() {
    const QColor accent = zarnQColor(palette_.accentColor());
    auto* composer = new QWidget;
    auto* layout = new QVBoxLayout(composer);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    auto* kindContent = new QWidget;
    auto* kindLayout = new QVBoxLayout(kindContent);
    kindLayout->setContentsMargins(0, 0, 0, 0);
    kindLayout->setSpacing(10);
    kindLayout->addWidget(label(text("What is this about?", "Konu türü"), caption(QFont::DemiBold),
                                ZarnGlassTokens::textSecondary));
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(8);
    int index = 0;
    for (const ZarnFeedbackKind kind : ZarnFeedbackKind::allCases()) {
        auto* cell = new KindCell(kind, language_, accent);
        // A checkable button toggles itself before it reports the click, so clicking the selected
        // kind would switch it off. setKind() ends in refresh(), which sets each cell from kind_
        // again and so keeps exactly the chosen kind marked.
        connect(cell, &QAbstractButton::clicked, this, [this, kind] { setKind(kind); });
        kindCells_.emplace_back(kind, cell);
        // Fills the grid row by row: index 0 goes to row 0, column 0, index 1 to row 0, column 1,
        // and index 2 to row 1, column 0.
        grid->addWidget(cell, index / 2, index % 2);
        ++index;
    }
    kindLayout->addLayout(grid);
    layout->addWidget(new ZarnGlassCard(14, 14, kindContent));

    const auto fieldLabel = [this](const std::string& en, const std::string& tr) {
        return label(text(en, tr), caption(QFont::DemiBold), ZarnGlassTokens::textSecondary);
    };
    const auto field = [](const std::string& placeholder) {
        auto* edit = new QLineEdit;
        edit->setPlaceholderText(QString::fromStdString(placeholder));
        zarnGlassInputField(edit, 8, 10, 6);
        return edit;
    };
    auto* fieldsContent = new QWidget;
    auto* fields = new QVBoxLayout(fieldsContent);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(12);
    auto* pair = new QHBoxLayout;
    pair->setSpacing(10);
    auto* emailColumn = new QVBoxLayout;
    emailColumn->setSpacing(4);
    emailColumn->addWidget(fieldLabel("Your Email *", "E-posta Adresiniz *"));
    email_ = field(text("you@example.com", "siz@ornek.com"));
    emailColumn->addWidget(email_);
    auto* nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(4);
    nameColumn->addWidget(fieldLabel("Name (optional)", "Adınız (opsiyonel)"));
    name_ = field(text("Optional", "Opsiyonel"));
    nameColumn->addWidget(name_);
    pair->addLayout(emailColumn);
    pair->addLayout(nameColumn);
    fields->addLayout(pair);
    auto* subjectColumn = new QVBoxLayout;
    subjectColumn->setSpacing(4);
    subjectColumn->addWidget(fieldLabel("Short Title *", "Kısa Başlık *"));
    subject_ = field(text("Summarize in one line…", "Konuyu tek cümlede özetleyin…"));
    subjectColumn->addWidget(subject_);
    fields->addLayout(subjectColumn);
    auto* detailsColumn = new QVBoxLayout;
    detailsColumn->setSpacing(4);
    detailsColumn->addWidget(fieldLabel("Details *", "Detaylar / Fikriniz *"));
    details_ = new QPlainTextEdit;
    details_->setFont(ZarnFonts::system(13));
    details_->setMinimumHeight(105);
    details_->setMaximumHeight(150);
    zarnGlassInputField(details_, 8, 6, 6);
    detailsColumn->addWidget(details_);
    fields->addLayout(detailsColumn);
    layout->addWidget(new ZarnGlassCard(14, 14, fieldsContent));

    auto* shotsContent = new QWidget;
    auto* shots = new QVBoxLayout(shotsContent);
    shots->setContentsMargins(0, 0, 0, 0);
    shots->setSpacing(10);
    auto* shotsHeader = new QHBoxLayout;
    shotsHeader->addWidget(symbolLabel("photo.on.rectangle.angled",
                                       text("Screenshots (optional, up to 5)", "Ekran Görüntüleri (opsiyonel, en fazla 5)"),
                                       caption(QFont::DemiBold), QColor(Qt::white)));
    shotsHeader->addStretch();
    auto* paste = new ZarnButton(QString::fromStdString(text("Paste Clipboard", "Panodan Yapıştır")),
                                 ZarnGlassButtonStyle{false});
    paste->setSymbol("doc.on.clipboard");
    connect(paste, &QAbstractButton::clicked, this, [this] { pasteFromClipboard(); });
    auto* choose = new ZarnButton(QString::fromStdString(text("Choose Image…", "Görsel Seç…")),
                                  ZarnGlassButtonStyle{false});
    choose->setSymbol("plus.circle");
    connect(choose, &QAbstractButton::clicked, this, [this] { pickScreenshotsFromDisk(); });
    paste_ = paste;
    choose_ = choose;
    shotsHeader->addWidget(paste);
    shotsHeader->addWidget(choose);
    shots->addLayout(shotsHeader);
    hint_ = label("", caption2(), ZarnGlassTokens::textSecondary, true);
    hint_->setObjectName("statusHint");
    shots->addWidget(hint_);
    tilesArea_ = new QWidget;
    tiles_ = new QHBoxLayout(tilesArea_);
    tiles_->setContentsMargins(0, 0, 0, 0);
    tiles_->setSpacing(10);
    shots->addWidget(tilesArea_);
    layout->addWidget(new ZarnGlassCard(14, 14, shotsContent));

    // The panel and its label are created empty; refresh() shows them only while errorMessage_
    // holds a value.
    errorRow_ = new FilledPanel([] {
        QColor danger = zarnQColor(ZarnGlassTokens::danger);
        danger.setAlphaF(0.22);
        return danger;
    }(), 10);
    auto* errorLayout = new QHBoxLayout(errorRow_);
    errorLayout->setContentsMargins(10, 10, 10, 10);
    errorLayout->setSpacing(8);
    errorLayout->addWidget(symbolImage("exclamationmark.triangle.fill", 13, zarnQColor(ZarnGlassTokens::warning)));
    errorText_ = label("", caption(), QColor(Qt::white), true);
    errorLayout->addWidget(errorText_, 1);
    layout->addWidget(errorRow_);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(10);
    auto* browser = new ZarnButton(QString::fromStdString(text("Open in Browser", "Tarayıcıda Aç")),
                                   ZarnGlassButtonStyle{false});
    browser->setSymbol("safari");
    connect(browser, &QAbstractButton::clicked, this, [this] {
        // Reads kind_ at the moment of the click, so the page opens with the kind selected now.
        // The typed fields and the screenshots are not passed along.
        ZarnFeedbackService::openInBrowser(appName_, version_, kind_, language_, baseURL_);
    });
    browser_ = browser;
    footer->addWidget(browser);
    footer->addStretch();
    footer->addWidget(label(appName_ + " v" + version_.shortVersion, ZarnFonts::monospaced(10), ZarnGlassTokens::textMuted));
    send_ = new QPushButton;
    send_->setFont(ZarnFonts::callout(QFont::DemiBold));
    send_->setCursor(Qt::PointingHandCursor);
    // The disabled look matters because refresh() disables the button during a submission.
    // darker(160) divides the brightness by 1.6, so a value of 240 drops to 150.
    send_->setStyleSheet(QString("QPushButton { color: white; background: %1; border: none; border-radius: 8px; "
                                 "padding: 7px 14px; } QPushButton:disabled { background: %2; color: %3; }")
                             .arg(hexArgb(accent), hexArgb(accent.darker(160)), hexArgb(QColor(255, 255, 255, 170))));
    connect(send_, &QPushButton::clicked, this, [this] { submitFeedback(); });
    spinner_ = new Spinner;
    footer->addWidget(spinner_);
    footer->addWidget(send_);
    layout->addLayout(footer);
    return composer;
}

QWidget* ZarnFeedbackSheet::makeReceiptPage() {
    const QColor accent = zarnQColor(palette_.accentColor());
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(symbolImage("checkmark.seal.fill", 22, zarnQColor(ZarnGlassTokens::success)));
    title->addWidget(label(text("Thank you for sharing!", "Zaman ayırıp yazdığınız için teşekkürler!"), headline(),
                           QColor(Qt::white), true), 1);
    layout->addLayout(title);
    // The receipt labels start empty because the page is built before any receipt exists;
    // refresh() fills them once receipt_ is set.
    receiptMessage_ = label("", ZarnFonts::callout(), ZarnGlassTokens::textSecondary, true);
    layout->addWidget(receiptMessage_);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(10);
    auto* reference = new FilledPanel(zarnQColor(ZarnGlassTokens::surface2), 8);
    auto* referenceLayout = new QHBoxLayout(reference);
    referenceLayout->setContentsMargins(10, 5, 10, 5);
    receiptReference_ = label("", ZarnFonts::monospaced(11, QFont::Bold), zarnQColor(ZarnGlassTokens::textPrimary));
    receiptReference_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    referenceLayout->addWidget(receiptReference_);
    chips->addWidget(reference);
    receiptAttachments_ = label("", caption(), ZarnGlassTokens::textSecondary);
    chips->addWidget(receiptAttachments_);
    chips->addStretch();
    layout->addLayout(chips);
    auto* actions = new QHBoxLayout;
    actions->setContentsMargins(0, 4, 0, 0);
    auto* newNote = new ZarnButton(QString::fromStdString(text("Send Another Note", "Yeni Bildirim Gönder")),
                                   ZarnGlassButtonStyle{false});
    connect(newNote, &QAbstractButton::clicked, this, [this] { sendAnotherNote(); });
    newNote_ = newNote;
    actions->addWidget(newNote);
    actions->addStretch();
    // As in the header, the button exists only when there is a callback to run, so doneButton()
    // may return null.
    if (onClose_) {
        auto* done = new QPushButton(QString::fromStdString(text("Done", "Tamam")));
        done->setStyleSheet(QString("QPushButton { color: white; background: %1; border: none; border-radius: 8px; "
                                    "padding: 6px 14px; }")
                                .arg(hexArgb(accent)));
        connect(done, &QPushButton::clicked, this, [this] { onClose_(); });
        done_ = done;
        actions->addWidget(done);
    }
    layout->addLayout(actions);
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(new ZarnGlassCard(20, 14, content));
    pageLayout->addStretch();
    return page;
}

// Returns null for a kind that has no cell in the grid.
QAbstractButton* ZarnFeedbackSheet::kindButton(ZarnFeedbackKind kind) const {
    for (const auto& [candidate, cell] : kindCells_) {
        if (candidate == kind) return cell;
    }
    return nullptr;
}

// The index matches screenshots_, because rebuildTiles() adds one button per screenshot in list
// order. An index past the end gives null.
QAbstractButton* ZarnFeedbackSheet::removeButton(std::size_t index) const {
    return index < removeButtons_.size() ? removeButtons_[index] : nullptr;
}

bool ZarnFeedbackSheet::hasThumbnail(std::size_t index) const {
    return index < tileHasThumbnail_.size() && tileHasThumbnail_[index];
}

void ZarnFeedbackSheet::setKind(ZarnFeedbackKind kind) {
    kind_ = kind;
    refresh();
}

void ZarnFeedbackSheet::pasteFromClipboard() {
    errorMessage_.reset();
    // The limit is tested before the clipboard is read, so a full list costs no image transfer.
    if (screenshots_.size() > limitBeforeAttaching) {
        errorMessage_ = ZarnFeedbackError::tooManyScreenshots(std::int64_t(ZarnFeedbackService::maxScreenshots))
                            .errorDescription();
    } else if (auto screenshot = ZarnFeedbackService::readScreenshotFromPasteboard(); !screenshot) {
        // An empty clipboard is reported as a hint rather than an error, so the red error row
        // stays hidden.
        statusHint_ = text("No image found on the clipboard right now. Take a screenshot first, then click Paste.",
                           "Panoda görsel bulunamadı. Önce ekran görüntüsü alıp ardından Panodan Yapıştır'a tıklayın.");
    } else if (screenshot->data.size() > ZarnFeedbackService::maxScreenshotBytes) {
        errorMessage_ = ZarnFeedbackError::screenshotTooLarge(5).errorDescription();
    } else {
        // The screenshot declared in the else-if condition is still in scope in this last branch.
        // It is moved only here, after both the missing and the oversized case are ruled out.
        screenshots_.push_back(std::move(*screenshot));
        statusHint_ = text("Screenshot pasted from clipboard.", "Panodaki ekran görüntüsü eklendi.");
        rebuildTiles();
    }
    refresh();
}

void ZarnFeedbackSheet::pickScreenshotsFromDisk() {
    errorMessage_.reset();
    // Removes the previous error from view before the picker opens, since the picker call does not
    // return until the user has chosen. It also covers the early return when no picker is set.
    refresh();
    if (!filePicker_) return;
    const std::vector<std::filesystem::path> files = filePicker_(this);
    if (!files.empty()) attachFiles(files);
}

void ZarnFeedbackSheet::attachFiles(const std::vector<std::filesystem::path>& files) {
    // Cleared once for the whole batch. A file attached later does not wipe the message about an
    // earlier one, so a mixed selection still tells the user that something was refused.
    errorMessage_.reset();
    for (const std::filesystem::path& file : files) {
        // Checked for each file because the list grows inside the loop. With three attached, a
        // maximum of 5 and four files chosen, the first two are added, the third sets the message
        // and the fourth is never looked at.
        if (screenshots_.size() > limitBeforeAttaching) {
            errorMessage_ = ZarnFeedbackError::tooManyScreenshots(std::int64_t(ZarnFeedbackService::maxScreenshots))
                                .errorDescription();
            break;
        }
        // The size first: a file over the limit is never read into memory.
        std::error_code error;
        const auto size = std::filesystem::file_size(file, error);
        // The error code has to be tested along with the size, since a failed file_size() returns
        // the largest possible value and would otherwise be reported as too large. Files that
        // cannot be measured and empty files are skipped without a message.
        if (error || size == 0) continue;
        if (size > ZarnFeedbackService::maxScreenshotBytes) {
            errorMessage_ = ZarnFeedbackError::screenshotTooLarge(5).errorDescription();
            continue;
        }
        std::ifstream stream(file, std::ios::binary);
        std::string data((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        // A file that could not be opened leaves the stream failed without reaching its end, and
        // is skipped here.
        if (!stream.good() && !stream.eof()) continue;
        // The file may have grown since it was measured.
        if (data.empty() || data.size() > ZarnFeedbackService::maxScreenshotBytes) {
            if (data.size() > ZarnFeedbackService::maxScreenshotBytes) {
                errorMessage_ = ZarnFeedbackError::screenshotTooLarge(5).errorDescription();
            }
            continue;
        }
        ZarnFeedbackScreenshot screenshot;
        screenshot.filename = file.filename().string();
        screenshot.mimeType = mimeTypeForFile(file);
        screenshot.data = std::move(data);
        screenshots_.push_back(std::move(screenshot));
    }
    // One rebuild after the loop is enough for the batch, and it must precede refresh(), which
    // shows the tile area whenever the list is not empty.
    rebuildTiles();
    refresh();
}

std::string ZarnFeedbackSheet::mimeTypeForFile(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    // Only the name decides, not the contents: "Shot.JPG" gives ".JPG", then "JPG", then "jpg". A
    // name without an extension falls through to PNG.
    extension = ZarnUnicodeText::lowercased(extension);
    if (extension == "jpg" || extension == "jpeg") return "image/jpeg";
    if (extension == "webp") return "image/webp";
    if (extension == "gif") return "image/gif";
    return "image/png";
}

QImage ZarnFeedbackSheet::thumbnail(const std::string& data, QSize shown) {
    // Wraps the bytes without copying them, so the string must outlive the buffer and the reader.
    // Both are local to this call, and the returned image has its own pixels.
    QByteArray bytes = QByteArray::fromRawData(data.data(), qsizetype(data.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asks for the dimensions before any pixels are decoded. Data that gives no usable size ends
    // here with a null image.
    const QSize original = reader.size();
    if (!original.isValid() || original.isEmpty()) return {};
    // Decoded straight at the shown size, so a large screenshot never sits in memory whole.
    const QSize covering = original.scaled(shown, Qt::KeepAspectRatioByExpanding);
    // The scaled size covers the shown area in both directions. An image of 1600 x 800 shown at
    // 112 x 68 is decoded at 136 x 68, and the centred crop below then removes 12 px from each
    // side.
    reader.setScaledSize(covering);
    const QImage image = reader.read();
    if (image.isNull()) return {};
    const QRect crop((image.width() - shown.width()) / 2, (image.height() - shown.height()) / 2, shown.width(),
                     shown.height());
    return image.copy(crop);
}

void ZarnFeedbackSheet::rebuildTiles() {
    clearLayout(tiles_);
    // These lists describe the old tiles, so they are emptied together with the layout and filled
    // again in step with screenshots_.
    removeButtons_.clear();
    tileHasThumbnail_.clear();
    std::map<std::string, QImage> kept;
    for (const ZarnFeedbackScreenshot& screenshot : screenshots_) {
        const std::string key = screenshot.id.string();
        // Thumbnails are kept by screenshot id, so a rebuild decodes only the newly added images.
        // A null result is kept as well, and an undecodable file is not tried again on each
        // rebuild.
        auto found = thumbnails_.find(key);
        QImage image = found != thumbnails_.end()
                           ? found->second
                           : thumbnail(screenshot.data, QSize(thumbnailWidth, thumbnailHeight));
        kept[key] = image;

        auto* tile = new FilledPanel(zarnQColor(ZarnGlassTokens::surface1), 10);
        // The thumbnail width of 112 plus the 6 px margin on both sides.
        tile->setFixedWidth(124);
        auto* column = new QVBoxLayout(tile);
        column->setContentsMargins(6, 6, 6, 6);
        column->setSpacing(4);
        if (!image.isNull()) {
            QImage rounded(image.size(), QImage::Format_ARGB32_Premultiplied);
            // The picture is drawn through a rounded clip, so whatever lies outside it must
            // already be transparent for the tile to show through at the corners.
            rounded.fill(Qt::transparent);
            QPainter painter(&rounded);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(rounded.rect()), 8, 8);
            painter.setClipPath(clip);
            painter.drawImage(0, 0, image);
            painter.end();
            auto* picture = new QLabel;
            picture->setPixmap(QPixmap::fromImage(rounded));
            picture->setFixedSize(thumbnailWidth, thumbnailHeight);
            column->addWidget(picture);
        }
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        row->addWidget(label(screenshot.formattedSize(), ZarnFonts::monospaced(10), ZarnGlassTokens::textMuted));
        row->addStretch();
        QToolButton* remove = glyphButton("xmark.circle.fill", zarnQColor(ZarnGlassTokens::danger), 12);
        const ZarnUUID id = screenshot.id;
        connect(remove, &QToolButton::clicked, this, [this, id] {
            // Finds the screenshot by id, not by position, because positions shift: once the first
            // of three is removed, the second one has index 0.
            std::erase_if(screenshots_, [&id](const ZarnFeedbackScreenshot& candidate) { return candidate.id == id; });
            rebuildTiles();
            refresh();
        });
        row->addWidget(remove);
        column->addLayout(row);
        removeButtons_.push_back(remove);
        tileHasThumbnail_.push_back(!image.isNull());
        tiles_->addWidget(tile, 0, Qt::AlignTop);
    }
    tiles_->addStretch();
    // Replacing the whole cache drops the thumbnails of screenshots that are no longer attached.
    thumbnails_ = std::move(kept);
}

void ZarnFeedbackSheet::submitFeedback() {
    // One submission at a time. refresh() also disables the button, but this method is public and
    // can be called directly.
    if (isSubmitting_) return;
    errorMessage_.reset();
    isSubmitting_ = true;
    refresh();
    // What is sent is the form as it stands now; typing on meanwhile changes nothing.
    const std::string appName = appName_;
    const ZarnAppVersion version = version_;
    const ZarnFeedbackKind kind = kind_;
    const std::string email = email_->text().toStdString();
    const std::string senderName = name_->text().toStdString();
    const std::string subject = subject_->text().toStdString();
    const std::string message = details_->toPlainText().toStdString();
    // Copies the image bytes too, so a tile removed during the sending does not affect what the
    // thread reads.
    const std::vector<ZarnFeedbackScreenshot> screenshots = screenshots_;
    const ZarnLanguage language = language_;
    const std::optional<std::string> baseURL = baseURL_;
    const std::shared_ptr<ZarnHttpSession> session = session_;
    const std::shared_ptr<bool> alive = alive_;
    const std::shared_ptr<ZarnMainExecutor> executor = ZarnMainExecutor::shared();
    // Detached, so closing the form never waits for the network. The lambda holds its own copies,
    // including the shared session and the alive flag; it passes `this` on without using it,
    // because the form may be gone by then.
    std::thread([=, this] {
        std::optional<ZarnFeedbackReceipt> receipt;
        std::string failure;
        try {
            receipt = ZarnFeedbackService::submit(appName, version, kind, email, senderName, subject, message,
                                                  screenshots, language, baseURL, *session);
        } catch (const ZarnFeedbackError& error) {
            // The specific handler stands before the general one so that the service's own
            // description reaches the user. Either way the text ends up in errorMessage_.
            failure = error.errorDescription();
        } catch (const std::exception& error) {
            failure = error.what();
        }
        // Widgets may be touched only on the GUI thread, so the result is handed to the main
        // executor. The flag is shared and can still be read after the form is destroyed; it must
        // be tested before any member is used.
        executor->post([=, this] {
            if (*alive) finishSubmission(receipt, failure);
        });
    }).detach();
}

// A receipt means success, and its absence makes the error text count. After a failure the fields
// and screenshots are left as they are, so the user can simply send again.
void ZarnFeedbackSheet::finishSubmission(std::optional<ZarnFeedbackReceipt> receipt, std::string error) {
    isSubmitting_ = false;
    if (receipt) receipt_ = std::move(receipt);
    else errorMessage_ = std::move(error);
    refresh();
}

void ZarnFeedbackSheet::sendAnotherNote() {
    // Dropping the receipt is what brings the composer back, through refresh(). The e-mail
    // address, name and kind are kept for the next note; only the subject, details and screenshots
    // are cleared.
    receipt_.reset();
    errorMessage_.reset();
    subject_->clear();
    details_->clear();
    screenshots_.clear();
    rebuildTiles();
    refresh();
}

void ZarnFeedbackSheet::refresh() {
    // setChecked() does not emit clicked(), so this cannot call back into setKind() and loop.
    for (const auto& [candidate, cell] : kindCells_) cell->setChecked(candidate == kind_);
    hint_->setVisible(statusHint_.has_value());
    hint_->setText(QString::fromStdString(statusHint_.value_or("")));
    tilesArea_->setVisible(!screenshots_.empty());
    errorRow_->setVisible(errorMessage_.has_value());
    errorText_->setText(QString::fromStdString(errorMessage_.value_or("")));
    send_->setEnabled(!isSubmitting_);
    spinner_->setVisible(isSubmitting_);
    send_->setText(QString::fromStdString(isSubmitting_ ? text("Sending…", "Gönderiliyor…")
                                                        : text("Send Feedback", "Geri Bildirimi Gönder")));
    // The labels are written only while a receipt exists. The attachment count is hidden when it
    // is below one.
    if (receipt_) {
        receiptMessage_->setText(QString::fromStdString(receipt_->message));
        receiptReference_->setText(
            QString::fromStdString(text("Reference", "Takip Kodu") + ": " + receipt_->referenceCode));
        receiptAttachments_->setVisible(receipt_->attachmentsCount >= 1);
        receiptAttachments_->setText(QString::fromStdString("📷 " + std::to_string(receipt_->attachmentsCount)));
    }
    showPage(receipt_ ? 1 : 0);
}

void ZarnFeedbackSheet::showPage(int index) {
    // The stack is as tall as the page shown: the short receipt must not keep the composer's
    // height, or the column overflows with nothing below to scroll to.
    for (int page = 0; page < pages_->count(); ++page) {
        // A page with the Ignored policy adds nothing to the size hint of the stack. For index 1
        // the composer is ignored and the receipt alone sets the height; for index 0 it is the
        // reverse.
        const auto policy = page == index ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        pages_->widget(page)->setSizePolicy(policy, policy);
    }
    pages_->setCurrentIndex(index);
}

void ZarnFeedbackSheet::resizeEvent(QResizeEvent* event) {
    // The background belongs to no layout, so it has to follow the size of the form by hand.
    // Lowering it keeps it behind the scrolling column.
    background_->setGeometry(rect());
    background_->lower();
    QWidget::resizeEvent(event);
}
