/*
 * Builds JavaScript that reads or operates a web page, judges whether an action looks risky, and
 * turns a snapshot's JSON into compact text. The script builders put their arguments as constants
 * ahead of a fixed body and wrap both in a function that returns a JSON string. State between
 * scripts lives on the page's window: a snapshot stores its numbered elements there, and inspect,
 * click and fill look those numbers up, so a snapshot has to run first. Nothing here runs a
 * script, and the builders do not consult the risk check; a caller has to ask it separately.
 */
#include "ZarnKit/Cloud/ZarnWebPageAgentBridge.hpp"

#include <algorithm>
#include <vector>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Platform/JSON/ZarnJSON.hpp"
#include "ZarnKit/Localization/ZarnUnicodeText.hpp"

namespace ZarnWebPageAgentBridge {
namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Compares against text whose punctuation is still in place, so a pattern also counts right after
// "=" or between double quotes, as in an attribute selector. With the pattern "send", both "press
// send now" and "[name=send]" match, while "resend" does not. The "=" form is bounded on the left
// only.
bool matchesBlankSeparated(std::string_view text, std::string_view pattern) {
    const std::string padded = " " + std::string(pattern) + " ";
    return text == pattern || contains(text, padded) || text.starts_with(std::string(pattern) + " ") ||
           text.ends_with(" " + std::string(pattern)) || contains(text, "=" + std::string(pattern)) ||
           contains(text, "\"" + std::string(pattern) + "\"");
}

// Every run of characters that are neither letters nor digits becomes one blank,
// with one blank at each end, so a pattern matches as " pattern ".
std::string wordBoundedText(std::string_view text) {
    // Starting with a blank gives the leading boundary and also keeps back() valid on the first
    // pass. "Send-now!" becomes " Send now ", and empty text stays a single blank.
    std::string words = " ";
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 codePoint = 0;
        // Moves offset past one whole code point and yields a negative value for ill-formed UTF-8,
        // which then separates words like punctuation does. The bytes from start to offset are
        // therefore exactly one character.
        U8_NEXT(text.data(), offset, length, codePoint);
        if (codePoint >= 0 && u_isalnum(codePoint)) {
            words.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(offset - start)));
        } else if (words.back() != ' ') {
            words.push_back(' ');
        }
    }
    if (words.back() != ' ') words.push_back(' ');
    return words;
}

// Clamping keeps a caller's number within what the script is meant to handle: 5 with the range 10
// to 200 gives "10". std::clamp requires low not to exceed high.
std::string integerLiteral(std::int64_t value, std::int64_t low, std::int64_t high) {
    return std::to_string(std::clamp(value, low, high));
}

// The literal goes into the script as source text, unescaped. It must already be valid JavaScript:
// a clamped number, true or false, or the result of jsonStringLiteral.
std::string constant(std::string_view name, const std::string& literal) {
    return "  const " + std::string(name) + " = " + literal + ";\n";
}

// The function scope keeps the constants and helpers out of the page's globals, so running a
// second script on the same page does not redeclare them. The call's return value becomes the
// value of the whole script.
std::string wrap(const std::string& constants, std::string_view body) {
    return "(function() {\n" + constants + std::string(body) + "})();";
}

// Shared by inspect, click and fill.
constexpr std::string_view lookupFunctions = R"JS(
  function normalizeRef(target) {
    const text = String(target == null ? '' : target);
    return /^@\d+$/.test(text) ? '@e' + text.slice(1) : text;
  }
  function findEl(target) {
    if (!target) return null;
    const ref = normalizeRef(target);
    const refs = window.__zarnRefMap;
    if (ref.charAt(0) === '@' && refs instanceof Map && refs.has(ref)) {
      const stored = refs.get(ref);
      return stored && stored.isConnected ? stored : null;
    }
    if (ref.slice(0, 5).toLowerCase() === 'text=') {
      const needle = ref.slice(5).trim().toLowerCase();
      let best = null;
      let bestLength = 0;
      const candidates = document.querySelectorAll('a, button, [role="button"], [role="listitem"], [role="row"], span, div');
      for (const candidate of candidates) {
        const text = String(candidate.innerText || candidate.getAttribute('aria-label') || '')
          .replace(/\s+/g, ' ').trim().toLowerCase();
        if (!text) continue;
        if (text === needle) return candidate;
        if (text.indexOf(needle) >= 0 && (best === null || text.length < bestLength)) {
          best = candidate;
          bestLength = text.length;
        }
      }
      return best;
    }
    try { return document.querySelector(ref); } catch (error) { return null; }
  }
)JS";

// Shared by click and fill. The ring lies 3 pixels outside the element, so a box at left 100 with
// width 50 gives left 97 and width 56; fixed positioning matches the viewport coordinates of
// getBoundingClientRect. It ignores the pointer and replaces an earlier ring. The fade starts at
// 1250 ms and takes 350 ms, so removal at 1650 ms comes after it. Errors are swallowed, because a
// failed decoration must not stop the action.
constexpr std::string_view highlightFunction = R"JS(
  function showHighlightRing(element, badge) {
    try {
      const box = element && element.getBoundingClientRect ? element.getBoundingClientRect() : null;
      if (!box || !document.body || box.width < 2 || box.height < 2) return;
      let old;
      while ((old = document.getElementById('__zarnAgentHighlightRing'))) old.remove();
      const ring = document.createElement('div');
      ring.id = '__zarnAgentHighlightRing';
      const style = ring.style;
      style.display = 'block';
      style.position = 'fixed';
      style.left = Math.max(0, box.left - 3) + 'px';
      style.top = Math.max(0, box.top - 3) + 'px';
      style.width = (box.width + 6) + 'px';
      style.height = (box.height + 6) + 'px';
      style.border = '2px solid #38E8FF';
      style.borderRadius = '8px';
      style.boxShadow = '0 0 0 3px rgba(56,232,255,0.22), 0 4px 16px rgba(0,0,0,0.28)';
      style.pointerEvents = 'none';
      style.zIndex = '2147483647';
      style.transition = 'opacity 0.35s ease-out';
      if (badge) {
        const pill = document.createElement('div');
        pill.textContent = 'AI · ' + String(badge).slice(0, 36);
        const pillStyle = pill.style;
        pillStyle.position = 'absolute';
        pillStyle.left = '0px';
        pillStyle.top = '-22px';
        pillStyle.background = '#071921';
        pillStyle.color = '#38E8FF';
        pillStyle.border = '1px solid rgba(56,232,255,0.65)';
        pillStyle.borderRadius = '999px';
        pillStyle.padding = '2px 8px';
        pillStyle.font = '600 10px -apple-system,BlinkMacSystemFont,sans-serif';
        pillStyle.whiteSpace = 'nowrap';
        pillStyle.boxShadow = '0 2px 8px rgba(0,0,0,0.35)';
        ring.appendChild(pill);
      }
      document.body.appendChild(ring);
      setTimeout(function() { try { ring.style.opacity = '0'; } catch (error) {} }, 1250);
      setTimeout(function() { try { ring.remove(); } catch (error) {} }, 1650);
    } catch (error) {}
  }
)JS";

// Numbers the visible matches "@e1", "@e2" and so on across the document and its open shadow
// roots, and replaces the page's ref map, so refs from an earlier snapshot lose their meaning.
// Values of password, one-time-code and card fields appear as bullets. A diff is given only when
// the previous snapshot had the same URL. It compares whole lines, ref included: a button that
// moves from "@e2" to "@e3" counts as one added and one removed. Full text is cut at its end,
// added text at its start.
constexpr std::string_view snapshotBody = R"JS(
  function clean(value, limit) {
    let text = String(value == null ? '' : value).replace(/\s+/g, ' ').trim();
    if (text.length > limit) text = text.slice(0, limit) + '…';
    return text;
  }
  function collectDeepRoots() {
    const roots = [document];
    for (let index = 0; index < roots.length && roots.length < 40; index++) {
      let elements;
      try { elements = roots[index].querySelectorAll('*'); } catch (error) { continue; }
      for (const element of elements) {
        const shadow = element.shadowRoot;
        if (shadow && roots.indexOf(shadow) < 0) roots.push(shadow);
      }
    }
    return roots;
  }
  function isVisible(element) {
    const box = element.getBoundingClientRect ? element.getBoundingClientRect() : null;
    if (!box) return false;
    const style = window.getComputedStyle ? window.getComputedStyle(element) : null;
    if (!style || style.display === 'none' || style.visibility === 'hidden' || parseFloat(style.opacity) === 0) return false;
    return box.width > 1 && box.height > 1;
  }
  function isSecretField(tag, type, element) {
    if (type === 'password') return true;
    const tokens = String(element.getAttribute('autocomplete') || '').toLowerCase().split(/\s+/);
    return tokens.some(function(token) { return token === 'one-time-code' || token.indexOf('cc-') === 0; });
  }
  function textLinesOf(text) {
    return String(text == null ? '' : text).split(/[\r\n]+/)
      .map(function(line) { return line.replace(/\s+/g, ' ').trim(); })
      .filter(function(line) { return line.length > 0; });
  }
  const selectorMap = {
    all: 'a[href], button, input, textarea, select, [role="button"], [role="textbox"], [role="listitem"], [role="row"], [contenteditable="true"], [tabindex="0"]',
    forms: 'input, textarea, select, [role="textbox"], [contenteditable="true"], button[type="submit"]',
    buttons: 'button, [role="button"], input[type="submit"], input[type="button"]',
    links: 'a[href]'
  };
  const selector = Object.prototype.hasOwnProperty.call(selectorMap, MODE) ? selectorMap[MODE] : selectorMap.all;
  const refMap = new Map();
  window.__zarnRefMap = refMap;
  const seen = new Set();
  const elementLines = [];
  const roots = collectDeepRoots();
  outer: for (const root of roots) {
    let matches;
    try { matches = root.querySelectorAll(selector); } catch (error) { continue; }
    for (const element of matches) {
      if (elementLines.length >= MAX_NODES) break outer;
      if (seen.has(element)) continue;
      seen.add(element);
      if (!isVisible(element)) continue;
      const tag = String(element.tagName || '').toLowerCase();
      const type = String(element.getAttribute('type') || '').toLowerCase();
      const role = element.getAttribute('role') || '';
      const aria = clean(element.getAttribute('aria-label') || element.getAttribute('title'), 80);
      const placeholder = clean(element.getAttribute('placeholder'), 60);
      const text = clean(element.innerText || element.textContent, 90);
      let value = '';
      if (tag === 'input' || tag === 'textarea' || tag === 'select') {
        const raw = element.value == null ? '' : String(element.value);
        value = isSecretField(tag, type, element) ? (raw ? '••••' : '') : clean(raw, 60);
      }
      const label = aria || text || placeholder || element.getAttribute('data-testid') || '';
      const editable = element.isContentEditable === true;
      if (!label && tag !== 'input' && tag !== 'textarea' && !editable) continue;
      let kind = tag;
      if (editable || role === 'textbox') kind = 'textbox';
      else if (role === 'button') kind = 'button';
      else if (tag === 'input' && type) kind = 'input:' + type;
      const ref = '@e' + (elementLines.length + 1);
      refMap.set(ref, element);
      let line = ref + ' [' + kind + ']';
      if (label) line += ' "' + label + '"';
      if (value) line += ' val="' + value + '"';
      if (element.disabled === true || element.getAttribute('aria-disabled') === 'true') line += ' (disabled)';
      elementLines.push(line);
    }
  }
  let pageText = '';
  try {
    const main = document.querySelector('main, [role="main"], #main') || document.body;
    pageText = main ? main.innerText : '';
  } catch (error) { pageText = ''; }
  const textLines = textLinesOf(pageText);
  let bodyText = textLines.join('\n');
  if (bodyText.length > MAX_TEXT) bodyText = bodyText.slice(0, MAX_TEXT) + '\n…[truncated]';
  const title = String(document.title || '');
  const url = String(location.href || '');
  const previous = window.__zarnLastSnapshot;
  window.__zarnLastSnapshot = { url: url, title: title, elements: elementLines, lines: textLines };
  if (DIFF && previous && previous.url === url) {
    const previousElements = new Set(previous.elements || []);
    const currentElements = new Set(elementLines);
    const previousLines = new Set(previous.lines || []);
    const addedElements = elementLines.filter(function(line) { return !previousElements.has(line); });
    const removedCount = (previous.elements || []).filter(function(line) { return !currentElements.has(line); }).length;
    let addedText = textLines.filter(function(line) { return !previousLines.has(line); }).join('\n');
    if (addedText.length > MAX_TEXT) addedText = addedText.slice(addedText.length - MAX_TEXT);
    const unchanged = addedElements.length === 0 && removedCount === 0 && addedText.length === 0 && previous.title === title;
    return JSON.stringify({ ok: true, isDiff: true, unchanged: unchanged, title: title, url: url,
      nodeCount: elementLines.length, addedElements: addedElements, removedCount: removedCount, addedText: addedText });
  }
  return JSON.stringify({ ok: true, isDiff: false, title: title, url: url, nodeCount: elementLines.length,
    elements: elementLines, text: bodyText });
)JS";

// Keeps the last MAX characters, unlike the full snapshot, which keeps the first ones, so the
// bottom of a long conversation survives. The selector list yields whichever match comes first in
// the document, not in the list.
constexpr std::string_view extractTextBody = R"JS(
  let root = null;
  try {
    root = document.querySelector('#main, main, [role="main"], .messages-layout, [data-testid="conversation-panel-messages"]') || document.body;
  } catch (error) { root = document.body; }
  const lines = String(root && root.innerText != null ? root.innerText : '').split(/[\r\n]+/)
    .map(function(line) { return line.replace(/\s+/g, ' ').trim(); })
    .filter(function(line) { return line.length > 0; });
  let text = lines.join('\n');
  if (text.length > MAX) text = text.slice(text.length - MAX);
  return JSON.stringify({ ok: true, title: String(document.title || ''), url: String(location.href || ''), text: text });
)JS";

// Relies on findEl, which accepts a snapshot ref ("@12" is read as "@e12"), "text=" with a
// caption, or a CSS selector. A caption prefers an exact match, then the shortest text that
// contains it. A ref whose element has left the page gives null. Only refs reach into shadow
// roots, since the other two forms search the document alone.
constexpr std::string_view inspectBody = R"JS(
  const element = findEl(TARGET);
  if (!element) return JSON.stringify({ ok: false, found: false, label: '' });
  const label = [element.getAttribute('aria-label'), element.getAttribute('title'), element.getAttribute('data-testid'),
    String(element.innerText || '').slice(0, 80)].filter(function(part) { return !!part; }).join(' ');
  return JSON.stringify({ ok: true, found: true, tag: String(element.tagName || '').toLowerCase(), label: label });
)JS";

// The order matters: scrolling comes before the ring, which is placed from the element's position
// on screen, and the caption is read before the click, which may change or remove the element.
// Failures to scroll or focus are ignored; only a missing target or an error thrown by click() is
// reported.
constexpr std::string_view clickBody = R"JS(
  const element = findEl(TARGET);
  if (!element) return JSON.stringify({ ok: false, error: 'Target not found: ' + TARGET });
  try { element.scrollIntoView({ behavior: 'instant', block: 'center', inline: 'center' }); } catch (error) {}
  try { element.focus(); } catch (error) {}
  const resolved = String(element.getAttribute('aria-label') || element.innerText || element.tagName || '')
    .replace(/\s+/g, ' ').trim().slice(0, 80);
  showHighlightRing(element, BADGE || resolved || 'Click');
  try {
    element.click();
  } catch (error) {
    return JSON.stringify({ ok: false, error: String(error) });
  }
  return JSON.stringify({ ok: true, clicked: resolved });
)JS";

// When the target is not found, the composer selectors are tried in their listed order and the
// first hit is filled instead. In an editable element the whole content is selected first, so the
// inserted text replaces it; if the insert command is refused or throws, the text is set directly
// and an input event tells the page. Inputs and text areas get both input and change events. The
// reported length counts UTF-16 units.
constexpr std::string_view fillBody = R"JS(
  let element = findEl(TARGET);
  if (!element) {
    const composers = ['footer [contenteditable="true"][role="textbox"]', '[data-testid="conversation-compose-box-input"]',
      '#editable-message-text', '[role="textbox"][contenteditable="true"]', 'textarea', 'input[type="text"]', 'input[type="search"]'];
    for (const composer of composers) {
      element = document.querySelector(composer);
      if (element) break;
    }
  }
  if (!element) return JSON.stringify({ ok: false, error: 'Input element not found: ' + TARGET });
  try { element.scrollIntoView({ behavior: 'instant', block: 'center' }); } catch (error) {}
  try { element.focus(); } catch (error) {}
  showHighlightRing(element, BADGE || 'Draft');
  const tag = String(element.tagName || '').toLowerCase();
  if (element.isContentEditable) {
    try {
      const selection = window.getSelection();
      const range = document.createRange();
      range.selectNodeContents(element);
      selection.removeAllRanges();
      selection.addRange(range);
      if (!document.execCommand('insertText', false, VALUE)) {
        element.textContent = VALUE;
        element.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: VALUE }));
      }
    } catch (error) {
      element.textContent = VALUE;
      element.dispatchEvent(new Event('input', { bubbles: true }));
    }
    return JSON.stringify({ ok: true, mode: 'contenteditable', length: VALUE.length });
  }
  if (tag === 'input' || tag === 'textarea') {
    // Through the prototype's setter, so frameworks that wrap the property see the change.
    const prototype = tag === 'input' ? window.HTMLInputElement.prototype : window.HTMLTextAreaElement.prototype;
    const descriptor = Object.getOwnPropertyDescriptor(prototype, 'value');
    if (descriptor && descriptor.set) descriptor.set.call(element, VALUE);
    else element.value = VALUE;
    element.dispatchEvent(new Event('input', { bubbles: true }));
    element.dispatchEvent(new Event('change', { bubbles: true }));
    return JSON.stringify({ ok: true, mode: tag, length: VALUE.length });
  }
  return JSON.stringify({ ok: false, error: 'Target is not an editable field (' + tag + ')' });
)JS";

// The events go to the focused element, or to the body without one, so a click or fill that sets
// the focus should come first. They reach the page's listeners, but browsers do not type text in
// response to events made by a script.
constexpr std::string_view pressKeyBody = R"JS(
  const target = document.activeElement || document.body;
  ['keydown', 'keypress', 'keyup'].forEach(function(type) {
    if (target) target.dispatchEvent(new KeyboardEvent(type, { key: KEY, code: KEY, bubbles: true, cancelable: true }));
  });
  return JSON.stringify({ ok: true, key: KEY });
)JS";

// A direction other than top, bottom or up scrolls down. Progress is the share of the scrollable
// distance: scrollTop 300 with heights 1500 and 900 gives 300 / 600, or 50. The minimum of 1
// avoids dividing by zero when the content fits, which gives 0. Instant scrolling lets the
// position be read right after an up or down step.
constexpr std::string_view scrollBody = R"JS(
  const scroller = document.querySelector('[data-testid="conversation-panel-messages"], .MessageList, [role="main"], main') ||
    document.scrollingElement || document.documentElement;
  if (!scroller) return JSON.stringify({ ok: false, error: 'No scrollable container' });
  if (DIR === 'top') scroller.scrollTop = 0;
  else if (DIR === 'bottom') scroller.scrollTop = scroller.scrollHeight;
  else if (DIR === 'up') scroller.scrollBy({ top: -PX, behavior: 'instant' });
  else scroller.scrollBy({ top: PX, behavior: 'instant' });
  const progress = Math.round(scroller.scrollTop / Math.max(1, scroller.scrollHeight - scroller.clientHeight) * 100);
  return JSON.stringify({ ok: true, direction: DIR, progressPercent: progress });
)JS";

// The fallback also covers a key that is present with null or another type, so get() is not
// reached with a value it would throw on.
std::string stringOr(const nlohmann::json& object, const char* key, std::string fallback) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : fallback;
}

// A list whose entries are all strings, else none.
std::vector<std::string> stringList(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array()) return {};
    std::vector<std::string> list;
    for (const auto& entry : *found) {
        // One entry of another type discards the entries collected so far, so a caller sees a
        // whole list or an empty one.
        if (!entry.is_string()) return {};
        list.push_back(entry.get<std::string>());
    }
    return list;
}

// Empty both for a missing key and when wholeNumber yields nothing, so callers supply the default
// for either case.
std::optional<std::int64_t> integerOf(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    return ZarnJSON::wholeNumber(*found);
}

bool isTrue(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

} // namespace

// Serializes a one-element array and cuts off its brackets: ["ab"] becomes "ab" with its quotes,
// and the JSON escapes keep quotes and line breaks in the text from ending the literal early.
std::string jsonStringLiteral(std::string_view text) {
    try {
        const std::string array = ZarnJSON::compact(nlohmann::json::array({std::string(text)}));
        // The shortest array that holds a string is [""], 4 characters long; anything shorter has
        // no literal to cut out.
        if (array.size() < 4) return "\"\"";
        return array.substr(1, array.size() - 2);
    } catch (...) {
        // A failure to serialize yields an empty literal, so the script stays valid JavaScript and
        // the builders need no error path.
        return "\"\"";
    }
}

// Tests the target, label and element text together in two passes: send markers count anywhere,
// even inside a word, while button patterns need word boundaries. The text is lower-cased and the
// two lists are not, so their entries have to be lower-case to match.
bool isRiskyAction(std::string_view target, const std::optional<std::string>& label,
                   const std::optional<std::string>& resolvedElementText) {
    // The blanks keep the end of one part from fusing with the start of the next into a word that
    // neither contains. Absent parts leave only blanks, which the trimming below removes.
    const std::string joined = std::string(target) + " " + label.value_or("") + " " + resolvedElementText.value_or("");
    std::string text = ZarnUnicodeText::trimmed(ZarnUnicodeText::lowercased(joined));
    if (text.empty()) return false;
    // Upper-case Turkish "İ" lower-cases to "i" and a combining dot above, which
    // would hide "SİL" or "ŞİKAYET" (as a Turkish page's upper-case style shows them).
    for (std::size_t found; (found = text.find("i\xCC\x87")) != std::string::npos;) text.erase(found + 1, 2);
    for (const auto marker : sendMarkers) {
        if (contains(text, marker)) return true;
    }
    // Has to follow the removal of the combining dot above: that mark is neither letter nor digit,
    // so it would split the word in two.
    const std::string words = wordBoundedText(text);
    for (const auto pattern : riskyButtonPatterns) {
        // Both forms are needed. The first sees punctuation, which a pattern may itself contain;
        // the second finds words joined by it, so "send-button" becomes " send button " and
        // matches "send".
        if (matchesBlankSeparated(text, pattern) || contains(words, " " + std::string(pattern) + " ")) return true;
    }
    return false;
}

// MODE picks the set of selectors, and an unknown mode falls back to all of them. Even with diff
// off the script stores its result on the page, so a later diff has something to compare with.
std::string snapshotScript(std::int64_t maxNodes, std::int64_t maxTextChars, std::string_view mode, bool diff) {
    return wrap(constant("MAX_NODES", integerLiteral(maxNodes, 10, 200)) +
                    constant("MAX_TEXT", integerLiteral(maxTextChars, 400, 16000)) +
                    constant("MODE", jsonStringLiteral(mode)) + constant("DIFF", diff ? "true" : "false"),
                snapshotBody);
}

std::string extractTextScript(std::int64_t maxChars) {
    return wrap(constant("MAX", integerLiteral(maxChars, 500, 20000)), extractTextBody);
}

std::string inspectTargetScript(std::string_view target) {
    return wrap(constant("TARGET", jsonStringLiteral(target)), std::string(lookupFunctions) + std::string(inspectBody));
}

// Without a label the badge is empty, and the script shows the element's own caption instead, or
// "Click" if that is empty too.
std::string clickScript(std::string_view target, const std::optional<std::string>& label) {
    return wrap(constant("TARGET", jsonStringLiteral(target)) + constant("BADGE", jsonStringLiteral(label.value_or(""))),
                std::string(lookupFunctions) + std::string(highlightFunction) + std::string(clickBody));
}

// The lookup and ring functions must stand before the body that calls them only for readability of
// the script; what counts is that both are inside the same wrapper.
std::string fillScript(std::string_view target, std::string_view value, const std::optional<std::string>& label) {
    return wrap(constant("TARGET", jsonStringLiteral(target)) + constant("VALUE", jsonStringLiteral(value)) +
                    constant("BADGE", jsonStringLiteral(label.value_or("Draft"))),
                std::string(lookupFunctions) + std::string(highlightFunction) + std::string(fillBody));
}

std::string pressKeyScript(std::string_view key) {
    return wrap(constant("KEY", jsonStringLiteral(key)), pressKeyBody);
}

// Lower-cased because the script compares with lower-case words, so "TOP" works. The amount is at
// least 80, so a negative one cannot reverse the direction; it has no effect for top and bottom.
std::string scrollScript(std::string_view direction, std::int64_t amount) {
    return wrap(constant("DIR", jsonStringLiteral(ZarnUnicodeText::lowercased(direction))) +
                    constant("PX", integerLiteral(amount, 80, 3000)),
                scrollBody);
}

// Expects the JSON returned by the snapshot script and chooses the layout by its isDiff flag. Text
// that does not parse, or is not an object, comes back unchanged, so an error message from
// elsewhere still reaches the reader.
std::string formatCompactSnapshot(std::string_view json) {
    nlohmann::json object;
    try {
        object = ZarnJSON::parse(json);
    } catch (...) {
        return std::string(json);
    }
    if (!object.is_object()) return std::string(json);

    std::string title = stringOr(object, "title", "");
    if (title.empty()) title = "(untitled)";
    const std::string url = stringOr(object, "url", "");

    std::vector<std::string> lines;
    if (isTrue(object, "isDiff")) {
        if (isTrue(object, "unchanged")) {
            return "PAGE (DIFF · UNCHANGED): " + title + " | " + url + "\nNo changes since previous snapshot.";
        }
        const auto added = stringList(object, "addedElements");
        const auto addedCount = static_cast<std::int64_t>(added.size());
        // Without a usable total, the number of added refs stands in for it. With 12 refs, 2 added
        // and 1 removed, the heading ends in "[total refs: 12, +2/-1]".
        const auto nodeCount = integerOf(object, "nodeCount").value_or(addedCount);
        const auto removedCount = integerOf(object, "removedCount").value_or(0);
        lines.push_back("PAGE (DIFF): " + title + " | " + url + " [total refs: " + std::to_string(nodeCount) + ", +" +
                        std::to_string(addedCount) + "/-" + std::to_string(removedCount) + "]");
        // The sections for refs and content are left out when empty, so a change of title or a
        // mere removal gives the heading alone.
        if (addedCount > 0) {
            lines.push_back("NEW REFS (" + std::to_string(addedCount) + "):");
            lines.insert(lines.end(), added.begin(), added.end());
        }
        const std::string addedText = stringOr(object, "addedText", "");
        if (!addedText.empty()) {
            lines.push_back("NEW CONTENT:");
            lines.push_back(addedText);
        }
    } else {
        lines.push_back("PAGE: " + title + " | " + url);
        const auto elements = stringList(object, "elements");
        if (!elements.empty()) {
            lines.push_back("REFS (" + std::to_string(elements.size()) + "):");
            lines.insert(lines.end(), elements.begin(), elements.end());
        }
        const std::string text = stringOr(object, "text", "");
        if (!text.empty()) {
            lines.push_back("CONTENT:");
            lines.push_back(text);
        }
    }
    std::string joined;
    // Line breaks go between entries only, so the result has none added at its end; an entry may
    // itself span several lines, as the page text does.
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0) joined.push_back('\n');
        joined += lines[index];
    }
    return joined;
}

} // namespace ZarnWebPageAgentBridge
