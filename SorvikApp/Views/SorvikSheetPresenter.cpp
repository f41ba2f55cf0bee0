/*
 * Turns two boolean flags of the view model into dialogs. A change of either flag reaches its sync
 * method, which builds a dialog through present when none is held, or lets go of the held one and
 * closes it. Closing from the dialog's side only clears the flag, so the same path ends the
 * presentation. The callbacks hold references to the flags, so the view model must outlive the
 * dialogs.
 */
#include "SorvikApp/Views/SorvikSheetPresenter.hpp"

#include <QLabel>
#include <QVBoxLayout>

#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "SorvikApp/Views/SorvikSheetsView.hpp"

namespace {

template <typename Sheet>
QDialog* present(QWidget& host, SorvikStudioViewModel& viewModel, SorvikWritable<bool>& flag) {
    auto* dialog = new QDialog(host.window(), Qt::Dialog | Qt::FramelessWindowHint);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new Sheet(viewModel, [&flag] { flag.set(false); });
    layout->addWidget(sheet);
    dialog->setFixedSize(Sheet::fixedSheetSize);
    dialog->setWindowTitle(sheet->titleLabel()->text());
    // Escape and the window manager's close end the presentation like the close button.
    QObject::connect(dialog, &QDialog::finished, dialog, [&flag] { flag.set(false); });
    // Centred on the window and 40 below its top: for a window at x 100 that is 1000 wide the
    // centre is 599, so a dialog 400 wide goes to x 399.
    if (QWidget* window = host.window(); window && window->isVisible()) {
        const QRect frame = window->geometry();
        dialog->move(frame.center().x() - dialog->width() / 2, frame.top() + 40);
    }
    dialog->show();
    return dialog;
}

} // namespace

SorvikSheetPresenter::SorvikSheetPresenter(QWidget& host, SorvikStudioViewModel& viewModel)
    : QObject(&host), host_(host), viewModel_(viewModel) {
    connections_.connect(viewModel_.isExportSheetPresented.changed, [this](bool on) { syncExport(on); });
    connections_.connect(viewModel_.isSettingsSheetPresented.changed, [this](bool on) { syncSettings(on); });
    syncExport(viewModel_.isExportSheetPresented.get());
    syncSettings(viewModel_.isSettingsSheetPresented.get());
}

// The dialogs are children of the host's window, not of this object, so they are deleted here. A
// QPointer is already null if the window went first.
SorvikSheetPresenter::~SorvikSheetPresenter() {
    connections_.clear();
    delete exportDialog_.data();
    delete settingsDialog_.data();
}

void SorvikSheetPresenter::syncExport(bool presented) {
    if (presented && !exportDialog_) {
        exportDialog_ = present<SorvikExportSheetView>(host_, viewModel_, viewModel_.isExportSheetPresented);
    } else if (!presented && exportDialog_) {
        QDialog* dialog = exportDialog_;
        // Let go before closing: close can emit finished, which clears the flag again and may lead
        // back here, where the null pointer ends the round.
        exportDialog_.clear();
        dialog->close();
    }
}

void SorvikSheetPresenter::syncSettings(bool presented) {
    if (presented && !settingsDialog_) {
        settingsDialog_ = present<SorvikSettingsSheetView>(host_, viewModel_, viewModel_.isSettingsSheetPresented);
    } else if (!presented && settingsDialog_) {
        QDialog* dialog = settingsDialog_;
        settingsDialog_.clear();
        dialog->close();
    }
}
