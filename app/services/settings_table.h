#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "services/settings_manager.h"

// Every setting the program knows, in the order of the settings file's sections.
enum class Setting {
    appMode,
    logLevel,
    extractOutputDir,
    compressOutputDir,
    hashOutputDir,
    logOutputDir,
    hashAlgorithms,
    hashOutputFormat,
    hashLogSvg,
    hashLogLog,
    hashLogJson,
    hashDatPath,
    compressCodec,
    compCodec,
    liteCodec,
    liteCodecList,
    hunkSize,
    unitSize,
    threads,
    splitBin,
    cueStyle,
    logRead,
    logHash,
    logCompress,
    resultFormat,
};

// The one table of settings keys and their defaults: what the store holds after a start without a settings
// file, and the default each reader passes when the key is absent. The store itself knows nothing of these;
// the settings screen, job options and the store's start-up defaults all read them here.
class SettingsTable {
public:
    // Who reads: the settings screen and a job pass the same default for every key but one.
    enum class Reader { screen, job };

    static QString key(Setting setting);
    // The default `reader` passes for the key. Keys that nobody reads have none (the empty text).
    static SettingsManager::Value fallback(Setting setting, Reader reader = Reader::screen);
    // What load() stores when there is no settings file, in the order it stores them.
    static std::vector<SettingsManager::Entry> startupDefaults();

    // The store's value with the reader's default, through the store's typed getters.
    static QString text(const SettingsManager& store, Setting setting, Reader reader = Reader::screen);
    static bool flag(const SettingsManager& store, Setting setting);
    // The hash algorithm list (the one list-valued setting).
    static QStringList algorithms(const SettingsManager& store);
};
