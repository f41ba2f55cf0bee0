/*
 * Shows the installed effects as clickable rows and the active one in a panel above them. Clicks
 * only send requests through the context's actions; the display changes when the model publishes a
 * new effect list, active effect or language, each of which leads to refresh. refresh updates the
 * title, panel and texts and then calls rebuildRows, which replaces every row. Typing in the
 * filter stores the query in the UI state and rebuilds the rows alone. A row never changes after
 * it is built, so its status stays right only because the list is rebuilt.
 */
#include "SorvikApp/Views/Inspector/AUv3EffectsTab.hpp"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "SorvikApp/Views/Inspector/InspectorEffectFilter.hpp"
#include "SorvikApp/Views/Parts/InspectorParts.hpp"
#include "SorvikApp/Views/Controls/StudioLabelButton.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Controls/ZarnGlassCard.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"

namespace {

// nameFont and detailFont are used both for measuring in sizeHint and for painting, so a change
// here keeps the row's height and its text in step.
QFont nameFont() { return ZarnFonts::system(11.5, QFont::DemiBold); }
QFont detailFont() { return ZarnFonts::monospaced(9.5); }
QFont statusFont() { return ZarnFonts::system(10, QFont::Bold); }
constexpr double rowHorizontalPadding = 9;
constexpr double rowVerticalPadding = 6;

// Gives the maker and version in one line, such as "Maker · v1.2".
QString detailText(const AUv3EffectInfo& effect) {
    return QString::fromStdString(effect.manufacturerName + " \u00B7 v" + effect.versionString);
}

} // namespace

// The active flag and the status word are fixed here and there is no setter for them; a change of
// state or language takes a new row.
AUv3EffectRow::AUv3EffectRow(AUv3EffectInfo effect, bool isActive, QColor accent, QString status, QWidget* parent)
    : QAbstractButton(parent), effect_(std::move(effect)), active_(isActive), accent_(accent), status_(std::move(status)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The row paints its text itself; assistive tools (and the desktop tests) find it by name.
    setAccessibleName(QString::fromStdString(effect_.name));
}

QSize AUv3EffectRow::sizeHint() const {
    // Two text lines with 1 pixel between them, the same stacking paintEvent uses to place the
    // detail line.
    const double height = QFontMetricsF(nameFont()).height() + 1 + QFontMetricsF(detailFont()).height();
    return QSize(200, int(std::ceil(height + 2 * rowVerticalPadding)));
}

QSize AUv3EffectRow::minimumSizeHint() const { return QSize(80, sizeHint().height()); }

void AUv3EffectRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF body(rect());
    QColor fill = zarnQColor(ZarnGlassTokens::surface1);
    if (active_) {
        fill = accent_;
        // Only the local copy becomes translucent; accent_ stays as it was given, since the status
        // word of an inactive row is drawn in it.
        fill.setAlphaF(0.22f);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawPath(ZarnShapes::continuousRoundedRect(body, 7));

    const QFontMetricsF statusMetrics(statusFont());
    // The status word is measured first and gets its full width; the name and detail share what is
    // left and are elided to fit.
    const double statusWidth = statusMetrics.horizontalAdvance(status_);
    const QRectF content = body.adjusted(rowHorizontalPadding, rowVerticalPadding, -rowHorizontalPadding, -rowVerticalPadding);
    painter.setFont(statusFont());
    painter.setPen(active_ ? zarnQColor(ZarnGlassTokens::success) : accent_);
    painter.drawText(QRectF(content.right() - statusWidth, content.top(), statusWidth, content.height()),
                     Qt::AlignRight | Qt::AlignVCenter, status_);

    // In a row 300 wide the content is 300 - 2 * 9 = 282, so a status word of 30 leaves 282 - 30 -
    // 8 = 244. The floor of zero covers rows too narrow for the status word and its gap.
    const double textWidth = std::max(0.0, content.width() - statusWidth - 8);
    const QFontMetricsF nameMetrics(nameFont());
    const QFontMetricsF detailMetrics(detailFont());
    painter.setFont(nameFont());
    painter.setPen(zarnQColor(ZarnGlassTokens::textPrimary));
    painter.drawText(QRectF(content.left(), content.top(), textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(QString::fromStdString(effect_.name), Qt::ElideRight, textWidth));
    painter.setFont(detailFont());
    painter.setPen(zarnQColor(ZarnGlassTokens::textMuted));
    painter.drawText(QRectF(content.left(), content.top() + nameMetrics.height() + 1, textWidth, detailMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, detailMetrics.elidedText(detailText(effect_), Qt::ElideRight, textWidth));
}

// Builds the widgets from top to bottom, then subscribes to the model, then fills everything
// through refresh. That order matters, because refresh and rebuildRows use the title, panel,
// filter and list without checking that they exist.
AUv3EffectsTab::AUv3EffectsTab(const MasteringInspectorContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
    const auto card = InspectorParts::fillWithCard(this);

    auto* header = new QHBoxLayout;
    title_ = new InspectorSymbolTitle("cpu", context_.accent, InspectorParts::font(12.5, QFont::Bold));
    refresh_ = new StudioLabelButton(QString(), ZarnGlassButtonStyle{false});
    refresh_->setSymbol("arrow.clockwise");
    refresh_->setLabelFont(ZarnFonts::system(11));
    // In the background: the interface never waits for the plugin scan.
    connect(refresh_, &QAbstractButton::clicked, this, [this] { context_.actions.rescanInstalledEffects(); });
    header->addWidget(title_, 1);
    header->addWidget(refresh_);
    card.column->addLayout(header);

    activePanel_ = new ZarnKitViewParts::FilledPanel(zarnQColor(ZarnGlassTokens::success.withAlpha(0.14)), 8);
    auto* panelLayout = new QHBoxLayout(activePanel_);
    panelLayout->setContentsMargins(8, 8, 8, 8);
    panelLayout->setSpacing(8);
    panelLayout->addWidget(ZarnKitViewParts::symbolImage("checkmark.seal.fill", 14, zarnQColor(ZarnGlassTokens::success)));
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    activeName_ = InspectorParts::label(InspectorParts::font(11.5, QFont::Bold), zarnQColor(ZarnGlassTokens::textPrimary));
    activeMaker_ = InspectorParts::label(InspectorParts::caption2(), zarnQColor(ZarnGlassTokens::textSecondary));
    names->addWidget(activeName_);
    names->addWidget(activeMaker_);
    panelLayout->addLayout(names, 1);
    bypass_ = new StudioLabelButton(QString(), ZarnGlassButtonStyle{false});
    bypass_->setLabelFont(ZarnFonts::system(11, QFont::Medium));
    // An empty optional asks for an empty slot. The panel is not hidden here; it goes when the
    // model publishes that no effect is active.
    connect(bypass_, &QAbstractButton::clicked, this, [this] { context_.actions.selectMasterAUv3Effect(std::nullopt); });
    panelLayout->addWidget(bypass_);
    card.column->addWidget(activePanel_);

    filter_ = new InspectorTextField;
    // The saved query is put in before textChanged is connected. The other way round, restoring it
    // would call rebuildRows before list_ and listLayout_ exist.
    filter_->edit()->setText(QString::fromStdString(context_.uiState.auSearchQuery));
    connect(filter_->edit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        context_.uiState.auSearchQuery = text.toStdString();
        // The count, panel and texts do not depend on the query, so the rows alone are rebuilt.
        rebuildRows();
    });
    card.column->addWidget(filter_);

    list_ = new QWidget;
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(0, 0, 0, 0);
    listLayout_->setSpacing(5);
    card.column->addWidget(list_);

    // The three subscriptions ignore the value they are handed and read the model again in
    // refresh, so one path serves every kind of change.
    connections_.connect(context_.model.installedAUv3Effects.changed, [this](const auto&) { refresh(); });
    connections_.connect(context_.model.activeAUv3Effect.changed, [this](const auto&) { refresh(); });
    connections_.connect(context_.model.language.changed, [this](const ZarnLanguage&) { refresh(); });
    // Fills the texts and rows for the first time; until here the title, buttons and names have no
    // text.
    refresh();
}

void AUv3EffectsTab::rebuildRows() {
    // Later: the list may be rebuilt from inside a row's own click.
    for (AUv3EffectRow* row : rows_) {
        // deleteLater waits for the event loop, so the old rows are hidden at once; otherwise they
        // would keep their places in the layout beside the new ones.
        row->hide();
        row->deleteLater();
    }
    // Drops the pointers before the widgets are destroyed, so rows() hands out only the current
    // rows.
    rows_.clear();
    const auto& active = context_.model.activeAUv3Effect.get();
    const QString load = context_.qtext("Load", "Yükle");
    const QString loaded = context_.qtext("Active", "Aktif");
    // The query comes from the UI state rather than the text field, so a refresh caused by the
    // model keeps the filter in force.
    for (const AUv3EffectInfo& effect :
         InspectorEffectFilter::filtered(context_.model.installedAUv3Effects.get(), context_.uiState.auSearchQuery)) {
        // Effects are matched by id, and with an empty slot the first test fails, so every row is
        // then built as inactive.
        const bool isActive = active && active->id == effect.id;
        auto* row = new AUv3EffectRow(effect, isActive, context_.accent, isActive ? loaded : load, list_);
        // The row as it was built decides: the active row empties the slot, any other loads.
        connect(row, &QAbstractButton::clicked, this, [this, effect, isActive] {
            // The handler holds its own copies of the effect and the flag, so a click does not
            // depend on the list the loop ran over.
            context_.actions.selectMasterAUv3Effect(isActive ? std::nullopt : std::optional(effect));
        });
        listLayout_->addWidget(row);
        rows_.push_back(row);
    }
}

// Brings the whole tab in line with the model. It can run any number of times, since it sets texts
// anew and replaces the rows instead of adding to them.
void AUv3EffectsTab::refresh() {
    // Counts all installed effects, not the filtered ones, so the number in the title stays put
    // while the user types.
    const std::size_t installed = context_.model.installedAUv3Effects.get().size();
    const std::string count = std::to_string(installed);
    title_->setText(context_.qtext("Linux LV2 Effects (" + count + ")", "Linux LV2 Efektleri (" + count + ")"));
    const auto& active = context_.model.activeAUv3Effect.get();
    activePanel_->setVisible(active.has_value());
    // The optional may be read only while it holds an effect; with an empty slot the labels keep
    // their old text, unseen in the hidden panel.
    if (active) {
        activeName_->setText(QString::fromStdString(active->name));
        activeMaker_->setText(QString::fromStdString(active->manufacturerName));
    }
    bypass_->setText(context_.qtext("Bypass", "Kapat"));
    filter_->edit()->setPlaceholderText(context_.qtext("Filter installed LV2 plugins…", "Yüklü LV2 eklentilerini filtrele…"));
    // Needed after a language change too, because each row keeps the status word it was built
    // with.
    rebuildRows();
}
