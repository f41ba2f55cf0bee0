/*
 * Tests the scripts and helpers that read and drive a web page. String helpers are checked with
 * tables of cases, while the generated scripts run in headless Chromium against fixture pages. For
 * those, a local server hands out the page with a harness and a list of steps, the browser runs
 * the steps in one page load, and the results come back as JSON inside the dumped DOM. State left
 * in the page, such as references, the diff baseline or the focus, carries over between steps, so
 * their order matters.
 */
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include "Support/LoopbackHttpServer.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/Cloud/ZarnWebPageAgentBridge.hpp"
#include "ZarnKit/System/ZarnProcessRunner.hpp"

namespace agent = ZarnWebPageAgentBridge;
using nlohmann::json;

namespace {

// One step of a page run: code evaluated in the page as a web view evaluates a
// script, or a pause that lets the page's timers run.
struct Step {
    std::string code;
    int pauseMilliseconds = 0;
};
Step script(std::string code) { return {std::move(code), 0}; }
Step pause(int milliseconds) { return {{}, milliseconds}; }

std::filesystem::path fixtureFolder() {
    return sorvik::test::sourceDirectory() / "tests/ZarnKit/Fixtures/WebPageAgent";
}

// Walks PATH in order and tries both names in a folder before going on to the next. Returns an
// empty path when nothing executable is found, which run turns into a test failure.
std::filesystem::path chromiumExecutable() {
    if (const char* path = std::getenv("PATH")) {
        std::stringstream folders(path);
        std::string folder;
        while (std::getline(folders, folder, ':')) {
            for (const char* name : {"chromium", "chromium-browser"}) {
                const auto candidate = std::filesystem::path(folder) / name;
                // An empty PATH entry, as in a::b, would make the candidate a bare relative name
                // looked up in the working directory, so it is passed over.
                if (!folder.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
            }
        }
    }
    return {};
}

// Serves a fixture page on 127.0.0.1 with the step harness, loads it in headless
// Chromium and returns what each step gave: {"value": ...} or {"error": ...}.
class HeadlessPage {
public:
    // Reads the fixture and the harness once and captures them by value in the routes, so requests
    // do not touch the files. The steps are looked up per request instead, because run fills them
    // in after the server has started.
    explicit HeadlessPage(const std::string& fixture) {
        std::string page = sorvik::test::readFile(fixtureFolder() / fixture);
        // The scripts go before the last closing body tag, or at the end of a page without one.
        // steps.js is named first because plain scripts run in document order, so
        // window.__harnessSteps is set by the time harness.js runs.
        const auto bodyEnd = page.rfind("</body>");
        const std::string scripts = "<script src=\"/steps.js\"></script><script src=\"/harness.js\"></script>";
        page.insert(bodyEnd == std::string::npos ? page.size() : bodyEnd, scripts);
        const std::string harness = sorvik::test::readFile(fixtureFolder() / "harness.js");
        http_.server.Get("/case", [page](const httplib::Request&, httplib::Response& response) {
            response.set_content(page, "text/html; charset=utf-8");
        });
        http_.server.Get("/harness.js", [harness](const httplib::Request&, httplib::Response& response) {
            response.set_content(harness, "application/javascript; charset=utf-8");
        });
        http_.server.Get("/steps.js", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex_);
            response.set_content("window.__harnessSteps = " + steps_.dump() + ";", "application/javascript; charset=utf-8");
        });
        http_.start();
    }
    // Stops serving while the other members still exist: steps_ and mutex_ are declared after
    // http_ and so destroyed before it, yet the /steps.js handler uses both.
    ~HeadlessPage() { http_.stop(); }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(http_.port()) + "/case"; }

    // Starts a browser for these steps and returns one entry per script; pauses take no place in
    // the list, as the tests' indexes show. A missing browser or results block is recorded as a
    // test failure and gives an empty list.
    std::vector<json> run(const std::vector<Step>& steps) {
        {
            // The lock ends with this block. Holding it while Chromium runs would keep the
            // /steps.js handler waiting and the page without steps.
            std::lock_guard lock(mutex_);
            steps_ = json::array();
            for (const auto& step : steps) {
                steps_.push_back(step.pauseMilliseconds > 0 ? json{{"wait", step.pauseMilliseconds}}
                                                            : json{{"code", step.code}});
            }
        }
        const auto chromium = chromiumExecutable();
        if (chromium.empty()) {
            ADD_FAILURE() << "chromium is not installed (scripts/install-deps installs it)";
            return {};
        }
        const auto profile = sorvik::test::makeTemporaryDirectory("chromium-profile");
        // --dump-dom prints the finished DOM to standard output, where the results are read. The
        // virtual time budget lets page timers run ahead of the clock and bounds them: the pauses
        // of a step list have to fit into 8000 ms, and the longest list here waits 1400 + 400 =
        // 1800.
        const std::vector<std::string> arguments{
            "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage", "--no-first-run",
            "--disable-extensions", "--disable-background-networking", "--user-data-dir=" + profile.string(),
            "--virtual-time-budget=8000", "--dump-dom", url()};

        // A hung browser is ended rather than left to stall the test run.
        auto cancellation = std::make_shared<ZarnProcessCancellation>(std::chrono::seconds(2));
        std::mutex doneMutex;
        std::condition_variable doneChanged;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock lock(doneMutex);
            // wait_for returns the value of done, so it is false only when 90 seconds pass without
            // the run ending; an early or spurious wake-up does not cancel anything.
            if (!doneChanged.wait_for(lock, std::chrono::seconds(90), [&] { return done; })) cancellation->cancel();
        });
        ZarnProcessResult result;
        // An exception is turned into a test failure here so that control still reaches the join
        // below; destroying a thread that is still joinable would end the whole process.
        try {
            result = ZarnProcessRunner::run(chromium, arguments, std::nullopt, std::nullopt, true, cancellation);
        } catch (const std::exception& error) {
            ADD_FAILURE() << "chromium did not finish: " << error.what();
        }
        {
            // Set under the mutex, or the notification could fall between the watchdog's check of
            // done and its wait and be lost, and the join would then last until the 90 seconds are
            // over.
            std::lock_guard lock(doneMutex);
            done = true;
        }
        doneChanged.notify_all();
        watchdog.join();

        const std::string dom = result.stdoutString();
        const std::string open = "<pre id=\"__harnessResults\">";
        const auto start = dom.find(open);
        // A start that was not found passes on its npos, so the single check below covers a
        // missing opening tag and a missing closing one.
        const auto end = start == std::string::npos ? start : dom.find("</pre>", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "the page gave no results; chromium said:\n" << result.stderrString().substr(0, 4000);
            return {};
        }
        // The text between the tags is parsed as it stands, without decoding HTML entities, so the
        // harness has to write JSON that comes through the DOM dump unchanged.
        const auto results = json::parse(dom.substr(start + open.size(), end - start - open.size()));
        return std::vector<json>(results.begin(), results.end());
    }

private:
    sorvik::test::LoopbackHttpServer http_;
    std::mutex mutex_;
    json steps_ = json::array();
};

// The JSON a script returned; a step that threw fails the test.
json scriptValue(const std::vector<json>& results, std::size_t index) {
    if (index >= results.size()) {
        ADD_FAILURE() << "no result for step " << index;
        return {};
    }
    const auto& entry = results[index];
    if (entry.contains("error")) {
        ADD_FAILURE() << "step " << index << " threw: " << entry["error"];
        return {};
    }
    // The bridge's scripts return their result as JSON text, which needs this second parse; a
    // value of another type, such as a number from a helper step, is handed back as it is.
    if (!entry["value"].is_string()) return entry["value"];
    return json::parse(entry["value"].get<std::string>());
}

// Returns the raw value without the second parse that scriptValue does. That matters for probes
// that give strings: an opacity of "0" stays a string, and save,save would not parse as JSON at
// all.
json probeValue(const std::vector<json>& results, std::size_t index) {
    if (index >= results.size() || results[index].contains("error")) {
        ADD_FAILURE() << "probe " << index << " failed: " << (index < results.size() ? results[index].dump() : "");
        return {};
    }
    return results[index]["value"];
}

// ---- risky actions, literals and the compact text ----

TEST(ZarnWebPageAgentBridge, RiskyActionNeedsAWholeWordOrASendMarker) {
    struct Case {
        std::string target;
        std::optional<std::string> label, elementText;
        bool risky;
    };
    // Near misses fix the rule: Send is risky but Sender name is not, pay is but payment is not.
    // Hyphens count as boundaries in selectors, so #checkout-button matches. The Turkish labels in
    // capitals check that case folding copes with letters such as İ and Ş.
    const std::vector<Case> cases{
        {"@e3", "Send", std::nullopt, true},
        {"@e3", "Sender name", std::nullopt, false},
        {"  ", " \n", "\t", false},
        {"", "", "", false},
        {"@e1", "SATIN AL", std::nullopt, true},
        {"text=Pay now", std::nullopt, std::nullopt, true},
        {"click pay", std::nullopt, std::nullopt, true},
        {"role=pay", std::nullopt, std::nullopt, true},
        {"button \"pay\" here", std::nullopt, std::nullopt, true},
        {"payment", std::nullopt, std::nullopt, false},
        {"#submit", "Sender", "Paypal", false},
        {"button[data-testid=\"send\"]", std::nullopt, std::nullopt, true},
        {"div.message-send-area", std::nullopt, std::nullopt, true},
        {"@e2", "ONAYLA VE ÖDE", std::nullopt, true},
        {"@e2", "Şikayet et", std::nullopt, true},
        {"@e2", "Yanıtla", std::nullopt, true},
        {"@e2", "SİL", std::nullopt, true},
        {"@e2", std::nullopt, "ŞİKAYET ET", true},
        {"@e2", "İptal", std::nullopt, false},
        // Punctuation is a word boundary too.
        {"@e4", "Send.", std::nullopt, true},
        {"@e4", "Pay!", std::nullopt, true},
        {"@e4", "(delete)", std::nullopt, true},
        {"@e4", "Gönder→", std::nullopt, true},
        {"#checkout-button", std::nullopt, std::nullopt, true},
        {"@e5", "Orders history", std::nullopt, false},
        {"@e5", "Silence detector", std::nullopt, false},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(agent::isRiskyAction(item.target, item.label, item.elementText), item.risky)
            << item.target << " | " << item.label.value_or("-") << " | " << item.elementText.value_or("-");
    }
}

TEST(ZarnWebPageAgentBridge, StringLiteralEscapesWhatCouldBreakOut) {
    EXPECT_EQ(agent::jsonStringLiteral("a\"b\\c\nd"), R"("a\"b\\c\nd")");
    EXPECT_EQ(agent::jsonStringLiteral(""), R"("")");
    // The slash gets a backslash so that the literal cannot close an enclosing script element;
    // JavaScript still reads it as a plain slash. The ş passes unescaped.
    EXPECT_EQ(agent::jsonStringLiteral("</script> ş"), R"("<\/script> ş")");
    EXPECT_EQ(agent::jsonStringLiteral(std::string("\x01\t", 2)), R"("\u0001\t")");
    // Bytes that are not valid UTF-8 give an empty literal instead of an exception.
    EXPECT_EQ(agent::jsonStringLiteral("\xff\xfe"), R"("")");
}

TEST(ZarnWebPageAgentBridge, ScriptsWriteClampedConstantsAtTheirHead) {
    const auto head = [](const std::string& text) { return text.substr(0, text.find("\n  function")); };
    // Limits are clamped at both ends: 0 nodes become 10 and 100 characters become 400 here, while
    // 5000 and 99999 come down to 200 and 16000 in the next check.
    EXPECT_TRUE(head(agent::snapshotScript(0, 100, "forms", true)).find(
                    "  const MAX_NODES = 10;\n  const MAX_TEXT = 400;\n  const MODE = \"forms\";\n  const DIFF = true;\n") !=
                std::string::npos);
    EXPECT_NE(agent::snapshotScript(5000, 99999, "x", false).find("const MAX_NODES = 200;\n  const MAX_TEXT = 16000;"),
              std::string::npos);
    EXPECT_NE(agent::extractTextScript(1).find("const MAX = 500;"), std::string::npos);
    EXPECT_NE(agent::extractTextScript(1 << 30).find("const MAX = 20000;"), std::string::npos);
    // The direction is lowercased, and the distance is kept within 80 to 3000 pixels.
    EXPECT_NE(agent::scrollScript("UP", 10).find("const DIR = \"up\";\n  const PX = 80;"), std::string::npos);
    EXPECT_NE(agent::scrollScript("down", 99999).find("const PX = 3000;"), std::string::npos);
    // Without a badge argument a click leaves BADGE empty, while a fill writes Draft; in the
    // browser test an empty badge falls back to the clicked label.
    EXPECT_NE(agent::clickScript("@e1").find("const TARGET = \"@e1\";\n  const BADGE = \"\";"), std::string::npos);
    EXPECT_NE(agent::fillScript("#a", "v").find("const VALUE = \"v\";\n  const BADGE = \"Draft\";"), std::string::npos);
    // The function wrapper gives a script its own scope, so its constants do not clash with those
    // of an earlier script evaluated globally in the same page.
    for (const auto& text : {agent::snapshotScript(50, 500, "all", false), agent::pressKeyScript("Enter"),
                             agent::inspectTargetScript("x")}) {
        EXPECT_TRUE(text.starts_with("(function() {\n")) << text.substr(0, 40);
        EXPECT_TRUE(text.ends_with("})();"));
    }
}

TEST(ZarnWebPageAgentBridge, CompactSnapshotText) {
    struct Case {
        std::string json, text;
    };
    // Input that does not parse to an object comes back unchanged. In objects, fields of the wrong
    // type count as absent: one number among the elements drops the whole list. Without nodeCount
    // the added elements are counted instead, giving 2 for a and b, and the fractional 1.5 is not
    // used, leaving 0.
    const std::vector<Case> cases{
        {"not json at all", "not json at all"},
        {"[1,2]", "[1,2]"},
        {"{\"ok\":true", "{\"ok\":true"},
        {R"({"ok":true})", "PAGE: (untitled) | "},
        {R"({"title":"Inbox","url":"https://m.example/","elements":["@e1 [a] \"Home\"","@e2 [button] \"Go\""],"text":"Hello\nWorld"})",
         "PAGE: Inbox | https://m.example/\nREFS (2):\n@e1 [a] \"Home\"\n@e2 [button] \"Go\"\nCONTENT:\nHello\nWorld"},
        {R"({"title":"","url":"u","elements":[],"text":""})", "PAGE: (untitled) | u"},
        {R"({"title":"T","url":"u","elements":["ok",3],"text":5})", "PAGE: T | u"},
        {R"({"isDiff":true,"unchanged":true,"title":"T","url":"u"})",
         "PAGE (DIFF · UNCHANGED): T | u\nNo changes since previous snapshot."},
        {R"({"isDiff":true,"unchanged":false,"title":"T","url":"u","nodeCount":7,"addedElements":["@e7 [button] \"New\""],"removedCount":2,"addedText":"fresh line"})",
         "PAGE (DIFF): T | u [total refs: 7, +1/-2]\nNEW REFS (1):\n@e7 [button] \"New\"\nNEW CONTENT:\nfresh line"},
        {R"({"isDiff":true,"title":"T","url":"u","addedElements":["a","b"]})",
         "PAGE (DIFF): T | u [total refs: 2, +2/-0]\nNEW REFS (2):\na\nb"},
        {R"({"isDiff":true,"title":"T","url":"u","nodeCount":1.5,"removedCount":"3"})",
         "PAGE (DIFF): T | u [total refs: 0, +0/-0]"},
    };
    for (const auto& item : cases) EXPECT_EQ(agent::formatCompactSnapshot(item.json), item.text) << item.json;
}

// ---- the scripts in a real browser ----

const std::vector<std::string> allElements{
    R"(@e1 [a] "Home")",
    R"(@e2 [button] "Close dialog")",
    R"(@e3 [button] "Archive" (disabled))",
    R"(@e4 [button] "Settings")",
    R"(@e5 [input:text] "Search mail" val="quarterly report")",
    R"(@e6 [input:password] val="••••")",
    R"(@e7 [input:password])",
    R"(@e8 [input:text] val="••••")",
    R"(@e9 [input:text] val="••••")",
    R"(@e10 [input] "nameless")",
    R"(@e11 [textarea])",
    R"(@e12 [select] "Language" val="tr")",
    R"(@e13 [textbox] "Message body")",
    R"(@e14 [button] "Send now")",
    R"(@e15 [button] "Shadow action")",
};

std::vector<std::string> elementsOf(const json& value) {
    return value.value("elements", std::vector<std::string>{});
}

TEST(ZarnWebPageAgentBridgeInBrowser, SnapshotListsVisibleElementsByMode) {
    HeadlessPage page("snapshot.html");
    // The steps share one page, so a later snapshot replaces the references of an earlier one, and
    // the last step reads the map to prove it.
    const auto results = page.run({
        script(agent::snapshotScript(50, 4000, "all", false)),
        script(agent::snapshotScript(50, 4000, "forms", false)),
        script(agent::snapshotScript(50, 4000, "buttons", false)),
        script(agent::snapshotScript(50, 4000, "links", false)),
        script(agent::snapshotScript(50, 4000, "anything", false)),
        script(agent::snapshotScript(50, 100, "links", false)),
        script("window.__zarnRefMap.get('@e1').textContent + '|' + window.__zarnRefMap.size"),
    });
    const auto all = scriptValue(results, 0);
    EXPECT_EQ(all["ok"], true);
    EXPECT_EQ(all["isDiff"], false);
    EXPECT_EQ(all["title"], "Snapshot fixture");
    EXPECT_EQ(all["url"], page.url());
    EXPECT_EQ(elementsOf(all), allElements);
    EXPECT_EQ(all["nodeCount"], allElements.size());
    // Twenty copies of 28 characters, less the trailing space, make a last line of 559, long
    // enough to overrun the 400 character limit of the sixth snapshot.
    const std::string lorem = "Lorem ipsum dolor sit amet. ";
    std::string longLine;
    for (int i = 0; i < 20; ++i) longLine += lorem;
    longLine.pop_back();
    EXPECT_EQ(all["text"], "Inbox\nFirst line of the page\nSecond line\n" + longLine);

    // Numbering starts anew with a snapshot and counts listed elements alone, so the search field
    // is @e5 in the full list and @e1 here.
    EXPECT_EQ(elementsOf(scriptValue(results, 1)),
              (std::vector<std::string>{R"(@e1 [input:text] "Search mail" val="quarterly report")",
                                        R"(@e2 [input:password] val="••••")", R"(@e3 [input:password])",
                                        R"(@e4 [input:text] val="••••")", R"(@e5 [input:text] val="••••")",
                                        R"(@e6 [input] "nameless")", R"(@e7 [textarea])",
                                        R"(@e8 [select] "Language" val="tr")", R"(@e9 [textbox] "Message body")",
                                        R"(@e10 [button] "Send now")"}));
    EXPECT_EQ(elementsOf(scriptValue(results, 2)),
              (std::vector<std::string>{R"(@e1 [button] "Close dialog")", R"(@e2 [button] "Archive" (disabled))",
                                        R"(@e3 [button] "Settings")", R"(@e4 [button] "Send now")",
                                        R"(@e5 [button] "Shadow action")"}));
    EXPECT_EQ(elementsOf(scriptValue(results, 3)), (std::vector<std::string>{R"(@e1 [a] "Home")"}));
    EXPECT_EQ(elementsOf(scriptValue(results, 4)), allElements);

    const auto truncated = scriptValue(results, 5);
    const std::string text = truncated["text"];
    EXPECT_TRUE(text.ends_with("\n…[truncated]"));
    // The requested 100 was raised to 400. The three short lines take 41 characters with their
    // breaks, which leaves 359 of the long line; byte and character counts agree because this part
    // is ASCII.
    EXPECT_EQ(text.substr(0, text.size() - std::string("\n…[truncated]").size()),
              ("Inbox\nFirst line of the page\nSecond line\n" + longLine).substr(0, 400));
    // The last snapshot's references stand in the page.
    EXPECT_EQ(probeValue(results, 6), "Home|1");
}

TEST(ZarnWebPageAgentBridgeInBrowser, SnapshotStopsAtTheElementLimit) {
    HeadlessPage page("links.html");
    // The first limit, 0, is raised to 10; the second, 11, is in range and must be used as given.
    const auto results = page.run({script(agent::snapshotScript(0, 400, "links", false)),
                                   script(agent::snapshotScript(11, 400, "links", false))});
    const auto limited = elementsOf(scriptValue(results, 0));
    ASSERT_EQ(limited.size(), 10u);
    EXPECT_EQ(limited.back(), R"(@e10 [a] "Link 10")");
    EXPECT_EQ(elementsOf(scriptValue(results, 1)).size(), 11u);
}

TEST(ZarnWebPageAgentBridgeInBrowser, DiffSnapshotReportsOnlyWhatChanged) {
    HeadlessPage page("snapshot.html");
    const auto diff = agent::snapshotScript(50, 4000, "all", true);
    // The baseline lives in the page: step 0 sets it, step 1 finds nothing new, step 3 sees the
    // additions of step 2, and step 5 starts over because step 4 changed the URL.
    const auto results = page.run({
        script(diff),
        script(diff),
        script("document.title = 'Snapshot fixture';"
               "const added = document.createElement('button'); added.textContent = 'Reply all';"
               "document.querySelector('header').prepend(added);"
               "document.querySelector('main').insertAdjacentHTML('beforeend', '<p>Fresh   news</p>'); 1"),
        script(diff),
        script("history.pushState({}, '', '/elsewhere'); 1"),
        script(diff),
    });
    const auto first = scriptValue(results, 0);
    EXPECT_EQ(first["isDiff"], false);
    EXPECT_EQ(elementsOf(first), allElements);

    const auto unchanged = scriptValue(results, 1);
    EXPECT_EQ(unchanged["isDiff"], true);
    EXPECT_EQ(unchanged["unchanged"], true);
    EXPECT_EQ(agent::formatCompactSnapshot(results[1]["value"].get<std::string>()),
              "PAGE (DIFF · UNCHANGED): Snapshot fixture | " + page.url() + "\nNo changes since previous snapshot.");

    // Every reference moved on by one, so old lines count as removed, except that
    // the card field (now @e9) reads exactly as the one-time code field did.
    const auto changed = scriptValue(results, 3);
    EXPECT_EQ(changed["isDiff"], true);
    EXPECT_EQ(changed["unchanged"], false);
    EXPECT_EQ(changed["nodeCount"], allElements.size() + 1);
    // Of 15 old lines one survives, which leaves 14 removed; of the 16 new ones 15 are added.
    EXPECT_EQ(changed["removedCount"], allElements.size() - 1);
    ASSERT_EQ(changed["addedElements"].size(), allElements.size());
    EXPECT_EQ(changed["addedElements"][0], R"(@e1 [button] "Reply all")");
    EXPECT_EQ(changed["addedText"], "Fresh news");

    const auto elsewhere = scriptValue(results, 5);
    EXPECT_EQ(elsewhere["isDiff"], false);
    EXPECT_TRUE(elsewhere["url"].get<std::string>().ends_with("/elsewhere"));
}

TEST(ZarnWebPageAgentBridgeInBrowser, ClickFindsTargetsByReferenceTextAndSelector) {
    HeadlessPage page("actions.html");
    // The numbers beside the steps are result indexes and skip the pauses. The snapshot has to
    // come first, as it fills the references that @2 and @3 use, and trash is removed after it so
    // that @3 points to an element no longer in the page.
    const auto results = page.run({
        script(agent::snapshotScript(50, 400, "buttons", false)),              // 0: @e1 draft, @e2 save, @e3 trash
        script(agent::clickScript("@2")),                                        // 1
        script("const ring = document.getElementById('__zarnAgentHighlightRing');"
               "[document.querySelectorAll('#__zarnAgentHighlightRing').length, ring.style.position,"
               " ring.style.border, ring.style.zIndex, ring.firstChild ? ring.firstChild.textContent : null,"
               " ring.style.left, ring.style.width]"),                            // 2
        script(agent::clickScript("text=save", std::string("Saving the reply now, with a long badge text"))), // 3
        script("[document.querySelectorAll('#__zarnAgentHighlightRing').length,"
               " document.getElementById('__zarnAgentHighlightRing').firstChild.textContent]"),                // 4
        pause(1400),
        script("document.getElementById('__zarnAgentHighlightRing').style.opacity"),                         // 5
        pause(400),
        script("document.getElementById('__zarnAgentHighlightRing')"),                                      // 6
        script("document.getElementById('trash').remove(); 1"),                                             // 7
        script(agent::clickScript("@3")),                                                                    // 8
        script(agent::clickScript("#missing")),                                                              // 9
        script(agent::clickScript("[[[")),                                                                   // 10
        script(agent::clickScript("@e99")),                                                                  // 11
        script(agent::clickScript("#icon")),                                                                 // 12
        script("window.clicks.join(',')"),                                                                   // 13
        script(agent::inspectTargetScript("text=Save draft")),                                               // 14
        script(agent::inspectTargetScript("")),                                                              // 15
        script(agent::inspectTargetScript("#subject")),                                                      // 16
    });
    EXPECT_EQ(elementsOf(scriptValue(results, 0)).size(), 2u + 1u);
    // @2 is accepted as a short form of @e2.
    EXPECT_EQ(scriptValue(results, 1), (json{{"ok", true}, {"clicked", "Save"}}));
    const auto ring = probeValue(results, 2);
    EXPECT_EQ(ring, (json::array({1, "fixed", "2px solid rgb(56, 232, 255)", "2147483647", "AI · Save", "1px", "226px"})));
    // text=save ignores case and has to prefer the exact Save over Save draft, although the latter
    // comes first in the snapshot.
    EXPECT_EQ(scriptValue(results, 3), (json{{"ok", true}, {"clicked", "Save"}}));
    // The second click replaced the first ring instead of adding one, and the badge text is cut
    // after 36 characters.
    EXPECT_EQ(probeValue(results, 4), (json::array({1, "AI · Saving the reply now, with a long ba"})));
    // By the end of the 1400 ms pause the ring is transparent but still in the page; after 400 ms
    // more it is gone.
    EXPECT_EQ(probeValue(results, 5), "0");
    EXPECT_TRUE(probeValue(results, 6).is_null());
    // A reference to a removed element counts as not found, so no detached node is clicked.
    EXPECT_EQ(scriptValue(results, 8), (json{{"ok", false}, {"error", "Target not found: @3"}}));
    EXPECT_EQ(scriptValue(results, 9), (json{{"ok", false}, {"error", "Target not found: #missing"}}));
    // [[[ is not a valid selector and makes querySelector throw; the script has to turn that into
    // the ordinary not-found answer.
    EXPECT_EQ(scriptValue(results, 10), (json{{"ok", false}, {"error", "Target not found: [[["}}));
    EXPECT_EQ(scriptValue(results, 11), (json{{"ok", false}, {"error", "Target not found: @e99"}}));
    // SVG elements have no click method, so the call raises a TypeError. The script reports it in
    // its own JSON, which is why scriptValue sees no thrown step.
    const auto svg = scriptValue(results, 12);
    EXPECT_EQ(svg["ok"], false);
    EXPECT_NE(svg["error"].get<std::string>().find("TypeError"), std::string::npos) << svg;
    EXPECT_EQ(probeValue(results, 13), "save,save");
    EXPECT_EQ(scriptValue(results, 14), (json{{"ok", true}, {"found", true}, {"tag", "button"}, {"label", "Save draft"}}));
    EXPECT_EQ(scriptValue(results, 15), (json{{"ok", false}, {"found", false}, {"label", ""}}));
    EXPECT_EQ(scriptValue(results, 16), (json{{"ok", true}, {"found", true}, {"tag", "input"}, {"label", ""}}));
}

TEST(ZarnWebPageAgentBridgeInBrowser, InspectJoinsTheElementsNames) {
    HeadlessPage page("actions.html");
    const auto results = page.run({script(agent::inspectTargetScript("#trash"))});
    EXPECT_EQ(scriptValue(results, 0),
              (json{{"ok", true}, {"found", true}, {"tag", "button"}, {"label", "Move to trash Trash trash-button 🗑"}}));
}

TEST(ZarnWebPageAgentBridgeInBrowser, FillWritesFieldsSoPagesSeeTheChange) {
    HeadlessPage page("actions.html");
    const std::string tricky = "He said \"hi\" \\ </script>\nline two ş";
    const auto results = page.run({
        script(agent::fillScript("#subject", tricky)),                                                       // 0
        script("[Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').get.call("
               "document.getElementById('subject')), window.instanceSetterCalls,"
               " document.getElementById('__zarnAgentHighlightRing').firstChild.textContent]"),               // 1
        script(agent::fillScript("#notes", "new notes", std::string("Notes"))),                                // 2
        script(agent::fillScript("#editor", "plain words")),                                                  // 3
        script("[document.getElementById('editor').textContent, document.getElementById('editor').children.length]"), // 4
        script(agent::fillScript("#plain", "x")),                                                             // 5
        script("window.events.join(',')"),                                                                    // 6
        script(agent::pressKeyScript("Enter")),                                                               // 7
        script("window.events.slice(-3).join(',')"),                                                          // 8
    });
    // The length counts characters of the requested text, line break included: 24 + 1 + 10 = 35.
    // The one-line field itself drops the break and keeps 34, as the next check shows.
    EXPECT_EQ(scriptValue(results, 0), (json{{"ok", true}, {"mode", "input"}, {"length", 35}}));
    // Zero calls show that the value goes in past a setter on the element itself, through the one
    // on the prototype; the probe reads it back with the prototype's getter.
    EXPECT_EQ(probeValue(results, 1), (json::array({"He said \"hi\" \\ </script>line two ş", 0, "AI · Draft"})));
    EXPECT_EQ(scriptValue(results, 2), (json{{"ok", true}, {"mode", "textarea"}, {"length", 9}}));
    EXPECT_EQ(scriptValue(results, 3), (json{{"ok", true}, {"mode", "contenteditable"}, {"length", 11}}));
    EXPECT_EQ(probeValue(results, 4), (json::array({"plain words", 0})));
    EXPECT_EQ(scriptValue(results, 5), (json{{"ok", false}, {"error", "Target is not an editable field (div)"}}));
    // Inputs and text areas get input and then change, the editable element just input with its
    // type insertText. The refused div leaves no event.
    EXPECT_EQ(probeValue(results, 6),
              "subject:input:,subject:change,notes:input:,notes:change,editor:input:insertText");
    EXPECT_EQ(scriptValue(results, 7), (json{{"ok", true}, {"key", "Enter"}}));
    // The editor kept the focus from the last fill.
    EXPECT_EQ(probeValue(results, 8), "keydown:Enter:Enter:editor:true,keypress:Enter:Enter:editor:true,"
                                      "keyup:Enter:Enter:editor:true");
}

TEST(ZarnWebPageAgentBridgeInBrowser, FillFallsBackToTheMessengersComposer) {
    HeadlessPage page("messenger.html");
    // The first fill names a field that does not exist and still lands in the message editor,
    // leaving the notes field alone. Step 3 then removes the editable elements, so the last fill
    // has nothing to fall back to and must report an error.
    const auto results = page.run({
        script(agent::fillScript("#no-such-field", "Merhaba dünya")),
        script("document.getElementById('editable-message-text').textContent + '|' +"
               " document.getElementById('search-notes').value"),
        script(agent::extractTextScript(0)),
        script("document.querySelectorAll('textarea, [contenteditable]').forEach(function(e) { e.remove(); }); 1"),
        script(agent::fillScript("#no-such-field", "x")),
    });
    EXPECT_EQ(scriptValue(results, 0), (json{{"ok", true}, {"mode", "contenteditable"}, {"length", 13}}));
    EXPECT_EQ(probeValue(results, 1), "Merhaba dünya|notes");
    const auto extracted = scriptValue(results, 2);
    EXPECT_EQ(extracted, (json{{"ok", true}, {"title", "Messenger fixture"}, {"url", page.url()},
                               {"text", "Ayşe: Merhaba\nCan: Selam"}}));
    EXPECT_EQ(scriptValue(results, 4), (json{{"ok", false}, {"error", "Input element not found: #no-such-field"}}));
}

TEST(ZarnWebPageAgentBridgeInBrowser, ExtractTextKeepsTheLastCharacters) {
    HeadlessPage page("snapshot.html");
    const auto results = page.run({script(agent::extractTextScript(500))});
    const auto extracted = scriptValue(results, 0);
    const std::string text = extracted["text"];
    // Unlike the snapshot, which keeps the start and adds a marker, extraction keeps the end and
    // adds nothing, so the size is exactly 500.
    EXPECT_EQ(text.size(), 500u);
    EXPECT_TRUE(text.ends_with("Lorem ipsum dolor sit amet."));
}

TEST(ZarnWebPageAgentBridgeInBrowser, ScrollMovesTheMainContainer) {
    HeadlessPage page("actions.html");
    // Positions build on each other: bottom reaches 1800, TOP returns to 0, sideways is taken as
    // down and moves 900, and UP goes back by 80 because 10 is below the minimum.
    const auto results = page.run({
        script(agent::scrollScript("bottom", 0)),
        script(agent::scrollScript("TOP", 0)),
        script(agent::scrollScript("sideways", 900)),
        script(agent::scrollScript("UP", 10)),
        script("document.getElementById('feed').scrollTop"),
    });
    // The feed scrolls through 2000 - 200 = 1800 pixels.
    EXPECT_EQ(scriptValue(results, 0), (json{{"ok", true}, {"direction", "bottom"}, {"progressPercent", 100}}));
    EXPECT_EQ(scriptValue(results, 1), (json{{"ok", true}, {"direction", "top"}, {"progressPercent", 0}}));
    EXPECT_EQ(scriptValue(results, 2), (json{{"ok", true}, {"direction", "sideways"}, {"progressPercent", 50}}));
    // 900 - 80 = 820, and 820 / 1800 is 45.6%, rounded to 46.
    EXPECT_EQ(scriptValue(results, 3), (json{{"ok", true}, {"direction", "up"}, {"progressPercent", 46}}));
    EXPECT_EQ(probeValue(results, 4), 820);
}

} // namespace
