#include "services/job_request_builder.h"

#include <QRegularExpression>

#include <limits>

#include "services/files/job_log.h"
#include "services/settings_manager.h"
#include "services/settings_table.h"
#include "services/white_space.h"

namespace {

using Reader = SettingsTable::Reader;

int32_t cueStyleCode(const SettingsManager& settings) {
    const QString style = SettingsTable::text(settings, Setting::cueStyle, Reader::job);
    return style == QLatin1String("redump") ? 1 : style == QLatin1String("redump_catalog") ? 2 : 0;
}

// Numbers the engine reads as sizes or counts: only a positive value overrides its own choice.
int32_t positiveSetting(const SettingsManager& settings, Setting setting) {
    const qint64 value = parseIntegerSetting(SettingsTable::text(settings, setting, Reader::job));
    return value > 0 ? static_cast<int32_t>(value) : 0;
}

// "custom" takes the typed list (none when empty); otherwise the comp codec names one of the three modes.
QString codecChoice(const SettingsManager& settings) {
    if (SettingsTable::text(settings, Setting::liteCodec, Reader::job) == QLatin1String("custom"))
        return SettingsTable::text(settings, Setting::liteCodecList, Reader::job);
    const QString comp = SettingsTable::text(settings, Setting::compCodec, Reader::job);
    if (comp == QLatin1String("chdman") || comp == QLatin1String("best"))
        return comp;
    return QStringLiteral("auto");
}

// What every operation takes: the engine log level shown, and whether and where the job's log is saved.
void setLogOptions(JobOptions& options, ChdOperation operation, const SettingsManager& settings) {
    options.logLevel = SettingsTable::text(settings, Setting::logLevel, Reader::job);
    const JobLog::Wanted wanted{SettingsTable::flag(settings, Setting::logRead),
                                SettingsTable::flag(settings, Setting::logHash),
                                SettingsTable::flag(settings, Setting::logCompress)};
    options.saveLog = JobLog::wanted(operationName(operation), wanted);
    options.logFolder = SettingsTable::text(settings, Setting::logOutputDir, Reader::job);
    options.places = ReportFolder::current(settings.configPath().value_or(QString()));
}

} // namespace

JobRequest buildJobRequest(ChdOperation operation, QStringList inputs, const SettingsManager& settings) {
    JobRequest request{operation, std::move(inputs), {}};
    JobOptions& options = request.options;
    setLogOptions(options, operation, settings);
    switch (operation) {
    case ChdOperation::read:
        break;
    case ChdOperation::compress:
        options.outputPath = SettingsTable::text(settings, Setting::compressOutputDir, Reader::job);
        options.codec = codecChoice(settings);
        options.splitBin = SettingsTable::flag(settings, Setting::splitBin);
        options.cueStyle = cueStyleCode(settings);
        options.hunkSize = positiveSetting(settings, Setting::hunkSize);
        options.unitSize = positiveSetting(settings, Setting::unitSize);
        options.threads = positiveSetting(settings, Setting::threads);
        break;
    case ChdOperation::extract:
        options.outputDir = SettingsTable::text(settings, Setting::extractOutputDir, Reader::job);
        options.splitBin = SettingsTable::flag(settings, Setting::splitBin);
        options.cueStyle = cueStyleCode(settings);
        break;
    case ChdOperation::hash:
        options.algorithms = SettingsTable::algorithms(settings);
        options.datPath = SettingsTable::text(settings, Setting::hashDatPath, Reader::job);
        options.reports = {SettingsTable::flag(settings, Setting::hashLogLog),
                           SettingsTable::flag(settings, Setting::hashLogJson),
                           SettingsTable::flag(settings, Setting::hashLogSvg)};
        options.reportFolder = SettingsTable::text(settings, Setting::hashOutputDir, Reader::job);
        break;
    }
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
