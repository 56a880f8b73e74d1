#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "services/model/job_choices.h"
#include "services/settings/settings_store.h"

// Every setting the program knows, in the order of the settings file's sections.
enum class Setting {
    appMode,
    logLevel,
    parentFolders,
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
    hashRenameToDat,
    hashRehash,
    hashRereadDays,
    compressCodec,
    compCodec,
    liteCodec,
    liteCodecList,
    compressTarget,
    compressVerify,
    compressTrashSources,
    compressParent,
    hunkSize,
    unitSize,
    threads,
    splitBin,
    cueStyle,
    extractSalvage,
    extractSbi,
    mountCacheMb,
    logRead,
    logHash,
    logCompress,
    resultFormat,
};

// The one table of settings keys and their defaults: what the store holds after a start without a settings
// file, and the default each reader passes when the key is absent; and the choices of every option with a fixed
// set of values. The store itself knows nothing of these; the settings screen, job options and the store's
// start-up defaults all read them here. A new setting is one enumerator of Setting and one row.
class SettingsTable {
public:
    // Who reads: the settings screen and a job pass the same default for every key but one.
    enum class Reader { screen, job };

    static QString key(Setting setting);
    // The default `reader` passes for the key. Keys that nobody reads have none (the empty text).
    static SettingsStore::Value fallback(Setting setting, Reader reader = Reader::screen);

    // The store's value with the reader's default, through the store's typed getters.
    static QString text(const SettingsStore& store, Setting setting, Reader reader = Reader::screen);
    static bool flag(const SettingsStore& store, Setting setting);

    // The choice whose key the setting holds (blanks around it and case aside); none for a key of no choice.
    template <typename Enum>
    static std::optional<Enum> choice(const SettingsStore& store, Setting setting, Reader reader = Reader::screen) {
        return JobChoices::ofKey<Enum>(text(store, setting, reader));
    }
    // As choice(), with the setting's default in place of a key of no choice.
    template <typename Enum>
    static Enum choiceOrDefault(const SettingsStore& store, Setting setting, Reader reader = Reader::screen) {
        if (const std::optional<Enum> held = choice<Enum>(store, setting, reader))
            return *held;
        return JobChoices::ofKey<Enum>(SettingsStore::textForm(fallback(setting, reader)))
            .value_or(JobChoices::all<Enum>().front().value);
    }
    // The hash algorithm list; names of no algorithm are left out.
    static QList<HashAlgorithm> algorithms(const SettingsStore& store);
    // A list-valued setting's entries (the parent folders), blank ones left out.
    static QStringList list(const SettingsStore& store, Setting setting);
    // What the store is given: the entries a start without a settings file stores, and the key of the mode.
    static SettingsStore::Defaults storeDefaults();
};
