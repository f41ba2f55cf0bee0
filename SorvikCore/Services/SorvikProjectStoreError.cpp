/*
 * Words failed project saves in English and Turkish. Each error stores an English description when
 * it is built; localizedDescription later picks the text by step and hands that description to
 * zarnText as the English half. Folder failures with a known cause take both languages from
 * folderText, so the stored description and the displayed sentence agree.
 */
#include "SorvikCore/Services/SorvikProjectStoreError.hpp"

#include "ZarnKit/Localization/ZarnText.hpp"

namespace {

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

// What is wrong with the folder, in English and Turkish; nothing for an unknown cause.
std::string folderText(SorvikProjectStoreError::Cause cause, const std::filesystem::path& path, ZarnLanguage language) {
    using Cause = SorvikProjectStoreError::Cause;
    const std::string name = quoted(path);
    const std::string above = quoted(path.parent_path());
    switch (cause) {
    // Falls through to the empty string at the end, which unusableFolder takes as the sign to use
    // the system's reason.
    case Cause::unknown:
        break;
    case Cause::fileInTheWay:
        return zarnText("Could not create the folder " + name + ": a file of that name is in the way.",
                        name + " klasörü oluşturulamadı: bu adda bir dosya var.", language);
    case Cause::brokenLink:
        return zarnText("Could not create the folder " + name + ": it is a link to something that does not exist.",
                        name + " klasörü oluşturulamadı: bu ad, var olmayan bir yeri gösteren bir bağlantı.", language);
    case Cause::notWritable:
        return zarnText("Could not create the folder " + name + ": there is no permission to write in " + above + ".",
                        name + " klasörü oluşturulamadı: " + above + " klasörüne yazma izni yok.", language);
    case Cause::readOnly:
        return zarnText("Could not create the folder " + name + ": " + above + " is on a read-only file system.",
                        name + " klasörü oluşturulamadı: " + above + " salt okunur bir dosya sisteminde.", language);
    case Cause::notReadable:
        return zarnText("Could not open the folder " + name + ": there is no permission to open it.",
                        name + " klasörü açılamadı: açma izni yok.", language);
    }
    return {};
}

} // namespace

SorvikProjectStoreError SorvikProjectStoreError::unusableFolder(Cause cause, const std::filesystem::path& path,
                                                                std::string systemReason) {
    // English whatever the interface language, because the result becomes description().
    const std::string english = folderText(cause, path, ZarnLanguage::en);
    SorvikProjectStoreError error(Step::folder, path, english.empty() ? std::move(systemReason) : english);
    // The constructor leaves the cause unknown. Without this line localizedDescription would give
    // the general Turkish sentence even for a cause that folderText can explain.
    error.cause_ = cause;
    return error;
}

std::string SorvikProjectStoreError::localizedDescription(ZarnLanguage language) const {
    const std::string name = quoted(path_);
    switch (step_) {
    case Step::folder:
        // A known cause is worded afresh from cause_ and path_; the stored description serves only
        // the unknown one below.
        if (cause_ != Cause::unknown) return folderText(cause_, path_, language);
        return zarnText(description(), "Klasör oluşturulamadı: " + name + ".", language);
    case Step::encoding:
        return zarnText(description(), "Proje, JSON'un tutamayacağı bir sayı (sonsuz ya da tanımsız) içerdiği için "
                                       "kaydedilemiyor.",
                        language);
    case Step::heldElsewhere:
        return zarnText(description(), "Projeyi başka bir Sorvik stüdyosu açık tutuyor; otomatik kayıt yazılmadı.",
                        language);
    case Step::setAside:
        return zarnText(description(), "Okunamayan otomatik kayıt başka bir ada taşınamadı: " + name + ".", language);
    case Step::write:
        return zarnText(description(), "Dosya yazılamadı: " + name + ".", language);
    }
    // Every listed step returns above, so only a value outside them gets here. A step added
    // without its own case would show English in both languages.
    return description();
}
