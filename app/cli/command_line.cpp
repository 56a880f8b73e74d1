/*
 * Turns the typed arguments into a job to run, a request for help or the version, a hand-over to
 * mount, or a usage error. parse walks the list once, looks each option up in a static table and
 * has takeValue store it in the command being built. An option may come before the command word,
 * so whether it suits the command is checked only after the walk. Errors travel as strings, where
 * empty means success, and the first one ends the parse. opensWindow stands apart: it tells
 * whether the arguments are just the ones a window can be started with.
 */
#include "cli/command_line.h"

#include <array>
#include <initializer_list>

#include "services/model/job_choices.h"

namespace {

// Two spellings of one option, such as --quiet and -q, share a value. An on/off pair such as --log
// and --no-log has a value each, so that takeValue can tell which was typed.
enum class Option {
    outputDir,
    target,
    codec,
    unitSize,
    dat,
    algorithms,
    noVerify,
    parentDir,
    parent,
    settings,
    json,
    help,
    version,
    rehash,
    dryRun,
    quiet,
    verbose,
    log,
    noLog,
    trashSources,
    noTrashSources,
    renameToDat,
    noRenameToDat,
    shard,
};

// One bit per operation, so that a set of commands fits in one unsigned. The enumerator's number
// is the shift count and must stay below the width of unsigned.
constexpr unsigned bit(ChdOperation operation) {
    return 1U << static_cast<unsigned>(operation);
}

constexpr unsigned kAnyOperation =
    bit(ChdOperation::read) | bit(ChdOperation::compress) | bit(ChdOperation::extract) | bit(ChdOperation::hash);
// Leaves read out, so parse refuses --output-dir for it.
constexpr unsigned kWithOutput = bit(ChdOperation::compress) | bit(ChdOperation::extract) | bit(ChdOperation::hash);

struct OptionRow {
    Option option;
    const char* name;
    bool takesValue;
    unsigned operations; // the commands it is valid for
};

// The size must match the number of rows: one row too many does not compile, but one too few
// leaves an entry whose name is null, which optionNamed would still compare against.
constexpr std::array<OptionRow, 27> kOptions = {{
    {Option::outputDir, "--output-dir", true, kWithOutput},
    {Option::rehash, "--rehash", false, bit(ChdOperation::hash)},
    {Option::dryRun, "--dry-run", false, bit(ChdOperation::compress) | bit(ChdOperation::hash)},
    {Option::quiet, "--quiet", false, kAnyOperation},
    {Option::quiet, "-q", false, kAnyOperation},
    {Option::verbose, "--verbose", false, kAnyOperation},
    {Option::verbose, "-v", false, kAnyOperation},
    {Option::log, "--log", false, kAnyOperation},
    {Option::noLog, "--no-log", false, kAnyOperation},
    {Option::trashSources, "--trash-sources", false, bit(ChdOperation::compress)},
    {Option::noTrashSources, "--no-trash-sources", false, bit(ChdOperation::compress)},
    {Option::renameToDat, "--rename-to-dat", false, bit(ChdOperation::hash)},
    {Option::noRenameToDat, "--no-rename-to-dat", false, bit(ChdOperation::hash)},
    {Option::shard, "--shard", true, kAnyOperation},
    {Option::target, "--target", true, bit(ChdOperation::compress)},
    {Option::codec, "--codec", true, bit(ChdOperation::compress)},
    {Option::unitSize, "--unit-size", true, bit(ChdOperation::compress)},
    {Option::dat, "--dat", true, bit(ChdOperation::hash)},
    {Option::algorithms, "--algorithms", true, bit(ChdOperation::hash)},
    {Option::noVerify, "--no-verify", false, bit(ChdOperation::compress)},
    {Option::parentDir, "--parent-dir", true, kAnyOperation},
    {Option::parent, "--parent", true, bit(ChdOperation::compress)},
    {Option::settings, "--settings", true, kAnyOperation},
    {Option::json, "--json", false, kAnyOperation},
    {Option::help, "--help", false, kAnyOperation},
    {Option::help, "-h", false, kAnyOperation},
    {Option::version, "--version", false, kAnyOperation},
}};

// 1048576 bytes, itself still accepted.
constexpr int kMaxUnitBytes = 1 << 20;

constexpr std::array<ChdOperation, 4> kCommands = {ChdOperation::read, ChdOperation::compress, ChdOperation::extract,
                                                   ChdOperation::hash};

// Matches the whole spelling, case included. The row lives in the static table, so parse may keep
// the pointer for its later check; null means no such option.
const OptionRow* optionNamed(const QString& name) {
    for (const OptionRow& row : kOptions)
        if (name == QLatin1String(row.name))
            return &row;
    return nullptr;
}

// The command words are the operations' display names, compared exactly, so changing a display
// name also changes what users must type.
std::optional<ChdOperation> commandNamed(const QString& name) {
    for (ChdOperation operation : kCommands)
        if (operationDisplayName(operation) == name)
            return operation;
    return std::nullopt;
}

// Mount has no ChdOperation and is therefore added by hand, just as parse tests for it before
// calling commandNamed.
QString commandNames() {
    QStringList names;
    for (ChdOperation operation : kCommands)
        names << operationDisplayName(operation);
    names << QStringLiteral("mount");
    return names.join(QStringLiteral(", "));
}

// Spells out a table row's mask for the error message, in the order of kCommands: the mask of
// --dry-run gives the names of compress and hash.
QString commandsOf(unsigned operations) {
    QStringList names;
    for (ChdOperation operation : kCommands)
        if (operations & bit(operation))
            names << operationDisplayName(operation);
    return names.join(QStringLiteral(", "));
}

// The comma list's items, blanks around each and empty items left out.
QStringList listItems(const QString& value) {
    QStringList items;
    for (const QString& item : value.split(u','))
        if (const QString trimmed = item.trimmed(); !trimmed.isEmpty())
            items << trimmed;
    return items;
}

// The command in the result stays a default one, so nothing stored before the error gets out.
CommandLine::Parsed usageError(QString error) {
    return {CommandLine::Action::usageError, {}, std::move(error), {}};
}

// Stores an option's value in the command; the error naming the option and value, or empty.
QString takeValue(TerminalCommand& command, Option option, const QString& name, const QString& value) {
    switch (option) {
    case Option::outputDir:
        command.overrides.outputFolder = value;
        return {};
    case Option::settings:
        command.settingsFile = value;
        return {};
    case Option::dat:
        command.overrides.datPath = value;
        return {};
    case Option::parentDir:
        // The one option here that adds up: each use appends a folder, starting from an empty list
        // the first time. For the other options a later use replaces the earlier one.
        command.overrides.parentFolders = command.overrides.parentFolders.value_or(QStringList()) << value;
        return {};
    case Option::parent:
        command.overrides.parent = value;
        return {};
    case Option::target:
        // This word is matched before the keys are tried, in any case and with blanks around it,
        // and is handed to keyList below so that the error message offers it too.
        if (value.trimmed().compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
            command.overrides.target = CompressTarget::none;
            return {};
        }
        command.overrides.target = JobChoices::ofKey<CompressTarget>(value);
        if (!command.overrides.target)
            return QStringLiteral("unknown target '%1' for %2; one of: %3")
                .arg(value, name, JobChoices::keyList<CompressTarget>({QStringLiteral("none")}));
        return {};
    case Option::codec: {
        // A mode by its key, else the user's own list (a "custom" mode is a list, not a word).
        if (const std::optional<CodecMode> mode = JobChoices::ofKey<CodecMode>(value);
            mode && *mode != CodecMode::custom) {
            command.overrides.codecMode = mode;
            return {};
        }
        // The word "custom" also lands here and is taken as a list of one codec. The codec names
        // are not checked at this point.
        const QStringList codecs = listItems(value);
        // A value such as " , " is not empty, so it passes the check in parse, yet it holds no
        // item.
        if (codecs.isEmpty())
            return QStringLiteral("%1 needs best, chdman, auto or a list of codecs, not '%2'").arg(name, value);
        command.overrides.codecMode = CodecMode::custom;
        // Stored in a tidy form: "a, ,b" becomes "a,b".
        command.overrides.codecList = codecs.join(u',');
        return {};
    }
    case Option::unitSize: {
        // A unit lies within one hunk, and a hunk holds at most 1 MiB.
        bool number = false;
        // Text that is no number, or one too large for an int, leaves number false, so it gets the
        // same error as a size out of range.
        const int size = value.trimmed().toInt(&number);
        if (!number || size < 1 || size > kMaxUnitBytes)
            return QStringLiteral("%1 needs a number of bytes from 1 to %2, not '%3'")
                .arg(name)
                .arg(kMaxUnitBytes)
                .arg(value);
        command.overrides.unitSize = size;
        return {};
    }
    case Option::algorithms: {
        QList<HashAlgorithm> algorithms;
        // One unknown item rejects the whole option. A repeated algorithm keeps its first place,
        // so the items a,b,a give a,b.
        for (const QString& item : listItems(value)) {
            const std::optional<HashAlgorithm> algorithm = JobChoices::ofKey<HashAlgorithm>(item);
            if (!algorithm)
                return QStringLiteral("unknown algorithm '%1' in %2; one of: %3")
                    .arg(item, name, JobChoices::keyList<HashAlgorithm>());
            if (!algorithms.contains(*algorithm))
                algorithms << *algorithm;
        }
        // Reached with no algorithm when the value holds only commas and blanks.
        if (algorithms.isEmpty())
            return QStringLiteral("%1 needs at least one of: %2").arg(name, JobChoices::keyList<HashAlgorithm>());
        command.overrides.algorithms = algorithms;
        return {};
    }
    case Option::noVerify:
        // No option sets this to true: without --no-verify the override is left alone and the
        // setting decides.
        command.overrides.verify = false;
        return {};
    case Option::json:
        command.json = true;
        return {};
    case Option::rehash:
        command.overrides.rehash = true;
        return {};
    case Option::dryRun:
        command.overrides.dryRun = true;
        return {};
    case Option::quiet:
        command.verbosity = TerminalCommand::Verbosity::quiet;
        return {};
    case Option::verbose:
        command.verbosity = TerminalCommand::Verbosity::verbose;
        return {};
    case Option::log:
    case Option::noLog:
        // Both spellings write the same override, so the last one typed wins; with neither typed
        // it is not touched. The two pairs below work the same way.
        command.overrides.saveLog = option == Option::log;
        return {};
    case Option::trashSources:
    case Option::noTrashSources:
        command.overrides.trashSources = option == Option::trashSources;
        return {};
    case Option::renameToDat:
    case Option::noRenameToDat:
        command.overrides.renameToDat = option == Option::renameToDat;
        return {};
    case Option::shard:
        // None covers both a wrong form and a share out of range, such as 4/3, hence one message
        // for the two.
        command.shard = InputShard::parse(value);
        if (!command.shard)
            return QStringLiteral("%1 needs K/N with 1 <= K <= N, such as 1/3, not '%2'").arg(name, value);
        return {};
    // parse returns for these two before it calls takeValue; they are listed so that the switch
    // names every option.
    case Option::help:
    case Option::version:
        return {};
    }
    return {};
}

} // namespace

// Arguments are judged from left to right. Help or version returns as soon as it is met, so
// mistakes after it go unreported, while a mistake before it is reported instead.
CommandLine::Parsed CommandLine::parse(const QStringList& arguments) {
    TerminalCommand command;
    std::optional<ChdOperation> operation;
    // The rows of the options seen so far, kept because the command that decides whether they are
    // valid may not have been read yet.
    QList<const OptionRow*> given;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Only the first "--" is dropped. A later one counts as a plain argument, as does
        // everything else after the first.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is a path like any other.
        if (optionsEnded || !argument.startsWith(u'-') || argument.size() == 1) {
            // The first plain argument is the command and all later ones are paths, so a file that
            // is named like a command can still be given.
            if (operation) {
                command.paths << argument;
                continue;
            }
            // Mounting is no job: its own options follow.
            if (argument == QLatin1String("mount")) {
                // Only the word itself is taken out, so options typed before it are passed on as
                // well: "--settings f mount a m" hands on "--settings f a m". Those earlier
                // options have already had to pass the table here.
                QStringList rest = arguments;
                rest.removeAt(i);
                return {Action::mount, {}, {}, rest};
            }
            operation = commandNamed(argument);
            if (!operation)
                return usageError(QStringLiteral("unknown command '%1'; one of: %2").arg(argument, commandNames()));
            continue;
        }
        // Splits at the first "=", so "--dat=a=b" gives the name --dat and the value a=b. A short
        // option is never split: "-q=x" is looked up whole and is unknown.
        const qsizetype equals = argument.startsWith(QLatin1String("--")) ? argument.indexOf(u'=') : -1;
        const QString name = equals < 0 ? argument : argument.left(equals);
        const OptionRow* row = optionNamed(name);
        if (!row)
            return usageError(QStringLiteral("unknown option '%1'").arg(name));
        // Comes before the value checks, so even "--help=x" shows the help.
        if (row->option == Option::help)
            return {Action::help, {}, {}, {}};
        if (row->option == Option::version)
            return {Action::version, {}, {}, {}};
        QString value;
        if (!row->takesValue) {
            if (equals >= 0)
                return usageError(QStringLiteral("option %1 takes no value").arg(name));
        } else if (equals >= 0) {
            value = argument.mid(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // The next argument is the value even when it starts with "-". Stepping i here keeps
            // the loop from reading it again as a path or an option.
            value = arguments[++i];
        }
        // Catches an option at the end of the list, "--dat=" with nothing after it, and an empty
        // argument.
        if (row->takesValue && value.isEmpty())
            return usageError(QStringLiteral("option %1 needs a value").arg(name));
        if (const QString error = takeValue(command, row->option, name, value); !error.isEmpty())
            return usageError(error);
        given << row;
    }
    if (!operation)
        return usageError(QStringLiteral("no command given; one of: %1").arg(commandNames()));
    command.operation = *operation;
    // With "--codec best hash f" the walk succeeds and the error arises here, because the row of
    // --codec allows compress alone. With several misplaced options the first typed is named.
    for (const OptionRow* row : given)
        if (!(row->operations & bit(*operation)))
            return usageError(
                QStringLiteral("option %1 is not for %2, only for %3")
                    .arg(QLatin1String(row->name), operationDisplayName(*operation), commandsOf(row->operations)));
    if (command.paths.isEmpty())
        return usageError(QStringLiteral("%1 needs at least one PATH").arg(operationDisplayName(*operation)));
    return {Action::run, command, {}, {}};
}

// True when every argument is a known window option or the value of one, and so also for an empty
// list. A path, a command or another option makes it false.
bool CommandLine::opensWindow(const QStringList& arguments) {
    // The options Qt and the session manager give a window, with the ones that take a value.
    static const QStringList withValue = {"-session",
                                          "-style",
                                          "-stylesheet",
                                          "-platform",
                                          "-platformpluginpath",
                                          "-platformtheme",
                                          "-plugin",
                                          "-qwindowgeometry",
                                          "-qwindowicon",
                                          "-qwindowtitle",
                                          "-display",
                                          "-geometry",
                                          "-name",
                                          "-title",
                                          "-qmljsdebugger"};
    static const QStringList flags = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        // Qt reads "--style" as "-style", and "-style=x" as "-style x".
        QString option = arguments[i].startsWith(QLatin1String("--")) ? arguments[i].mid(1) : arguments[i];
        const qsizetype equals = option.indexOf(u'=');
        // An "=" at the very start is not cut off; that text then matches no option and gives
        // false.
        if (equals > 0)
            option.truncate(equals);
        if (flags.contains(option))
            continue;
        if (!withValue.contains(option))
            return false;
        // "-style=x" carries its value, while a bare "-style" takes the next argument, which is
        // skipped unseen. If nothing follows, the loop just ends.
        if (equals < 0)
            ++i;
    }
    return true;
}
