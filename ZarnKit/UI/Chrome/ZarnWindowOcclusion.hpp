#pragma once

#include <QObject>

#include <memory>
#include <set>

class QWindow;

// Whether a top-level window is fully covered by other windows, as far as the window system
// tells: X11 reports it through visibility notifications (which Qt does not ask for, so they
// are asked for here); elsewhere, and under a compositing manager that redirects every window,
// a window counts as uncovered.
class ZarnWindowOcclusion : public QObject {
    Q_OBJECT
public:
    static ZarnWindowOcclusion& instance();
    ~ZarnWindowOcclusion() override;

    // Asks the window system to report the window's visibility changes (again when the window
    // was made anew); cheap when already asked.
    void watch(QWindow& window);
    bool isCovered(const QWindow& window) const;

signals:
    void coveredChanged(QWindow* window);

private:
    ZarnWindowOcclusion();
    class NativeFilter;
    friend class NativeFilter;
    void setCovered(unsigned int nativeWindow, bool covered);

    std::unique_ptr<NativeFilter> filter_;
    std::set<unsigned int> watched_;
    std::set<unsigned int> covered_;
};
