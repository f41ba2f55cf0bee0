/*
 * Looks up a translation by exact string first and by template second. The constructor files
 * templates under up to three characters of their leading or trailing fixed text and sorts each
 * list by weight, so lookup tries only those whose edge agrees with the text. The maps are filled
 * once, and lookup only reads them.
 */
#include "ZarnKit/Localization/LoadedLanguageCatalog.hpp"

#include <algorithm>

namespace {

std::optional<std::string> probe(const LoadedLanguageCatalog::TemplateIndex& index, std::string_view key,
                                 const ZarnGraphemeText& text) {
    const auto found = index.find(std::string(key));
    if (found == index.end()) return std::nullopt;
    for (const auto& compiled : found->second) {
        if (auto result = compiled.apply(text)) return result;
    }
    return std::nullopt;
}

} // namespace

LoadedLanguageCatalog::LoadedLanguageCatalog(std::map<std::string, std::string> strings,
                                             const std::map<std::string, std::string>& templates) {
    for (auto& [key, value] : strings) strings_.emplace(key, std::move(value));
    for (const auto& [source, target] : templates) {
        if (target.empty()) continue;
        auto compiled = CompiledTemplate::compile(source, target);
        if (!compiled) continue;
        const ZarnGraphemeText first(compiled->sourceLiterals().front());
        const ZarnGraphemeText last(compiled->sourceLiterals().back());
        // Two characters are the least that can serve as a key; a template with shorter text at
        // both ends is not indexed, so lookup cannot match it.
        if (first.count() >= 2) {
            byPrefix_[std::string(first.prefix(3))].push_back(std::move(*compiled));
        } else if (last.count() >= 2) {
            bySuffix_[std::string(last.suffix(3))].push_back(std::move(*compiled));
        }
    }
    for (auto* index : {&byPrefix_, &bySuffix_}) {
        for (auto& [key, list] : *index) {
            // Heavier templates come first because probe returns the first that applies, which
            // prefers the more specific pattern.
            std::stable_sort(list.begin(), list.end(), [](const CompiledTemplate& left, const CompiledTemplate& right) {
                return left.literalWeight() > right.literalWeight();
            });
        }
    }
}

std::optional<std::string> LoadedLanguageCatalog::lookup(std::optional<std::string_view> key,
                                                         std::string_view english) const {
    if (key) {
        const auto found = strings_.find(*key);
        // An empty translation counts as missing and lets the English text be tried.
        if (found != strings_.end() && !found->second.empty()) return found->second;
    }
    const auto found = strings_.find(english);
    if (found != strings_.end() && !found->second.empty()) return found->second;
    if (byPrefix_.empty() && bySuffix_.empty()) return std::nullopt;

    const ZarnGraphemeText text(english);
    if (text.count() < 3) return std::nullopt;
    if (!byPrefix_.empty()) {
        // Keys may be two characters long: a template "x {0}" is filed under "x ", so "x 12"
        // misses with "x 1" and hits with the shorter prefix.
        for (std::size_t length : {3u, 2u}) {
            if (auto result = probe(byPrefix_, text.prefix(length), text)) return result;
        }
    }
    if (!bySuffix_.empty()) {
        for (std::size_t length : {3u, 2u}) {
            if (auto result = probe(bySuffix_, text.suffix(length), text)) return result;
        }
    }
    return std::nullopt;
}
