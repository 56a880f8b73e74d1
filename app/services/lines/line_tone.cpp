/*
 * Picks the tone a log line is shown in. Where the line's kind, flag or engine level settles it,
 * the words are not looked at; job, input and result lines are judged by their lower-cased words.
 * Those tests run from failure through warning to success, and the first match wins.
 */
#include "services/lines/line_tone.h"

#include "engine/include/tessaly_ffi.h"
#include "services/lines/log_line.h"

LineTone lineTone(const LogLine& line) {
    switch (line.kind) {
    // The flag has to decide: the word tests below would find "completed" in "Completed with
    // errors." and call it a success.
    case LogLine::Kind::end:
        return line.failed ? LineTone::failure : LineTone::success;
    case LogLine::Kind::progress:
        return LineTone::plain;
    case LogLine::Kind::warning:
        return LineTone::warning;
    case LogLine::Kind::engine:
        // The engine's words name the user's files: its level alone says how a line reads.
        if (line.engineLevel >= TESSALY_LOG_ERROR)
            return LineTone::failure;
        return line.engineLevel == TESSALY_LOG_WARNING ? LineTone::warning : LineTone::plain;
    case LogLine::Kind::job:
    case LogLine::Kind::input:
    case LogLine::Kind::result:
        break;
    }
    const QString lower = line.words().toLower();
    const auto has = [&lower](const char* word) {
        return lower.contains(QLatin1String(word));
    };
    const auto begins = [&lower](const char* word) {
        return lower.startsWith(QLatin1String(word));
    };
    // The colon matters: "0 errors" stays plain, while "Warning: 2 failed" is a failure because
    // this test comes first.
    if (begins("error") || has("error:") || has("failed"))
        return LineTone::failure;
    if (begins("warning") || has("warn"))
        return LineTone::warning;
    // "verified" counts only at the start, so "Not verified" does not read as a success.
    if (has("success") || has("done") || has("completed") || begins("verified") || has("unchanged (sha-1"))
        return LineTone::success;
    if (begins("cancelled"))
        return LineTone::warning;
    return LineTone::plain;
}
