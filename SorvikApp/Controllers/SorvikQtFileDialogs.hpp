#pragma once

#include <QString>

#include <array>
#include <functional>

#include "SorvikApp/ViewModels/SorvikFileDialogs.hpp"
#include "ZarnKit/Localization/ZarnLanguage.hpp"

class QFileDialog;
class QWidget;

// The studio's panels on QFileDialog: the desktop's own dialog where Qt's platform theme offers
// one (XDG desktop portal, GTK, KDE), Qt's widget dialog elsewhere. Each panel is window-modal
// on the open modal dialog (a sheet) or else on the host window, and runs a nested event loop
// on the GUI thread, so timers and finished background work go on while the person chooses.
// Each kind of panel opens where the last one of its kind was answered while the program runs.
class SorvikQtFileDialogs final : public SorvikFileDialogs {
public:
    enum class Kind { audio, folder, project, exportedAudio };
    // The window a panel is modal on when no modal dialog is open; none: the panel stands alone.
    using Host = std::function<QWidget*()>;

    explicit SorvikQtFileDialogs(Host host = {}, std::function<ZarnLanguage()> language = {});
    void setHost(Host host) { host_ = std::move(host); }
    void setLanguage(std::function<ZarnLanguage()> language) { language_ = std::move(language); }

    std::vector<std::filesystem::path> chooseAudioFiles(const std::string& title) override;
    std::optional<std::filesystem::path> chooseFolder(const std::string& prompt) override;
    std::optional<std::filesystem::path> chooseProjectFile() override;
    std::optional<std::filesystem::path> chooseSaveLocation(const SaveRequest& request) override;

    // Where the next panel of the kind opens: the home folder until one was answered.
    QString startFolder(Kind kind) const;

    // Audio names the decoder reads, in both cases (some desktop dialogs match case-sensitively).
    static QString audioNameFilter(const QString& label);
    // One file type by its ending ("wav"): "WAV Audio (*.wav *.WAV)".
    QString typeNameFilter(const QString& suffix) const;

private:
    QFileDialog* makeDialog(Kind kind, const std::string& title) const;
    // Runs the panel; the chosen paths, none when it was cancelled (or lost its window).
    std::vector<std::filesystem::path> run(QFileDialog* dialog, Kind kind);
    QString text(const char* en, const char* tr) const;

    Host host_;
    std::function<ZarnLanguage()> language_;
    std::array<QString, 4> lastFolders_;
};
