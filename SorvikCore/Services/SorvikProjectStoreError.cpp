#include "SorvikCore/Services/SorvikProjectStoreError.hpp"

#include "ZarnKit/Localization/ZarnText.hpp"

std::string SorvikProjectStoreError::localizedDescription(ZarnLanguage language) const {
    const std::string name = "\"" + path_.string() + "\"";
    switch (step_) {
    case Step::folder:
        return zarnText(description(), "Klasör oluşturulamadı: " + name + ".", language);
    case Step::encoding:
        return zarnText(description(), "Proje, JSON'un tutamayacağı bir sayı (sonsuz ya da tanımsız) içerdiği için "
                                       "kaydedilemiyor.",
                        language);
    case Step::heldElsewhere:
        return zarnText(description(), "Projeyi başka bir Sorvik stüdyosu açık tutuyor; otomatik kayıt yazılmadı.",
                        language);
    case Step::lockLost:
        return zarnText(description(),
                        "Bu stüdyo projenin kilidini artık tutmuyor (Projects klasörü silindi ya da değiştirildi); "
                        "başka bir stüdyonun projesinin üzerine yazmamak için otomatik kayıt durduruldu.",
                        language);
    case Step::setAside:
        return zarnText(description(), "Okunamayan otomatik kayıt başka bir ada taşınamadı: " + name + ".", language);
    case Step::write:
        return zarnText(description(), "Dosya yazılamadı: " + name + ".", language);
    }
    return description();
}
