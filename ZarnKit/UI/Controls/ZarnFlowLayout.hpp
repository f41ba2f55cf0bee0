#pragma once

#include <QLayout>
#include <QList>

// A wrapping row layout: children in order, left to right at their size hints, `spacing` apart,
// wrapping to a new row `lineSpacing` below when one would overshoot the width. Its height
// follows its width; the geometry is ZarnFlowGeometry's.
class ZarnFlowLayout : public QLayout {
    Q_OBJECT
public:
    ZarnFlowLayout(double spacing, double lineSpacing, QWidget* parent = nullptr);
    ~ZarnFlowLayout() override;

    double horizontalSpacing() const { return spacing_; }
    double lineSpacing() const { return lineSpacing_; }
    void setHorizontalSpacing(double spacing);
    void setLineSpacing(double lineSpacing);
    // QLayout's spacing is the horizontal gap.
    int spacing() const override;
    void setSpacing(int spacing) override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QLayoutItem*> items_;
    double spacing_;
    double lineSpacing_;
};
