/*
 * Shows one tab's content below a strip of pills, following the view model's inspectorTab. A pill
 * click only asks actions_ to select a tab; the switch itself happens when the model's changed
 * signal reaches showTab, so selections made elsewhere take the same path. Each content is built
 * with the same model, actions and uiState_, which is how unfinished input outlasts a tab switch.
 * On destruction the content has to go before the actions and state it uses.
 */
#include "SorvikApp/Views/Inspector/MasteringInspectorView.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/Inspector/AUv3EffectsTab.hpp"
#include "SorvikApp/Views/Inspector/ChaptersTab.hpp"
#include "SorvikApp/Views/Parts/InspectorParts.hpp"
#include "SorvikApp/Views/Inspector/InspectorTabPill.hpp"
#include "SorvikApp/Views/Mastering/MasteringDynamicsCard.hpp"
#include "SorvikApp/Views/Mastering/MasteringEqualizerCard.hpp"
#include "SorvikApp/Views/Mastering/MasteringInspectorContext.hpp"
#include "SorvikApp/Views/Mastering/MasteringPresetsCard.hpp"
#include "SorvikApp/Views/Inspector/SilenceAndStemsTab.hpp"
#include "SorvikApp/Views/Parts/SorvikStudioViewModelActions.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"
#include "ZarnKit/UI/Controls/ZarnKitViewParts.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"

namespace {

struct PillSpec {
    SorvikInspectorTab tab;
    const char* symbol;
    const char* en;
    const char* tr;
};

// The effects pill names the plug-in format the studio hosts.
constexpr std::array<PillSpec, 4> pillSpecs{{
    {SorvikInspectorTab::mastering, "slider.vertical.3", "Master", "Master"},
    {SorvikInspectorTab::silenceStems, "waveform.slash", "Trim & Stems", "Kes & Stem"},
    {SorvikInspectorTab::effects, "cpu", "LV2 FX", "LV2 FX"},
    {SorvikInspectorTab::chapters, "flag.fill", "Chapters", "Bölüm"},
}};

// The enumerator's value is its slot in pills_, which has four, so the tabs' values must stay
// within 0 to 3.
std::size_t indexOf(SorvikInspectorTab tab) { return static_cast<std::size_t>(tab); }

// The Master tab: presets, equaliser and dynamics, 12 points apart.
QWidget* masteringContent(const MasteringInspectorContext& context) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new MasteringPresetsCard(context));
    layout->addWidget(new MasteringEqualizerCard(context));
    layout->addWidget(new MasteringDynamicsCard(context));
    return column;
}

} // namespace

// ownActions_ is declared before actions_ in the class and so is initialised first. The reference
// binds to the owned object, and reversing the two declarations would read the pointer before it
// was set.
MasteringInspectorView::MasteringInspectorView(SorvikStudioViewModel& model, QColor accent, QWidget* parent)
    : QWidget(parent),
      model_(model),
      ownActions_(std::make_unique<SorvikStudioViewModelActions>(model)),
      actions_(*ownActions_),
      accent_(accent) {
    build();
}

// ownActions_ stays null here, and the caller keeps ownership of the actions.
MasteringInspectorView::MasteringInspectorView(SorvikStudioViewModel& model, SorvikStudioViewActions& actions,
                                               QColor accent, QWidget* parent)
    : QWidget(parent), model_(model), actions_(actions), accent_(accent) {
    build();
}

// The inspector stops listening first, so a write made by a tab while it is being destroyed cannot
// call back into showTab. Left to QWidget, the content would be deleted only after uiState_ and
// ownActions_ were gone, yet SilenceAndStemsTab may still write a slider value in its destructor.
MasteringInspectorView::~MasteringInspectorView() {
    // Tab contents listen to the view model; they go before the actions they call.
    connections_.clear();
    delete content_;
    content_ = nullptr;
}

void MasteringInspectorView::build() {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* strip = new QWidget(this);
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(10, 8, 10, 8);
    stripLayout->setSpacing(4);
    for (const PillSpec& spec : pillSpecs) {
        auto* pill = new InspectorTabPill(spec.symbol, accent_, strip);
        const SorvikInspectorTab tab = spec.tab;
        // Clicking the selected pill writes the same tab again.
        connect(pill, &QAbstractButton::clicked, this, [this, tab] { actions_.selectInspectorTab(tab); });
        stripLayout->addWidget(pill, 1, Qt::AlignVCenter);
        // Stored by tab value rather than loop position, so the order of pillSpecs can change
        // without breaking the lookups.
        pills_[indexOf(spec.tab)] = pill;
    }
    layout->addWidget(strip);
    layout->addWidget(InspectorParts::divider(Qt::Horizontal));

    auto* body = new QWidget;
    body->setAttribute(Qt::WA_TranslucentBackground);
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(14, 14, 14, 14);
    column_->setSpacing(14);
    // The stretch stays last, as showTab inserts content at index 0. It takes the spare height and
    // keeps short content at the top.
    column_->addStretch(1);
    scroll_ = ZarnKitViewParts::clearScrollArea(body);
    layout->addWidget(scroll_, 1);

    connections_.connect(model_.inspectorTab.changed, [this](SorvikInspectorTab tab) { showTab(tab); });
    connections_.connect(model_.language.changed, [this](const ZarnLanguage&) { relabel(); });
    // The stem flags are cleared here and not in the stems tab, because that tab may have been
    // replaced by the time the work ends. Becoming busy changes nothing: the tab sets its flag
    // itself.
    connections_.connect(model_.isBusy.changed, [this](bool busy) {
        if (busy) return;
        uiState_.stemSplitRunning = false;
        uiState_.stemExportRunning = false;
    });
    // The signals report later changes only, so the current language and tab are applied by hand.
    // Both calls need the pills, and showTab also needs column_ and scroll_.
    relabel();
    showTab(model_.inspectorTab.get());
}

InspectorTabPill* MasteringInspectorView::pill(SorvikInspectorTab tab) const { return pills_[indexOf(tab)]; }

void MasteringInspectorView::relabel() {
    const ZarnLanguage language = model_.language.get();
    for (const PillSpec& spec : pillSpecs) pills_[indexOf(spec.tab)]->setText(QString::fromStdString(zarnText(spec.en, spec.tr, language)));
}

QWidget* MasteringInspectorView::makeContent(SorvikInspectorTab tab) {
    const MasteringInspectorContext context{model_, actions_, uiState_, accent_};
    switch (tab) {
    case SorvikInspectorTab::mastering: return masteringContent(context);
    case SorvikInspectorTab::silenceStems: return new SilenceAndStemsTab(context);
    case SorvikInspectorTab::effects: return new AUv3EffectsTab(context);
    case SorvikInspectorTab::chapters: return new ChaptersTab(context);
    }
    // Reached only by a value outside the four enumerators. The empty widget gives showTab
    // something to insert.
    return new QWidget;
}

void MasteringInspectorView::showTab(SorvikInspectorTab tab) {
    // Runs before the early return, so the pills match the model even when the content stays.
    for (const PillSpec& spec : pillSpecs) pills_[indexOf(spec.tab)]->setSelected(spec.tab == tab);
    // Choosing the shown tab again keeps its content and scroll position. The null check lets the
    // first call through: shownTab_ starts as mastering and would otherwise count as already
    // shown.
    if (content_ && tab == shownTab_) return;
    shownTab_ = tab;
    // Deleted at once, which also takes it out of column_. A slider value still waiting in the
    // stems tab is therefore written before the next content is built.
    delete content_;
    content_ = makeContent(tab);
    content_->setAttribute(Qt::WA_TranslucentBackground);
    column_->insertWidget(0, content_);
    // The scroll area is shared by all tabs, so without this the new content would open at the old
    // one's position.
    scroll_->verticalScrollBar()->setValue(0);
}

void MasteringInspectorView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), zarnQColor(ZarnColor::black(0.18)));
}
