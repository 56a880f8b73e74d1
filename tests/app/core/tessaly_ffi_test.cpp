#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "job_harness.h"
#include "services/tessaly_ffi.h"

namespace {

// The folder does not exist either, so loading has to fail.
const QString missingLibrary = QStringLiteral("/nonexistent/libtessaly_ffi.so");

// The call an `echo` record shows, e.g. "hash[echo][sha1,md5]".
QString echoedCall(const std::optional<QString>& record) {
    // A marker of its own, so a call without result differs from a record whose formatted text is
    // empty.
    if (!record)
        return QStringLiteral("<none>");
    return QJsonDocument::fromJson(record->toUtf8()).object().value(QStringLiteral("formatted")).toString();
}

class TessalyFfiTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Counts are compared with exact numbers, so each test has to start from zero.
        engine.reset();
        binding.setLibraryPath(QStringLiteral(TESSALY_DOUBLE_PATH));
        ASSERT_TRUE(binding.load());
    }

    // Declared before the binding, so it is destroyed after it and outlives the binding's cleanup.
    EngineDouble engine;
    TessalyFfi binding;
};

} // namespace

TEST(TessalyFfiLoad, MissingLibraryLeavesEveryOperationWithoutResult) {
    TessalyFfi binding;
    binding.setLibraryPath(missingLibrary);
    EXPECT_FALSE(binding.load());
    EXPECT_FALSE(binding.isLoaded());
    // Without a library each call answers with nullopt, so callers need no check of isLoaded
    // first.
    EXPECT_EQ(binding.read(QStringLiteral("echo")), std::nullopt);
    EXPECT_EQ(binding.hash(QStringLiteral("echo"), {QStringLiteral("sha1")}), std::nullopt);
    EXPECT_EQ(binding.extract(QStringLiteral("echo"), {}, true, 0), std::nullopt);
    EXPECT_EQ(binding.compress(QStringLiteral("echo"), {}, {}, 0, 0, 0, 0, true), std::nullopt);
    EXPECT_EQ(binding.version(), std::nullopt);
    bool called = false;
    // Installing, clearing and cancelling must be harmless as well when there is no engine to
    // tell.
    binding.installProgressCallback([&](qint64, qint64) { called = true; });
    binding.installLogCallback([&](int, const QString&) { called = true; });
    binding.clearProgressCallback();
    binding.clearLogCallback();
    binding.cancel();
    EXPECT_FALSE(called);
}

TEST(TessalyFfiLoad, LibraryWithoutTheEntryPointsDoesNotLoad) {
    TessalyFfi binding;
    // A real library that opens but has none of the engine's functions: opening alone is not
    // enough for load to succeed.
    binding.setLibraryPath(QStringLiteral("libm.so.6"));
    EXPECT_FALSE(binding.load());
    EXPECT_EQ(binding.version(), std::nullopt);
}

TEST(TessalyFfiLoad, FailedLoadCanBeTriedAgain) {
    TessalyFfi binding;
    binding.setLibraryPath(missingLibrary);
    ASSERT_FALSE(binding.load());
    // A failed load leaves the binding unloaded, so a new path still takes effect.
    binding.setLibraryPath(QStringLiteral(TESSALY_DOUBLE_PATH));
    EXPECT_TRUE(binding.load());
    EXPECT_EQ(binding.version(), QStringLiteral("double-1"));
}

TEST(TessalyFfiLoad, SearchesBesideTheExecutableFirst) {
    // The test program is built beside the engine, as the app is.
    TessalyFfi searched;
    // No path is set here, so load has to find the library by its own search.
    ASSERT_TRUE(searched.load());
    TessalyFfi engine;
    engine.setLibraryPath(QStringLiteral(TESSALY_ENGINE_PATH));
    ASSERT_TRUE(engine.load());
    EXPECT_EQ(searched.version(), engine.version());
    EXPECT_NE(searched.version(), QStringLiteral("double-1"));
}

TEST(TessalyFfiLoad, EachThreadHasItsOwnBinding) {
    TessalyFfi* here = &TessalyFfi::instance();
    TessalyFfi* there = nullptr;
    // join makes sure that the thread has written the pointer before it is compared.
    std::thread([&] { there = &TessalyFfi::instance(); }).join();
    EXPECT_EQ(here, &TessalyFfi::instance());
    EXPECT_NE(here, there);
}

TEST_F(TessalyFfiTest, LoadedBindingDoesNotOpenAgain) {
    // The new path is ignored once a library is loaded: load reports success and the first library
    // still answers.
    binding.setLibraryPath(missingLibrary);
    EXPECT_TRUE(binding.load());
    EXPECT_EQ(binding.version(), QStringLiteral("double-1"));
}

TEST_F(TessalyFfiTest, UnloadedBindingCallsNothing) {
    // The fixture's binding has already loaded the double, so its counters work and zeros mean
    // that no call arrived. Setting a path loads nothing, and read does not load by itself.
    TessalyFfi unloaded;
    unloaded.setLibraryPath(QStringLiteral(TESSALY_DOUBLE_PATH));
    EXPECT_EQ(unloaded.read(QStringLiteral("echo")), std::nullopt);
    EXPECT_EQ(unloaded.version(), std::nullopt);
    unloaded.cancel();
    unloaded.clearProgressCallback();
    unloaded.clearLogCallback();
    EXPECT_EQ(engine.count("calls"), 0);
    EXPECT_EQ(engine.count("version"), 0);
    EXPECT_EQ(engine.count("cancel"), 0);
    EXPECT_EQ(engine.count("set_progress_null"), 0);
    EXPECT_EQ(engine.count("set_log_null"), 0);
}

TEST_F(TessalyFfiTest, ArgumentsReachTheEngineInOrder) {
    const QString echo = QStringLiteral("echo");
    // The calls run while the table is built. The echo shows each argument in brackets: flags as 1
    // or 0, an empty string as [], the algorithms joined by commas.
    const struct {
        std::optional<QString> record;
        const char* call;
    } cases[] = {
        {binding.read(echo), "read[echo]"},
        {binding.hash(echo, {QStringLiteral("sha1"), QStringLiteral("md5")}), "hash[echo][sha1,md5]"},
        {binding.hash(echo, {}), "hash[echo][]"},
        {binding.hash(echo, {QStringLiteral("Grüße")}), "hash[echo][Grüße]"},
        {binding.extract(echo, QStringLiteral("/out dir"), true, 2), "extract[echo][/out dir][1][2]"},
        {binding.extract(echo, {}, false, 0), "extract[echo][][0][0]"},
        {binding.compress(echo, QStringLiteral("o.chd"), QStringLiteral("zstd,lzma"), 19584, 2448, 4, 1, false),
         "compress[echo][o.chd][zstd,lzma][19584][2448][4][1][0]"},
        {binding.compress(echo, {}, {}, 0, 0, 0, 0, true), "compress[echo][][][0][0][0][0][1]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(echoedCall(c.record), QString::fromUtf8(c.call));
}

TEST_F(TessalyFfiTest, RecordIsCopiedThenHandedBackOnce) {
    // The text is turned from UTF-8 into a QString of its own before the engine's memory is given
    // back, exactly once for one read.
    EXPECT_EQ(binding.read(QStringLiteral("text:Grüße ✓")), QStringLiteral("Grüße ✓"));
    EXPECT_EQ(engine.count("free"), 1);
    EXPECT_EQ(engine.count("bad_free"), 0);
}

TEST_F(TessalyFfiTest, NullResultIsNotHandedBack) {
    EXPECT_EQ(binding.read(QStringLiteral("null")), std::nullopt);
    // The call did reach the engine; with a null result there is nothing to free.
    EXPECT_EQ(engine.count("calls"), 1);
    EXPECT_EQ(engine.count("free"), 0);
    EXPECT_EQ(engine.count("bad_free"), 0);
}

TEST_F(TessalyFfiTest, VersionStaysTheEngines) {
    EXPECT_EQ(binding.version(), QStringLiteral("double-1"));
    // The version is asked for anew on each call, so the change shows at once. Its text belongs to
    // the engine and must not be freed, unlike a record.
    engine.setVersion(nullptr);
    EXPECT_EQ(binding.version(), std::nullopt);
    EXPECT_EQ(engine.count("free") + engine.count("bad_free"), 0);
}

TEST_F(TessalyFfiTest, ClearingWithNothingInstalledStillTellsTheEngine) {
    binding.clearProgressCallback();
    binding.clearLogCallback();
    // Clearing sends the engine a null handler even when none was set, so it cannot keep one from
    // earlier.
    EXPECT_EQ(engine.count("set_progress_null"), 1);
    EXPECT_EQ(engine.count("set_log_null"), 1);
}

TEST_F(TessalyFfiTest, ProgressRunsOnTheCallingThreadDuringTheCall) {
    std::vector<std::pair<qint64, qint64>> reports;
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    binding.installProgressCallback([&](qint64 done, qint64 total) {
        reports.emplace_back(done, total);
        elsewhere |= std::this_thread::get_id() != caller;
    });
    // 5/4 goes through as it is: the binding does not cap progress at the total.
    binding.read(QStringLiteral("progress:1/4,4/4,5/4"));
    binding.clearProgressCallback();
    // The handler is gone by now, so 9/9 must not appear among the reports.
    binding.read(QStringLiteral("progress:9/9"));
    const std::vector<std::pair<qint64, qint64>> expected{{1, 4}, {4, 4}, {5, 4}};
    EXPECT_EQ(reports, expected);
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(engine.count("progress_refused"), 0);
}

TEST_F(TessalyFfiTest, InstallingAgainClosesTheFirstHandler) {
    // The handler holds a copy of this pointer, so the use count tells whether the handler still
    // exists.
    auto firstState = std::make_shared<int>(0);
    int second = 0;
    binding.installProgressCallback([firstState](qint64, qint64) { ++*firstState; });
    binding.installProgressCallback([&](qint64, qint64) { ++second; });
    // Back to one owner right after the second install: the old handler is destroyed then, not at
    // the next clear.
    EXPECT_EQ(firstState.use_count(), 1);
    binding.read(QStringLiteral("progress:1/2"));
    EXPECT_EQ(*firstState, 0);
    EXPECT_EQ(second, 1);
    // The handler refers to the local second, so it is removed before that goes out of scope.
    binding.clearProgressCallback();
}

TEST_F(TessalyFfiTest, FailingProgressHandlerAnswersZeroAndTheCallGoesOn) {
    // An exception must not pass through the engine's C code. The binding stops it and answers
    // zero, which the double counts as refused before it goes on to text:after.
    binding.installProgressCallback([](qint64, qint64) { throw std::runtime_error("no"); });
    EXPECT_EQ(binding.read(QStringLiteral("progress:1/2|text:after")), QStringLiteral("after"));
    EXPECT_EQ(engine.count("progress_refused"), 1);
    binding.clearProgressCallback();
}

TEST_F(TessalyFfiTest, LogReachesTheHandlerOnTheLoggingThread) {
    struct Entry {
        int level;
        QString text;
        bool onCaller;
    };
    // log-foreign calls the handler from another thread, so the list needs a lock.
    std::mutex mutex;
    std::vector<Entry> entries;
    const std::thread::id caller = std::this_thread::get_id();
    binding.installLogCallback([&](int level, const QString& text) {
        std::lock_guard lock(mutex);
        entries.push_back({level, text, std::this_thread::get_id() == caller});
    });
    // lognull logs a null text, which has to arrive as an empty string.
    binding.read(QStringLiteral("log:here|log-foreign:there|lognull"));
    binding.clearLogCallback();
    binding.read(QStringLiteral("log:after clearing"));

    std::lock_guard lock(mutex);
    // Three entries and not four: the message logged after clearing is not delivered.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, QStringLiteral("here"));
    EXPECT_TRUE(entries[0].onCaller);
    EXPECT_EQ(entries[1].text, QStringLiteral("there"));
    EXPECT_FALSE(entries[1].onCaller);
    EXPECT_EQ(entries[2].text, QString());
    for (const Entry& entry : entries)
        EXPECT_EQ(entry.level, TESSALY_LOG_INFO);
}

TEST_F(TessalyFfiTest, CancelReachesTheEngine) {
    binding.cancel();
    EXPECT_EQ(engine.count("cancel"), 1);
}
