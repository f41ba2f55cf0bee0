/*
 * Exercises the file logger from the outside: a logged message is redacted, appended as one JSON
 * line to the current file and mirrored to a system log sink. The fixture supplies a folder that
 * does not exist yet and a sink that records what reaches it. Tests then read the files directly,
 * or go through recentEntries() and exportPlainText(), which parse those same lines back.
 * Rotation, clearing, file modes, concurrent writers and places that cannot be written are checked
 * in the same way.
 */
#include <atomic>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/JSON/ZarnJSON.hpp"
#include "Platform/Paths/ZarnPaths.hpp"
#include "Platform/Workspace/ZarnWorkspace.hpp"
#include "Support/TestSupport.hpp"
#include "ZarnKit/Utilities/ZarnAppLogger.hpp"

namespace {

using sorvik::test::makeTemporaryDirectory;
using sorvik::test::readFile;
using sorvik::test::writeFile;

// Takes the place of the system log and keeps what it is given. write() does not consult
// `disabled`, so a message of that type missing from `messages` shows that the logger asked
// isEnabled() first.
class RecordingSink : public ZarnSystemLogSink {
public:
    struct Message {
        std::string subsystem, category;
        ZarnSystemLogType type;
        std::string text;
    };

    // An empty optional compares unequal to any type, so nothing is disabled until a test sets it.
    bool isEnabled(ZarnSystemLogType type) const override { return type != disabled; }
    void write(std::string_view subsystem, std::string_view category, ZarnSystemLogType type,
               std::string_view message) override
    {
        // Loggers may call in from several threads, so the vector is guarded here. The tests read
        // `messages` without the lock, which holds only because they log from a single thread
        // before looking.
        std::lock_guard guard(mutex);
        // The views are copied into strings because the caller's text need not outlive the call.
        messages.push_back({std::string(subsystem), std::string(category), type, std::string(message)});
    }

    std::mutex mutex;
    std::vector<Message> messages;
    std::optional<ZarnSystemLogType> disabled;
};

// Splits at newlines. A final newline does not add an empty last line, so "a\n" gives one line,
// but a blank line in the middle is kept as an empty string.
std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        // Without a further newline `end` is npos; the count is then larger than what is left, and
        // substr() cuts it to the rest of the text.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

class ZarnAppLoggerTest : public ::testing::Test {
protected:
    // Loggers made here share the fixture's folder and sink; size limit, number of copies and name
    // can be varied. The version provider is fixed so that written lines and exports can be
    // compared literally.
    std::unique_ptr<ZarnAppLogger> makeLogger(std::uint64_t maxFileBytes = ZarnAppLogger::defaultMaxFileBytes,
                                              std::int64_t copies = ZarnAppLogger::defaultMaxRotatedFiles,
                                              std::string name = "Sorvik")
    {
        return std::make_unique<ZarnAppLogger>(std::move(name), folder_, maxFileBytes, copies,
                                               [] { return ZarnAppVersion{"1.0.0", "100"}; }, sink_);
    }

    // The two lower levels are deliberately not created, so a test can see that the first write
    // makes the missing parents too.
    std::filesystem::path folder_ = makeTemporaryDirectory("logs") / "nested" / "logs";
    std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
};

TEST_F(ZarnAppLoggerTest, FirstWriteCreatesTheFolderAndOneSortedCompactLine)
{
    auto logger = makeLogger();
    logger->info("Opened /tmp/a.wav \"quoted\"\ttab", "import");
    ASSERT_TRUE(std::filesystem::is_directory(folder_));
    const std::string text = readFile(logger->currentLogFileURL());
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const auto lines = linesOf(text);
    ASSERT_EQ(lines.size(), 1u);
    // The keys stand in alphabetical order with no spaces between them. The id has the form of an
    // upper-case version 4 UUID, hence the fixed 4 and the [89AB]; slashes are written as \/, the
    // tab as \t, and the time carries milliseconds and a Z.
    const std::regex shape(R"(\{"build":"100","category":"import","id":"[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}",)"
                           R"("level":"info","message":"Opened \\/tmp\\/a.wav \\"quoted\\"\\ttab",)"
                           R"("timestamp":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z","version":"1.0.0"\})");
    EXPECT_TRUE(std::regex_match(lines[0], shape)) << lines[0];
}

// The log holds what the user did with their files: it is theirs alone whatever the umask, from
// its first line on and when a new file begins after a rotation.
TEST_F(ZarnAppLoggerTest, LogFilesAreTheUsersAloneWhateverTheUmask)
{
    auto logger = makeLogger();
    const auto current = logger->currentLogFileURL();
    // The mask 07777 keeps the set-user, set-group and sticky bits along with the permissions, so
    // a stray special bit would fail the comparison as well.
    const auto modeOf = [](const std::filesystem::path& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        return status.st_mode & 07777;
    };
    // With a umask of 0 nothing is taken away from the mode the logger asks for, so a looser
    // request would show. The setting belongs to the whole process and is therefore put back
    // before the comparisons.
    const mode_t previousUmask = ::umask(0);
    logger->info("first", "import");
    const mode_t first = modeOf(current);
    // Moving the file away by hand leaves the logger without a current file, as a rotation does,
    // so the next entry has to create one afresh.
    std::filesystem::rename(current, current.string() + ".1");
    logger->info("after the rotation", "import");
    const mode_t next = modeOf(current);
    ::umask(previousUmask);
    EXPECT_EQ(first, 0600u);
    EXPECT_EQ(next, 0600u);
}

TEST_F(ZarnAppLoggerTest, NamesFoldersLimitsAndSubsystem)
{
    const ZarnAppLogger logger("My App", std::nullopt, 100, 0, [] { return ZarnAppVersion{"1", "1"}; }, sink_);
    EXPECT_EQ(logger.appName(), "My App");
    EXPECT_EQ(logger.logDirectoryURL(), ZarnPaths::makerFolder() / "My App" / "logs");
    // The folder keeps the name as given; the file name and the subsystem use a form in lower case
    // with the blank turned into a hyphen.
    EXPECT_EQ(logger.currentLogFileURL(), ZarnPaths::makerFolder() / "My App" / "logs" / "my-app.log");
    EXPECT_EQ(logger.systemLogSubsystem(), "com.tindralux.my-app");
    // Both limits have a floor: the 100 bytes asked for become 4096 and the 0 copies become 1. The
    // second logger shows that 5000 and 3 pass unchanged.
    EXPECT_EQ(logger.maxFileBytes(), 4096u);
    EXPECT_EQ(logger.maxRotatedFiles(), 1);
    EXPECT_FALSE(std::filesystem::exists(logger.logDirectoryURL())) << "construction touches no file";

    // A folder that is passed in is used as it stands, without the app's name appended, and
    // lowering the case works beyond ASCII: Ü becomes ü.
    auto explicitFolder = makeLogger(5000, 3, "Ünal Ses");
    EXPECT_EQ(explicitFolder->logDirectoryURL(), folder_);
    EXPECT_EQ(explicitFolder->currentLogFileURL(), folder_ / "ünal-ses.log");
    EXPECT_EQ(explicitFolder->maxFileBytes(), 5000u);
    EXPECT_EQ(explicitFolder->maxRotatedFiles(), 3);
}

TEST_F(ZarnAppLoggerTest, SharedGivesOneLoggerPerExactNameWithTheFirstProvider)
{
    const auto first = ZarnAppLogger::shared("SharedProbe", [] { return ZarnAppVersion{"7.0.0", "700"}; });
    // The name already has a logger, so this provider is dropped and the first one stays in force.
    const auto second = ZarnAppLogger::shared("SharedProbe", [] { return ZarnAppVersion{"8.0.0", "800"}; });
    EXPECT_EQ(first.get(), second.get());
    EXPECT_NE(ZarnAppLogger::shared("sharedprobe").get(), first.get());
    // The default limit is 2 MiB: 2 x 1024 x 1024 = 2,097,152 bytes.
    EXPECT_EQ(first->maxFileBytes(), 2'097'152u);
    EXPECT_EQ(first->maxRotatedFiles(), 5);
    EXPECT_EQ(first->currentLogFileURL(), ZarnPaths::makerFolder() / "SharedProbe" / "logs" / "sharedprobe.log");

    std::atomic<int> distinct{0};
    std::vector<std::thread> threads;
    std::set<ZarnAppLogger*> seen;
    std::mutex seenMutex;
    // Eight threads ask for a name this test has not used before, so the creation itself is
    // contested and not merely the lookup.
    for (int index = 0; index < 8; ++index)
        threads.emplace_back([&] {
            auto logger = ZarnAppLogger::shared("RacedName");
            // Taken after shared() has returned: it protects the set only and must not line the
            // threads up before the call under test.
            std::lock_guard guard(seenMutex);
            if (seen.insert(logger.get()).second)
                ++distinct;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(distinct.load(), 1);
}

TEST_F(ZarnAppLoggerTest, RotatesAtTheThresholdNotBelow)
{
    auto logger = makeLogger();
    const auto current = logger->currentLogFileURL();
    const auto copy1 = std::filesystem::path(current.string() + ".1");

    // One byte under the limit. The size is compared before the line is appended, so the line
    // still goes into this file and carries it past the limit.
    writeFile(current, std::string(2'097'151, 'x'));
    logger->info("below", "test");
    EXPECT_FALSE(std::filesystem::exists(copy1));
    EXPECT_GT(std::filesystem::file_size(current), 2'097'152u) << "the line that crosses stays";

    std::filesystem::remove(current);
    // Exactly at the limit the old file moves to ".1" untouched, and the new line becomes the
    // first of a fresh file.
    writeFile(current, std::string(2'097'152, 'x'));
    logger->info("at", "test");
    ASSERT_TRUE(std::filesystem::exists(copy1));
    EXPECT_EQ(std::filesystem::file_size(copy1), 2'097'152u);
    EXPECT_EQ(linesOf(readFile(current)).size(), 1u);
}

TEST_F(ZarnAppLoggerTest, RotationShiftsCopiesAndKeepsExactlyFive)
{
    auto logger = makeLogger(4096, 5);
    const auto current = logger->currentLogFileURL();
    const auto copy = [&](int number) { return std::filesystem::path(current.string() + "." + std::to_string(number)); };

    // Only copy 2 present: it becomes 3, the current file becomes 1.
    writeFile(current, std::string(4096, 'c'));
    writeFile(copy(2), "two");
    logger->info("next", "test");
    EXPECT_EQ(readFile(copy(1)), std::string(4096, 'c'));
    EXPECT_FALSE(std::filesystem::exists(copy(2)));
    EXPECT_EQ(readFile(copy(3)), "two");

    // All copies present: 5 is dropped, each other moves up by one.
    for (int number = 1; number <= 5; ++number)
        writeFile(copy(number), "copy " + std::to_string(number));
    writeFile(current, std::string(4096, 'n'));
    logger->info("after", "test");
    EXPECT_EQ(readFile(copy(1)), std::string(4096, 'n'));
    // After the shift copy 5 reads "copy 4" and copy 2 reads "copy 1"; the text "copy 5" is gone.
    for (int number = 2; number <= 5; ++number)
        EXPECT_EQ(readFile(copy(number)), "copy " + std::to_string(number - 1));
    EXPECT_FALSE(std::filesystem::exists(copy(6)));

    // Long logging: five copies, never a sixth, every line whole.
    logger->clear();
    // The 400 messages come to more than 80,000 bytes before any JSON around them, far beyond what
    // six files of about 4096 bytes can hold, so the oldest copies have to be dropped along the
    // way.
    const std::string padding(200, 'p');
    for (int index = 0; index < 400; ++index)
        logger->info("line " + std::to_string(index) + " " + padding, "test");
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
        ++files;
        // A line split by a rotation would leave a fragment in two files, and neither would parse.
        for (const std::string& line : linesOf(readFile(entry.path())))
            EXPECT_NO_THROW(ZarnJSON::parse(line).get<ZarnLogEntry>()) << entry.path();
    }
    // The current file and its five copies.
    EXPECT_EQ(files, 6u);
    for (int number = 1; number <= 5; ++number)
        EXPECT_TRUE(std::filesystem::exists(copy(number))) << number;
}

TEST_F(ZarnAppLoggerTest, ThreadsNeverInterleaveWithinALine)
{
    auto logger = makeLogger();
    // 3200 lines of over 1500 bytes make more than 4.8 MB, so the 2 MiB file rotates while the
    // threads are still writing. Six files have room for all of it, which is why no line may be
    // missing at the end.
    constexpr int threadCount = 8;
    constexpr int linesPerThread = 400;
    // Long messages make a torn write likely if appends were not serialised.
    const std::string body(1500, 'm');
    std::vector<std::thread> threads;
    // `thread` is captured by value because the loop changes it while the started threads run; the
    // logger and the body are shared by reference.
    for (int thread = 0; thread < threadCount; ++thread)
        threads.emplace_back([&, thread] {
            for (int index = 0; index < linesPerThread; ++index)
                logger->log(ZarnLogLevel::info, "thread" + std::to_string(thread),
                            std::to_string(index) + " " + body);
        });
    for (auto& thread : threads)
        thread.join();

    std::vector<std::string> lines;
    // The lines are spread over the current file and its copies, so the whole folder is gathered;
    // the order of the files does not matter.
    for (const auto& entry : std::filesystem::directory_iterator(folder_))
        for (std::string& line : linesOf(readFile(entry.path())))
            lines.push_back(std::move(line));
    ASSERT_EQ(lines.size(), std::size_t{threadCount * linesPerThread});
    // One set of line numbers for each thread. Together with the total of 3200 lines, 400 distinct
    // numbers in each set rule out both a lost line and one written twice.
    std::vector<std::set<int>> indices(threadCount);
    for (const std::string& line : lines) {
        const auto entry = ZarnJSON::parse(line).get<ZarnLogEntry>();
        // "thread" has six letters, so "thread3" leaves "3".
        const int thread = std::stoi(entry.category.substr(6));
        // The message is the line number, a blank and the body; the body is compared whole to
        // catch foreign bytes inside it.
        const std::size_t blank = entry.message.find(' ');
        EXPECT_EQ(entry.message.substr(blank + 1), body);
        indices.at(thread).insert(std::stoi(entry.message.substr(0, blank)));
    }
    for (const auto& seen : indices)
        EXPECT_EQ(seen.size(), std::size_t{linesPerThread});
}

// Rows that must stay unchanged matter as much as the redacted ones. "bearer" and the key names
// match in any case, whereas "sk-" must be lower case and must not continue a word, as in "ask-".
// A key name may end a longer word, as in "mytoken", but "tokens" does not count because a letter
// stands between the name and the colon.
TEST(ZarnAppLoggerRedaction, TheFourRules)
{
    // Several rows sit on a minimum length: after "bearer" 7 characters are left alone and 8 are
    // redacted, after "sk-" 9 and 10. After "AIza", 14 are too few and 19 are enough. An unquoted
    // value ends at a blank, a comma or a semicolon, which stay in the text.
    const std::pair<const char*, const char*> cases[] = {
        {"Authorization: Bearer abc.DEF_12-3", "Authorization: Bearer [REDACTED]"},
        {"bEaReR   abcdefgh rest", "bEaReR   [REDACTED] rest"},
        {"bearer abcdefg", "bearer abcdefg"},
        {"key sk-abcdefghij end", "key [REDACTED_KEY] end"},
        {"sk-abcdefghi", "sk-abcdefghi"},
        {"ask-abcdefghijkl", "ask-abcdefghijkl"},
        {"SK-ABCDEFGHIJKL", "SK-ABCDEFGHIJKL"},
        {"google AIzaSyA1234567890abcdef!", "google [REDACTED_KEY]!"},
        {"AIzaSyA12345678901", "AIzaSyA12345678901"},
        {"token=abc123, next", "token=[REDACTED], next"},
        {"Password : hunter2;x", "Password : [REDACTED];x"},
        {"SECRET:'quoted'", "SECRET:'quoted'"},
        {"secret=\"s3cr3t\"", "secret=\"s3cr3t\""},
        {"apikey=1 api_key=2 api-key=3 API_KEY:4", "apikey=[REDACTED] api_key=[REDACTED] api-key=[REDACTED] API_KEY:[REDACTED]"},
        {"api key=5", "api key=5"},
        {"tokens: many", "tokens: many"},
        {"mytoken=xyz", "mytoken=[REDACTED]"},
        {"no secrets at all", "no secrets at all"},
        {"Türkçe token=değer sonra", "Türkçe token=[REDACTED] sonra"},
        {"", ""},
    };
    for (const auto& [message, redacted] : cases)
        EXPECT_EQ(ZarnAppLogger::redactSecrets(message), redacted) << message;
}

TEST_F(ZarnAppLoggerTest, SecretsReachNeitherTheFileNorTheSystemLog)
{
    auto logger = makeLogger();
    // One sample for each of the four rules, in the order of the calls below, which also go
    // through the four levels.
    const std::vector<std::string> secrets = {"eyJhbGciOiJIUzI1NiJ9.payload", "sk-proj-0123456789abcdef",
                                              "AIzaSyD-0123456789abcdefgh", "hunter2-password"};
    logger->error("request failed with Authorization: Bearer " + secrets[0], "cloud");
    logger->warn("using key " + secrets[1] + " for chat", "ai");
    logger->info("maps key " + secrets[2], "vision");
    logger->debug("login with password=" + secrets[3] + ", retrying", "account");

    const std::string file = readFile(logger->currentLogFileURL());
    ASSERT_EQ(sink_->messages.size(), 4u);
    // None of these strings holds a character that JSON would escape, so a plain search of the
    // file's text would find a secret that got through.
    for (const std::string& secret : secrets) {
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
        for (const auto& message : sink_->messages)
            EXPECT_EQ(message.text.find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(sink_->messages[0].text, "[cloud] request failed with Authorization: Bearer [REDACTED]");
    EXPECT_EQ(sink_->messages[3].text, "[account] login with password=[REDACTED], retrying");
}

TEST_F(ZarnAppLoggerTest, MirrorsToTheSystemLogByLevel)
{
    auto logger = makeLogger(4096, 5, "My App");
    // Set before the first call, because the logger asks the sink as it logs.
    sink_->disabled = ZarnSystemLogType::debug;
    logger->debug("hidden", "a");
    logger->info("shown", "b");
    logger->warn("careful", "c");
    logger->error("broken", "d");
    ASSERT_EQ(sink_->messages.size(), 3u);
    EXPECT_EQ(sink_->messages[0].subsystem, "com.tindralux.my-app");
    // The sink's category is fixed; the entry's own category travels in brackets at the front of
    // the text.
    EXPECT_EQ(sink_->messages[0].category, "runtime");
    EXPECT_EQ(sink_->messages[0].type, ZarnSystemLogType::info);
    // Warnings and errors share one system log type, so the sink cannot tell them apart by type.
    EXPECT_EQ(sink_->messages[1].type, ZarnSystemLogType::error);
    EXPECT_EQ(sink_->messages[2].type, ZarnSystemLogType::error);
    EXPECT_EQ(sink_->messages[2].text, "[d] broken");
    EXPECT_EQ(logger->recentEntries(10, ZarnLogLevel::debug).size(), 4u) << "the file keeps every level";
}

TEST_F(ZarnAppLoggerTest, HugeAndHostileMessagesAreWrittenWhole)
{
    // 64 MiB leaves room for all six messages of about a megabyte, so nothing rotates and
    // recentEntries() can return each of them.
    auto logger = makeLogger(64 * 1024 * 1024);
    const std::string megabyte(1'000'000, 'a');
    // Apart from the plain megabyte, these are long runs that begin to match a rule again and
    // again, or match it for a very long stretch. A matcher that backtracks could need quadratic
    // time or very deep recursion on them.
    const std::vector<std::string> messages = {
        megabyte,
        "bearer " + std::string(1'000'000, ' ') + "x",
        "token" + std::string(1'000'000, ' '),
        [] {
            std::string text;
            while (text.size() < 1'000'000)
                text += "sk-";
            return text;
        }(),
        [] {
            std::string text;
            while (text.size() < 1'000'000)
                text += "password=";
            return text;
        }(),
        "bearer " + std::string(1'000'000, 'k'),
    };
    for (const std::string& message : messages)
        logger->info(message, "stress");
    const auto entries = logger->recentEntries(10, ZarnLogLevel::debug);
    ASSERT_EQ(entries.size(), messages.size());
    // Entries come newest first, so the first message logged is at the back.
    EXPECT_EQ(entries.back().message, megabyte);
    EXPECT_EQ(entries.front().message, "bearer [REDACTED]");
}

TEST_F(ZarnAppLoggerTest, TextThatIsNotUTF8IsRepairedNotDropped)
{
    auto logger = makeLogger();
    // FF and FE can't occur in UTF-8, C3 opens a two-byte sequence that never finishes, and 80 is
    // a continuation byte with nothing before it.
    logger->info(std::string("bad \xFF\xFE bytes token=\xC3"), std::string("cat\x80"));
    const auto entries = logger->recentEntries(5, ZarnLogLevel::debug);
    ASSERT_EQ(entries.size(), 1u);
    // Each bad byte becomes one U+FFFD. The broken byte after "token=" counts as a value and
    // disappears behind the redaction.
    EXPECT_EQ(entries[0].message, "bad \uFFFD\uFFFD bytes token=[REDACTED]");
    EXPECT_EQ(entries[0].category, "cat\uFFFD");
}

TEST_F(ZarnAppLoggerTest, RecentEntriesFilterByLevelNewestFirst)
{
    auto logger = makeLogger();
    logger->info("1", "t");
    logger->warn("2", "t");
    logger->error("3", "t");
    logger->debug("4", "t");
    logger->warn("5", "t");
    std::vector<std::string> messages;
    // The limit counts entries that pass the level filter. Cutting to the last three first would
    // leave 5, 4 and 3, and after filtering only 5 and 3.
    for (const auto& entry : logger->recentEntries(3, ZarnLogLevel::warn))
        messages.push_back(entry.message);
    EXPECT_EQ(messages, (std::vector<std::string>{"5", "3", "2"}));
    EXPECT_EQ(logger->recentEntries(100, ZarnLogLevel::debug).size(), 5u);
    EXPECT_EQ(logger->recentEntries(1, ZarnLogLevel::error).front().message, "3");
}

TEST_F(ZarnAppLoggerTest, DamagedLinesHideOnlyThemselves)
{
    auto logger = makeLogger();
    logger->info("first", "t");
    const std::string good = readFile(logger->currentLogFileURL());
    // The damage sits between two intact copies of the same line, so reading has to carry on past
    // it in order to find both.
    std::string damaged = good;
    damaged += R"({"build":"1","category":"t","id":"X","level":"fatal","message":"bad level","timestamp":"t","version":"1"})" "\n";
    damaged += R"({"category":"t","id":"X","level":"info","message":"no build","timestamp":"t","version":"1"})" "\n";
    damaged += R"({"build":1,"category":"t","id":"X","level":"info","message":"number build","timestamp":"t","version":"1"})" "\n";
    // An ordinary literal rather than a raw one, because the \xFF escape has to become a real byte
    // that is not UTF-8.
    damaged += "{\"build\":\"1\",\"category\":\"t\",\"id\":\"X\",\"level\":\"info\",\"message\":\"\xFF\",\"timestamp\":\"t\",\"version\":\"1\"}\n";
    // Three more kinds of damage: text that is not JSON, an empty line, and valid JSON that is not
    // an object.
    damaged += "not json at all\n\n[]\n";
    damaged += good;
    writeFile(logger->currentLogFileURL(), damaged);
    logger->info("last", "t");
    std::vector<std::string> messages;
    for (const auto& entry : logger->recentEntries(100, ZarnLogLevel::debug))
        messages.push_back(entry.message);
    // The repeated line carries the same id twice and both are returned: reading does not remove
    // duplicates.
    EXPECT_EQ(messages, (std::vector<std::string>{"last", "first", "first"}));

    writeFile(logger->currentLogFileURL(), "\xFF\xFE\xFD\n");
    EXPECT_TRUE(logger->recentEntries(10, ZarnLogLevel::debug).empty());
    // A missing file reads as an empty log, not as an error, and so exports as an empty string.
    std::filesystem::remove(logger->currentLogFileURL());
    EXPECT_TRUE(logger->recentEntries(10, ZarnLogLevel::debug).empty());
    EXPECT_EQ(logger->exportPlainText(10, ZarnLogLevel::debug), "");
}

TEST_F(ZarnAppLoggerTest, PlainTextExportIsOldestFirst)
{
    auto logger = makeLogger();
    logger->error("disk full", "export");
    logger->info("done", "audio");
    const auto entries = logger->recentEntries(10, ZarnLogLevel::debug);
    ASSERT_EQ(entries.size(), 2u);
    // recentEntries() is newest first and the export runs the other way, so entries[1] supplies
    // the first line's time. A newline separates lines but does not follow the last one.
    EXPECT_EQ(logger->exportPlainText(10, ZarnLogLevel::debug),
              "[" + entries[1].timestamp + "] [ERROR] [v1.0.0#100] [export] disk full\n[" + entries[0].timestamp +
                  "] [INFO] [v1.0.0#100] [audio] done");
    EXPECT_EQ(logger->exportPlainText(10, ZarnLogLevel::error),
              "[" + entries[1].timestamp + "] [ERROR] [v1.0.0#100] [export] disk full");
}

TEST_F(ZarnAppLoggerTest, ClearDeletesTheFileAndItsCopiesButNotTheFolder)
{
    auto logger = makeLogger(4096, 3);
    logger->info("entry", "t");
    // Number 4 lies beyond the three copies this logger keeps; the checks below cover 1 to 3 only.
    for (int number = 1; number <= 4; ++number)
        writeFile(logger->currentLogFileURL().string() + "." + std::to_string(number), "old");
    writeFile(folder_ / "other.txt", "kept");
    logger->clear();
    EXPECT_FALSE(std::filesystem::exists(logger->currentLogFileURL()));
    for (int number = 1; number <= 3; ++number)
        EXPECT_FALSE(std::filesystem::exists(logger->currentLogFileURL().string() + "." + std::to_string(number)));
    EXPECT_TRUE(std::filesystem::exists(folder_ / "other.txt"));
    EXPECT_TRUE(std::filesystem::is_directory(folder_));
    // Clearing again with nothing left to delete must pass without an exception.
    logger->clear();
}

TEST_F(ZarnAppLoggerTest, AFailedWriteIsReportedOnStandardErrorOnly)
{
    // A plain file where a folder is needed makes the write fail even for root, which a folder
    // with restricted permissions would not.
    const auto blocked = makeTemporaryDirectory("blocked") / "file-not-folder";
    writeFile(blocked, "x");
    ZarnAppLogger logger("Blocked", blocked / "logs", 4096, 1, [] { return ZarnAppVersion{"1", "1"}; }, sink_);
    testing::internal::CaptureStderr();
    logger.info("lost", "t");
    const std::string output = testing::internal::GetCapturedStderr();
    // rfind() with position 0 tests for a prefix. What follows the prefix is left open, except
    // that it ends in a newline.
    EXPECT_EQ(output.rfind("[ZarnAppLogger:Blocked] write failed: ", 0), 0u) << output;
    EXPECT_EQ(output.back(), '\n');
    EXPECT_TRUE(logger.recentEntries(10, ZarnLogLevel::debug).empty());
}

// A FIFO where the log goes would hold up every entry (opening it to write waits for a reader)
// and reading it back would wait for a writer: it is refused like any other unwritable log.
TEST_F(ZarnAppLoggerTest, AFIFOInTheLogsPlaceIsNeitherWrittenNorReadAndHoldsNothingUp)
{
    auto logger = makeLogger();
    // The logger has not written yet, so the folder must be made here before a FIFO can be put
    // into it.
    std::filesystem::create_directories(folder_);
    const auto file = folder_ / "sorvik.log";
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    logger->info("lost", "t");
    const std::string output = testing::internal::GetCapturedStderr();
    EXPECT_EQ(output, "[ZarnAppLogger:Sorvik] write failed: Could not open \"" + file.string() +
                          "\": it is a FIFO, not a regular file\n");
    EXPECT_TRUE(logger->recentEntries(10, ZarnLogLevel::debug).empty());
    // The FIFO is still there: the logger has not replaced it with a file of its own.
    EXPECT_TRUE(std::filesystem::is_fifo(file));
}

TEST_F(ZarnAppLoggerTest, RevealOpensTheFolderInTheFileManager)
{
    std::vector<std::vector<std::string>> launches;
    // Records the command instead of starting a file manager, and returns true as a successful
    // launch would.
    ZarnWorkspace::setLauncherOverride([&](const std::vector<std::string>& arguments) {
        launches.push_back(arguments);
        return true;
    });
    auto logger = makeLogger();
    // Nothing has been logged yet, so revealing has to create the folder itself.
    logger->revealInFinder();
    EXPECT_TRUE(std::filesystem::is_directory(folder_));
    logger->info("now there is a file", "t");
    logger->revealInFinder();
    // The override is process-wide and refers to the local `launches`, so it must be removed
    // before this test ends.
    ZarnWorkspace::setLauncherOverride({});
    const std::vector<std::string> expected = {"xdg-open", folder_.lexically_normal().string()};
    EXPECT_EQ(launches, (std::vector<std::vector<std::string>>{expected, expected}));
}

} // namespace
