// Every emblem on a coloured tile, the brand mark's forms, and the backdrop in each atmosphere.
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Screenshots/ScreenshotRegistry.hpp"
#include "Screenshots/ZarnKitUI/KitScreenshotCase.hpp"
#include "ZarnKit/Design/ZarnGlassTokens.hpp"
#include "ZarnKit/Design/ZarnProductPalette.hpp"
#include "ZarnKit/System/ZarnAppIdentity.hpp"
#include "ZarnKit/UI/Emblems/ZarnAppEmblem.hpp"
#include "ZarnKit/UI/Emblems/ZarnEmblemRenderer.hpp"
#include "ZarnKit/UI/Identity/ZarnBrandMark.hpp"
#include "ZarnKit/UI/Drawing/ZarnFonts.hpp"
#include "ZarnKit/UI/Identity/ZarnGroundBackground.hpp"
#include "ZarnKit/UI/Drawing/ZarnQtColor.hpp"
#include "ZarnKit/UI/Drawing/ZarnShapes.hpp"

namespace {

using sorvik::screenshots::Registration;
using sorvik::screenshots::ScreenshotCase;
using sorvik::screenshots::kitShot;


// All 91 emblems in white glass, each on a tile in a palette's accent, with its identifier.
class EmblemSheet : public QWidget {
public:
    // Flat light: each emblem in its palette's colours on a pale tile.
    explicit EmblemSheet(bool flatLight = false) : flatLight_(flatLight) {
        // Rounds the row count up: 91 emblems give (91 + 12) / 13 = 7 rows and a sheet of 1040 by
        // 560, while a 92nd would open an eighth row.
        setFixedSize(columns * cell, int((ZarnAppIdentity::count + columns - 1) / columns) * cell);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setFont(ZarnFonts::system(8));
        const auto& palettes = ZarnProductPalette::allCases();
        for (const ZarnAppIdentity app : ZarnAppIdentity::allCases()) {
            const int index = int(app.position());
            // The 56-wide tile is centred in its 80-wide cell with 12 on each side. It sits 6 from
            // the top, which leaves room below for the label. Index 14 lands in column 1, row 1,
            // at (92, 86).
            const QRectF tile((index % columns) * cell + 12, (index / columns) * cell + 6, 56, 56);
            // Palettes are dealt out by position and start over when there are more emblems than
            // palettes.
            const ZarnProductPalette palette = palettes[std::size_t(index) % palettes.size()];
            const auto stops = palette.groundStops();
            painter.setPen(Qt::NoPen);
            // Centres a 48-unit emblem in the tile, leaving a margin of 4 on each side.
            const QRectF emblemRect(tile.center() - QPointF(24, 24), QSizeF(48, 48));
            if (flatLight_) {
                painter.setBrush(QColor(246, 247, 250));
                painter.drawPath(ZarnShapes::continuousRoundedRect(tile, 13));
                const auto tone = ZarnEmblemTone::flatLight(zarnQColor(stops.topLeft), zarnQColor(palette.accentColor()));
                // The 96-pixel bitmap is drawn into 48 units, so it has two pixels per unit and
                // stays sharp on a doubled display scale.
                painter.drawImage(emblemRect, ZarnEmblemRenderer::renderBitmap(app, 96, tone));
            } else {
                // The gradient uses the tile's own corners, so each tile shows the full run of
                // colours wherever it stands on the sheet.
                QLinearGradient ground(tile.topLeft(), tile.bottomRight());
                ground.setColorAt(0, zarnQColor(stops.topLeft).lighter(150));
                ground.setColorAt(1, zarnQColor(stops.bottomRight).lighter(130));
                painter.setBrush(ground);
                painter.drawPath(ZarnShapes::continuousRoundedRect(tile, 13));
                painter.drawImage(emblemRect, ZarnEmblemRenderer::image(app, 48, 2, false)->bitmap);
            }
            // The tile was filled with no pen, and text is drawn with the pen, so it has to be set
            // again here. The next round of the loop clears it once more.
            painter.setPen(zarnQColor(ZarnGlassTokens::textSecondary));
            // The label spans the whole cell rather than the tile, from 64 to 78 within the cell's
            // height of 80. The identifier's length is passed along, so its data needs no
            // terminator.
            painter.drawText(QRectF((index % columns) * cell, tile.bottom() + 2, cell, 14), Qt::AlignCenter,
                             QString::number(index) + " " + QString::fromUtf8(app.rawValue().data(), int(app.rawValue().size())));
        }
    }

private:
    static constexpr int columns = 13;
    static constexpr int cell = 80;
    bool flatLight_;
};

const Registration emblems{kitShot("emblems", "all", [] { return std::unique_ptr<QWidget>(new EmblemSheet); }, {}, {"en"})};
const Registration flatEmblems{
    kitShot("emblems", "flat-light", [] { return std::unique_ptr<QWidget>(new EmblemSheet(true)); }, {}, {"en"})};

// The studio's emblem large, in white glass on its tile and in flat light on white.
class StudioEmblem : public QWidget {
public:
    // Holds two 200-unit tiles side by side: one from 10 to 210, the other from 215 to 415.
    StudioEmblem() { setFixedSize(420, 220); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF tile(10, 10, 200, 200);
        const auto stops = ZarnProductPalette(ZarnProductPalette::deepCoral).groundStops();
        QLinearGradient ground(tile.topLeft(), tile.bottomRight());
        ground.setColorAt(0, zarnQColor(stops.topLeft).lighter(160));
        ground.setColorAt(1, zarnQColor(stops.bottomRight).lighter(140));
        painter.setPen(Qt::NoPen);
        painter.setBrush(ground);
        painter.drawPath(ZarnShapes::continuousRoundedRect(tile, 44));
        // The emblem is drawn over the full tile, without the margin used on the sheet, from a
        // bitmap with two pixels per unit.
        painter.drawImage(tile, ZarnEmblemRenderer::renderBitmap(ZarnAppIdentity::sorvik, 400, ZarnEmblemTone::whiteGlass()));
        const QRectF light(215, 10, 200, 200);
        painter.setBrush(QColor(250, 250, 252));
        painter.drawPath(ZarnShapes::continuousRoundedRect(light, 44));
        // These colours are written out, while the left tile takes its ground from deepCoral. A
        // change to that palette reaches the left tile only.
        const auto flat = ZarnEmblemTone::flatLight(zarnQColor(0x471645), zarnQColor(0xF472D0));
        painter.drawImage(light, ZarnEmblemRenderer::renderBitmap(ZarnAppIdentity::sorvik, 400, flat));
    }
};

const Registration studio{kitShot("emblems", "studio", [] { return std::unique_ptr<QWidget>(new StudioEmblem); }, {}, {"en"})};

// Adding a mark to the layout makes it a child of root, so the returned pointer owns the marks
// created with new.
std::unique_ptr<QWidget> brandMarks() {
    auto root = std::make_unique<QWidget>();
    auto* layout = new QGridLayout(root.get());
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setHorizontalSpacing(28);
    layout->setVerticalSpacing(18);
    const struct {
        double size;
        ZarnBrandMarkStyle style;
        // Three settings, not two: nullopt is passed on as no choice, which is distinct from an
        // explicit false.
        std::optional<bool> lockup;
    } marks[] = {
        {40, ZarnBrandMarkStyle::app(ZarnAppIdentity::sorvik), std::nullopt},
        {20, ZarnBrandMarkStyle::app(ZarnAppIdentity::sorvik), std::nullopt},
        {17, ZarnBrandMarkStyle::app(ZarnAppIdentity::sorvik), std::nullopt},
        {64, ZarnBrandMarkStyle::app(ZarnAppIdentity::sorvik), false},
        {40, ZarnBrandMarkStyle::tindralSuite(), true},
        {40, ZarnBrandMarkStyle::currentApp(), std::nullopt},
        {28, ZarnBrandMarkStyle::app(ZarnAppIdentity::quorlith), std::nullopt},
        {28, ZarnBrandMarkStyle::app(ZarnAppIdentity::memrook), true},
    };
    int index = 0;
    for (const auto& mark : marks) {
        // Fills rows of four from the left: the sixth mark, index 5, goes to row 1, column 1, and
        // the eight marks make two full rows.
        layout->addWidget(new ZarnBrandMark(mark.size, mark.style, mark.lockup), index / 4, index % 4,
                          Qt::AlignLeft | Qt::AlignVCenter);
        ++index;
    }
    return root;
}

// A function rather than a direct kitShot() call, because the background has to be changed on the
// finished case before it is registered.
ScreenshotCase brandCase() {
    ScreenshotCase result = kitShot("brand-mark", "forms", brandMarks, {}, {"en"});
    result.background = QColor(36, 14, 40);
    return result;
}

const Registration brand{brandCase()};

std::unique_ptr<QWidget> backdrop(ZarnProductPalette palette, ZarnBackgroundAtmosphere atmosphere) {
    // Motion is static, so the picture does not depend on the moment at which it is taken.
    auto widget = std::make_unique<ZarnGroundBackground>(palette, atmosphere, ZarnBackgroundMotion::static_, 1.0, false,
                                                         QPointF());
    widget->setFixedSize(1280 / 2, 780 / 2);
    return widget;
}

// One row of the backdrop table. The state text also names the screenshot, so it should be unique
// among the rows.
struct BackdropCase {
    const char* state;
    ZarnProductPalette palette;
    ZarnBackgroundAtmosphere atmosphere;
};

// Must stay above backdropsRegistered: namespace-scope objects in one file initialise from top to
// bottom, and the loop there reads this table. A new row is enough to add a case.
const BackdropCase backdropCases[] = {
    {"studio-automatic", ZarnProductPalette::deepCoral, ZarnBackgroundAtmosphere::automatic},
    {"sidebar-bloom", ZarnProductPalette::deepViolet, ZarnBackgroundAtmosphere::sidebarBloom},
    {"aurora-canopy", ZarnProductPalette::deepEmerald, ZarnBackgroundAtmosphere::auroraCanopy},
    {"horizon-drift", ZarnProductPalette::deepAmber, ZarnBackgroundAtmosphere::horizonDrift},
    {"corner-sanctuary", ZarnProductPalette::deepCobalt, ZarnBackgroundAtmosphere::cornerSanctuary},
    {"stage-spotlight", ZarnProductPalette::deepCoral, ZarnBackgroundAtmosphere::stageSpotlight},
};

// The lambda is called on the spot, so the loop runs during static initialisation. The bool exists
// only to give that call a place at namespace scope.
const bool backdropsRegistered = [] {
    for (const auto& entry : backdropCases) {
        // The maker captures its row by value, because it is called after the loop variable is
        // gone.
        sorvik::screenshots::registerCase(
            kitShot("backdrop", entry.state, [entry] { return backdrop(entry.palette, entry.atmosphere); }, {}, {"en"}));
    }
    return true;
}();

} // namespace
