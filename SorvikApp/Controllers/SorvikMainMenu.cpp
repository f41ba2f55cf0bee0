/*
 * Builds the studio's menus out of closures: a title, an enabled check or an action touches the
 * studio only when it is called, not while the menu is put together. The small helpers wrap the
 * shared pieces, and the public functions combine them into the lists and overrides they return.
 * The closures hold references to the delegate or its view model and own neither, so both must
 * outlive the menus. Import, demo, open and export go through showing(), while the playback, clip
 * and undo actions call the view model directly.
 */
#include "SorvikApp/Controllers/SorvikMainMenu.hpp"

#include <string>

#include "SorvikApp/Controllers/SorvikAppDelegate.hpp"
#include "SorvikApp/ViewModels/SorvikStudioViewModel.hpp"
#include "ZarnKit/Localization/ZarnText.hpp"

namespace SorvikMainMenu {

namespace {

using Title = ZarnMenuElement::TitleClosure;

// The closure owns both strings and picks one at each call, so a language change shows in the next
// title read without rebuilding the menu. The delegate is held by reference only.
Title title(SorvikAppDelegate& delegate, std::string en, std::string tr) {
    return [&delegate, en = std::move(en), tr = std::move(tr)] {
        return zarnText(en, tr, delegate.viewModel().language.get());
    };
}

// Arguments are taken by value and moved on, so a caller can pass a temporary or keep its own
// copy, as studioMenu does with its named titles. An empty key gives an item without a key of its
// own, like the podcast demo.
ZarnMenuElement item(Title itemTitle, std::string key, Qt::KeyboardModifiers modifiers, bool skipWhenEditingText,
                     ZarnMenuElement::Action action) {
    return ZarnMenuElement::item(std::move(itemTitle), std::move(key), modifiers, {}, {}, skipWhenEditingText,
                                 std::move(action));
}

// The action after the studio window came forward.
ZarnMenuElement::Action showing(SorvikAppDelegate& delegate, std::function<void(SorvikStudioViewModel&)> action) {
    // The view model is fetched when the item is chosen, after the window call, so panels and
    // sheets started by the action come up with the studio window already requested.
    return [&delegate, action = std::move(action)] {
        delegate.openStudioWindow();
        action(delegate.viewModel());
    };
}

} // namespace

std::vector<ZarnMenuElement> fileItems(SorvikAppDelegate& delegate) {
    // Used by Save Project As alone, which skips showing() and so does not call for the studio
    // window first.
    SorvikStudioViewModel& model = delegate.viewModel();
    return {
        item(title(delegate, "Import Audio File\u2026", "Ses Dosyası İçe Aktar\u2026"), "o", Qt::ControlModifier, false,
             showing(delegate, [](SorvikStudioViewModel& m) { m.openImportFilePanel(); })),
        item(title(delegate, "Generate Podcast Demo WAV", "Podcast Demo WAV Oluştur"), "", Qt::ControlModifier, false,
             showing(delegate, [](SorvikStudioViewModel& m) { m.loadPodcastDemo(); })),
        ZarnMenuElement::divider({}),
        item(title(delegate, "Open Project\u2026", "Proje Aç\u2026"), "o", Qt::ShiftModifier | Qt::ControlModifier,
             false, showing(delegate, [](SorvikStudioViewModel& m) { m.openProjectPanel(); })),
        item(title(delegate, "Save Project As\u2026", "Projeyi Farklı Kaydet\u2026"), "s",
             Qt::ShiftModifier | Qt::ControlModifier, false, [&model] { model.saveProjectAs(); }),
        ZarnMenuElement::divider({}),
        item(title(delegate, "Bounce & Master Export\u2026", "Master Dışa Aktar\u2026"), "e", Qt::ControlModifier,
             false, showing(delegate, [](SorvikStudioViewModel& m) { m.isExportSheetPresented.set(true); })),
    };
}

ZarnEditMenuOverrides editOverrides(SorvikAppDelegate& delegate) {
    SorvikStudioViewModel& model = delegate.viewModel();
    ZarnEditMenuOverrides overrides;
    overrides.undo = [&model] { model.undo(); };
    // Asked anew at each call, because the undo history changes after the menu is built. Cut,
    // copy, paste and duplicate get no such check here; their calls go to the view model whatever
    // is selected.
    overrides.canUndo = [&model] { return model.undoManager().canUndo(); };
    overrides.redo = [&model] { model.redo(); };
    overrides.canRedo = [&model] { return model.undoManager().canRedo(); };
    overrides.cut = [&model] { model.cutSelectedClip(); };
    overrides.copy = [&model] { model.copySelectedClip(); };
    overrides.paste = [&model] { model.pasteClipboardClip(); };
    overrides.duplicate = [&model] { model.duplicateSelectedClip(); };
    return overrides;
}

ZarnCustomMenu studioMenu(SorvikAppDelegate& delegate) {
    SorvikStudioViewModel& model = delegate.viewModel();
    // Names what a click will do, not the current state: while isPlaying is true it reads "Pause".
    // The item's action tests the same flag again when chosen, so it follows the state at that
    // moment even if playback ended after the title was read.
    const Title playTitle = [&model] {
        return model.isPlaying.get() ? zarnText("Pause", "Duraklat", model.language.get())
                                     : zarnText("Play", "Oynat", model.language.get());
    };
    const Title recordTitle = [&model] {
        return model.isRecording.get()
                   ? zarnText("Stop Microphone Recording", "Mikrofon Kaydını Durdur", model.language.get())
                   : zarnText("Record Microphone", "Mikrofon Kaydet", model.language.get());
    };
    // Items on a key without Control pass true for skipWhenEditingText, since space, return, "r",
    // "s" and Shift with backspace are also typing keys. Items with Control pass false. So plain
    // "s" splits a clip, while Control+Shift+S in the File items saves the project.
    return ZarnCustomMenu(
        "Studio",
        {
            item(playTitle, " ", Qt::NoModifier, true,
                 [&model] { model.isPlaying.get() ? model.pause() : model.play(); }),
            item(title(delegate, "Stop & Rewind", "Durdur ve Başa Sar"), "\r", Qt::NoModifier, true,
                 [&model] { model.stop(); }),
            item(recordTitle, "r", Qt::NoModifier, true,
                 [&model] { model.toggleRecording(); }),
            ZarnMenuElement::divider({}),
            item(title(delegate, "Split Clip at Playhead", "Klibi Oynatma Konumunda Böl"), "s", Qt::NoModifier, true,
                 [&model] { model.splitAtPlayhead(); }),
            item(title(delegate, "Ripple Delete Clip", "Boşluğu Kapatarak Sil"), "\b", Qt::ShiftModifier, true,
                 [&model] { model.deleteSelectedClip(true); }),
            ZarnMenuElement::divider({}),
            item(title(delegate, "Auto-Normalize (-16 LUFS)", "Otomatik Normalize (-16 LUFS)"), "n",
                 Qt::AltModifier | Qt::ControlModifier, false,
                 [&model] { model.applyOneClickAutoNormalize(std::nullopt); }),
            // Enabled during a rescan too: the view model cuts once the scan is in.
            item(title(delegate, "Trim All Detected Silences", "Tüm Sessizlikleri Kes"), "t",
                 Qt::AltModifier | Qt::ControlModifier, false, [&model] { model.rippleTrimAllDetectedSilences(); }),
            ZarnMenuElement::divider({}),
            item(title(delegate, "Open Sorvik Studio", "Sorvik Stüdyoyu Aç"), "1", Qt::ControlModifier, false,
                 [&delegate] { delegate.openStudioWindow(); }),
        });
}

// Acts at once instead of returning a closure. The sheet is requested through a view model flag,
// the same way the export item does it.
void openSettings(SorvikAppDelegate& delegate) {
    delegate.openStudioWindow();
    delegate.viewModel().isSettingsSheetPresented.set(true);
}

} // namespace SorvikMainMenu
