#pragma once

#include <QImage>
#include <QPushButton>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Http/ZarnHttpSession.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackKind.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackReceipt.hpp"
#include "ZarnKit/Cloud/ZarnFeedbackScreenshot.hpp"
#include "ZarnKit/Design/ZarnProductPalette.hpp"
#include "ZarnKit/System/ZarnAppVersion.hpp"

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

// The in-app feedback form: kind, e-mail, optional name, subject and details, up to five
// screenshots from the clipboard or image files, sent to the feedback service away from the GUI
// thread; the service's receipt then replaces the form. Laid out in the language's direction.
class ZarnFeedbackSheet : public QWidget {
public:
    using FilePicker = std::function<std::vector<std::filesystem::path>(QWidget* parent)>;

    ZarnFeedbackSheet(std::string appName, ZarnAppVersion version, ZarnProductPalette palette, ZarnLanguage language,
                      std::optional<std::string> baseURL, std::function<void()> onClose, QWidget* parent = nullptr);
    ~ZarnFeedbackSheet() override;

    // The open dialog by default (PNG, JPEG, WebP and GIF, several at once).
    void setFilePicker(FilePicker picker) { filePicker_ = std::move(picker); }
    // The real HTTP session by default.
    void setSession(std::shared_ptr<ZarnHttpSession> session) { session_ = std::move(session); }

    ZarnFeedbackKind kind() const noexcept { return kind_; }
    const std::vector<ZarnFeedbackScreenshot>& screenshots() const noexcept { return screenshots_; }
    bool isSubmitting() const noexcept { return isSubmitting_; }
    const std::optional<std::string>& errorMessage() const noexcept { return errorMessage_; }
    const std::optional<std::string>& statusHint() const noexcept { return statusHint_; }
    const std::optional<ZarnFeedbackReceipt>& receipt() const noexcept { return receipt_; }

    QAbstractButton* kindButton(ZarnFeedbackKind kind) const;
    QLineEdit* emailField() const noexcept { return email_; }
    QLineEdit* nameField() const noexcept { return name_; }
    QLineEdit* subjectField() const noexcept { return subject_; }
    QPlainTextEdit* detailsField() const noexcept { return details_; }
    QAbstractButton* pasteButton() const noexcept { return paste_; }
    QAbstractButton* chooseButton() const noexcept { return choose_; }
    QAbstractButton* browserButton() const noexcept { return browser_; }
    QAbstractButton* sendButton() const noexcept { return send_; }
    QAbstractButton* newNoteButton() const noexcept { return newNote_; }
    QAbstractButton* doneButton() const noexcept { return done_; }
    QAbstractButton* closeButton() const noexcept { return close_; }
    // The remove button of the screenshot at `index`, in attaching order.
    QAbstractButton* removeButton(std::size_t index) const;
    // Whether the tile at `index` shows a thumbnail.
    bool hasThumbnail(std::size_t index) const;

    void pasteFromClipboard();
    void pickScreenshotsFromDisk();
    // Attaches chosen files in order: a sixth is refused with the limit message and the rest left
    // unread; a file over the size limit is refused on its size alone, without reading it.
    void attachFiles(const std::vector<std::filesystem::path>& files);
    void submitFeedback();
    void sendAnotherNote();

    // "image/jpeg" for .jpg and .jpeg, "image/webp", "image/gif", else "image/png" (any case).
    static std::string mimeTypeForFile(const std::filesystem::path& file);
    // The image decoded at the size it is shown (cover-filled and cropped); null when the bytes
    // are no image.
    static QImage thumbnail(const std::string& data, QSize shown);
    static constexpr int thumbnailWidth = 112;
    static constexpr int thumbnailHeight = 68;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeComposer();
    QWidget* makeReceiptPage();
    void setKind(ZarnFeedbackKind kind);
    void refresh();
    void showPage(int index);
    void rebuildTiles();
    void finishSubmission(std::optional<ZarnFeedbackReceipt> receipt, std::string error);
    std::string text(const std::string& en, const std::string& tr) const;

    std::string appName_;
    ZarnAppVersion version_;
    ZarnProductPalette palette_;
    ZarnLanguage language_;
    std::optional<std::string> baseURL_;
    std::function<void()> onClose_;
    FilePicker filePicker_;
    std::shared_ptr<ZarnHttpSession> session_;
    // Lets a submission that outlives the form find out it is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    ZarnFeedbackKind kind_ = ZarnFeedbackKind::feature;
    std::vector<ZarnFeedbackScreenshot> screenshots_;
    bool isSubmitting_ = false;
    std::optional<std::string> errorMessage_;
    std::optional<std::string> statusHint_;
    std::optional<ZarnFeedbackReceipt> receipt_;
    std::map<std::string, QImage> thumbnails_;

    QWidget* background_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    std::vector<std::pair<ZarnFeedbackKind, QAbstractButton*>> kindCells_;
    QLineEdit* email_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLineEdit* subject_ = nullptr;
    QPlainTextEdit* details_ = nullptr;
    QAbstractButton* paste_ = nullptr;
    QAbstractButton* choose_ = nullptr;
    QAbstractButton* browser_ = nullptr;
    QPushButton* send_ = nullptr;
    QWidget* spinner_ = nullptr;
    QAbstractButton* newNote_ = nullptr;
    QAbstractButton* done_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QLabel* hint_ = nullptr;
    QWidget* tilesArea_ = nullptr;
    QHBoxLayout* tiles_ = nullptr;
    std::vector<QAbstractButton*> removeButtons_;
    std::vector<bool> tileHasThumbnail_;
    QWidget* errorRow_ = nullptr;
    QLabel* errorText_ = nullptr;
    QLabel* receiptMessage_ = nullptr;
    QLabel* receiptReference_ = nullptr;
    QLabel* receiptAttachments_ = nullptr;
};
