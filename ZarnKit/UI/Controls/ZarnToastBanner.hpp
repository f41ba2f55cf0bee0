#pragma once

#include <QImage>
#include <QMargins>
#include <QString>
#include <QWidget>

// A transient message: a status symbol (warning triangle for an error, check mark otherwise) and
// the message in white on a dark capsule with a soft shadow. It takes no part in hit testing, so
// clicks reach what lies beneath; the host decides when it shows and goes.
class ZarnToastBanner : public QWidget {
    Q_OBJECT
public:
    ZarnToastBanner(const QString& message, bool isError, QWidget* parent = nullptr);

    const QString& message() const { return message_; }
    bool isError() const { return isError_; }

    // The room around the capsule that the shadow takes; the capsule is the widget inset by it.
    static QMargins shadowMargins();
    QRect capsuleRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString message_;
    bool isError_;
    QImage shadow_;
};
