#include "services/jobs/job_request_builder.h"

#include <QRegularExpression>

#include <limits>

#include "services/collection/verified_files.h"
#include "services/files/job_log.h"
#include "services/files/output_folder.h"
#include "services/settings/settings_store.h"
#include "services/settings/settings_table.h"
#include "services/util/white_space.h"

namespace {

using Reader = SettingsTable::Reader;

// Numbers the engine reads as sizes or counts: only a positive value overrides its own choice.
int32_t positiveSetting(const SettingsStore& settings, Setting setting) {
    const qint64 value = parseIntegerSetting(SettingsTable::text(settings, setting, Reader::job));
    return value > 0 ? static_cast<int32_t>(value) : 0;
}

// A custom Lite list wins; otherwise the Comp choice names the mode, and a mode of no known key leaves the choice to
// the engine.
void setCodec(CreateOptions& create, const SettingsStore& settings) {
    if (SettingsTable::choice<CodecMode>(settings, Setting::liteCodec, Reader::job) == CodecMode::custom) {
        create.codecMode = CodecMode::custom;
        create.codecList = trimWhiteSpace(SettingsTable::text(settings, Setting::liteCodecList, Reader::job));
        return;
    }
    const std::optional<CodecMode> comp = SettingsTable::choice<CodecMode>(settings, Setting::compCodec, Reader::job);
    create.codecMode = comp == CodecMode::best || comp == CodecMode::chdman ? *comp : CodecMode::automatic;
}

// The settings file whose folder holds the program's own files (the verified-files database, "logs").
QString homeSettingsFile(const SettingsStore& settings, const JobOverrides& overrides) {
    return overrides.usualSettingsFile.value_or(settings.configPath().value_or(QString()));
}

// A folder setting as the place it names now, or the folder a terminal run asked for.
OutputPlace placeOf(const SettingsStore& settings, Setting setting, const std::optional<QString>& asked,
                    const JobOverrides& overrides) {
    if (asked)
        return OutputPlace::fixedAt(*asked);
    return OutputFolder::place(SettingsTable::text(settings, setting, Reader::job),
                               OutputFolder::current(homeSettingsFile(settings, overrides)));
}

// What every operation takes: the engine log level shown, and whether and where the job's log is saved.
void setLogOptions(JobOptions& options, ChdOperation operation, const SettingsStore& settings,
                   const JobOverrides& overrides) {
    options.logLevel =
        overrides.logLevel.value_or(SettingsTable::choiceOrDefault<LogLevel>(settings, Setting::logLevel, Reader::job));
    const JobLog::Wanted wanted{SettingsTable::flag(settings, Setting::logRead),
                                SettingsTable::flag(settings, Setting::logHash),
                                SettingsTable::flag(settings, Setting::logCompress)};
    options.saveLog = overrides.saveLog.value_or(JobLog::wanted(operationName(operation), wanted));
    options.logTo = placeOf(settings, Setting::logOutputDir, overrides.logFolder, overrides);
}

// A dry run writes nothing: no log, no reports, no audit, no database.
void leaveNothingWritten(JobOptions& options) {
    options.saveLog = false;
    options.reports = {};
    options.verifiedFilesPath.clear();
}

} // namespace

JobRequest buildJobRequest(ChdOperation operation, QStringList inputs, const SettingsStore& settings,
                           const JobOverrides& overrides) {
    JobRequest request{operation, std::move(inputs), {}};
    JobOptions& options = request.options;
    setLogOptions(options, operation, settings, overrides);
    // Folders a terminal run names are searched before those of the setting, not in place of them.
    options.parentFolders =
        overrides.parentFolders.value_or(QStringList()) + SettingsTable::list(settings, Setting::parentFolders);
    switch (operation) {
    case ChdOperation::read:
        break;
    case ChdOperation::compress:
        options.createTo = placeOf(settings, Setting::compressOutputDir, overrides.outputFolder, overrides);
        setCodec(options.create, settings);
        if (overrides.codecMode) {
            options.create.codecMode = *overrides.codecMode;
            options.create.codecList = overrides.codecList;
        }
        options.create.hunkSize = positiveSetting(settings, Setting::hunkSize);
        options.create.unitSize = overrides.unitSize.value_or(positiveSetting(settings, Setting::unitSize));
        options.create.threads = positiveSetting(settings, Setting::threads);
        options.create.target = overrides.target.value_or(
            SettingsTable::choiceOrDefault<CompressTarget>(settings, Setting::compressTarget, Reader::job));
        options.create.verify = overrides.verify.value_or(SettingsTable::flag(settings, Setting::compressVerify));
        options.create.parent = overrides.parent.value_or(
            trimWhiteSpace(SettingsTable::text(settings, Setting::compressParent, Reader::job)));
        options.trashSources =
            overrides.trashSources.value_or(SettingsTable::flag(settings, Setting::compressTrashSources));
        break;
    case ChdOperation::extract:
        options.extractTo = placeOf(settings, Setting::extractOutputDir, overrides.outputFolder, overrides);
        options.extract.splitBin = SettingsTable::flag(settings, Setting::splitBin);
        options.extract.cueStyle = SettingsTable::choiceOrDefault<CueStyle>(settings, Setting::cueStyle, Reader::job);
        options.extract.salvage = SettingsTable::flag(settings, Setting::extractSalvage);
        options.extract.sbi = SettingsTable::flag(settings, Setting::extractSbi);
        break;
    case ChdOperation::hash:
        options.algorithms = overrides.algorithms.value_or(SettingsTable::algorithms(settings));
        options.datPath = overrides.datPath.value_or(SettingsTable::text(settings, Setting::hashDatPath, Reader::job));
        options.reports = {SettingsTable::flag(settings, Setting::hashLogLog),
                           SettingsTable::flag(settings, Setting::hashLogJson),
                           SettingsTable::flag(settings, Setting::hashLogSvg)};
        options.reportsTo = placeOf(settings, Setting::hashOutputDir, overrides.outputFolder, overrides);
        options.renameToDat = overrides.renameToDat.value_or(SettingsTable::flag(settings, Setting::hashRenameToDat));
        options.verifiedFilesPath = VerifiedFiles::defaultPath(homeSettingsFile(settings, overrides));
        options.rehash = overrides.rehash.value_or(SettingsTable::flag(settings, Setting::hashRehash));
        options.rereadDays = positiveSetting(settings, Setting::hashRereadDays);
        break;
    }
    options.dryRun = overrides.dryRun;
    if (options.dryRun)
        leaveNothingWritten(options);
    return request;
}

JobRequest buildCollectedJobRequest(ChdOperation operation, const CollectedInputs& collected,
                                    const SettingsStore& settings, const JobOverrides& overrides) {
    JobRequest request = buildJobRequest(operation, collected.inputs, settings, overrides);
    request.listingProblems = collected.problems;
    request.listingMs = collected.listingMs;
    return request;
}

qint64 parseIntegerSetting(const QString& text) {
    QString number = trimWhiteSpace(text);
    bool negative = false;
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
    if (!(base == 10 ? decimal : hex).match(number).hasMatch())
        return 0;
    bool ok = false;
    const qulonglong magnitude = number.toULongLong(&ok, base);
    // The engine takes 32-bit integers: anything wider counts as not a number rather than wrapping.
    const qulonglong limit =
        negative ? qulonglong(std::numeric_limits<qint32>::max()) + 1 : qulonglong(std::numeric_limits<qint32>::max());
    if (!ok || magnitude > limit)
        return 0;
    return negative ? -qint64(magnitude) : qint64(magnitude);
}
