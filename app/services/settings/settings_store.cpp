/*
 * Keeps settings in memory and reads and writes them as a simple sectioned text file. Entries sit
 * in _values in the order first set, and _index maps each "section.name" key to its position
 * there. A load picks the path, clears the old entries and fills in new ones through set(); save()
 * composes the text at once and writes it on a pool thread. Loading has to come first, since it
 * sets the path that save() needs.
 */
#include "services/settings/settings_store.h"

#include "services/util/file_publisher.h"
#include "services/util/white_space.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QtConcurrent>

#include <cstdio>
#include <mutex>

namespace {

// The items of a list's inside: quoted ones are taken exactly and may hold commas, with \" and \\ for a quote and a
// backslash (folder names are items); bare ones end at the next comma, trimmed. Empty items are left out.
QStringList parseList(const QString& inner) {
    // Example: the inside "a, b", c gives the items a, b and c, where the first is one item
    // holding a comma.
    QStringList items;
    for (qsizetype at = 0; at < inner.size();) {
        while (at < inner.size() && inner[at].isSpace())
            ++at;
        QString item;
        if (at < inner.size() && inner[at] == u'"') {
            for (++at; at < inner.size() && inner[at] != u'"'; ++at) {
                // Steps over the backslash so the next character is taken literally; an escaped
                // quote therefore does not end the item.
                if (inner[at] == u'\\' && at + 1 < inner.size())
                    ++at;
                item += inner[at];
            }
        }
        // After a quoted item the position is on its closing quote, so whatever stands between
        // that and the comma is skipped.
        const qsizetype comma = inner.indexOf(u',', at);
        // Also reached for an empty quoted item: the text left is then its closing quote, which
        // remove() takes away, so the item is left out.
        if (item.isEmpty())
            item = trimWhiteSpace(QStringView(inner).mid(at, comma < 0 ? -1 : comma - at)).remove(u'"');
        if (!item.isEmpty())
            items.append(item);
        if (comma < 0)
            break;
        at = comma + 1;
    }
    return items;
}

SettingsStore::Value parseValue(const QString& raw) {
    // Compared with the quotes still on, so true becomes a flag while "true" in quotes stays a
    // text.
    if (raw == QLatin1String("true"))
        return true;
    if (raw == QLatin1String("false"))
        return false;
    if (raw.startsWith(u'[') && raw.endsWith(u']') && raw.size() >= 2)
        return parseList(raw.mid(1, raw.size() - 2));
    // A lone quote character has no text between two quotes and is kept as it stands.
    if (raw.size() >= 2 &&
        ((raw.startsWith(u'"') && raw.endsWith(u'"')) || (raw.startsWith(u'\'') && raw.endsWith(u'\''))))
        return raw.mid(1, raw.size() - 2);
    return raw;
}

// The file is replaced whole: a reader sees the old settings or the new ones, never half of either.
QString writeAtomically(const QString& path, const QByteArray& bytes) {
    const FilePublisher::Result written = FilePublisher().replace(path, bytes);
    return written.ok() ? QString() : written.error;
}

} // namespace

SettingsStore::Locations SettingsStore::currentLocations() {
    // An unset variable gives no value, which makes pathFor fall through to the per-user
    // configuration folder.
    const std::optional<QString> appData =
        qEnvironmentVariableIsSet("APPDATA") ? std::optional(qEnvironmentVariable("APPDATA")) : std::nullopt;
    return {QCoreApplication::applicationDirPath(), appData,
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/tessaly")};
}

// A settings file beside the program wins over the per-user places. It must be there already: this
// function only looks and creates nothing.
QString SettingsStore::pathFor(const Locations& locations) {
    const QString portable = locations.executableDir + QStringLiteral("/tessaly.toml");
    if (QFileInfo(portable).isFile())
        return portable;
    if (locations.appData)
        return *locations.appData + QStringLiteral("/tessaly/tessaly.toml");
    return locations.appSupportDir + QStringLiteral("/tessaly.toml");
}

void SettingsStore::load() {
    load(currentLocations());
}

void SettingsStore::load(const Locations& locations) {
    // Has to come before the path is resolved, because _resolveConfigPath may already set the mode
    // entry.
    _values.clear();
    _index.clear();
    _configPath = _resolveConfigPath(locations);
    _readConfig();
}

void SettingsStore::loadFile(const QString& path) {
    _values.clear();
    _index.clear();
    _portable = false;
    _configPath = path;
    _readConfig();
}

// Needs _configPath set. Defaults are stored only when the file does not exist; a file that exists
// but cannot be read or decoded adds no entries.
void SettingsStore::_readConfig() {
    if (!QFileInfo::exists(*_configPath)) {
        _storeDefaults();
        return;
    }
    // An unreadable file starts the program on the readers' defaults and stays untouched until a save.
    QFile file(*_configPath);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tessaly: cannot read settings file %s: %s\n", qPrintable(*_configPath),
                     qPrintable(file.errorString()));
        return;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this conversion to QString, so hasError() tells something only after
    // it.
    const QString content = decoder(bytes);
    if (decoder.hasError()) {
        std::fprintf(stderr, "tessaly: cannot read settings file %s: it is not valid UTF-8 text\n",
                     qPrintable(*_configPath));
        return;
    }
    _parseSimpleConfig(content);
}

QString SettingsStore::_resolveConfigPath(const Locations& locations) {
    const QString path = pathFor(locations);
    _portable = path == locations.executableDir + QStringLiteral("/tessaly.toml");
    // Set before the file is read, so an entry for the same key in the file replaces it.
    if (_portable)
        set(_defaults.modeKey, QStringLiteral("portable"));
    return path;
}

void SettingsStore::_storeDefaults() {
    for (const auto& [key, value] : _defaults.atStartup)
        set(key, value);
}

// A key that appears twice in the file ends with its later value but keeps its first position.
void SettingsStore::_parseSimpleConfig(const QString& content) {
    for (auto& [key, value] : parseText(content))
        set(key, value);
}

// Example: the line [ui] followed by scale = 2 gives the key "ui.scale" with the text "2". A line
// before the first section gets a key beginning with a dot, which composeText leaves out.
std::vector<SettingsStore::Entry> SettingsStore::parseText(const QString& content) {
    std::vector<Entry> entries;
    QString section;
    for (const QString& piece : content.split(u'\n')) {
        const QString line = trimWhiteSpace(piece);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']') && line.size() >= 2) {
            section = line.mid(1, line.size() - 2);
            continue;
        }
        // Splits at the first equals sign, so the value may contain more of them: x = a=b gives
        // a=b.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = section + u'.' + trimWhiteSpace(QStringView(line).left(eq));
        entries.emplace_back(key, parseValue(trimWhiteSpace(QStringView(line).mid(eq + 1))));
    }
    return entries;
}

// The form for showing and comparing. List items are not quoted here, so an item with a comma
// cannot be told apart again; composeText quotes them itself for the file.
QString SettingsStore::textForm(const Value& value) {
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag ? QStringLiteral("true") : QStringLiteral("false");
    if (const auto* list = std::get_if<QStringList>(&value))
        return u'[' + list->join(QStringLiteral(", ")) + u']';
    return std::get<QString>(value);
}

QString SettingsStore::composeText(const std::vector<Entry>& entries) {
    QStringList sections;
    QHash<QString, QStringList> lines;
    for (const auto& [key, value] : entries) {
        // The first dot separates section from name: "a.b.c" is written under [a] as b.c.
        const qsizetype dot = key.indexOf(u'.');
        if (dot <= 0)
            continue;
        const QString section = key.left(dot);
        QString written;
        if (const auto* list = std::get_if<QStringList>(&value)) {
            // Backslashes are doubled before quotes are escaped; the other way round, the
            // backslashes added for the quotes would be doubled too. The item a"b\c is written as
            // "a\"b\\c", which parseList reads back.
            QStringList quoted;
            for (QString item : *list)
                quoted.append(u'"' + item.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")) +
                              u'"');
            written = u'[' + quoted.join(QStringLiteral(", ")) + u']';
        } else if (std::holds_alternative<bool>(value)) {
            written = textForm(value);
        } else {
            // Backslashes in a plain text are written as they are, and parseValue strips only the
            // outer quotes. The two must change together, or paths would not survive a save and
            // load.
            written = u'"' + textForm(value) + u'"';
        }
        // The hash has no order of its own, so the list records the sections as they first appear.
        if (!lines.contains(section))
            sections.append(section);
        lines[section].append(key.mid(dot + 1) + QStringLiteral(" = ") + written);
    }
    QString text = QStringLiteral("# Tessaly GUI Settings\n# Auto-generated \u2014 edit with care\n\n");
    for (const QString& section : sections) {
        text += u'[' + section + QStringLiteral("]\n");
        for (const QString& line : lines[section])
            text += line + u'\n';
        text += u'\n';
    }
    return text;
}

QFuture<QString> SettingsStore::save() {
    // Before any load there is no path; nothing is written and the empty text, which means no
    // error, is returned.
    if (!_configPath)
        return QtFuture::makeReadyFuture(QString());
    // Composed now, so later set() calls do not alter a save already under way.
    const QByteArray bytes = composeText(_values).toUtf8();
    const QString path = *_configPath;
    const quint64 sequence = ++_saveSequence;
    // Writes may overlap (a waiting caller can run one itself), so each takes the lock and a write
    // older than the last one finished is dropped: two saves in a row end with the later text.
    return QtConcurrent::run([path, bytes, sequence, state = _writeState] {
        std::lock_guard lock(state->mutex);
        // Example: save 2 finishes before save 1 gets the lock, so lastWritten is 2. Save 1 then
        // finds 1 < 2 and returns without an error, leaving the newer text in place.
        if (sequence < state->lastWritten)
            return QString();
        const QString failure = writeAtomically(path, bytes);
        // A failed write does not raise the number, so an older save still waiting may write its
        // text.
        if (failure.isEmpty())
            state->lastWritten = sequence;
        return failure;
    });
}

QString SettingsStore::get(const QString& key, const QString& defaultValue) const {
    const auto it = _index.constFind(key);
    return it == _index.cend() ? defaultValue : textForm(_values[*it].second);
}

bool SettingsStore::getBool(const QString& key, bool defaultValue) const {
    const auto it = _index.constFind(key);
    if (it == _index.cend())
        return defaultValue;
    const Value& value = _values[*it].second;
    if (const auto* flag = std::get_if<bool>(&value))
        return *flag;
    // A text counts as true in any letter case; every other text, such as "1", is false and does
    // not fall back to defaultValue.
    return textForm(value).toLower() == QLatin1String("true");
}

QStringList SettingsStore::getList(const QString& key, const QStringList& defaultValue) const {
    const auto it = _index.constFind(key);
    // A value that is present but not a list gives defaultValue, with no attempt to split a text.
    if (it != _index.cend())
        if (const auto* list = std::get_if<QStringList>(&_values[*it].second))
            return *list;
    return defaultValue;
}

void SettingsStore::set(const QString& key, const Value& value) {
    const auto it = _index.constFind(key);
    if (it != _index.cend()) {
        // Changed in place, so the entry keeps its position and the saved file keeps its order.
        _values[*it].second = value;
        return;
    }
    // The size before the append is the new entry's position. Since _index stores positions,
    // taking a single entry out of _values would make the later ones wrong.
    _index.insert(key, qsizetype(_values.size()));
    _values.emplace_back(key, value);
}

void SettingsStore::setList(const QString& key, const QStringList& value) {
    set(key, value);
}
