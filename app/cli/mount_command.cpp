/*
 * Handles the mount command in two steps. parse records what was typed and leaves the optional
 * fields empty for options not given; mountArguments later fills those gaps from the settings and
 * builds the argument list for the mounting program. The settings are thus not needed while
 * parsing.
 */
#include "cli/mount_command.h"

#include "services/settings/settings_table.h"

namespace {

// What tessaly-mount accepts: a megabyte for every hunk of any CHD, and no more than a process can hold.
constexpr int kMaxCacheMb = 1 << 20;

// The cache size a text gives, or none.
std::optional<int> megabytes(const QString& text) {
    // Stays false for text that is no number and for one too large for an int, so both give none.
    // Zero is a valid size.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok && value >= 0 && value <= kMaxCacheMb ? std::optional<int>(value) : std::nullopt;
}

// The setting's cache size; its default when it holds no size.
int settingCacheMb(const SettingsStore& settings) {
    // The stored text goes through the same check as a typed size, so a negative or unreadable
    // value falls back to the default instead of reaching the mount.
    const auto reader = SettingsTable::Reader::job;
    return megabytes(SettingsTable::text(settings, Setting::mountCacheMb, reader))
        .value_or(SettingsStore::textForm(SettingsTable::fallback(Setting::mountCacheMb, reader)).toInt());
}

// Built from the choices themselves, so the error message and the help list the same keys.
QString cueStyleKeys() {
    QStringList keys;
    for (const Choice<CueStyle>& choice : JobChoices::all<CueStyle>())
        keys << QLatin1String(choice.key);
    return keys.join(QStringLiteral(", "));
}

} // namespace

// Starts from an empty command, so nothing from earlier use remains. After an error the command
// may be partly filled and is not to be used.
QString MountCommand::parse(const QStringList& arguments, MountCommand& command) {
    command = {};
    QStringList paths;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // This test comes first so that after "--" even a name with a leading dash is a path.
        if (optionsEnded || !argument.startsWith(u'-') || argument.size() == 1) {
            paths << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const qsizetype equals = argument.startsWith(QLatin1String("--")) ? argument.indexOf(u'=') : -1;
        const QString name = equals < 0 ? argument : argument.left(equals);
        // Gives the text after "=", or else steps i on to the next argument. Each call may consume
        // an argument, so it is called once, and only for options that take a value.
        const auto value = [&]() -> std::optional<QString> {
            if (equals >= 0)
                return argument.mid(equals + 1);
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };
        // Returns before the paths are counted, so help needs neither a path nor a mount point.
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            command.help = true;
            return {};
        }
        bool flag = false; // takes no value
        if (name == QLatin1String("--background")) {
            command.background = flag = true;
        } else if (name == QLatin1String("--split-bin") || name == QLatin1String("--no-split-bin")) {
            command.splitBin = name == QLatin1String("--split-bin");
            flag = true;
        } else if (name == QLatin1String("--cue-style")) {
            const std::optional<QString> key = value();
            // A missing value and an unknown key both leave this empty and share one message.
            command.cueStyle = key ? JobChoices::ofKey<CueStyle>(*key) : std::nullopt;
            if (!command.cueStyle)
                return QStringLiteral("%1 needs one of: %2").arg(name, cueStyleKeys());
        } else if (name == QLatin1String("--cache-mb")) {
            const std::optional<QString> text = value();
            command.cacheMb = text ? megabytes(*text) : std::nullopt;
            if (!command.cacheMb)
                return QStringLiteral("%1 needs a number of megabytes from 0 to %2").arg(name).arg(kMaxCacheMb);
        } else if (name == QLatin1String("--settings")) {
            command.settingsFile = value();
            // Blanks alone are refused too, while other text is kept exactly as typed.
            if (!command.settingsFile || command.settingsFile->trimmed().isEmpty())
                return QStringLiteral("option %1 needs a value").arg(name);
        } else {
            return QStringLiteral("unknown option '%1' for mount").arg(name);
        }
        // Checked here once for all flags: "--background=yes" has set its field by now, but the
        // error is returned all the same.
        if (flag && equals >= 0)
            return QStringLiteral("option %1 takes no value").arg(name);
    }
    if (paths.size() < 2)
        return QStringLiteral("mount needs at least one PATH and the MOUNTPOINT after it");
    // The last plain argument is the mount point: "a b m" gives the paths a and b and the mount
    // point m. Options may stand anywhere between them.
    command.mountpoint = paths.takeLast();
    command.paths = paths;
    return {};
}

// For the style, the cache size and the BIN split, a typed choice goes before the setting. The
// style and the cache size are always passed on, so the mount does not have to look them up.
QStringList MountCommand::mountArguments(const QStringList& chds, bool folderGiven,
                                         const SettingsStore& settings) const {
    const CueStyle style = cueStyle.value_or(
        SettingsTable::choiceOrDefault<CueStyle>(settings, Setting::cueStyle, SettingsTable::Reader::job));
    QStringList out = {QStringLiteral("--cue-style"), JobChoices::keyOf(style), QStringLiteral("--cache-mb"),
                       QString::number(cacheMb.value_or(settingCacheMb(settings)))};
    if (splitBin.value_or(SettingsTable::flag(settings, Setting::splitBin)))
        out << QStringLiteral("--split-bin");
    // Depends on what was typed, not on how many CHDs were found: a folder holding a single CHD
    // still gets a folder per CHD, while one file given by itself does not.
    if (folderGiven || paths.size() > 1)
        out << QStringLiteral("--subfolders");
    if (background)
        out << QStringLiteral("--background");
    // The "--" keeps a path from being read as an option, and the mount point goes last, as in the
    // typed command.
    out << QStringLiteral("--") << chds << mountpoint;
    return out;
}

// The style keys are filled in from the choices, so the text need not change when a style is
// added.
QString MountCommand::usage() {
    return QStringLiteral(
               "Usage: tessaly mount [OPTION]... PATH... MOUNTPOINT\n"
               "\n"
               "Shows the CHDs under the paths, read-only, at MOUNTPOINT (an empty folder) as the files extract\n"
               "writes for them, decoded as they are read: one CHD's files at MOUNTPOINT, a folder per CHD for\n"
               "several or for a folder. A CD whose first track is MODE1 data also shows an .iso of that track.\n"
               "Runs until Ctrl-C or fusermount3 -u MOUNTPOINT.\n"
               "\n"
               "Options (for this run only):\n"
               "  --cue-style STYLE   the sheet's conventions (setting extract.cue_style): %1\n"
               "  --split-bin, --no-split-bin\n"
               "                      one BIN per track, or one for the disc (setting extract.split_bin)\n"
               "  --cache-mb N        megabytes of decoded hunks kept for all files (setting mount.cache_mb,\n"
               "                      64 by default)\n"
               "  --background        return once mounted; unmount with fusermount3 -u MOUNTPOINT\n"
               "  --settings FILE     read the settings from FILE instead of the usual settings file\n")
        .arg(cueStyleKeys());
}
