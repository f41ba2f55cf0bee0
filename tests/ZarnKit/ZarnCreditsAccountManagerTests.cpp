/*
 * Checks how the account manager finds its gateway address and token file, keeps tokens in that
 * file, and turns gateway replies into results or errors. The first group of tests works on
 * temporary folders and process-wide settings, which small scope objects set and undo around each
 * case. The second group, below the fake gateway heading, queues a reply for a method and path,
 * makes one call on the manager, and then inspects the request received or the error thrown.
 * Managers share state only through the JSON file in their folder, so several tests build a second
 * manager on the same folder to look at that sharing.
 */
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "Platform/Bundle/ZarnBundle.hpp"
#include "Platform/Defaults/ZarnUserDefaults.hpp"
#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnCreditsFakeGateway.hpp"
#include "ZarnKit/Cloud/ZarnAccountTokenFile.hpp"
#include "ZarnKit/Cloud/ZarnCreditsAccountManager.hpp"

namespace fs = std::filesystem;

namespace {

// Sets or removes an environment variable for one scope.
class EnvironmentScope {
public:
    // The old value is copied into a string before the variable changes, because the pointer from
    // getenv may become invalid once setenv or unsetenv runs. An empty optional removes the
    // variable instead of setting it to "".
    EnvironmentScope(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        set(value);
    }
    // A variable that did not exist before is removed again, not left behind as an empty string.
    // Scopes for the same name have to nest, since each one restores what it found.
    ~EnvironmentScope() { set(previous_); }

private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // Only the pointer is kept, so the name must outlive the scope; the tests here pass string
    // literals.
    const char* name_;
    // Empty when the variable was not set at construction, which is a different state from being
    // set to "".
    std::optional<std::string> previous_;
};

// Sets or removes the stored gateway address for one scope. Unlike the environment scope it keeps
// no earlier value: the destructor removes the key, so the next case starts without one.
struct DefaultsScope {
    explicit DefaultsScope(std::optional<std::string> value) {
        if (value) {
            ZarnUserDefaults::shared().set(ZarnCreditsAccountManager::gatewayURLDefaultsKey, *value);
        } else {
            ZarnUserDefaults::shared().remove(ZarnCreditsAccountManager::gatewayURLDefaultsKey);
        }
    }
    ~DefaultsScope() { ZarnUserDefaults::shared().remove(ZarnCreditsAccountManager::gatewayURLDefaultsKey); }
};

// Gives the permission bits with the file type masked off: a regular file with st_mode 0100600
// yields 0600. If stat fails, the expectation reports the path and the zeroed struct makes the
// result 0.
mode_t modeOf(const fs::path& path) {
    struct stat status{};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// An unreadable file becomes a map with one marker entry, so a comparison against the expected map
// fails with a readable difference instead of dereferencing an empty optional.
ZarnAccountTokenFile::Map mapOf(const fs::path& file) {
    return ZarnAccountTokenFile::read(file).value_or(ZarnAccountTokenFile::Map{{"unreadable", "file"}});
}

// The entry name a token is stored under. The address must be in its normalised form, without a
// trailing slash, or the lookup misses the entry.
std::string key(const std::string& gateway) { return "account-token " + gateway; }

// A manager on its own folders and gateway address.
struct ManagerFixture {
    // The folders are declared ahead of the manager because members are initialised in declaration
    // order and the manager's constructor reads both paths.
    fs::path primary = sorvik::test::makeTemporaryDirectory("account");
    // Only the parent is made as a temporary directory. A test that wants a legacy file has to
    // create this last folder itself.
    fs::path legacy = sorvik::test::makeTemporaryDirectory("legacy") / "com.brevanth.brevanth";
    ZarnCreditsAccountManager manager;

    // Without withLegacy the manager gets no legacy location at all, which is different from a
    // legacy folder that happens to be missing.
    explicit ManagerFixture(std::string gateway = "https://gateway.example", bool withLegacy = false)
        : manager(primary, withLegacy ? std::optional<fs::path>(legacy) : std::nullopt, std::move(gateway)) {}
};

} // namespace

// The order is the override, then the environment, then the stored default, then the built-in
// address. A candidate that is blank after trimming counts as absent, and the winner loses its
// surrounding whitespace and trailing slashes.
TEST(ZarnCreditsAccountManager, GatewayAddressPrecedence) {
    const auto resolve = ZarnCreditsAccountManager::resolvedGatewayURL;
    struct Case {
        std::optional<std::string> override, environment, defaults;
        std::string expected;
    };
    const std::string fallback(ZarnCreditsAccountManager::defaultGatewayURL);
    for (const Case& c : {
             Case{" https://a.example/ \n", "https://env.example", "https://defaults.example", "https://a.example"},
             Case{"   ", "https://env.example//", "https://defaults.example", "https://env.example"},
             Case{std::nullopt, "", "https://defaults.example/", "https://defaults.example"},
             Case{std::nullopt, " \t", std::nullopt, fallback},
             Case{std::nullopt, std::nullopt, "  ", fallback},
             Case{std::nullopt, std::nullopt, std::nullopt, fallback},
         }) {
        // Both scopes are opened for each row, so an empty optional also hides a value that the
        // machine running the tests may have set.
        EnvironmentScope environment("TINDRALUX_API_URL", c.environment);
        DefaultsScope defaults(c.defaults);
        EXPECT_EQ(resolve(c.override), c.expected) << c.override.value_or("(none)");
    }
    // Pins the literal address. The rows above compare with the constant itself and would still
    // pass if it changed.
    EXPECT_EQ(fallback, "https://api.tindralux.com");
}

// The first variable that is set decides the folder, and a folder chosen that way switches the
// legacy location off. Only the default location under application support comes with a legacy
// file beside it.
TEST(ZarnCreditsAccountManager, TokenFileLocations) {
    const fs::path support = ZarnPaths::applicationSupport();
    const fs::path given = sorvik::test::makeTemporaryDirectory("given");
    struct Case {
        std::optional<std::string> tindralux, brevanth;
        fs::path primary;
        std::optional<fs::path> legacy;
    };
    for (const Case& c : {
             // With both variables set the first one wins; the next row removes it and the second
             // takes over.
             Case{"/tmp/forced-t", "/tmp/forced-b", "/tmp/forced-t/account.json", std::nullopt},
             Case{std::nullopt, "/tmp/forced-b", "/tmp/forced-b/account.json", std::nullopt},
             // A present but blank variable hides the second and leads to the default.
             Case{"  ", "/tmp/forced-b", support / "Tindralux/account.json",
                  support / "com.brevanth.brevanth/account.json"},
             Case{std::nullopt, std::nullopt, support / "Tindralux/account.json",
                  support / "com.brevanth.brevanth/account.json"},
         }) {
        EnvironmentScope tindralux("TINDRALUX_ACCOUNT_DIR", c.tindralux);
        EnvironmentScope brevanth("BREVANTH_ACCOUNT_DIR", c.brevanth);
        // Built inside the two scopes, so the variables hold both while the manager is constructed
        // and while its paths are read.
        ZarnCreditsAccountManager manager;
        EXPECT_EQ(manager.primaryAccountFile(), c.primary);
        EXPECT_EQ(manager.legacyBrevanthAccountFile(), c.legacy);
        // A folder given by the creator wins over the environment.
        ZarnCreditsAccountManager forced(given, std::nullopt);
        EXPECT_EQ(forced.primaryAccountFile(), given / "account.json");
        // An empty legacy argument stays empty when the folder is given, even in the rows where
        // the default manager above does have a legacy file.
        EXPECT_EQ(forced.legacyBrevanthAccountFile(), std::nullopt);
    }
}

TEST(ZarnCreditsAccountManager, ApplicationHeaderNamesTheBundleAndLinux) {
    // An existing folder without an Info.plist exercises the fallback name and the fallback
    // version 1.0.0.
    ZarnBundle::setMainOverride(sorvik::test::makeTemporaryDirectory("no-info"));
    EXPECT_EQ(ZarnCreditsAccountManager::currentAppHeader(), "ZarnKitTests/1.0.0 Linux");
    const fs::path bundle = sorvik::test::makeTemporaryDirectory("bundle");
    // The version is written with blanks around it on purpose: " 2.3.4 " has to arrive in the
    // header as "2.3.4", since a stray blank would split the name/version part.
    sorvik::test::writeFile(bundle / "Info.plist",
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                            "<key>CFBundleDisplayName</key><string>Sorvik</string>"
                            "<key>CFBundleShortVersionString</key><string> 2.3.4 </string>"
                            "</dict></plist>\n");
    ZarnBundle::setMainOverride(bundle);
    EXPECT_EQ(ZarnCreditsAccountManager::currentAppHeader(), "Sorvik/2.3.4 Linux");
    // The bundle override applies to the whole process, so it is emptied here to keep later tests
    // from seeing the temporary bundle.
    ZarnBundle::setMainOverride({});
}

TEST(ZarnCreditsAccountManager, PortalPages) {
    using M = ZarnCreditsAccountManager;
    EXPECT_EQ(M::topUpURL("https://portal.example/", ZarnLanguage::tr), "https://portal.example/kredi");
    EXPECT_EQ(M::topUpURL("https://portal.example", ZarnLanguage::en), "https://portal.example/en/credits");
    EXPECT_EQ(M::topUpURL("https://portal.example//", ZarnLanguage::de), "https://portal.example/en/credits");
    EXPECT_EQ(M::budgetsURL("https://portal.example", ZarnLanguage::tr), "https://portal.example/kullanim");
    EXPECT_EQ(M::budgetsURL("https://portal.example/", ZarnLanguage::fr), "https://portal.example/en/usage");
    // An address that cannot serve as a portal gives no URL, rather than the text with a path
    // glued to it.
    EXPECT_EQ(M::topUpURL("not a portal", ZarnLanguage::en), std::nullopt);
}

// Two managers on one folder must each see only the token of their own gateway, and saving or
// clearing one must leave the other's entry in place.
TEST(ZarnCreditsAccountManager, KeepsOneTokenPerGatewayInOneFile) {
    const fs::path folder = sorvik::test::makeTemporaryDirectory("shared-account");
    ZarnCreditsAccountManager first(folder, std::nullopt, "https://one.example");
    ZarnCreditsAccountManager second(folder, std::nullopt, "https://two.example/");
    // Whitespace around a token is removed before it is stored, so "  token-one \n" is saved as
    // "token-one".
    first.saveToken("  token-one \n");
    second.saveToken("token-two");
    EXPECT_EQ(mapOf(folder / "account.json"),
              (ZarnAccountTokenFile::Map{{key("https://one.example"), "token-one"},
                                         {key("https://two.example"), "token-two"}}));
    EXPECT_EQ(first.savedToken(), "token-one");
    EXPECT_EQ(second.savedToken(), "token-two");
    // A gateway without an entry has no token; the manager does not fall back to one that belongs
    // to another address in the same file.
    EXPECT_EQ(ZarnCreditsAccountManager(folder, std::nullopt, "https://three.example").savedToken(), std::nullopt);

    // The file as other applications of the maker read it: pretty, sorted, "/" escaped.
    EXPECT_EQ(sorvik::test::readFile(folder / "account.json"),
              "{\n  \"account-token https:\\/\\/one.example\" : \"token-one\",\n"
              "  \"account-token https:\\/\\/two.example\" : \"token-two\"\n}");

    second.saveToken(" \n\t");  // blank: nothing changes
    EXPECT_EQ(second.savedToken(), "token-two");

    // Removes only the entry of the first gateway; the file stays because the second one still has
    // a token in it.
    first.clearLocalToken();
    EXPECT_EQ(mapOf(folder / "account.json"), (ZarnAccountTokenFile::Map{{key("https://two.example"), "token-two"}}));
    struct stat before{}, after{};
    ::stat((folder / "account.json").c_str(), &before);
    first.clearLocalToken();  // no entry: the file is not rewritten
    ::stat((folder / "account.json").c_str(), &after);
    // Replacing a file by renaming a new one over it gives the path another inode number, so equal
    // numbers show that no replacement took place.
    EXPECT_EQ(before.st_ino, after.st_ino);
    second.clearLocalToken();
    // Clearing the last entry leaves an empty object in the file; the file itself is not deleted.
    EXPECT_EQ(sorvik::test::readFile(folder / "account.json"), "{}");
}

// Covers reading, saving and clearing when the primary file cannot be read as a map of strings and
// a legacy file exists beside it.
TEST(ZarnCreditsAccountManager, CorruptPrimaryFallsBackToLegacyAndIsReplacedOnSave) {
    ManagerFixture fixture("https://gateway.example", true);
    fs::create_directories(fixture.legacy);
    // The number 42 where a string belongs makes the whole file unreadable, including its
    // well-formed "other" entry.
    sorvik::test::writeFile(fixture.primary / "account.json",
                            R"({"account-token https://gateway.example": 42, "other": "kept?"})");
    sorvik::test::writeFile(fixture.legacy / "account.json",
                            R"({"account-token https://gateway.example": " legacy ", "sibling": "s"})");
    // The value comes from the legacy file and is trimmed on the way out: " legacy " is returned
    // as "legacy".
    EXPECT_EQ(fixture.manager.savedToken(), "legacy");

    fixture.manager.saveToken("fresh");
    // The save starts from an empty map because the old content could not be read, so "other" is
    // gone and the new token is the only entry.
    EXPECT_EQ(mapOf(fixture.primary / "account.json"),
              (ZarnAccountTokenFile::Map{{key("https://gateway.example"), "fresh"}}));
    // The legacy copy is mirrored and keeps its other entries.
    EXPECT_EQ(mapOf(fixture.legacy / "account.json"),
              (ZarnAccountTokenFile::Map{{key("https://gateway.example"), "fresh"}, {"sibling", "s"}}));

    // Clearing leaves an unreadable file alone.
    sorvik::test::writeFile(fixture.primary / "account.json", "[1]");
    // "[1]" is valid JSON but not an object, so there is no entry to take out and the file keeps
    // its bytes. The legacy file is handled separately and still loses this gateway's entry.
    fixture.manager.clearLocalToken();
    EXPECT_EQ(sorvik::test::readFile(fixture.primary / "account.json"), "[1]");
    EXPECT_EQ(mapOf(fixture.legacy / "account.json"), (ZarnAccountTokenFile::Map{{"sibling", "s"}}));
}

TEST(ZarnCreditsAccountManager, NewTokenFileIsPrivateFromTheStart) {
    // Neither "deep" nor "account" exists yet, so the save has to create the folders as well as
    // the file.
    const fs::path folder = sorvik::test::makeTemporaryDirectory("env") / "deep" / "account";
    EnvironmentScope forced("TINDRALUX_ACCOUNT_DIR", folder.string());
    // With no folder given, the location comes from the environment variable set above, which also
    // means that there is no legacy file.
    ZarnCreditsAccountManager manager(std::nullopt, std::nullopt, "https://gateway.example");
    EXPECT_EQ(manager.legacyBrevanthAccountFile(), std::nullopt);
    // With a mask of 0 the kernel takes nothing away from a requested mode, so the 0700 and 0600
    // expected below must come from the manager itself. The mask belongs to the process and is put
    // back right after the save.
    const mode_t oldMask = ::umask(0);  // a permissive umask must not leak into the file
    manager.saveToken("secret");
    ::umask(oldMask);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "account.json"), 0600u);
    EXPECT_EQ(manager.savedToken(), "secret");
    // Only the file and its lock: no temporary file is left behind.
    std::vector<std::string> names;
    // A directory iterator returns names in no fixed order, so they are sorted before they are
    // compared.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"account.json", "account.json.lock"}));

    // A readable folder of ours is narrowed to the owner.
    ::chmod(folder.c_str(), 0755);
    // Mode 0755 lets others read but not write. Such a folder is accepted and tightened to 0700,
    // whereas the writable folders in the next test are refused.
    manager.saveToken("again");
    EXPECT_EQ(modeOf(folder), 0700u);
}

// Someone who can write to the folder could swap the token file, so nothing is stored there. The
// refusal is silent: saveToken does not throw, and the missing file is the only sign of it.
TEST(ZarnCreditsAccountManager, RefusesAFolderOthersMayWrite) {
    const fs::path folder = sorvik::test::makeTemporaryDirectory("open-folder");
    ::chmod(folder.c_str(), 0777);
    ZarnCreditsAccountManager manager(folder, std::nullopt, "https://gateway.example");
    manager.saveToken("secret");
    EXPECT_FALSE(fs::exists(folder / "account.json"));
    EXPECT_EQ(manager.savedToken(), std::nullopt);
    ::chmod(folder.c_str(), 0770);
    // Mode 0770 shuts out everyone but the owner and the group; write permission for the group
    // alone is enough for a refusal.
    manager.saveToken("secret");
    EXPECT_FALSE(fs::exists(folder / "account.json"));
}

// Each save reads the file, adds one entry and writes the file back. Two processes doing this at
// once could overwrite each other's entry, so the test makes six processes save 15 tokens each and
// counts what is left.
TEST(ZarnCreditsAccountManager, ConcurrentWriterProcessesLoseNoEntry) {
    const fs::path folder = sorvik::test::makeTemporaryDirectory("contended");
    constexpr int processes = 6;
    constexpr int tokensEach = 15;
    std::vector<pid_t> children;
    for (int process = 0; process < processes; ++process) {
        // Separate processes are used instead of threads because the file is shared between
        // applications; a mutex inside one process would not be enough to pass this.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child does its saves and leaves through _exit. If it returned from here it would
        // carry on as a second copy of the test program and run the remaining tests.
        if (child == 0) {
            for (int index = 0; index < tokensEach; ++index) {
                const std::string gateway = "https://gw-" + std::to_string(process) + "-" + std::to_string(index);
                // A new manager is built for each token because the gateway address is fixed at
                // construction and is what makes the entry distinct.
                ZarnCreditsAccountManager(folder, std::nullopt, gateway).saveToken("t" + std::to_string(index));
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    // The file may be read only after all the children have ended; before that the count could
    // still grow.
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // WIFEXITED is tested first because the exit code has a meaning only for a process that
        // was not ended by a signal.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto map = mapOf(folder / "account.json");
    // Six processes times 15 distinct addresses make 90 entries; a lower count means that one save
    // overwrote another.
    EXPECT_EQ(map.size(), static_cast<std::size_t>(processes * tokensEach));
    // Looks at the last token of the process numbered 3 to confirm that values stayed with their
    // own keys.
    EXPECT_EQ(map.at(key("https://gw-3-14")), "t14");
}

// --- Gateway calls against the local fake gateway. ---

namespace {

// The gateway is declared first because the manager needs its base address during construction.
// Destruction runs the other way round, so the manager is gone before the gateway stops.
struct GatewayFixture {
    ZarnCreditsFakeGateway gateway;
    fs::path folder = sorvik::test::makeTemporaryDirectory("gateway-account");
    ZarnCreditsAccountManager manager{folder, std::nullopt, gateway.baseURL()};

    nlohmann::json lastBody() { return ZarnJSON::parse(gateway.last().body); }
};

// Runs the call and returns its credits error by value, so tests can compare it with an expected
// one. An exception of another type is not caught and fails the test. If nothing is thrown, the
// failure is recorded first and the returned error only satisfies the return type.
template <typename Call>
ZarnCreditsError creditsErrorOf(Call&& call) {
    try {
        call();
    } catch (const ZarnCreditsError& error) {
        return error;
    }
    ADD_FAILURE() << "no ZarnCreditsError";
    return ZarnCreditsError::signInCancelled();
}

} // namespace

// Checks method, target, body and headers of each call against a table. The rows share one manager
// and depend on their order: redeeming the connect code replaces "tok-1" with "tok-2", which the
// logout row after it then has to send.
TEST(ZarnCreditsAccountManagerGateway, EveryCallSendsItsRequest) {
    GatewayFixture f;
    f.manager.saveToken("tok-1");
    f.gateway.reply("POST", "/v1/device/code",
                    {200, R"({"device_code":"dc","user_code":"UC","verification_uri":"https://v",
                              "verification_uri_complete":"https://v?u=UC","expires_in":600,"interval":5})"});
    // Waiting for approval arrives as status 400, yet the poll must report it as pending and not
    // throw.
    f.gateway.reply("POST", "/v1/device/token", {400, R"({"error":"authorization_pending"})"});
    f.gateway.reply("POST", "/v1/connect/token", {200, R"({"access_token":"tok-2"})"});
    f.gateway.reply("GET", "/v1/me", {200, "{}"});
    f.gateway.reply("PUT", "/v1/app-budgets", {200, R"({"app":"Sorvik"})"});
    // The reply is registered under the decoded path, while the table expects the encoded target
    // "My%20App%2FX". Encoding the slash keeps the name a single path segment.
    f.gateway.reply("DELETE", "/v1/app-budgets/My App/X", {204, ""});
    f.gateway.reply("GET", "/v1/ai/models", {200, R"({"credit_unit_micros":1000,"providers":[],"aliases":[]})"});
    f.gateway.reply("POST", "/v1/logout", {200, "{}"});

    const std::string appHeader = ZarnCreditsAccountManager::currentAppHeader();
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string method, target;
        std::optional<nlohmann::json> body;  // nothing: no body and no content type
        std::optional<std::string> bearer;   // nothing: neither authorisation header
    };
    // Budget rows show how amounts are sent: 50 stays 50.0, and a monthly limit of 0 or a missing
    // limit becomes null. The threshold differs: a missing one leaves its key out, and 0 sends the
    // key with null. The name " Sorvik " is trimmed first.
    const std::vector<Case> cases = {
        {"device code", [&] { EXPECT_EQ(f.manager.startDeviceSignIn("Sorvik").userCode, "UC"); }, "POST",
         "/v1/device/code", nlohmann::json{{"client", "Sorvik Linux"}}, std::nullopt},
        {"device token", [&] { EXPECT_EQ(f.manager.pollDeviceSignIn("dc"), ZarnDevicePollResult::pending()); },
         "POST", "/v1/device/token", nlohmann::json{{"device_code", "dc"}}, std::nullopt},
        {"profile", [&] { f.manager.fetchProfile(); }, "GET", "/v1/me", std::nullopt, "tok-1"},
        {"profile with override", [&] { f.manager.fetchProfile("other"); }, "GET", "/v1/me", std::nullopt,
         "other"},
        {"budget save",
         [&] { EXPECT_EQ(f.manager.saveAppBudget(" Sorvik ", 50, 0, std::nullopt)->app, "Sorvik"); }, "PUT",
         "/v1/app-budgets",
         nlohmann::json{{"app", "Sorvik"}, {"daily_limit_credits", 50.0}, {"monthly_limit_credits", nullptr}},
         "tok-1"},
        {"budget save with threshold 0", [&] { f.manager.saveAppBudget("Sorvik", std::nullopt, 20, 0); }, "PUT",
         "/v1/app-budgets",
         nlohmann::json{{"app", "Sorvik"},
                        {"daily_limit_credits", nullptr},
                        {"monthly_limit_credits", 20.0},
                        {"low_balance_threshold_credits", nullptr}},
         "tok-1"},
        {"budget delete", [&] { f.manager.deleteAppBudget("My App/X"); }, "DELETE", "/v1/app-budgets/My%20App%2FX",
         std::nullopt, "tok-1"},
        {"providers", [&] { f.manager.fetchAvailableAIProviders(); }, "GET", "/v1/ai/models", std::nullopt,
         "tok-1"},
        {"connect token", [&] { EXPECT_EQ(f.manager.redeemConnectCode("c0de", "verif"), "tok-2"); }, "POST",
         "/v1/connect/token", nlohmann::json{{"code", "c0de"}, {"code_verifier", "verif"}}, std::nullopt},
        {"logout", [&] { f.manager.signOut(); }, "POST", "/v1/logout", std::nullopt, "tok-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.call();
        // Copies the newest request, so this has to follow the call of the same row; an earlier
        // request would be compared otherwise.
        const auto request = f.gateway.last();
        EXPECT_EQ(request.method, c.method);
        EXPECT_EQ(request.target, c.target);
        if (c.body) {
            EXPECT_EQ(request.header("Content-Type"), "application/json");
            // Comparing parsed JSON ignores key order and number spelling, so 50 equals 50.0, but
            // a key with null still differs from a missing key.
            EXPECT_EQ(ZarnJSON::parse(request.body), *c.body);
        } else {
            EXPECT_FALSE(request.hasHeader("Content-Type"));
            EXPECT_EQ(request.body, "");
        }
        // The two authorisation headers travel together: calls made with a token carry both, and
        // the sign-in calls, which have no use for a saved token, carry neither.
        if (c.bearer) {
            EXPECT_EQ(request.header("Authorization"), "Bearer " + *c.bearer);
            EXPECT_EQ(request.header("X-Tindral-App"), appHeader);
        } else {
            EXPECT_FALSE(request.hasHeader("Authorization") || request.hasHeader("X-Tindral-App"));
        }
    }
    // The redeemed token was saved, and signing out removed it.
    EXPECT_EQ(f.manager.savedToken(), std::nullopt);
}

// The meaning of a status depends on the call. A 401 for the profile means that the token was
// refused, while a 401 for starting a sign-in, which sends no token, stays a plain server error
// with its body.
TEST(ZarnCreditsAccountManagerGateway, StatusMapping) {
    GatewayFixture f;
    f.manager.saveToken("tok");
    f.gateway.reply("GET", "/v1/me", {401, "expired"});
    f.gateway.reply("POST", "/v1/device/code", {401, "who are you"});
    // Status 200 with an empty token is still a failure: it must be neither saved nor returned,
    // and the error carries the 200 and the body.
    f.gateway.reply("POST", "/v1/connect/token", {200, R"({"access_token": ""})"});
    f.gateway.reply("GET", "/v1/ai/models", {403, "Forbidden for this plan"});
    // Of these 5000 characters the error keeps the first 300 and adds an ellipsis.
    f.gateway.reply("PUT", "/v1/app-budgets", {500, std::string(5000, 'x')});
    f.gateway.reply("DELETE", "/v1/app-budgets/Sorvik", {302, "", {{"Location", "https://elsewhere.example/"}}});

    EXPECT_EQ(creditsErrorOf([&] { f.manager.fetchProfile(); }), ZarnCreditsError::unauthorized());
    EXPECT_EQ(f.manager.savedToken(), "tok");  // a 401 does not remove the token
    EXPECT_EQ(creditsErrorOf([&] { f.manager.startDeviceSignIn("S"); }),
              ZarnCreditsError::serverError(401, "who are you"));
    EXPECT_EQ(creditsErrorOf([&] { f.manager.redeemConnectCode("c", "v"); }),
              ZarnCreditsError::serverError(200, R"({"access_token": ""})"));
    EXPECT_EQ(creditsErrorOf([&] { f.manager.fetchAvailableAIProviders(); }),
              ZarnCreditsError::serverError(403, "Forbidden for this plan"));
    // A long error page reaches the user cut short.
    EXPECT_EQ(creditsErrorOf([&] { f.manager.saveAppBudget("Sorvik", 1, 1, 1); }),
              ZarnCreditsError::serverError(500, std::string(300, 'x') + "…"));
    // Redirects are not followed: the gateway's answer is the redirect itself.
    EXPECT_EQ(creditsErrorOf([&] { f.manager.deleteAppBudget("Sorvik"); }), ZarnCreditsError::serverError(302, ""));
    // Six calls led to six requests, so neither the 500 nor the redirect caused a second one.
    EXPECT_EQ(f.gateway.requestCount(), 6u);
}

// A successful status with content of the wrong shape raises a JSON error instead of a credits
// error. The three replies are a text where a number belongs, an object without its "aliases"
// list, and something that is not JSON.
TEST(ZarnCreditsAccountManagerGateway, RepliesThatDoNotDecode) {
    GatewayFixture f;
    f.manager.saveToken("tok");
    f.gateway.reply("GET", "/v1/me", {200, R"({"available_micros": "lots"})"});
    f.gateway.reply("GET", "/v1/ai/models", {200, R"({"credit_unit_micros": 1000, "providers": []})"});
    f.gateway.reply("POST", "/v1/device/code", {200, "<html>"});
    EXPECT_THROW(f.manager.fetchProfile(), ZarnJSONError);
    EXPECT_THROW(f.manager.fetchAvailableAIProviders(), ZarnJSONError);
    EXPECT_THROW(f.manager.startDeviceSignIn("S"), ZarnJSONError);

    // A reply beyond the cap is refused while it is still arriving.
    f.gateway.reply("GET", "/v1/me", {200, std::string(ZarnCreditsAccountManager::maxReplyBytes + 1, ' ')});
    try {
        f.manager.fetchProfile();
        ADD_FAILURE() << "no error";
    } catch (const ZarnHttpTransportError& error) {
        EXPECT_EQ(error.kind(), ZarnHttpTransportError::Kind::replyTooLarge);
    }
}

// The word in "error" decides the outcome rather than the status: access_denied arrives with 403,
// and authorization_pending is honoured even with 200. Words not known to the poll, and replies
// without a usable word or token, become server errors.
TEST(ZarnCreditsAccountManagerGateway, DevicePollOutcomes) {
    GatewayFixture f;
    struct Case {
        int status;
        std::string body;
        std::optional<ZarnDevicePollResult> result;  // nothing: serverError with the status and body
    };
    for (const Case& c : {
             Case{400, R"({"error":"authorization_pending"})", ZarnDevicePollResult::pending()},
             Case{400, R"({"error":"slow_down"})", ZarnDevicePollResult::slowDown()},
             Case{403, R"({"error":"access_denied"})", ZarnDevicePollResult::denied()},
             Case{400, R"({"error":"expired_token"})", ZarnDevicePollResult::expired()},
             Case{400, R"({"error":"invalid_grant"})", ZarnDevicePollResult::expired()},
             Case{200, R"({"error":"authorization_pending","access_token":""})", ZarnDevicePollResult::pending()},
             Case{401, R"({"error":"unauthorized_client"})", std::nullopt},
             Case{400, "not json", std::nullopt},
             Case{200, R"({"access_token":""})", std::nullopt},
             Case{200, R"({"access_token":"tok-7"})", ZarnDevicePollResult::approved("tok-7")},
         }) {
        SCOPED_TRACE(c.body);
        // Replaces the reply left by the previous row, since the rows use the same route.
        f.gateway.reply("POST", "/v1/device/token", {c.status, c.body});
        if (c.result) {
            EXPECT_EQ(f.manager.pollDeviceSignIn("dc"), *c.result);
        } else {
            EXPECT_EQ(creditsErrorOf([&] { f.manager.pollDeviceSignIn("dc"); }),
                      ZarnCreditsError::serverError(c.status, c.body));
        }
    }
    // Nothing in this test calls saveToken, so the poll itself stored the token when the last row
    // was approved.
    EXPECT_EQ(f.manager.savedToken(), "tok-7");
}

// The budget is looked for at the top level, then under "budget", then under "app_budget". Finding
// none is not an error, because the gateway has already accepted the save; the call returns an
// empty result instead.
TEST(ZarnCreditsAccountManagerGateway, BudgetSaveReadsTheBudgetWhereverItIs) {
    GatewayFixture f;
    f.manager.saveToken("tok");
    struct Case {
        std::string body;
        std::optional<std::string> app;
    };
    for (const Case& c : {
             // In the fourth row "budget" is present but malformed, which ends the search: the
             // valid "app_budget" next to it is not used and the result is empty.
             Case{R"({"app":"Direct","exceeded":false})", "Direct"},
             Case{R"({"ok":true,"budget":{"app":"Nested"}})", "Nested"},
             Case{R"({"ok":true,"app_budget":{"app":"Other"}})", "Other"},
             Case{R"({"budget":{"bad":1},"app_budget":{"app":"Other"}})", std::nullopt},
             Case{R"({"budget":"text"})", std::nullopt},
             Case{R"({"ok":true})", std::nullopt},
             Case{"plain text", std::nullopt},
         }) {
        SCOPED_TRACE(c.body);
        f.gateway.reply("PUT", "/v1/app-budgets", {200, c.body});
        const auto budget = f.manager.saveAppBudget("Sorvik", 10, 10, std::nullopt);
        EXPECT_EQ(budget ? std::optional(budget->app) : std::nullopt, c.app);
        // An omitted threshold must not appear in the request at all, because sending null is how
        // a threshold of 0 is expressed.
        EXPECT_FALSE(f.lastBody().contains("low_balance_threshold_credits"));
    }
}

// The checks run in the order token, application name, address, and only a call that passes them
// reaches the network. The order decides which error is shown when several things are wrong at
// once.
TEST(ZarnCreditsAccountManagerGateway, ChecksComeInOrderAndSendNothing) {
    GatewayFixture f;
    // No token is reported first, even with a broken address.
    ZarnCreditsAccountManager broken(f.folder, std::nullopt, "http://bad host name");
    EXPECT_EQ(creditsErrorOf([&] { broken.fetchProfile(); }), ZarnCreditsError::notSignedIn());
    EXPECT_EQ(creditsErrorOf([&] { broken.deleteAppBudget("  "); }), ZarnCreditsError::notSignedIn());
    EXPECT_EQ(creditsErrorOf([&] { f.manager.saveAppBudget(" \n", 1, 1, 1); }), ZarnCreditsError::notSignedIn());
    // Saving needs no valid address, since the address only serves as text in the entry name. From
    // here on the token check passes and the later checks become visible.
    broken.saveToken("tok");
    // The blank name is reported ahead of the broken address. The 400 is made up locally, as the
    // request count of 0 further down confirms.
    EXPECT_EQ(creditsErrorOf([&] { broken.saveAppBudget(" \n", 1, 1, 1); }),
              ZarnCreditsError::serverError(400, "Missing app identifier."));
    for (const std::function<void()>& call : std::vector<std::function<void()>>{
             [&] { broken.startDeviceSignIn("S"); }, [&] { broken.pollDeviceSignIn("d"); },
             [&] { broken.redeemConnectCode("c", "v"); }, [&] { broken.fetchProfile(); },
             [&] { broken.saveAppBudget("Sorvik", 1, 1, 1); }, [&] { broken.deleteAppBudget("Sorvik"); },
             [&] { broken.fetchAvailableAIProviders(); }}) {
        EXPECT_EQ(creditsErrorOf(call), ZarnCreditsError::invalidGatewayURL());
    }
    // Signing out must not throw over an unusable address; the logout request cannot be sent, but
    // the local token still has to go.
    broken.signOut();
    EXPECT_EQ(broken.savedToken(), std::nullopt);

    // Secrets never travel in the clear beyond this machine, nor to other schemes.
    for (const char* address : {"http://gateway.example", "ftp://127.0.0.1", "file:///tmp"}) {
        ZarnCreditsAccountManager plain(f.folder, std::nullopt, address);
        // Passing the token as an override gets past the sign-in check, so the address check is
        // what answers. The ftp row shows that a loopback host does not excuse another scheme.
        EXPECT_EQ(creditsErrorOf([&] { plain.fetchProfile("tok"); }), ZarnCreditsError::invalidGatewayURL());
        EXPECT_EQ(creditsErrorOf([&] { plain.startDeviceSignIn("S"); }), ZarnCreditsError::invalidGatewayURL());
    }
    EXPECT_EQ(f.gateway.requestCount(), 0u);

    // An empty override is used as given.
    f.gateway.reply("GET", "/v1/me", {200, "{}"});
    // An empty override is neither replaced by a saved token nor treated as being signed out; the
    // request goes out with nothing after the scheme.
    f.manager.fetchProfile("");
    // There is no blank after "Bearer" because whitespace at the end of an HTTP header value does
    // not belong to the value.
    EXPECT_EQ(f.gateway.last().header("Authorization"), "Bearer");
}
