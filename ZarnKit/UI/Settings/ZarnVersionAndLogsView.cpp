/*
 * Shows an app's version, its release history and its recent log lines as three cards in a
 * scrolling column. The constructor builds the cards once; each showing then loads releases_ and
 * entries_ and recreates the rows from them. selectedMinLevel_ is shared by the list and the copy
 * button, so the filter applies to both. A close callback adds a background, a header and the
 * Escape key; without one the view is just the cards, ready to sit inside another page.
 */
#include "ZarnKit/UI/Settings/ZarnVersionAndLogsView.hpp"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPushButton>
#include <QPainter>
#include <QResizeEvent>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/System/ZarnReleaseLogReader.hpp"
#include "ZarnKit/UI/Identity/ZarnBrandMark.hpp"
#include "ZarnKit/UI/Controls/ZarnButton.hpp"
#include "ZarnKit/UI/Settings/ZarnFeedbackButton.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassCard.hpp"
#include "ZarnKit/UI/Identity/ZarnGroundBackground.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnSymbols.hpp"
#include "ZarnKit/UI/Settings/ZarnVersionBadgeButton.hpp"

using namespace ZarnKitViewParts;

namespace {

// There is no default case, so a compiler can warn when a level is added to the enum. A value
// outside the four gets the muted colour from the last line.
QColor levelColor(ZarnLogLevel level) {
    switch (level) {
    case ZarnLogLevel::debug: return zarnQColor(ZarnGlassTokens::textMuted);
    case ZarnLogLevel::info: return zarnQColor(ZarnGlassTokens::success);
    case ZarnLogLevel::warn: return zarnQColor(ZarnGlassTokens::warning);
    case ZarnLogLevel::error: return zarnQColor(ZarnGlassTokens::danger);
    }
    return zarnQColor(ZarnGlassTokens::textMuted);
}

} // namespace

// The logger must not be null: the summary card asks it for the log file's name while the view is
// still being built.
ZarnVersionAndLogsView::ZarnVersionAndLogsView(std::string appName, ZarnAppVersion version,
                                               std::shared_ptr<ZarnAppLogger> logger, ZarnProductPalette palette,
                                               ZarnLanguage language, std::vector<ZarnReleaseLogRecord> fallbackReleases,
                                               std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), appName_(std::move(appName)), version_(std::move(version)), logger_(std::move(logger)),
      palette_(palette), language_(language), fallbackReleases_(std::move(fallbackReleases)),
      onClose_(std::move(onClose)) {
    if (onClose_) {
        // Created before the column because Qt stacks later siblings above earlier ones.
        // resizeEvent() gives it its size and keeps it at the back.
        background_ = new ZarnGroundBackground(palette_, ZarnBackgroundAtmosphere::automatic,
                                               ZarnBackgroundMotion::oceanDrift, 1.0, false, QPointF(), this);
    }
    QVBoxLayout* layout = scrollingColumn(this, 18, 16);

    if (onClose_) {
        auto* header = new QHBoxLayout;
        header->setSpacing(10);
        const auto identity = ZarnAppIdentity::resolve(appName_);
        // A name that resolves to no identity falls back to the currentApp() style, so the header
        // has a mark either way.
        header->addWidget(new ZarnBrandMark(24, identity ? ZarnBrandMarkStyle::app(*identity) : ZarnBrandMarkStyle::currentApp(),
                                            std::nullopt));
        header->addWidget(label(appName_ + " · " + text("Version & Logs", "Sürüm & Loglar"),
                                ZarnFonts::system(16, QFont::Bold), QColor(Qt::white)));
        header->addStretch();
        QToolButton* close = glyphButton("xmark.circle.fill", zarnQColor(ZarnGlassTokens::textSecondary), 18);
        close->setCursor(Qt::PointingHandCursor);
        connect(close, &QToolButton::clicked, this, [this] { onClose_(); });
        close_ = close;
        header->addWidget(close);
        layout->addLayout(header);
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        // With the window as context, Escape works whichever widget in the active window has the
        // focus, not just this view.
        escape->setContext(Qt::WindowShortcut);
        connect(escape, &QShortcut::activated, this, [this] { onClose_(); });
    }
    layout->addWidget(makeSummaryCard());
    layout->addWidget(makeReleaseCard());
    layout->addWidget(makeLogsCard());
    layout->addStretch();
}

std::string ZarnVersionAndLogsView::text(const std::string& en, const std::string& tr) const {
    return zarnText(en, tr, language_);
}

// Cuts the time of day out of a timestamp: from one ending in "T13:45:07.250Z" it takes the eight
// characters after the T, "13:45:07". Without a T the first eight characters are used. Text that
// is too short is returned as far as it goes, since substr() stops at the end.
std::string ZarnVersionAndLogsView::timeColumnText(const std::string& timestamp) {
    const auto position = timestamp.find('T');
    if (position == std::string::npos) return timestamp.substr(0, 8);
    return timestamp.substr(position + 1, 8);
}

QWidget* ZarnVersionAndLogsView::makeSummaryCard() {
    const QColor accent = zarnQColor(palette_.accentColor());
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(symbolLabel("tag.fill", text("Version & Release Info", "Sürüm Bilgileri"), headline(), accent));
    top->addStretch();
    top->addWidget(new ZarnVersionBadgeView(ZarnVersionBadge{version_, true}));
    layout->addLayout(top);
    layout->addWidget(label(text("Application version details, full release changelog from initial release to latest, "
                                 "and runtime logs.",
                                 "Uygulama sürüm bilgileri, ilk sürümden son sürüme kadar tüm değişiklik geçmişi ve "
                                 "çalışma logları."),
                            caption(), ZarnGlassTokens::textSecondary, true));
    // Builds one title and value pair on a filled panel. A short version of 1.4 reads "Version:
    // v1.4" and a build number of 52 reads "Build: #52"; the "v" and "#" come from the callers,
    // the colon from here.
    const auto chip = [](const std::string& title, const std::string& value) {
        auto* panel = new FilledPanel(zarnQColor(ZarnGlassTokens::surface2), 6);
        auto* row = new QHBoxLayout(panel);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(4);
        row->addWidget(label(title + ":", caption2(), ZarnGlassTokens::textMuted));
        row->addWidget(label(value, ZarnFonts::monospaced(10, QFont::Bold), ZarnGlassTokens::textPrimary));
        return panel;
    };
    auto* chips = new QHBoxLayout;
    chips->setSpacing(12);
    chips->addWidget(chip(text("Version", "Sürüm"), "v" + version_.shortVersion));
    chips->addWidget(chip("Build", "#" + version_.buildNumber));
    chips->addStretch();
    chips->addWidget(new ZarnFeedbackButton(appName_, version_, ZarnFeedbackKind::feature, language_,
                                            ZarnFeedbackButtonStyle::labeledPill, std::nullopt));
    chips->addWidget(label(logger_->currentLogFileURL().filename().string(), ZarnFonts::monospaced(10),
                           ZarnGlassTokens::textMuted));
    layout->addLayout(chips);
    return new ZarnGlassCard(16, 14, content);
}

QWidget* ZarnVersionAndLogsView::makeReleaseCard() {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(symbolLabel("clock.arrow.circlepath",
                                  text("Release History (CHANGELOG)", "Sürüm Geçmişi (Değişiklik Logu)"), headline(),
                                  zarnQColor(ZarnGlassTokens::textPrimary)));
    // The rows get a layout of their own inside the card, so that rebuildReleaseRows() can clear
    // them without touching the heading. It has to exist before that call.
    releaseRows_ = new QVBoxLayout;
    releaseRows_->setSpacing(12);
    layout->addLayout(releaseRows_);
    rebuildReleaseRows();
    return new ZarnGlassCard(16, 14, content);
}

// Builds the heading, the filter, the four action buttons and the row area. Only the row area is
// rebuilt later, so the buttons and their connections live as long as the card.
QWidget* ZarnVersionAndLogsView::makeLogsCard() {
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(symbolLabel("doc.text.magnifyingglass",
                                  text("Rotating Runtime Logs", "Uygulama Çalışma Logları"), headline(),
                                  zarnQColor(ZarnGlassTokens::textPrimary)));
    header->addStretch();

    layout->addLayout(header);

    // The level filter, a segmented row of the lowest level listed, then the four actions.
    auto* controls = new QHBoxLayout;
    controls->setSpacing(8);
    auto* filter = new FilledPanel(zarnQColor(ZarnGlassTokens::surface1), 8, zarnQColor(ZarnGlassTokens::borderSubtle));
    filter->setFixedWidth(230);
    auto* segments = new QHBoxLayout(filter);
    segments->setContentsMargins(2, 2, 2, 2);
    segments->setSpacing(2);
    // Each choice is a minimum, not an exact level. "All" needs no special value because debug is
    // the lowest of the four, and "ERROR" has no plus sign because nothing lies above it.
    const std::vector<std::pair<std::string, ZarnLogLevel>> choices{
        {text("All", "Tümü"), ZarnLogLevel::debug},
        {"INFO+", ZarnLogLevel::info},
        {"WARN+", ZarnLogLevel::warn},
        {"ERROR", ZarnLogLevel::error},
    };
    // HexArgb writes the alpha into the colour text, so a translucent token stays translucent in
    // the style sheet. The plain name() would drop it.
    const QString segmentStyle =
        QString("QPushButton { color: %1; background: transparent; border: none; border-radius: 6px; padding: 4px 0; }"
                "QPushButton:checked { color: %2; background: %3; }")
            .arg(zarnQColor(ZarnGlassTokens::textSecondary).name(QColor::HexArgb),
                 zarnQColor(ZarnGlassTokens::textPrimary).name(QColor::HexArgb),
                 zarnQColor(ZarnGlassTokens::surface3).name(QColor::HexArgb));
    for (const auto& [title, level] : choices) {
        auto* segment = new QPushButton(qt(title));
        segment->setCheckable(true);
        // Marks the segment that matches the present filter; after that, selectLevel() moves the
        // mark.
        segment->setChecked(level == selectedMinLevel_);
        segment->setFont(caption(QFont::DemiBold));
        segment->setStyleSheet(segmentStyle);
        segment->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        segment->setCursor(Qt::PointingHandCursor);
        // The level is copied into the lambda under its own name because C++17 does not allow a
        // structured binding to be captured directly. The copy also outlives choices, which is
        // gone when this function returns.
        connect(segment, &QAbstractButton::clicked, this, [this, level = level] { selectLevel(level); });
        levelButtons_.emplace_back(level, segment);
        segments->addWidget(segment);
    }
    controls->addWidget(filter);
    controls->addStretch();

    refresh_ = new ZarnButton(QString(), ZarnGlassButtonStyle{false});
    refresh_->setSymbol("arrow.clockwise");
    refresh_->setToolTip(qt(text("Refresh logs", "Logları yenile")));
    connect(refresh_, &QAbstractButton::clicked, this, [this] { reloadEntries(); });
    copy_ = new ZarnButton(qt(text("Copy", "Kopyala")), ZarnGlassButtonStyle{false});
    copy_->setSymbol("doc.on.doc");
    connect(copy_, &QAbstractButton::clicked, this, [this] { copyLog(); });
    folder_ = new ZarnButton(qt(text("Folder", "Klasör")), ZarnGlassButtonStyle{false});
    folder_->setSymbol("folder");
    connect(folder_, &QAbstractButton::clicked, this, [this] { logger_->revealInFinder(); });
    clear_ = new ZarnButton(qt(text("Clear", "Temizle")), ZarnGlassButtonStyle{false});
    clear_->setSymbol("trash");
    // The reload has to follow the clearing. entries_ is a copy, so without it the old rows would
    // stay on screen.
    connect(clear_, &QAbstractButton::clicked, this, [this] {
        logger_->clear();
        reloadEntries();
    });
    for (ZarnButton* button : {refresh_, copy_, folder_, clear_}) controls->addWidget(button);
    layout->addLayout(controls);

    // Kept apart from the controls for the same reason as the release rows: a rebuild empties this
    // layout alone. It must be set before rebuildLogRows() runs.
    logRows_ = new QVBoxLayout;
    logRows_->setSpacing(4);
    layout->addLayout(logRows_);
    rebuildLogRows();
    return new ZarnGlassCard(16, 14, content);
}

// Looks through the pairs that makeLogsCard() stored and returns null for a level that has no
// segment.
QAbstractButton* ZarnVersionAndLogsView::levelButton(ZarnLogLevel level) const {
    for (const auto& [candidate, button] : levelButtons_) {
        if (candidate == level) return button;
    }
    return nullptr;
}

// Loading here rather than in the constructor means that a view hidden and shown again reads the
// releases and the log afresh.
void ZarnVersionAndLogsView::showEvent(QShowEvent* event) {
    reloadAll();
    QWidget::showEvent(event);
}

void ZarnVersionAndLogsView::resizeEvent(QResizeEvent* event) {
    // A view made without a close callback has no background to size. Lowering it again at each
    // resize keeps it beneath the cards.
    if (background_) {
        background_->setGeometry(rect());
        background_->lower();
    }
    QWidget::resizeEvent(event);
}

void ZarnVersionAndLogsView::reloadAll() {
    std::vector<ZarnReleaseLogRecord> bundled = ZarnReleaseLogReader::loadBundled(appName_, ZarnBundle::main());
    // The bundled records win whenever there are some. The fallback is copied, not moved, because
    // it is needed again at the next showing; the bundled list is local and can be moved.
    releases_ = bundled.empty() ? fallbackReleases_ : std::move(bundled);
    rebuildReleaseRows();
    reloadEntries();
}

// Takes a snapshot with the filter already applied by the logger. Lines logged afterwards do not
// appear until this runs again, through Refresh, a filter choice, Clear or the next showing.
void ZarnVersionAndLogsView::reloadEntries() {
    entries_ = logger_->recentEntries(listedEntryLimit, selectedMinLevel_);
    rebuildLogRows();
}

void ZarnVersionAndLogsView::selectLevel(ZarnLogLevel level) {
    selectedMinLevel_ = level;
    // The segments are separate checkable buttons with no exclusive group, so a click on the
    // checked one would switch it off. Setting all of them here leaves just the chosen level
    // checked, also when it is chosen twice.
    for (const auto& [candidate, button] : levelButtons_) button->setChecked(candidate == level);
    reloadEntries();
}

void ZarnVersionAndLogsView::copyLog() {
    // Asks the logger again instead of joining entries_, because the copy has its own limit and is
    // not bound to the number of rows listed. The level filter is the same as on screen.
    const std::string exported = logger_->exportPlainText(copiedEntryLimit, selectedMinLevel_);
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QString::fromStdString(exported));
    copiedToast_ = true;
    copy_->setText(qt(text("Copied", "Kopyalandı")));
}

// Recreates the rows from releases_, in the order of that list. The old rows go first, or each
// reload would add a second set; an empty list leaves a single message in their place.
void ZarnVersionAndLogsView::rebuildReleaseRows() {
    clearLayout(releaseRows_);
    if (releases_.empty()) {
        releaseRows_->addWidget(label(text("No release log records found for this build.",
                                           "Bu derleme için sürüm geçmişi kaydı bulunamadı."),
                                      caption(), ZarnGlassTokens::textSecondary, true));
        return;
    }
    const QColor accent = zarnQColor(palette_.accentColor());
    for (const ZarnReleaseLogRecord& record : releases_) {
        auto* row = new FilledPanel(zarnQColor(ZarnGlassTokens::surface1), 10);
        // The object name lets the rows be found with findChildren() or matched in a style sheet.
        row->setObjectName("releaseRow");
        auto* lines = new QVBoxLayout(row);
        lines->setContentsMargins(10, 10, 10, 10);
        lines->setSpacing(5);
        auto* top = new QHBoxLayout;
        top->setSpacing(8);
        top->addWidget(label("v" + record.toVersion, ZarnFonts::monospaced(12, QFont::Bold), accent));
        // A record with toBuild 52, bumpKind "minor" and section "fixes" reads "Build 52 ·
        // minor/fixes".
        top->addWidget(label("Build " + std::to_string(record.toBuild) + " · " + record.bumpKind + "/" + record.section,
                             ZarnFonts::monospaced(10), ZarnGlassTokens::textSecondary));
        top->addStretch();
        top->addWidget(label(record.shortDate(), ZarnFonts::monospaced(10), ZarnGlassTokens::textMuted));
        lines->addLayout(top);
        const std::string summary = record.localizedSummary(language_);
        // An empty summary adds no label, which avoids a blank line; the details below are listed
        // either way.
        if (!summary.empty()) lines->addWidget(label(summary, caption(QFont::Medium), ZarnGlassTokens::textPrimary, true));
        for (const std::string& detail : record.localizedDetails(language_)) {
            lines->addWidget(label("• " + detail, caption2(), ZarnGlassTokens::textSecondary, true));
        }
        releaseRows_->addWidget(row);
    }
}

// Recreates one row for each entry, in the order the logger returned them. As with the releases,
// clearing comes first and an empty list leaves one message, which covers both an empty log and a
// filter that nothing passes.
void ZarnVersionAndLogsView::rebuildLogRows() {
    clearLayout(logRows_);
    if (entries_.empty()) {
        QLabel* empty = label(text("No runtime log entries match the filter yet.",
                                   "Filtreye uyan çalışma logu henüz yok."),
                              caption(), ZarnGlassTokens::textSecondary, true);
        empty->setContentsMargins(0, 8, 0, 8);
        logRows_->addWidget(empty);
        return;
    }
    const QColor category = withOpacity(zarnQColor(palette_.accentColor()), 0.9);
    for (const ZarnLogEntry& entry : entries_) {
        auto* row = new FilledPanel(withOpacity(zarnQColor(ZarnGlassTokens::surface1), 0.65), 6);
        row->setObjectName("logRow");
        auto* columns = new QHBoxLayout(row);
        columns->setContentsMargins(6, 3, 6, 3);
        columns->setSpacing(8);
        QLabel* time = label(timeColumnText(entry.timestamp), ZarnFonts::monospaced(10), ZarnGlassTokens::textMuted);
        // Each row has its own layout, so only fixed widths keep the columns in line from row to
        // row. They take 66 + 42 + 82 = 190, the three gaps 24 and the side margins 12, so a row
        // 600 wide leaves 374 for the message.
        time->setFixedWidth(66);
        QLabel* level = label(std::string(zarnLabel(entry.level)), ZarnFonts::monospaced(9.5, QFont::Bold),
                              levelColor(entry.level));
        level->setFixedWidth(42);
        QLabel* where = label("[" + entry.category + "]", ZarnFonts::monospaced(10), category);
        where->setFixedWidth(82);
        QLabel* message = label(entry.message, ZarnFonts::system(11), ZarnGlassTokens::textPrimary, true);
        // Lets the user mark and copy part of a single message, where the copy button takes the
        // whole filtered log.
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The short cells are aligned to the top so that they stay beside the first line of a
        // message that wraps. The message alone has a stretch factor and so takes the width left
        // over.
        for (QLabel* cell : {time, level, where}) columns->addWidget(cell, 0, Qt::AlignTop);
        columns->addWidget(message, 1, Qt::AlignTop);
        logRows_->addWidget(row);
    }
}
