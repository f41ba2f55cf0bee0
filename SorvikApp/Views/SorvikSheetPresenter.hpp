#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "SorvikApp/Views/SorvikViewConnections.hpp"

class SorvikStudioViewModel;

// Presents the export and settings sheets over a window while the view model's sheet flags
// are set: a window-modal dialog holding a sheet made for that presentation, dropped when
// the flag clears. Closing the dialog in any way clears the flag.
class SorvikSheetPresenter : public QObject {
    Q_OBJECT
public:
    SorvikSheetPresenter(QWidget& host, SorvikStudioViewModel& viewModel);
    ~SorvikSheetPresenter() override;

    QDialog* exportDialog() const { return exportDialog_; }
    QDialog* settingsDialog() const { return settingsDialog_; }

private:
    void syncExport(bool presented);
    void syncSettings(bool presented);

    QWidget& host_;
    SorvikStudioViewModel& viewModel_;
    QPointer<QDialog> exportDialog_;
    QPointer<QDialog> settingsDialog_;
    SorvikViewConnections connections_;
};
