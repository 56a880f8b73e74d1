/*
 * Checks EngineBinding against a double of the engine library, and for the default search also
 * against the engine built with the tests. With the double, the input path is a small script:
 * "echo" returns a record showing the call as the library received it, while "text:", "progress:",
 * "log:" and "null" choose what comes back or which handler is called. The fixture resets the
 * double and loads a binding; a test then makes calls and reads the double's counts through
 * EngineDouble to see what crossed the boundary. The loading tests make their own bindings, since
 * they need one that is not loaded yet.
 */
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "../jobs/job_harness.h"
#include "services/engine/engine_binding.h"

namespace {

// Used where load() has to fail, and once after a successful load to show that the new path is not
// tried.
const QString missingLibrary = QStringLiteral("/nonexistent/libtessaly_ffi.so");

// The call an `echo` record shows, e.g. "hash[echo][sha1,md5]".
template <typename Record> QString echoedCall(const EngineResult<Record>& result) {
    // A missing result has no record to parse. The marker equals none of the expected calls, so a
    // comparison fails with a readable reason.
    if (result.status == EngineResult<Record>::Status::missing)
        return QStringLiteral("<none>");
    // Text that is not a JSON object gives an empty string here, which also fails the comparison
    // instead of stopping the test.
    return QJsonDocument::fromJson(result.text.toUtf8()).object().value(QStringLiteral("formatted")).toString();
}

// A template because read, hash, extract and compress return results of different record types.
// Both an unloaded binding and a null answer from the engine end in this status.
template <typename Record> bool isMissing(const EngineResult<Record>& result) {
    return result.status == EngineResult<Record>::Status::missing;
}

class EngineBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests compare exact counts and one sets the version to null, so what an earlier test
        // left has to go before this one makes its calls.
        engine.reset();
        binding.setLibraryPath(QStringLiteral(TESSALY_DOUBLE_PATH));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on an
        // unloaded binding.
        ASSERT_TRUE(binding.load());
    }

    // Declared before the binding and therefore destroyed after it.
    EngineDouble engine;
    EngineBinding binding;
};

} // namespace

// Without a library each operation still returns normally: records are missing, the version is
// nullopt, and installing, clearing and cancelling are accepted without a handler being run.
TEST(EngineBindingLoad, MissingLibraryLeavesEveryOperationWithoutResult) {
    EngineBinding binding;
    binding.setLibraryPath(missingLibrary);
    EXPECT_FALSE(binding.load());
    EXPECT_FALSE(binding.isLoaded());
    EXPECT_TRUE(isMissing(binding.read(QStringLiteral("echo"))));
    EXPECT_TRUE(isMissing(binding.hash(QStringLiteral("echo"), {HashAlgorithm::sha1})));
    EXPECT_TRUE(isMissing(binding.extract(QStringLiteral("echo"), {})));
    EXPECT_TRUE(isMissing(binding.compress(QStringLiteral("echo"), {})));
    EXPECT_EQ(binding.version(), std::nullopt);
    bool called = false;
    binding.installProgressCallback([&](qint64, qint64) { called = true; });
    binding.installLogCallback([&](int, const QString&) { called = true; });
    binding.clearProgressCallback();
    binding.clearLogCallback();
    binding.cancel();
    EXPECT_FALSE(called);
}

TEST(EngineBindingLoad, LibraryWithoutTheEntryPointsDoesNotLoad) {
    EngineBinding binding;
    // The math library can be opened but has none of the engine's functions, so here load() has to
    // fail on the lookup of the functions, not on the opening of the file.
    binding.setLibraryPath(QStringLiteral("libm.so.6"));
    EXPECT_FALSE(binding.load());
    EXPECT_EQ(binding.version(), std::nullopt);
}

TEST(EngineBindingLoad, FailedLoadCanBeTriedAgain) {
    EngineBinding binding;
    binding.setLibraryPath(missingLibrary);
    ASSERT_FALSE(binding.load());
    // A failed load must not be remembered as final: the new path is used by the next load() of
    // the same object.
    binding.setLibraryPath(QStringLiteral(TESSALY_DOUBLE_PATH));
    EXPECT_TRUE(binding.load());
    EXPECT_EQ(binding.version(), QStringLiteral("double-1"));
}

TEST(EngineBindingLoad, SearchesBesideTheExecutableFirst) {
    // The test program is built beside the engine, as the app is.
    EngineBinding searched;
    // No path is set, so load() has to find the library by its own search.
    ASSERT_TRUE(searched.load());
    EngineBinding engine;
    engine.setLibraryPath(QStringLiteral(TESSALY_ENGINE_PATH));
    ASSERT_TRUE(engine.load());
    EXPECT_EQ(searched.version(), engine.version());
    // The double also answers version(), so this rules out that the search found the double
    // instead of the engine.
    EXPECT_NE(searched.version(), QStringLiteral("double-1"));
}

TEST(EngineBindingLoad, EachThreadHasItsOwnBinding) {
    EngineBinding* here = &EngineBinding::instance();
    EngineBinding* there = nullptr;
    // The join comes before the comparisons, so the write to there is complete. The pointer is
    // only compared and not followed, because an object belonging to the finished thread may be
    // gone. This thread's instance is alive the whole time, so the two cannot share an address by
    // reuse.
    std::thread([&] { there = &EngineBinding::instance(); }).join();
    EXPECT_EQ(here, &EngineBinding::instance());
    EXPECT_NE(here, there);
}

TEST_F(EngineBindingTest, LoadedBindingDoesNotOpenAgain) {
    // Were the path tried again, load() would return false. A loaded binding answers true and
    // keeps the library it has.
    binding.setLibraryPath(missingLibrary);
    EXPECT_TRUE(binding.load());
    EXPECT_EQ(binding.version(), QStringLiteral("double-1"));
}

TEST_F(EngineBindingTest, UnloadedBindingCallsNothing) {
    EngineBinding unloaded;
    // The path is good but load() is not called, which shows that an operation does not load the
    // library by itself.
    unloaded.setLibraryPath(QStringLiteral(TESSALY_DOUBLE_PATH));
    EXPECT_TRUE(isMissing(unloaded.read(QStringLiteral("echo"))));
    EXPECT_EQ(unloaded.version(), std::nullopt);
    unloaded.cancel();
    unloaded.clearProgressCallback();
    unloaded.clearLogCallback();
    // The fixture's binding has the same double loaded, so a call that slipped through would show
    // up in these counts.
    EXPECT_EQ(engine.count("calls"), 0);
    EXPECT_EQ(engine.count("version"), 0);
    EXPECT_EQ(engine.count("cancel"), 0);
    EXPECT_EQ(engine.count("set_progress_null"), 0);
    EXPECT_EQ(engine.count("set_log_null"), 0);
}

TEST_F(EngineBindingTest, ArgumentsReachTheEngineInOrder) {
    const QString echo = QStringLiteral("echo");
    // Each entry makes its call while the table is built. For extract, the three switches count 1,
    // 2 and 4, so all three give 7 and only the last gives 4; the cue style follows as a number,
    // chdman 0, redump 1, redumpCatalog 2, cloneCd 3. For compress, custom mode sends the codec
    // list itself and other modes send their name. With target psp, mode best and hunk size 2048
    // become "psp" and 0, and switching off the read-back appends ";verify=0".
    const std::pair<QString, const char*> cases[] = {
        {echoedCall(binding.read(echo)), "read[echo]"},
        {echoedCall(binding.hash(echo, {HashAlgorithm::sha1, HashAlgorithm::md5})), "hash[echo][sha1,md5]"},
        {echoedCall(binding.hash(echo, {})), "hash[echo][]"},
        {echoedCall(binding.hash(echo, {HashAlgorithm::xxh3, HashAlgorithm::crc32, HashAlgorithm::sha256})),
         "hash[echo][xxh3,crc32,sha256]"},
        {echoedCall(binding.extract(echo, {QStringLiteral("/out dir"), true, CueStyle::redumpCatalog})),
         "extract[echo][/out dir][1][2]"},
        {echoedCall(binding.extract(echo, {{}, false, CueStyle::chdman})), "extract[echo][][0][0]"},
        {echoedCall(binding.compress(echo, {QStringLiteral("o.chd"), CodecMode::custom, "zstd,lzma", 19584, 2448, 4})),
         "compress[echo][o.chd][zstd,lzma][19584][2448][4][0][1]"},
        {echoedCall(binding.compress(echo, {{}, CodecMode::best, {}, 0, 0, 0})),
         "compress[echo][][best][0][0][0][0][1]"},
        {echoedCall(binding.compress(echo, {})), "compress[echo][][auto][0][0][0][0][1]"},
        // The extract flags add up; a target replaces the mode and the hunk size; no read-back is an option.
        {echoedCall(binding.extract(echo, {{}, true, CueStyle::cloneCd, true, true})), "extract[echo][][7][3]"},
        {echoedCall(binding.extract(echo, {{}, false, CueStyle::chdman, true, false})), "extract[echo][][2][0]"},
        {echoedCall(binding.extract(echo, {{}, false, CueStyle::redump, false, true})), "extract[echo][][4][1]"},
        {echoedCall(binding.compress(echo, {{}, CodecMode::best, {}, 2048, 0, 0, CompressTarget::psp})),
         "compress[echo][][psp][0][0][0][0][1]"},
        {echoedCall(binding.compress(echo, {{}, CodecMode::custom, "zstd", 9792, 0, 2, CompressTarget::ps2Android})),
         "compress[echo][][ps2-android][0][0][2][0][1]"},
        {echoedCall(binding.compress(echo, {{}, CodecMode::best, {}, 0, 0, 0, CompressTarget::noZstd, false})),
         "compress[echo][][no-zstd;verify=0][0][0][0][0][1]"},
        {echoedCall(binding.compress(echo, {{}, CodecMode::chdman, {}, 4896, 0, 0, CompressTarget::none, false})),
         "compress[echo][][chdman;verify=0][4896][0][0][0][1]"},
        {echoedCall(binding.compress(echo, {{}, CodecMode::custom, {}, 0, 0, 0, CompressTarget::none, false})),
         "compress[echo][][;verify=0][0][0][0][0][1]"},
    };
    for (const auto& [call, expected] : cases)
        EXPECT_EQ(call, QString::fromUtf8(expected));
}

// Where a child's parents are goes in a file URI of the input (its path absolute, every byte but the unreserved ones
// escaped); the parent of new CHDs goes in the codec text. Nothing to say: the plain path.
TEST_F(EngineBindingTest, ParentsTravelInTheInputAndTheCodecText) {
    const QString echo = QStringLiteral("echo");
    // The expected path starts from the current directory, so the test does not depend on where it
    // is run. The slash is excluded from the escaping to keep the separators readable as such.
    const QString here = QString::fromUtf8(QUrl::toPercentEncoding(QDir::current().absoluteFilePath(echo), "/"));
    // The first list holds parent files, sent as "parent", the second holds folders, sent as
    // "parent-dir", one parameter for each entry in list order. In "/p&q%" the "&" becomes %26 and
    // the "%" becomes %25; left bare, the "&" would begin another parameter.
    const ParentSearch search{{QStringLiteral("/found/a b.chd")},
                              {QStringLiteral("/parents"), QStringLiteral("/p&q%")}};
    EXPECT_EQ(echoedCall(binding.read(echo, search)),
              "read[file://" + here + "?parent=/found/a%20b.chd&parent-dir=/parents&parent-dir=/p%26q%25]");
    // An empty list adds no parameter, but one folder is enough to turn the path into a URI.
    EXPECT_EQ(echoedCall(binding.hash(echo, {}, {{}, {QStringLiteral("/d")}})),
              "hash[file://" + here + "?parent-dir=/d][]");
    EXPECT_EQ(echoedCall(binding.extract(echo, {}, {})), "extract[echo][][0][0]");
    CreateOptions create;
    // A semicolon separates options in the codec text, so the one in this file name has to travel
    // as %3B. The mode before it stays "auto".
    create.parent = QStringLiteral("/bases/base;1.chd");
    EXPECT_EQ(echoedCall(binding.compress(echo, create, search)),
              "compress[file://" + here +
                  "?parent=/found/a%20b.chd&parent-dir=/parents&parent-dir=/p%26q%25][][auto;parent=/bases/"
                  "base%3B1.chd][0][0][0][0][1]");
    // A record's parents are kept, nearest first.
    const ReadResult read =
        binding.read(QStringLiteral("text:{\"success\":true,\"parents\":[\"/p/a.chd\",\"/q/b.chd\"]}"));
    EXPECT_EQ(read.parents, QStringList({"/p/a.chd", "/q/b.chd"}));
}

TEST_F(EngineBindingTest, RecordIsCopiedThenHandedBackOnce) {
    EXPECT_EQ(binding.read(QStringLiteral("text:Grüße ✓")).text, QStringLiteral("Grüße ✓"));
    // The record has already been freed when read() returns, so the text compared above has to be
    // the binding's own copy. A second free, or one with a wrong pointer, would change these
    // counts.
    EXPECT_EQ(engine.count("free"), 1);
    EXPECT_EQ(engine.count("bad_free"), 0);
}

TEST_F(EngineBindingTest, NullResultIsNotHandedBack) {
    EXPECT_TRUE(isMissing(binding.read(QStringLiteral("null"))));
    // The call did reach the engine, unlike with an unloaded binding; there was just no record to
    // free.
    EXPECT_EQ(engine.count("calls"), 1);
    EXPECT_EQ(engine.count("free"), 0);
    EXPECT_EQ(engine.count("bad_free"), 0);
}

TEST_F(EngineBindingTest, VersionStaysTheEngines) {
    EXPECT_EQ(binding.version(), QStringLiteral("double-1"));
    // A null version becomes nullopt, not an empty string.
    engine.setVersion(nullptr);
    EXPECT_EQ(binding.version(), std::nullopt);
    // The version string belongs to the engine, so reading it must not lead to a free of either
    // kind.
    EXPECT_EQ(engine.count("free") + engine.count("bad_free"), 0);
}

TEST_F(EngineBindingTest, ClearingWithNothingInstalledStillTellsTheEngine) {
    binding.clearProgressCallback();
    binding.clearLogCallback();
    // The null is passed on even though the binding holds no handler, so the engine's state does
    // not depend on what the binding remembers.
    EXPECT_EQ(engine.count("set_progress_null"), 1);
    EXPECT_EQ(engine.count("set_log_null"), 1);
}

TEST_F(EngineBindingTest, ProgressRunsOnTheCallingThreadDuringTheCall) {
    std::vector<std::pair<qint64, qint64>> reports;
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    binding.installProgressCallback([&](qint64 done, qint64 total) {
        reports.emplace_back(done, total);
        // The |= keeps a single report from another thread visible after later reports from the
        // right one.
        elsewhere |= std::this_thread::get_id() != caller;
    });
    // Each pair is one report. 5/4 goes past the total on purpose: the binding hands the numbers
    // on without clamping them.
    binding.read(QStringLiteral("progress:1/4,4/4,5/4"));
    binding.clearProgressCallback();
    // Nothing may be added by this call, so 9/9 is absent from the expected list.
    binding.read(QStringLiteral("progress:9/9"));
    const std::vector<std::pair<qint64, qint64>> expected{{1, 4}, {4, 4}, {5, 4}};
    EXPECT_EQ(reports, expected);
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(engine.count("progress_refused"), 0);
}

TEST_F(EngineBindingTest, InstallingAgainClosesTheFirstHandler) {
    auto firstState = std::make_shared<int>(0);
    int second = 0;
    binding.installProgressCallback([firstState](qint64, qint64) { ++*firstState; });
    binding.installProgressCallback([&](qint64, qint64) { ++second; });
    // The first handler held a copy of the pointer. A count of one right after the second install
    // shows that the first handler was destroyed then, not at the later clear.
    EXPECT_EQ(firstState.use_count(), 1);
    binding.read(QStringLiteral("progress:1/2"));
    EXPECT_EQ(*firstState, 0);
    EXPECT_EQ(second, 1);
    // The handler refers to a local variable, so it is removed before that variable goes out of
    // scope.
    binding.clearProgressCallback();
}

TEST_F(EngineBindingTest, FailingProgressHandlerAnswersZeroAndTheCallGoesOn) {
    binding.installProgressCallback([](qint64, qint64) { throw std::runtime_error("no"); });
    // The bar separates the steps of one call. An exception must not pass through the engine's C
    // functions, so the binding turns it into the answer zero; "after" in the record shows that
    // the call ran on to its end.
    EXPECT_EQ(binding.read(QStringLiteral("progress:1/2|text:after")).text, QStringLiteral("after"));
    EXPECT_EQ(engine.count("progress_refused"), 1);
    binding.clearProgressCallback();
}

TEST_F(EngineBindingTest, LogReachesTheHandlerOnTheLoggingThread) {
    struct Entry {
        int level;
        QString text;
        bool onCaller;
    };
    // One of the messages arrives on another thread, so the list needs a lock.
    std::mutex mutex;
    std::vector<Entry> entries;
    const std::thread::id caller = std::this_thread::get_id();
    binding.installLogCallback([&](int level, const QString& text) {
        std::lock_guard lock(mutex);
        entries.push_back({level, text, std::this_thread::get_id() == caller});
    });
    // Three messages in one call: on the calling thread, on another thread, and with a null text,
    // which reaches the handler as an empty string.
    binding.read(QStringLiteral("log:here|log-foreign:there|lognull"));
    binding.clearLogCallback();
    binding.read(QStringLiteral("log:after clearing"));

    std::lock_guard lock(mutex);
    // Three and not four, since the message sent after clearing must not arrive. The check is
    // fatal because the entries are indexed below.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].text, QStringLiteral("here"));
    EXPECT_TRUE(entries[0].onCaller);
    EXPECT_EQ(entries[1].text, QStringLiteral("there"));
    EXPECT_FALSE(entries[1].onCaller);
    EXPECT_EQ(entries[2].text, QString());
    for (const Entry& entry : entries)
        EXPECT_EQ(entry.level, TESSALY_LOG_INFO);
}

TEST_F(EngineBindingTest, CancelReachesTheEngine) {
    binding.cancel();
    EXPECT_EQ(engine.count("cancel"), 1);
}
