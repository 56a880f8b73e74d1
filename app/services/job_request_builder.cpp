/*
 * Turns the stored settings into the typed options of one job. buildJobRequest sets the log
 * options for whichever operation it gets, then fills only the fields of that operation's case;
 * the rest keep their defaults. Numbers are stored as text and go through parseIntegerSetting,
 * where 0 stands for zero and for unreadable text alike, and positiveSetting turns negative values
 * into 0 as well.
 */
#include "services/job_request_builder.h"

#include <QRegularExpression>

#include <limits>

#include "services/files/job_log.h"
#include "services/settings_store.h"
#include "services/settings_table.h"
#include "services/verified_files.h"
#include "services/white_space.h"

namespace {

using Reader = SettingsTable::Reader;

// Numbers the engine reads as sizes or counts: only a positive value overrides its own choice.
int32_t positiveSetting(const SettingsStore& settings, Setting setting) {
    // The cast below loses nothing, because parseIntegerSetting returns only values that fit 32
    // bits. "-4", "abc" and "0" all end as 0.
    const qint64 value = parseIntegerSetting(SettingsTable::text(settings, setting, Reader::job));
    return value > 0 ? static_cast<int32_t>(value) : 0;
}

// A custom Lite list wins; otherwise the Comp choice names the mode, and a mode of no known key leaves the choice to
// the engine.
void setCodec(CreateOptions& create, const SettingsStore& settings) {
    // An empty choice compares unequal to custom, so an unset Lite codec falls through to the Comp
    // one, as does any Lite choice other than custom.
    if (SettingsTable::choice<CodecMode>(settings, Setting::liteCodec, Reader::job) == CodecMode::custom) {
        create.codecMode = CodecMode::custom;
        create.codecList = trimWhiteSpace(SettingsTable::text(settings, Setting::liteCodecList, Reader::job));
        return;
    }
    const std::optional<CodecMode> comp = SettingsTable::choice<CodecMode>(settings, Setting::compCodec, Reader::job);
    // The choice is dereferenced only after it matched a value, so it is never empty there. A Comp
    // choice of custom becomes automatic too: the codec list is filled only in the Lite branch
    // above.
    create.codecMode = comp == CodecMode::best || comp == CodecMode::chdman ? *comp : CodecMode::automatic;
}

// What every operation takes: the engine log level shown, and whether and where the job's log is saved.
void setLogOptions(JobOptions& options, ChdOperation operation, const SettingsStore& settings) {
    options.logLevel = SettingsTable::choiceOrDefault<LogLevel>(settings, Setting::logLevel, Reader::job);
    // The flags are matched by position, so their order here has to follow the members of
    // JobLog::Wanted.
    const JobLog::Wanted wanted{SettingsTable::flag(settings, Setting::logRead),
                                SettingsTable::flag(settings, Setting::logHash),
                                SettingsTable::flag(settings, Setting::logCompress)};
    options.saveLog = JobLog::wanted(operationName(operation), wanted);
    options.logFolder = SettingsTable::text(settings, Setting::logOutputDir, Reader::job);
    options.places = OutputFolder::current(settings.configPath().value_or(QString()));
}

} // namespace

// The inputs are taken by value and moved into the request, so the caller's list is copied at most
// once.
JobRequest buildJobRequest(ChdOperation operation, QStringList inputs, const SettingsStore& settings) {
    JobRequest request{operation, std::move(inputs), {}};
    JobOptions& options = request.options;
    setLogOptions(options, operation, settings);
    switch (operation) {
    case ChdOperation::read:
        break;
    case ChdOperation::compress:
        options.create.outputFolder = SettingsTable::text(settings, Setting::compressOutputDir, Reader::job);
        setCodec(options.create, settings);
        options.create.hunkSize = positiveSetting(settings, Setting::hunkSize);
        options.create.unitSize = positiveSetting(settings, Setting::unitSize);
        options.create.threads = positiveSetting(settings, Setting::threads);
        options.create.target =
            SettingsTable::choiceOrDefault<CompressTarget>(settings, Setting::compressTarget, Reader::job);
        options.create.verify = SettingsTable::flag(settings, Setting::compressVerify);
        options.trashSources = SettingsTable::flag(settings, Setting::compressTrashSources);
        break;
    case ChdOperation::extract:
        options.extract.outputFolder = SettingsTable::text(settings, Setting::extractOutputDir, Reader::job);
        options.extract.splitBin = SettingsTable::flag(settings, Setting::splitBin);
        options.extract.cueStyle = SettingsTable::choiceOrDefault<CueStyle>(settings, Setting::cueStyle, Reader::job);
        options.extract.salvage = SettingsTable::flag(settings, Setting::extractSalvage);
        options.extract.sbi = SettingsTable::flag(settings, Setting::extractSbi);
        break;
    case ChdOperation::hash:
        options.algorithms = SettingsTable::algorithms(settings);
        options.datPath = SettingsTable::text(settings, Setting::hashDatPath, Reader::job);
        // Matched by position as well: a change in the order of the members of Kinds would switch
        // the reports without an error, since all three are flags.
        options.reports = {SettingsTable::flag(settings, Setting::hashLogLog),
                           SettingsTable::flag(settings, Setting::hashLogJson),
                           SettingsTable::flag(settings, Setting::hashLogSvg)};
        options.reportFolder = SettingsTable::text(settings, Setting::hashOutputDir, Reader::job);
        options.renameToDat = SettingsTable::flag(settings, Setting::hashRenameToDat);
        options.verifiedFilesPath = VerifiedFiles::defaultPath(settings);
        break;
    }
    return request;
}

// " -0x10 " is trimmed, loses its sign and then its prefix, is read as "10" in base 16 and comes
// back as -16.
qint64 parseIntegerSetting(const QString& text) {
    QString number = trimWhiteSpace(text);
    bool negative = false;
    // The sign has to go before the prefix test, or "-0x10" would not be seen as hexadecimal. Only
    // one is removed: "+-5" leaves "-5", which the digit test turns down.
    if (number.startsWith(u'+') || number.startsWith(u'-')) {
        negative = number.startsWith(u'-');
        number.remove(0, 1);
    }
    int base = 10;
    if (number.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        number.remove(0, 2);
    }
    // Only plain digits of the base: no inner signs, blanks or separators.
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]+$"));
    // Also turns down what is left empty, such as a lone "0x" or "-", since both patterns want at
    // least one digit.
    if (!(base == 10 ? decimal : hex).match(number).hasMatch())
        return 0;
    bool ok = false;
    const qulonglong magnitude = number.toULongLong(&ok, base);
    // The engine takes 32-bit integers: anything wider counts as not a number rather than wrapping.
    const qulonglong limit =
        negative ? qulonglong(std::numeric_limits<qint32>::max()) + 1 : qulonglong(std::numeric_limits<qint32>::max());
    // ok is false when the digits overflow even 64 bits. The negative side reaches one further:
    // "-2147483648" is kept, while "2147483648" gives 0.
    if (!ok || magnitude > limit)
        return 0;
    // Converted to signed before the minus is applied; negating the unsigned magnitude would wrap
    // to a huge number.
    return negative ? -qint64(magnitude) : qint64(magnitude);
}
