#include "SorvikApp/Controllers/SorvikQtFileDialogs.hpp"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include "ZarnKit/Localization/ZarnText.hpp"

namespace {

// The endings of the formats the decoder reads (Ogg Vorbis and Opus as web recorders name them).
constexpr const char* audioExtensions[] = {"wav", "wave", "aif", "aiff", "aifc", "mp3", "m4a",
                                           "mp4", "flac", "ogg", "oga",  "opus"};

std::size_t slot(SorvikQtFileDialogs::Kind kind) { return static_cast<std::size_t>(kind); }

} // namespace

SorvikQtFileDialogs::SorvikQtFileDialogs(Host host, std::function<ZarnLanguage()> language)
    : host_(std::move(host)), language_(std::move(language)) {}

QString SorvikQtFileDialogs::text(const char* en, const char* tr) const {
    return QString::fromStdString(zarnText(en, tr, language_ ? language_() : ZarnLanguage::current()));
}

QString SorvikQtFileDialogs::audioNameFilter(const QString& label) {
    QStringList patterns;
    for (const char* extension : audioExtensions) patterns << QStringLiteral("*.") + extension;
    for (const char* extension : audioExtensions) patterns << QStringLiteral("*.") + QString(extension).toUpper();
    return label + " (" + patterns.join(' ') + ")";
}

QString SorvikQtFileDialogs::typeNameFilter(const QString& suffix) const {
    const QString upper = suffix.toUpper();
    const QString lower = suffix.toLower();
    return text("%1 Audio", "%1 Ses Dosyası").arg(upper) + " (*." + lower + " *." + upper + ")";
}

QString SorvikQtFileDialogs::startFolder(Kind kind) const {
    const QString& last = lastFolders_[slot(kind)];
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    return QDir::homePath();
}

QFileDialog* SorvikQtFileDialogs::makeDialog(Kind kind, const std::string& title) const {
    // A sheet that is up holds the window: the panel goes over the sheet.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent && host_) parent = host_();
    auto* dialog = new QFileDialog(parent);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    if (!title.empty()) dialog->setWindowTitle(QString::fromStdString(title));
    dialog->setDirectory(startFolder(kind));
    return dialog;
}

std::vector<std::filesystem::path> SorvikQtFileDialogs::run(QFileDialog* dialog, Kind kind) {
    // The panel's window may go while it is open (its sheet closed): only a living one is read.
    QPointer<QFileDialog> guard(dialog);
    // A panel without a title of its own shows Qt's default in Qt's catalog language. Qt names
    // only its widget dialog so; the desktop's own dialog gets the same words from here.
    if (dialog->windowTitle().isEmpty()) {
        if (dialog->acceptMode() == QFileDialog::AcceptSave)
            dialog->setWindowTitle(QFileDialog::tr("Save As"));
        else if (dialog->fileMode() == QFileDialog::Directory)
            dialog->setWindowTitle(QFileDialog::tr("Find Directory"));
        else
            dialog->setWindowTitle(QFileDialog::tr("Open"));
    }
    // Set last: choosing a mode puts Qt's own button texts back.
    dialog->setLabelText(QFileDialog::LookIn, text("Look in:", "Konum:"));
    dialog->setLabelText(QFileDialog::FileName, text("File name:", "Dosya adı:"));
    dialog->setLabelText(QFileDialog::FileType, text("Files of type:", "Dosya türü:"));
    dialog->setLabelText(QFileDialog::Reject, text("Cancel", "Vazgeç"));
    const int answer = dialog->exec();
    std::vector<std::filesystem::path> chosen;
    if (!guard) return chosen;
    if (answer == QDialog::Accepted) {
        for (const QString& file : dialog->selectedFiles()) {
            if (!file.isEmpty()) chosen.emplace_back(QFileInfo(file).absoluteFilePath().toStdString());
        }
    }
    delete dialog;
    if (!chosen.empty()) {
        const QFileInfo first(QString::fromStdString(chosen.front().string()));
        lastFolders_[slot(kind)] = kind == Kind::folder ? first.absoluteFilePath() : first.absolutePath();
    }
    return chosen;
}

std::vector<std::filesystem::path> SorvikQtFileDialogs::chooseAudioFiles(const std::string& title) {
    QFileDialog* dialog = makeDialog(Kind::audio, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setNameFilter(audioNameFilter(text("Audio Files", "Ses Dosyaları")));
    dialog->setLabelText(QFileDialog::Accept, text("Import", "İçe Aktar"));
    return run(dialog, Kind::audio);
}

std::optional<std::filesystem::path> SorvikQtFileDialogs::chooseFolder(const std::string& prompt) {
    QFileDialog* dialog = makeDialog(Kind::folder, prompt);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (!prompt.empty()) dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(prompt));
    const auto chosen = run(dialog, Kind::folder);
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
}

std::optional<std::filesystem::path> SorvikQtFileDialogs::chooseProjectFile() {
    // No title or button text of its own: Qt's, in the interface language.
    QFileDialog* dialog = makeDialog(Kind::project, "");
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(text("Sorvik Projects", "Sorvik Projeleri") + " (*.json *.JSON)");
    const auto chosen = run(dialog, Kind::project);
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
}

std::optional<std::filesystem::path> SorvikQtFileDialogs::chooseSaveLocation(const SaveRequest& request) {
    const Kind kind = request.jsonOnly ? Kind::project : Kind::exportedAudio;
    // An empty title leaves Qt's own ("Save As", in the interface language).
    QFileDialog* dialog = makeDialog(kind, request.title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const QString proposed = QString::fromStdString(request.proposedName);
    if (request.jsonOnly) {
        dialog->setNameFilter(text("Sorvik Projects", "Sorvik Projeleri") + " (*.json *.JSON)");
        // A name typed without an ending still becomes a project file.
        dialog->setDefaultSuffix("sorvik.json");
    } else if (const QString suffix = QFileInfo(proposed).suffix(); !suffix.isEmpty()) {
        // The proposed name ends in the format being written: the panel offers that type.
        dialog->setNameFilter(typeNameFilter(suffix));
        dialog->setDefaultSuffix(suffix);
    }
    dialog->selectFile(proposed);
    if (!request.jsonOnly) dialog->setLabelText(QFileDialog::Accept, text("Save", "Kaydet"));
    const auto chosen = run(dialog, kind);
    if (chosen.empty()) return std::nullopt;
    return chosen.front();
}
